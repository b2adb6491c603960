# Lists the GoogleTest suites of a test program and writes its ctest tests
# (run after the program is linked):
#
#   cmake -DTEST_EXE=<program> -DTEST_PREFIX=<name> -DTEST_FILE=<out.cmake>
#         [-DCOST_FILE=<costs>] [-DGROUP_SECONDS=<s>] -P cmake/GTestSuites.cmake
#
# Starting a sanitizer-built program costs a good half CPU second, so a process
# per test, and then per suite, spent more time starting programs than
# testing. Suites whose known cost (COST_FILE, see scripts/ctest-costs.sh) is
# below GROUP_SECONDS share one process with their neighbours, up to about
# GROUP_SECONDS together, as one ctest test named <name>.<Suite>+<Suite>...
# (so `ctest -R Suite` still finds it); a longer suite runs alone. Every test
# gets its cost, and ctest starts the longest first. Suites in SPLIT_SUITES
# (comma-separated) get one ctest test per test, <name>.<Suite>.<Test>, so that
# long tests of one suite (the end-to-end runs of the game) run side by side;
# each shares its suite's known cost. GROUP_SECONDS 0: one ctest test per
# suite.

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${TEST_EXE} --gtest_list_tests
                RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _error TIMEOUT 60)
if(NOT _result EQUAL 0)
  file(REMOVE ${TEST_FILE})
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed (${_result}):\n${_output}\n${_error}")
endif()
if(NOT DEFINED GROUP_SECONDS)
  set(GROUP_SECONDS 0)
endif()

# Known costs, in tenths of a second (CMake's arithmetic is integer).
if(COST_FILE AND EXISTS ${COST_FILE})
  file(STRINGS ${COST_FILE} _cost_lines REGEX "^[^#]")
  foreach(_line IN LISTS _cost_lines)
    if(_line MATCHES "^${TEST_PREFIX}\\.([^ ]+) ([0-9]+)\\.?([0-9]?)")
      set(_known_suite ${CMAKE_MATCH_1})
      set(_tenths "${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
      if(CMAKE_MATCH_3 STREQUAL "")
        set(_tenths "${CMAKE_MATCH_2}0")
      endif()
      string(REGEX REPLACE "^0+([0-9])" "\\1" _tenths "${_tenths}")
      set(_cost_${_known_suite} ${_tenths})
    endif()
  endforeach()
endif()
math(EXPR _group "${GROUP_SECONDS} * 10")
string(REPLACE "," ";" _split "${SPLIT_SUITES}")

string(REPLACE ";" "\\;" _output "${_output}")
string(REPLACE "\n" ";" _lines "${_output}")
set(_suites)
foreach(_line IN LISTS _lines)
  # Suite lines start in the first column and end with a dot (typed and
  # parameterised suites add a comment after it); their tests follow,
  # indented by two spaces.
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_suite ${CMAKE_MATCH_1})
    list(APPEND _suites ${_suite})
    set(_tests_${_suite})
  elseif(_line MATCHES "^  ([^ #]+)" AND _suite)
    list(APPEND _tests_${_suite} ${CMAKE_MATCH_1})
  endif()
endforeach()
list(LENGTH _suites _count)
if(_count EQUAL 0)
  file(REMOVE ${TEST_FILE})
  message(FATAL_ERROR "${TEST_EXE} lists no test suites")
endif()

set(_script "")
function(_add_ctest name filter tenths)
  math(EXPR _whole "${tenths} / 10")
  math(EXPR _part "${tenths} % 10")
  string(APPEND _script
    "add_test([==[${TEST_PREFIX}.${name}]==] [==[${TEST_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${TEST_PREFIX}.${name}]==] PROPERTIES ENVIRONMENT TZ=UTC COST ${_whole}.${_part})\n")
  set(_script "${_script}" PARENT_SCOPE)
endfunction()

# A suite not in the cost file counts as a typical short one (one second).
set(_names)
set(_filter)
set(_sum 0)
foreach(_suite IN LISTS _suites)
  set(_cost 10)
  if(DEFINED _cost_${_suite})
    set(_cost ${_cost_${_suite}})
  endif()
  if(_suite IN_LIST _split)
    list(LENGTH _tests_${_suite} _n)
    if(_n EQUAL 0)
      set(_n 1)
    endif()
    math(EXPR _each "${_cost} / ${_n}")
    foreach(_test IN LISTS _tests_${_suite})
      # A split test's own line in the cost file holds over its share.
      if(DEFINED _cost_${_suite}.${_test})
        _add_ctest("${_suite}.${_test}" "${_suite}.${_test}" ${_cost_${_suite}.${_test}})
      else()
        _add_ctest("${_suite}.${_test}" "${_suite}.${_test}" ${_each})
      endif()
    endforeach()
  elseif(_group EQUAL 0 OR _cost LESS _group)
    if(_group GREATER 0)
      list(APPEND _names ${_suite})
      list(APPEND _filter "${_suite}.*")
      math(EXPR _sum "${_sum} + ${_cost}")
      if(_sum GREATER_EQUAL _group)
        list(JOIN _names "+" _name)
        list(JOIN _filter ":" _filter_text)
        _add_ctest("${_name}" "${_filter_text}" ${_sum})
        set(_names)
        set(_filter)
        set(_sum 0)
      endif()
    else()
      _add_ctest("${_suite}" "${_suite}.*" ${_cost})
    endif()
  else()
    _add_ctest("${_suite}" "${_suite}.*" ${_cost})
  endif()
endforeach()
if(_names)
  list(JOIN _names "+" _name)
  list(JOIN _filter ":" _filter_text)
  _add_ctest("${_name}" "${_filter_text}" ${_sum})
endif()
file(WRITE ${TEST_FILE} "${_script}")

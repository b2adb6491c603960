# Lists the GoogleTest suites of a test program and writes one ctest test per
# suite (run after the program is linked):
#
#   cmake -DTEST_EXE=<program> -DTEST_PREFIX=<name> -DTEST_FILE=<out.cmake> -P cmake/GTestSuites.cmake
#
# A suite's tests share one process. Starting a sanitizer-built program costs
# a good half second, so a process per test spent more time starting programs
# than testing when the tree had thousands of tests.

execute_process(COMMAND ${TEST_EXE} --gtest_list_tests
                RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _error TIMEOUT 60)
if(NOT _result EQUAL 0)
  file(REMOVE ${TEST_FILE})
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed (${_result}):\n${_output}\n${_error}")
endif()

string(REPLACE ";" "\\;" _output "${_output}")
string(REPLACE "\n" ";" _lines "${_output}")
set(_script "")
set(_count 0)
foreach(_line IN LISTS _lines)
  # Suite lines start in the first column and end with a dot (typed and
  # parameterised suites add a comment after it).
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_suite ${CMAKE_MATCH_1})
    string(APPEND _script
      "add_test([==[${TEST_PREFIX}.${_suite}]==] [==[${TEST_EXE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${TEST_PREFIX}.${_suite}]==] PROPERTIES ENVIRONMENT TZ=UTC)\n")
    math(EXPR _count "${_count} + 1")
  endif()
endforeach()
if(_count EQUAL 0)
  file(REMOVE ${TEST_FILE})
  message(FATAL_ERROR "${TEST_EXE} lists no test suites")
endif()
file(WRITE ${TEST_FILE} "${_script}")

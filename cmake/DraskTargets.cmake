include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)

# One library per source folder; sources are every .cpp below the folder,
# except those of nested folders that hold a layer of their own.
function(drask_add_library name dir)
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${dir})
  drask_layer_of_path(_layer "${_rel}")
  if(NOT _layer)
    message(FATAL_ERROR "${name}: folder ${_rel} is in no layer; add it to cmake/Layering.cmake")
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  # Program entry points (*_main.cpp) belong to executables, not libraries.
  list(FILTER _srcs EXCLUDE REGEX "_main\\.cpp$")
  set(_kept)
  foreach(_src ${_srcs})
    file(RELATIVE_PATH _src_rel ${CMAKE_SOURCE_DIR} ${_src})
    drask_layer_of_path(_src_layer "${_src_rel}")
    if(_src_layer STREQUAL _layer)
      list(APPEND _kept ${_src})
    endif()
  endforeach()
  set(_srcs ${_kept})
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
  set_property(TARGET ${name} PROPERTY DRASK_LAYER ${_layer})
  set_property(GLOBAL APPEND PROPERTY DRASK_LIBRARIES ${name})
  if(_srcs AND DRASK_UNITY)
    target_precompile_headers(${name} REUSE_FROM drask_library_pch)
    # The reused header is valid only with its owner's flags, SDL2's among
    # them (-D_REENTRANT), also in a library that does not use SDL2.
    target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:PkgConfig::SDL2,INTERFACE_COMPILE_OPTIONS>)
  endif()
endfunction()

# Fails the configuration when a library links one that its layer may not use.
# Run once, after every library is defined.
function(drask_check_library_links)
  get_property(_libraries GLOBAL PROPERTY DRASK_LIBRARIES)
  foreach(_lib ${_libraries})
    get_target_property(_layer ${_lib} DRASK_LAYER)
    get_target_property(_type ${_lib} TYPE)
    set(_deps)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_deps ${_lib} LINK_LIBRARIES)
    endif()
    get_target_property(_interface_deps ${_lib} INTERFACE_LINK_LIBRARIES)
    foreach(_dep ${_deps} ${_interface_deps})
      if(NOT TARGET ${_dep})
        continue()
      endif()
      get_target_property(_dep_layer ${_dep} DRASK_LAYER)
      if(NOT _dep_layer)
        continue()
      endif()
      drask_layer_allows(_ok ${_layer} ${_dep_layer})
      if(NOT _ok)
        message(FATAL_ERROR "${_lib} (layer ${_layer}) links ${_dep} (layer ${_dep_layer}), "
                            "which cmake/Layering.cmake does not allow")
      endif()
    endforeach()
  endforeach()
endfunction()

# Compile options of the test programs' own files (not of the libraries they
# test); the test build kind sets -O0 (see scripts/build.sh).
set(DRASK_TEST_PROGRAM_OPTIONS "" CACHE STRING "Extra compile options of the test programs' own files")

# Test files whose own code does the heavy work of their tests (brute-force
# references, soaks) ran twice as long at -O0: where the test programs' own
# files get DRASK_TEST_PROGRAM_OPTIONS, these compile at -O1 like the
# libraries, each on its own and without the -O0 precompiled header.
function(drask_optimised_test_sources suite)
  if(NOT DRASK_TEST_PROGRAM_OPTIONS OR NOT TARGET ${suite})
    return()
  endif()
  foreach(_file ${ARGN})
    set_source_files_properties(${_file} TARGET_DIRECTORY ${suite}
                                PROPERTIES COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

# What every test program and the test headers' precompiled owner share:
# their precompiled header is only valid with the same flags. The fixture
# folder is left out of the owner: the header does not use it, and an absolute
# path on its command line would cost every clone of the tree its ccache hits.
function(drask_test_settings name)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${DRASK_TEST_PROGRAM_OPTIONS})
endfunction()

# Defines <name> as <value> (a path of this clone) for the files of <target>
# that use it. In unity builds only the units holding such a file see it:
# ccache hashes every -D of a file that uses a precompiled header, and a path
# of the clone on every command line would cost a clone in another folder all
# its hits.
function(drask_path_definition target name value)
  if(DRASK_UNITY)
    set_property(TARGET ${target} APPEND PROPERTY DRASK_PATH_DEFINITIONS "${name}=${value}")
  else()
    target_compile_definitions(${target} PRIVATE "${name}=${value}")
  endif()
endfunction()

option(DRASK_CTEST_EACH_TEST "One ctest test (and process) per GoogleTest test rather than per suite" OFF)
set(DRASK_CTEST_GROUP_SECONDS 10 CACHE STRING
    "Short suites of a test program share one ctest test (and process) up to about this many seconds; 0: one per suite")

# One GoogleTest executable per library, registered with ctest.
# A nested folder that holds a layer of its own has its own suite.
function(drask_add_test_suite name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR}/tests ${dir})
  drask_layer_of_path(_layer "${_rel}")
  set(_kept)
  foreach(_src ${_srcs})
    file(RELATIVE_PATH _src_rel ${CMAKE_SOURCE_DIR}/tests ${_src})
    drask_layer_of_path(_src_layer "${_src_rel}")
    if(_src_layer STREQUAL _layer)
      list(APPEND _kept ${_src})
    endif()
  endforeach()
  set(_srcs ${_kept})
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  drask_test_settings(${name})
  drask_path_definition(${name} DRASK_FIXTURES_DIR "\"${CMAKE_SOURCE_DIR}/tests/fixtures\"")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main)
  if(DRASK_UNITY)
    target_precompile_headers(${name} REUSE_FROM drask_test_pch)
  endif()
  if(DRASK_CTEST_EACH_TEST)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "TZ=UTC")
  else()
    # One ctest test per GoogleTest suite (see cmake/GTestSuites.cmake), listed
    # once the program is linked.
    set(_suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    set(_costs ${CMAKE_SOURCE_DIR}/tests/ctest_costs.txt)
    add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS ${_suites}
      COMMAND ${CMAKE_COMMAND} -DTEST_EXE=$<TARGET_FILE:${name}> -DTEST_PREFIX=${name} -DTEST_FILE=${_suites}
              -DCOST_FILE=${_costs} -DGROUP_SECONDS=${DRASK_CTEST_GROUP_SECONDS}
              "-DSPLIT_SUITES=$<JOIN:$<TARGET_PROPERTY:${name},DRASK_SPLIT_SUITES>,$<COMMA>>"
              -P ${CMAKE_SOURCE_DIR}/cmake/GTestSuites.cmake
      VERBATIM)
    # New costs regroup the suites at the next build.
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_costs})
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake
      "if(EXISTS [==[${_suites}]==])\n  include([==[${_suites}]==])\nelse()\n"
      "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  endif()
  set_property(GLOBAL APPEND PROPERTY DRASK_UNITY_TARGETS ${name})
endfunction()

# Links a folder library, whether or not it has sources yet.
function(drask_link name)
  get_target_property(_type ${name} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# Unity (jumbo) builds and precompiled headers (DRASK_UNITY) cut the CPU time
# of the cold sanitizer build (libraries about half, tests about a third): a
# unit of about DRASK_UNITY_BATCH source files parses the headers and
# instantiates the templates they share once. We write the units ourselves
# (drask_assign_unity_units) rather than let CMake do it: CMake's units include
# each file by its absolute path, so a clone in another folder missed ccache on
# every unit; ours name each file relative to the source root, found through
# the include path, and read the same in every clone. A file's unit comes from
# a hash of its path, so a new file changes one unit of its target, not every
# unit after it (and keeps the others' ccache hits). Sources still include
# everything they use: the layering check reads them, and DRASK_UNITY=OFF
# builds file by file.
# Files in one unit see each other's file-scope names: rename a clashing name
# in an anonymous namespace rather than opting out. Where that cannot be done,
#   set_source_files_properties(<file> TARGET_DIRECTORY <target>
#                               PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# compiles a file on its own, and
#   set_target_properties(<target> PROPERTIES UNITY_BUILD OFF)
# a whole target. A file with compile options or definitions of its own
# compiles on its own too.
# (The DRASK_UNITY option itself is declared before the compiler launcher.)
set(DRASK_UNITY_BATCH 8 CACHE STRING "Source files per unity unit of a library (on average)")
set(DRASK_UNITY_TEST_BATCH 16 CACHE STRING "Source files per unity unit of a test program (on average)")
if(DRASK_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${DRASK_UNITY_BATCH})
  file(WRITE ${CMAKE_BINARY_DIR}/drask_pch_owner.cpp "// Owns a precompiled header that other targets reuse.\n")
  # The standard headers most sources use.
  set(_drask_std_headers <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
      <functional> <map> <memory> <mutex> <set> <string> <unordered_map> <utility> <vector>)
  # A header is only used with the macros it was built with that the system
  # headers test: every library links foundation, which brings SDL's
  # -D_REENTRANT.
  add_library(drask_library_pch OBJECT ${CMAKE_BINARY_DIR}/drask_pch_owner.cpp)
  target_link_libraries(drask_library_pch PRIVATE PkgConfig::SDL2)
  target_precompile_headers(drask_library_pch PRIVATE ${_drask_std_headers})
  set_target_properties(drask_library_pch PROPERTIES UNITY_BUILD OFF)
  # GoogleTest and what the tests use besides.
  add_library(drask_test_pch OBJECT ${CMAKE_BINARY_DIR}/drask_pch_owner.cpp)
  drask_test_settings(drask_test_pch)
  target_link_libraries(drask_test_pch PRIVATE PkgConfig::SDL2)
  target_precompile_headers(drask_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${_drask_std_headers}
                            <chrono> <filesystem> <fstream> <random> <sstream> <thread>)
  set_target_properties(drask_test_pch PROPERTIES UNITY_BUILD OFF)
endif()

# Every target defined in <dir> and the folders below it.
function(_drask_targets_below out dir)
  get_property(_found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    _drask_targets_below(_more ${_sub})
    list(APPEND _found ${_more})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Writes <file> only when its text changes, so that a new configuration
# rebuilds no unit whose files stayed the same.
function(_drask_write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} _old)
    if(_old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# The names of the test headers that use the macro <name>, directly or
# through another such header (matched by name, which may err on the side of
# a header too many).
function(_drask_headers_using out name)
  get_property(_known GLOBAL PROPERTY _DRASK_HEADERS_USING_${name} SET)
  if(_known)
    get_property(_names GLOBAL PROPERTY _DRASK_HEADERS_USING_${name})
    set(${out} ${_names} PARENT_SCOPE)
    return()
  endif()
  file(GLOB_RECURSE _all ${CMAKE_SOURCE_DIR}/tests/*.h ${CMAKE_SOURCE_DIR}/tools/*.h)
  set(_pattern "${name}")
  set(_names)
  set(_grew ON)
  while(_grew)
    set(_grew OFF)
    foreach(_header ${_all})
      get_filename_component(_base ${_header} NAME)
      if(_base IN_LIST _names)
        continue()
      endif()
      file(STRINGS ${_header} _uses REGEX "${_pattern}" LIMIT_COUNT 1)
      if(_uses)
        list(APPEND _names ${_base})
        string(APPEND _pattern "|[\"/]${_base}\"")
        set(_grew ON)
      endif()
    endforeach()
  endwhile()
  set_property(GLOBAL PROPERTY _DRASK_HEADERS_USING_${name} ${_names})
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

# Gives <compiled> (a source of <target>) the path definitions of <target>
# (drask_path_definition) that <source> names.
function(_drask_add_path_definitions target compiled source)
  get_target_property(_definitions ${target} DRASK_PATH_DEFINITIONS)
  if(NOT _definitions)
    return()
  endif()
  foreach(_definition ${_definitions})
    string(REGEX REPLACE "=.*" "" _name "${_definition}")
    _drask_headers_using(_headers ${_name})
    set(_pattern "${_name}")
    foreach(_header ${_headers})
      string(APPEND _pattern "|[\"/]${_header}\"")
    endforeach()
    file(STRINGS ${source} _uses REGEX "${_pattern}" LIMIT_COUNT 1)
    if(_uses)
      set_property(SOURCE ${compiled} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS "${_definition}")
    endif()
  endforeach()
endfunction()

# Compiles the sources of every target that builds in unity units (all but
# those with UNITY_BUILD OFF) in units by the hash of their paths. Run once,
# after every target has its sources. Test programs (DRASK_UNITY_TARGETS) take
# DRASK_UNITY_TEST_BATCH files per unit, every other target DRASK_UNITY_BATCH.
function(drask_assign_unity_units)
  if(NOT DRASK_UNITY)
    return()
  endif()
  get_property(_tests GLOBAL PROPERTY DRASK_UNITY_TARGETS)
  _drask_targets_below(_targets ${CMAKE_SOURCE_DIR})
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    get_target_property(_unity ${_target} UNITY_BUILD)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR NOT _unity)
      continue()
    endif()
    # CMake's own units are replaced by ours.
    set_target_properties(${_target} PROPERTIES UNITY_BUILD OFF)
    set_property(GLOBAL APPEND PROPERTY _DRASK_UNITY_DONE ${_target})
    get_target_property(_target_dir ${_target} SOURCE_DIR)
    get_target_property(_binary_dir ${_target} BINARY_DIR)
    get_target_property(_sources ${_target} SOURCES)
    set(_kept)
    set(_pooled)
    foreach(_src ${_sources})
      # Generator expressions and non-C++ files stay as they are.
      if(_src MATCHES "\\$<" OR NOT _src MATCHES "\\.(cpp|cc|cxx)$")
        list(APPEND _kept ${_src})
        continue()
      endif()
      get_filename_component(_path ${_src} ABSOLUTE BASE_DIR ${_target_dir})
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_path})
      set(_alone OFF)
      if(_rel MATCHES "^\\.\\./")
        set(_alone ON)   # outside the source tree (generated)
      endif()
      foreach(_prop SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                    INCLUDE_DIRECTORIES)
        get_source_file_property(_value ${_path} TARGET_DIRECTORY ${_target} ${_prop})
        if(_value AND NOT _value STREQUAL "NOTFOUND")
          set(_alone ON)
        endif()
      endforeach()
      if(_alone)
        list(APPEND _kept ${_src})
        _drask_add_path_definitions(${_target} ${_path} ${_path})
      else()
        list(APPEND _pooled ${_rel})
      endif()
    endforeach()
    list(LENGTH _pooled _count)
    if(_count LESS 2)
      foreach(_rel ${_pooled})
        _drask_add_path_definitions(${_target} ${CMAKE_SOURCE_DIR}/${_rel} ${CMAKE_SOURCE_DIR}/${_rel})
      endforeach()
      continue()
    endif()
    set(_batch ${DRASK_UNITY_BATCH})
    if(_target IN_LIST _tests)
      set(_batch ${DRASK_UNITY_TEST_BATCH})
    endif()
    math(EXPR _units "(${_count} + ${_batch} - 1) / ${_batch}")
    set(_unit_sources)
    foreach(_unit RANGE 1 ${_units})
      set(_text_${_unit} "")
      set(_files_${_unit})
    endforeach()
    foreach(_rel ${_pooled})
      string(MD5 _hash "${_rel}")
      string(SUBSTRING ${_hash} 0 6 _hash)
      math(EXPR _unit "0x${_hash} % ${_units} + 1")
      string(APPEND _text_${_unit} "#include \"${_rel}\"\n")
      list(APPEND _files_${_unit} ${_rel})
    endforeach()
    foreach(_unit RANGE 1 ${_units})
      if(_text_${_unit} STREQUAL "")
        continue()
      endif()
      set(_file ${_binary_dir}/unity/${_target}/unit_${_unit}.cpp)
      _drask_write_if_changed(${_file}
        "// Unity unit of ${_target}: files named from the source root, so that every clone reads the same text.\n${_text_${_unit}}")
      list(APPEND _unit_sources ${_file})
      foreach(_rel ${_files_${_unit}})
        _drask_add_path_definitions(${_target} ${_file} ${CMAKE_SOURCE_DIR}/${_rel})
      endforeach()
    endforeach()
    set_property(TARGET ${_target} PROPERTY SOURCES ${_kept} ${_unit_sources})
    # The units find their files through the source root.
    target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR})
  endforeach()
  # A target that builds file by file takes its path definitions whole.
  get_property(_done GLOBAL PROPERTY _DRASK_UNITY_DONE)
  foreach(_target ${_targets})
    get_target_property(_definitions ${_target} DRASK_PATH_DEFINITIONS)
    if(_definitions AND NOT _target IN_LIST _done)
      target_compile_definitions(${_target} PRIVATE ${_definitions})
    endif()
  endforeach()
endfunction()

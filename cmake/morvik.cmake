# Conventions shared by every library: one folder is one static library
# `morvik_<name>` built from its *.cpp files, and one gtest binary
# `<name>_tests` built from its *_test.cpp files (with RECURSIVE, those of its
# subfolders too).

# Adds every direct subfolder of `parent` that has a CMakeLists.txt.
function(morvik_add_children parent)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Replaces a library's sources with batch files that include sixteen of them
# each: a batch parses the headers its files share once, most of what these
# files cost (the missions library and its tests compiled in a fifth of the
# processor time they took file by file).
# CMake's own unity build names the sources by absolute path, which would cost
# a fresh clone elsewhere every compiler cache hit; these name them from the
# checkout's root, which is on the include path. Test binaries are batched the
# same way (their files cost three times as much one by one). Files batched
# together share one translation unit: file-local names must differ across a
# folder, and a module's test helpers (`morvik::<module>::test`) take in the
# shared ones so that `test::` finds both from any file. The application
# library says NO_UNITY (see desktop/app).
function(morvik_unity_batches out name)
  set(batches "")
  set(content "")
  set(count 0)
  set(index 0)
  foreach(source ${ARGN})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL 16)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
      list(APPEND batches ${batch})
      set(content "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(count GREATER 0)
    set(batch ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
    list(APPEND batches ${batch})
  endif()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# A batch of test files takes up to about 2.5 GB to compile with the
# sanitizers: with Ninja, as many compile at once as the memory holds, so a
# machine with many processors and little memory never swaps or kills one.
cmake_host_system_information(RESULT _memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR MORVIK_BATCHES_AT_ONCE "${_memory_mib} / 2560")
if(MORVIK_BATCHES_AT_ONCE LESS 1)
  set(MORVIK_BATCHES_AT_ONCE 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS morvik_batches=${MORVIK_BATCHES_AT_ONCE})

# morvik_library(<name> [RECURSIVE] [NO_UNITY] [DEPS targets...] [TEST_DEPS targets...] [TEST_LABEL label])
# RECURSIVE is for a library whose files are grouped in folders by role: it
# stays one library and one test binary.
function(morvik_library name)
  cmake_parse_arguments(ARG "RECURSIVE;NO_UNITY" "TEST_LABEL" "DEPS;TEST_DEPS" ${ARGN})
  set(glob GLOB)
  if(ARG_RECURSIVE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(${glob} tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(MORVIK_UNITY AND NOT ARG_NO_UNITY)
    morvik_unity_batches(sources ${name} ${sources})
  endif()
  add_library(morvik_${name} STATIC ${sources})
  if(MORVIK_UNITY AND NOT ARG_NO_UNITY)
    set_property(TARGET morvik_${name} PROPERTY JOB_POOL_COMPILE morvik_batches)
  endif()
  target_include_directories(morvik_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(morvik_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  if(tests)
    if(NOT ARG_TEST_LABEL)
      set(ARG_TEST_LABEL unit)
    endif()
    morvik_test(${name}_tests LABEL ${ARG_TEST_LABEL} SOURCES ${tests}
                DEPS morvik_${name} ${ARG_TEST_DEPS})
  endif()
endfunction()

# morvik_test(<target> SOURCES files... [DEPS targets...] [LABEL label] [ENVIRONMENT VAR=value...])
function(morvik_test target)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(MORVIK_UNITY)
    morvik_unity_batches(sources ${target} ${sources})
  endif()
  add_executable(${target} ${sources})
  if(MORVIK_UNITY)
    set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE morvik_batches)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} morvik_testsupport GTest::gmock GTest::gtest_main)
  # The checkout's and the build's folders come from a generated header that
  # only the tests that need them include: on the command line they would
  # differ between clones and, beside a precompiled header, cost every test
  # file its compiler cache hit.
  target_include_directories(${target} PRIVATE ${MORVIK_GENERATED_DIR})
  target_precompile_headers(${target} REUSE_FROM morvik_pch_tests)
  target_compile_options(${target} PRIVATE ${MORVIK_PCH_OPTIONS})
  # The user's login profile stays out: it may be slow, and it would widen
  # the PATH a test set.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT_MODIFICATION "SHELL=set:${CMAKE_SOURCE_DIR}/tests/fakes/login-shell/shell"
               ENVIRONMENT "${ARG_ENVIRONMENT}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# GCC refuses the header where a macro it saw differs: some test binaries
# get -pthread (_REENTRANT) from the libraries they link, so every one of them
# and the holder compile with it. ccache finds the precompiled header only if
# GCC names it in the preprocessed text (-fpch-preprocess).
set(MORVIK_PCH_OPTIONS -pthread)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  list(APPEND MORVIK_PCH_OPTIONS -fpch-preprocess)
endif()

set(MORVIK_GENERATED_DIR ${CMAKE_BINARY_DIR}/gerado)
file(CONFIGURE OUTPUT ${MORVIK_GENERATED_DIR}/tests/build_paths.hpp CONTENT [[#pragma once
// This build's checkout and output folders (written by cmake/morvik.cmake).
#define MORVIK_SOURCE_DIR "@CMAKE_SOURCE_DIR@"
#define MORVIK_BINARY_DIR "@CMAKE_BINARY_DIR@"
]] @ONLY)

# A precompiled header for the test binaries: GoogleTest, the JSON library,
# fmt and the standard library's heaviest headers, which nearly every test file
# includes, are parsed once per build instead of once per file. GCC takes a
# precompiled header only where the position-independence setting matches, so
# a holder target compiles it as the executables are compiled (-fPIE) and every
# test binary reuses it. (The libraries' files gain nothing from one: their time
# goes to code generation, and the files that do not include these headers pay
# for loading it.) ccache stores the precompiled header too, so a fresh clone
# gets the same bytes back and its test files keep hitting the cache.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without it.
function(morvik_pch_holder)
  set(source ${CMAKE_BINARY_DIR}/morvik_pch_tests.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "")
  endif()
  add_library(morvik_pch_tests OBJECT ${source})
  # An object library would compile with -fPIC.
  set_target_properties(morvik_pch_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(morvik_pch_tests PRIVATE -fPIE ${MORVIK_PCH_OPTIONS})
  target_link_libraries(morvik_pch_tests PRIVATE fmt::fmt nlohmann_json::nlohmann_json GTest::gtest Threads::Threads)
  target_precompile_headers(morvik_pch_tests PRIVATE <string> <vector> <map> <optional> <expected>
    <functional> <filesystem> <chrono> <fmt/format.h> <nlohmann/json.hpp> <gtest/gtest.h>)
endfunction()

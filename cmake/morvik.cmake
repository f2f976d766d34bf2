# Conventions shared by every library: one folder is one static library
# `morvik_<name>` built from its *.cpp files, and one gtest binary
# `<name>_tests` built from its *_test.cpp files.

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

# morvik_library(<name> [DEPS targets...] [TEST_DEPS targets...] [TEST_LABEL label])
function(morvik_library name)
  cmake_parse_arguments(ARG "" "TEST_LABEL" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  add_library(morvik_${name} STATIC ${sources})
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
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} morvik_testsupport GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    MORVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MORVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The user's login profile stays out: it may be slow, and it would widen
  # the PATH a test set.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT_MODIFICATION "SHELL=set:${CMAKE_SOURCE_DIR}/tests/fakes/login-shell/shell"
               ENVIRONMENT "${ARG_ENVIRONMENT}"
    DISCOVERY_TIMEOUT 60)
endfunction()

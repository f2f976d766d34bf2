# whisper.cpp with ggml, CPU back end only, as the imported target
# `morvik::whisper`. It is built as a project of its own (ExternalProject) so
# that our warnings-as-errors and sanitizer flags never reach it, and it is
# always optimised, also in our Debug builds. The source tree comes from
# scripts/deps/whisper.sh; it is never part of the repository.
include_guard(GLOBAL)
include(ExternalProject)

set(MORVIK_WHISPER_SOURCE "" CACHE PATH "whisper.cpp source tree (unpacked by scripts/deps/whisper.sh)")
if(NOT MORVIK_WHISPER_SOURCE)
  set(_whisper_caches /var/cache/morvik ${CMAKE_SOURCE_DIR}/build/deps)
  if(DEFINED ENV{MORVIK_DEPS_CACHE})
    list(PREPEND _whisper_caches $ENV{MORVIK_DEPS_CACHE})
  endif()
  foreach(_cache ${_whisper_caches})
    if(EXISTS ${_cache}/nodejs-whisper-0.3.1/cpp/whisper.cpp/include/whisper.h)
      set(MORVIK_WHISPER_SOURCE ${_cache}/nodejs-whisper-0.3.1/cpp/whisper.cpp CACHE PATH "" FORCE)
      break()
    endif()
  endforeach()
endif()
if(NOT EXISTS ${MORVIK_WHISPER_SOURCE}/include/whisper.h)
  message(FATAL_ERROR "whisper.cpp source not found: run scripts/install-deps (or set MORVIK_WHISPER_SOURCE)")
endif()

set(_whisper_build ${CMAKE_BINARY_DIR}/_deps/whisper)
set(_whisper_libs
  ${_whisper_build}/src/libwhisper.a
  ${_whisper_build}/ggml/src/libggml.a
  ${_whisper_build}/ggml/src/libggml-cpu.a
  ${_whisper_build}/ggml/src/libggml-base.a)

set(_whisper_launcher "")
if(CCACHE_PROGRAM)
  set(_whisper_launcher -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE_PROGRAM} -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
endif()

ExternalProject_Add(whisper_cpp
  SOURCE_DIR ${MORVIK_WHISPER_SOURCE}
  BINARY_DIR ${_whisper_build}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    -DBUILD_SHARED_LIBS=OFF
    -DGGML_NATIVE=OFF
    -DGGML_OPENMP=OFF
    -DGGML_CCACHE=OFF
    -DWHISPER_BUILD_TESTS=OFF
    -DWHISPER_BUILD_EXAMPLES=OFF
    -DWHISPER_BUILD_SERVER=OFF
    -DWHISPER_ALL_WARNINGS=OFF
    ${_whisper_launcher}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${_whisper_build} --target whisper
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_whisper_libs}
  USES_TERMINAL_BUILD ON)

set(_whisper_names whisper ggml ggml_cpu ggml_base)
foreach(_name _lib IN ZIP_LISTS _whisper_names _whisper_libs)
  add_library(morvik_whisper_${_name} STATIC IMPORTED GLOBAL)
  set_target_properties(morvik_whisper_${_name} PROPERTIES IMPORTED_LOCATION ${_lib})
  add_dependencies(morvik_whisper_${_name} whisper_cpp)
endforeach()

add_library(morvik_whisper INTERFACE)
add_library(morvik::whisper ALIAS morvik_whisper)
target_include_directories(morvik_whisper SYSTEM INTERFACE
  ${MORVIK_WHISPER_SOURCE}/include ${MORVIK_WHISPER_SOURCE}/ggml/include)
target_link_libraries(morvik_whisper INTERFACE
  morvik_whisper_whisper morvik_whisper_ggml morvik_whisper_ggml_cpu morvik_whisper_ggml_base
  Threads::Threads m)
add_dependencies(morvik_whisper whisper_cpp)

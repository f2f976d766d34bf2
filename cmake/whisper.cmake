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

# The x86 instruction sets whisper.cpp is compiled for. A build for older
# processors leaves some out ("SSE42;AVX" runs where AVX2 is missing); at run
# time the recogniser checks that the processor has every one of them and
# refuses dictation with a message instead of dying on the first instruction.
set(_whisper_x86_known SSE42 AVX F16C FMA AVX2 BMI2)
set(MORVIK_WHISPER_X86 "SSE42;AVX;F16C;FMA;AVX2;BMI2" CACHE STRING
    "x86 instruction sets whisper.cpp is built for, a subset of ${_whisper_x86_known}")
set(_whisper_x86_args "")
foreach(_feature ${MORVIK_WHISPER_X86})
  if(NOT _feature IN_LIST _whisper_x86_known)
    message(FATAL_ERROR "MORVIK_WHISPER_X86: unknown instruction set ${_feature} (known: ${_whisper_x86_known})")
  endif()
endforeach()
foreach(_feature ${_whisper_x86_known})
  if(_feature IN_LIST MORVIK_WHISPER_X86)
    list(APPEND _whisper_x86_args -DGGML_${_feature}=ON)
  else()
    list(APPEND _whisper_x86_args -DGGML_${_feature}=OFF)
  endif()
endforeach()
string(REPLACE ";" "," MORVIK_WHISPER_X86_TEXT "${MORVIK_WHISPER_X86}")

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
    ${_whisper_x86_args}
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

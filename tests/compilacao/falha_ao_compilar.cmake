# cmake -D COMPILER=... -D SOURCE_DIR=... -D FILE=... -P falha_ao_compilar.cmake
# FILE must build with -DMORVIK_USA_O_RESULTADO and be refused without it,
# for a reason that names the attribute (not a missing header or a typo).
set(flags -std=c++23 -fsyntax-only -Wall -Wextra -Werror -I${SOURCE_DIR})
execute_process(COMMAND ${COMPILER} ${flags} -DMORVIK_USA_O_RESULTADO ${FILE}
                RESULT_VARIABLE used_rc ERROR_VARIABLE used_err)
if(NOT used_rc EQUAL 0)
  message(FATAL_ERROR "the version that uses the result does not build:\n${used_err}")
endif()
execute_process(COMMAND ${COMPILER} ${flags} ${FILE} RESULT_VARIABLE dropped_rc ERROR_VARIABLE dropped_err)
if(dropped_rc EQUAL 0)
  message(FATAL_ERROR "a dropped result builds")
endif()
if(NOT dropped_err MATCHES "nodiscard")
  message(FATAL_ERROR "a dropped result is refused, but not for being dropped:\n${dropped_err}")
endif()

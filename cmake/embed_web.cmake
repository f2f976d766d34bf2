# Embeds the UI into the desktop library, each file Brotli-compressed.
#
# Included from a CMakeLists.txt it defines morvik_embed_web(). Run as a
# script (cmake -P) at build time it builds the web project and writes the
# generated source.
#
# With web/package.json present the UI is `npm run build` in web/, whose
# output is web/dist/browser; before the web project exists a small
# placeholder page stands in, and so it does, with a warning, while the web
# project's packages are not installed (never in CI). Every build folder
# embeds the same page, so a page another folder built from the very same
# inputs, untouched since, is embedded as it stands: building it again would
# cost a minute and rewrite web/dist under whatever reads it meanwhile (the
# page's own test, while the next configuration builds beside the suites).

if(CMAKE_SCRIPT_MODE_FILE)
  # Build time, given WEB_DIR, WEB_INPUTS (the file listing the page's
  # inputs), PLACEHOLDER_DIR, TOOL, OUTPUT and EXTRA_FILES (key=file pairs
  # joined by "|").
  set(source_dir ${PLACEHOLDER_DIR})
  if(EXISTS ${WEB_DIR}/package.json)
    if(EXISTS ${WEB_DIR}/node_modules)
      set(page ${WEB_DIR}/dist/browser/index.html)
      set(stamp ${WEB_DIR}/dist/.morvik-inputs)
      file(READ ${WEB_INPUTS} inputs)
      set(current FALSE)
      # IS_NEWER_THAN also holds for equal times and missing files: any doubt builds.
      if(EXISTS ${stamp} AND EXISTS ${page} AND NOT ${page} IS_NEWER_THAN ${stamp})
        file(READ ${stamp} stamped)
        if(stamped STREQUAL inputs)
          set(current TRUE)
          string(REPLACE "\n" ";" input_list "${inputs}")
          foreach(input IN LISTS input_list)
            if(${input} IS_NEWER_THAN ${stamp})
              set(current FALSE)
              break()
            endif()
          endforeach()
        endif()
      endif()
      if(NOT current)
        find_program(NPM npm REQUIRED)
        execute_process(COMMAND ${NPM} run build --silent WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE built)
        if(NOT built EQUAL 0)
          message(FATAL_ERROR "the web build failed (npm run build in ${WEB_DIR})")
        endif()
        if(NOT EXISTS ${page})
          message(FATAL_ERROR "the web build left no ${page}")
        endif()
        file(WRITE ${stamp} "${inputs}")
      endif()
      set(source_dir ${WEB_DIR}/dist/browser)
    elseif(DEFINED ENV{CI})
      message(FATAL_ERROR "web/node_modules is missing: run scripts/install-deps")
    else()
      message(WARNING "web/node_modules is missing (run scripts/install-deps): embedding the placeholder page")
    endif()
  endif()
  string(REPLACE "|" ";" extra_files "${EXTRA_FILES}")
  execute_process(COMMAND ${TOOL} ${source_dir} ${OUTPUT} ${extra_files} RESULT_VARIABLE embedded)
  if(NOT embedded EQUAL 0)
    message(FATAL_ERROR "embedding ${source_dir} failed")
  endif()
  return()
endif()

# morvik_embed_web(<library> [<key> <file>]...): a static library holding
# embedded_ui_assets(), with the files the build makes itself under their keys
# besides the UI's own.
function(morvik_embed_web library)
  set(extra_files)
  set(extra_inputs)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs key file)
    list(APPEND extra_files "${key}=${file}")
    list(APPEND extra_inputs ${file})
  endwhile()
  list(JOIN extra_files "|" extra_files)
  set(web_dir ${CMAKE_SOURCE_DIR}/web)
  set(placeholder_dir ${CMAKE_SOURCE_DIR}/desktop/app/placeholder)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/ui_assets.cpp)
  set(web_inputs_file ${CMAKE_CURRENT_BINARY_DIR}/ui_web_inputs.txt)
  file(GLOB_RECURSE placeholder_inputs CONFIGURE_DEPENDS ${placeholder_dir}/*)
  set(web_inputs)
  if(EXISTS ${web_dir}/package.json)
    file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS ${web_dir}/src/* ${web_dir}/public/*)
    file(GLOB web_top CONFIGURE_DEPENDS ${web_dir}/*.json ${web_dir}/*.ts ${web_dir}/*.js ${web_dir}/*.mjs)
    list(APPEND web_inputs ${web_sources} ${web_top})
    if(EXISTS ${web_dir}/node_modules/.package-lock.json)
      list(APPEND web_inputs ${web_dir}/node_modules/.package-lock.json)
    endif()
    list(SORT web_inputs)
  endif()
  list(JOIN web_inputs "\n" web_inputs_text)
  # Rewritten only when the list changes: a file gone from the page builds it again too.
  file(CONFIGURE OUTPUT ${web_inputs_file} CONTENT "${web_inputs_text}" @ONLY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${web_dir} -DWEB_INPUTS=${web_inputs_file} -DPLACEHOLDER_DIR=${placeholder_dir}
            -DTOOL=$<TARGET_FILE:morvik_embed_assets> -DOUTPUT=${output} -DEXTRA_FILES=${extra_files}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_web.cmake
    DEPENDS ${placeholder_inputs} ${web_inputs} ${web_inputs_file} ${extra_inputs} morvik_embed_assets ${CMAKE_SOURCE_DIR}/cmake/embed_web.cmake
    COMMENT "Building and embedding the UI"
    VERBATIM)
  add_library(${library} STATIC ${output})
  target_link_libraries(${library} PUBLIC morvik_janela)
endfunction()

# Embeds the UI into the desktop library, each file Brotli-compressed.
#
# With the web project present (web/CMakeLists.txt, whose target morvik_web
# builds web/dist/browser) its build output is embedded; before it exists a
# small placeholder page stands in.

# morvik_embed_web(<library>): a static library holding embedded_ui_assets().
function(morvik_embed_web library)
  set(web_dir ${CMAKE_SOURCE_DIR}/web)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/ui_assets.cpp)
  if(EXISTS ${web_dir}/CMakeLists.txt)
    set(source_dir ${web_dir}/dist/browser)
    set(inputs ${source_dir}/index.html)
  else()
    set(source_dir ${CMAKE_SOURCE_DIR}/desktop/app/placeholder)
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${source_dir}/*)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND morvik_embed_assets ${source_dir} ${output}
    DEPENDS ${inputs} morvik_embed_assets
    COMMENT "Embedding the UI from ${source_dir}"
    VERBATIM)
  add_library(${library} STATIC ${output})
  target_link_libraries(${library} PUBLIC morvik_janela)
  if(EXISTS ${web_dir}/CMakeLists.txt)
    add_dependencies(${library} morvik_web)
  endif()
endfunction()

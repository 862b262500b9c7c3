# duskmere_embed_assets(<target> FOLDER <dir> [FUNCTION <qualified name>])
#
# Builds a static library <target> holding every file below <dir> as a table of path -> bytes,
# with the registering function (default `register_embedded_assets_registry`) declared in the
# generated header "<target>.hpp". `.gitignore` and `.embedignore` files in the folder tree say
# what stays out. The bytes go into read-only data through the assembler, and the table is
# regenerated when a file is added, removed or changed.
set(DUSKMERE_EMBED_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(duskmere_embed_assets target)
  cmake_parse_arguments(E "" "FOLDER;FUNCTION" "" ${ARGN})
  if(NOT E_FOLDER)
    message(FATAL_ERROR "duskmere_embed_assets(${target}): FOLDER is required")
  endif()
  if(NOT E_FUNCTION)
    set(E_FUNCTION register_embedded_assets_registry)
  endif()
  get_filename_component(folder "${E_FOLDER}" ABSOLUTE)
  # CONFIGURE_DEPENDS re-checks the listing on every build, so new and deleted files are noticed.
  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/*")
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded)
  set(out_cpp ${out_dir}/${target}.cpp)
  set(out_hpp ${out_dir}/${target}.hpp)
  add_custom_command(
    OUTPUT ${out_cpp} ${out_hpp}
    COMMAND engine_asset_embedgen --root ${folder} --cpp ${out_cpp} --hpp ${out_hpp} --function ${E_FUNCTION}
    DEPENDS engine_asset_embedgen ${files}
    COMMENT "Embedding the asset files of ${folder}"
    VERBATIM)
  add_library(${target} STATIC ${out_cpp} ${out_hpp})
  target_include_directories(${target} PUBLIC ${out_dir})
  target_link_libraries(${target} PUBLIC engine_asset)
endfunction()

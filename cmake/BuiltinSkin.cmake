# The built-in skin: the files of ui/skin/builtin packed with zip into a skin
# package at build time (in a folder "talmo/" of the package) and compiled
# into the skin module, which registers it as the resource "SKIN" 871.
find_program(TALMO_ZIP zip REQUIRED)
file(GLOB talmo_skin_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ui/skin/builtin/*)
set(talmo_skin_stage ${PROJECT_BINARY_DIR}/generated/builtin_skin)
set(talmo_skin_zip ${PROJECT_BINARY_DIR}/generated/builtin_skin.zip)
set(talmo_skin_cpp ${PROJECT_BINARY_DIR}/generated/BuiltinSkinPackage.cpp)
add_custom_command(OUTPUT ${talmo_skin_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${talmo_skin_stage} ${talmo_skin_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${talmo_skin_stage}/talmo
  COMMAND ${CMAKE_COMMAND} -E copy ${talmo_skin_files} ${talmo_skin_stage}/talmo/
  COMMAND ${CMAKE_COMMAND} -E chdir ${talmo_skin_stage} ${TALMO_ZIP} -q -X -r ${talmo_skin_zip} talmo
  DEPENDS ${talmo_skin_files}
  COMMENT "Packing the built-in skin"
  VERBATIM)
add_custom_command(OUTPUT ${talmo_skin_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${talmo_skin_zip} -DOUTPUT=${talmo_skin_cpp} -DNAME=BuiltinSkinPackage
          -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
  DEPENDS ${talmo_skin_zip} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
  VERBATIM)
target_sources(talmo_ui_skin PRIVATE ${talmo_skin_cpp})

# The flag sheet: one PNG of 432 x 297 pixels in cells of 16 x 11, a flag per
# two-letter ISO code (column first letter, row second letter; "zz" the
# unknown flag), drawn at build time from the short descriptions in
# countries/flags/flags.txt. It is placed in the build as
# generated/countries/Flags.png and compiled into the countries module
# (FlagSheetPng in countries/FlagSheet.h).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(talmo_flags_script ${PROJECT_SOURCE_DIR}/countries/flags/make_flag_sheet.py)
set(talmo_flags_text ${PROJECT_SOURCE_DIR}/countries/flags/flags.txt)
set(talmo_flags_png ${PROJECT_BINARY_DIR}/generated/countries/Flags.png)
set(talmo_flags_cpp ${PROJECT_BINARY_DIR}/generated/countries/FlagSheetPng.cpp)
add_custom_command(OUTPUT ${talmo_flags_png}
  COMMAND ${Python3_EXECUTABLE} ${talmo_flags_script} ${talmo_flags_text} ${talmo_flags_png}
  DEPENDS ${talmo_flags_script} ${talmo_flags_text}
  COMMENT "Drawing the flag sheet"
  VERBATIM)
add_custom_command(OUTPUT ${talmo_flags_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${talmo_flags_png} -DOUTPUT=${talmo_flags_cpp} -DNAME=FlagSheetPng
          -DNAMESPACE=countries -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
  DEPENDS ${talmo_flags_png} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
  VERBATIM)
target_sources(talmo_countries PRIVATE ${talmo_flags_cpp})
if(TALMO_TESTS AND TARGET talmo_countries_tests)
  target_compile_definitions(talmo_countries_tests PRIVATE TALMO_FLAG_SHEET_FILE="${talmo_flags_png}")
endif()

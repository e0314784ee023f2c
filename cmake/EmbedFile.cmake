# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<function> [-DNAMESPACE=<ns>] -P EmbedFile.cmake
# Writes a C++ source whose function NAME (in namespace NAMESPACE, ui::skin
# when none is given) returns the bytes of INPUT and their number.
if(NOT NAMESPACE)
  set(NAMESPACE ui::skin)
endif()
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${INPUT} at build time.\n#include <cstdint>\n\nnamespace ${NAMESPACE} {\n\n"
"namespace {\nalignas(16) const unsigned char kBytes[] = {\n${bytes}\n};\n}  // namespace\n\n"
"const void* ${NAME}(uint32_t* size) {\n    if (size != nullptr) *size = ${size}u;\n    return kBytes;\n}\n\n}  // namespace ${NAMESPACE}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})

#pragma once
// File names made from names that come from outside (user names, peer
// names): the result is one plain name inside its folder, never "." or
// "..", never hidden, without a slash or a control character. Names that are
// already safe stay as they are; '%' and the characters that are not safe
// are written as "%XX", so two different names never give the same file.
#include <string>
#include <string_view>

namespace platform::files {

std::string SafeFileName(std::string_view name);

// Whether a name the program itself keeps (a setting naming a file in a
// folder of its own) is one plain name there: not empty, not "." or "..",
// without a slash or a NUL.
bool IsPlainFileName(std::string_view name);

}  // namespace platform::files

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

}  // namespace platform::files

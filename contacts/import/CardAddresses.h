#pragma once
// The e-mail addresses of a file of vCard cards (versions 2.1 to 4.0, lines
// ending in CR LF or LF, folded lines unfolded), which the import searches
// on the service. A file that is not a sound card file gives no address and
// an error that names it.
#include <cstddef>
#include <string>
#include <vector>

namespace contacts::import {

inline constexpr size_t kMaxCardFileSize = 32u << 20;
inline constexpr size_t kMaxCardLineLength = 64u << 10;

// The addresses in file order, each once; false with `error` ("<path>: why").
bool ReadCardAddresses(const std::string& path, std::vector<std::string>& addresses, std::string& error);
// The same for a text already read; `name` stands for the file in errors.
bool ParseCardAddresses(const std::string& text, const std::string& name, std::vector<std::string>& addresses,
                        std::string& error);

}  // namespace contacts::import

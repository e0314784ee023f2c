#pragma once
// Checks of the program's start that need no window.
#include <cstdint>
#include <string>

namespace ui::shell {

// A framework trace file above this size is deleted at the start.
inline constexpr uint64_t kMaxTraceFileSize = 262144000;  // 0xFA00000

// Deletes the file when it is a regular file (not a link) of more than
// `limit` bytes; true when it was deleted.
bool DeleteOversizedFile(const std::string& path, uint64_t limit = kMaxTraceFileSize);

}  // namespace ui::shell

#pragma once
// Registered window messages: a message number for a name, the same in every
// process of the user, so that programs (and two instances of one program)
// can send each other messages they agreed on by name only.
//
// The names live in the file "window-messages" in the user's runtime folder
// (RuntimeDirectory.h), one name per line; line i gives the number
// kFirstRegisteredMessage + i. Every registration reads and extends the file
// under an exclusive lock, so processes that register at the same moment
// still agree.
#include <cstdint>
#include <string>

namespace platform::win {

inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr uint32_t kLastRegisteredMessage = 0xFFFF;
// The longest name (in bytes) that can be registered.
inline constexpr size_t kMaxRegisteredMessageName = 255;

// The number of the message `name`, registering it when it is new. Names
// compare without regard to case as all names of the system do
// (platform/text/Case.h). 0 when the name cannot be registered: empty, longer
// than kMaxRegisteredMessageName, holding a line break or a NUL, every number
// taken, or the table file not usable.
uint32_t RegisterWindowMessage(const std::string& name);

// The path of the table file (in the runtime folder of this moment).
std::string RegisteredMessageTablePath();

}  // namespace platform::win

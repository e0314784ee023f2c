#pragma once
// Overwrites a secret's characters with zero bytes before it is let go (the
// compiler may not leave the writes out), then empties the text.
#include <string>

namespace platform::text {

void WipeString(std::string& text);
void WipeString(std::u32string& text);

}  // namespace platform::text

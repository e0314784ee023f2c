#include "platform/text/Wipe.h"

#include <string.h>

namespace platform::text {

void WipeString(std::string& text) {
    if (!text.empty()) ::explicit_bzero(text.data(), text.size());
    text.clear();
}

void WipeString(std::u32string& text) {
    if (!text.empty()) ::explicit_bzero(text.data(), text.size() * sizeof(char32_t));
    text.clear();
}

}  // namespace platform::text

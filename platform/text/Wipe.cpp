#include "platform/text/Wipe.h"

#include <string.h>

namespace platform::text {

void WipeText(std::string& text) {
    if (!text.empty()) ::explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace platform::text

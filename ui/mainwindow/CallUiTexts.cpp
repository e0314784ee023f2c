#include "ui/mainwindow/CallUiTexts.h"

#include <mutex>
#include <utility>

#include "ui/shell/Helpers.h"

namespace ui::mainwindow {

std::string CallUiText(uint32_t id, const char* text) {
    if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
    return ui::shell::LoadTranslatedString(id);
}

void RegisterMainWindowTexts() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::pair<uint32_t, const char*> texts[] = {
            {kTextStartFailed, "Unable to start the call.\r\nError: %s"},
            {kTextSkypeSignIn, "Skype is not signed in. Sign Skype in to read your friends?"},
            {kTextInvalidNumberCaption, "Invalid phone number"},
            {kTextFileOpenError, "File open error"},
        };
        for (const auto& [id, text] : texts)
            if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
    });
}

std::string MainWindowText(uint32_t id) {
    RegisterMainWindowTexts();
    return ui::shell::LoadTranslatedString(id);
}

}  // namespace ui::mainwindow

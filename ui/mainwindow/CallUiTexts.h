#pragma once
// The call texts of the main window by their string-table ids: the
// program's own text goes into the table the first time, and the
// translation of the current language comes back. The texts of the first
// form are in the table at once (RegisterMainWindowTexts), those the second
// is given when first asked for.
#include <cstdint>
#include <string>

namespace ui::mainwindow {

std::string CallUiText(uint32_t id);
std::string CallUiText(uint32_t id, const char* text);

// The main window's notices that the call texts do not hold, most in the
// program's own id range.
inline constexpr uint32_t kTextStartFailed = 881;
inline constexpr uint32_t kTextSkypeSignIn = 64511;
inline constexpr uint32_t kTextInvalidNumberCaption = 64512;
inline constexpr uint32_t kTextFileOpenError = 64513;
// Puts them and the call texts into the string table (once).
void RegisterMainWindowTexts();
// One of them, translated.
std::string MainWindowText(uint32_t id);

}  // namespace ui::mainwindow

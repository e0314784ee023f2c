#pragma once
// "Clear History..." of the main menu: asks whether to clear the history
// (unless the answer is remembered under "MessageBoxMemory", key
// "ClearHistory") and on Yes empties the history store, saves it at once
// and refreshes the call list. Enabled while signed in.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/win/Window.h"

namespace ui::mainwindow {

inline constexpr int kCmdClearHistory = 32945;

class CClearHistoryCommand {
public:
    struct THost {
        // The remembered answer (IDYES ...), 0: none.
        std::function<uint32_t()> rememberedAnswer;
        // The question (Yes/No, question icon): the button pressed.
        std::function<int(const std::string& text, const std::string& caption)> ask;
        // The store emptied and saved, the page refreshed.
        std::function<void()> clearHistory;
    };
    explicit CClearHistoryCommand(THost host) : m_host(std::move(host)) {}

    // True when `id` is the command (it ran).
    bool OnCommand(int id);

    // The program's: the profile's remembered answer, a message box over
    // `owner` that offers not to ask again, the history page of the window.
    static THost ProgramHost(platform::win::HWND owner, std::function<void()> clearHistory);

private:
    THost m_host;
};

}  // namespace ui::mainwindow

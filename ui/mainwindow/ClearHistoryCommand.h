#pragma once
// "Clear History..." of the main menu: asks whether to clear the history
// (the program's question keeps an answer given with "Do not ask me
// again" under "MessageBoxMemory", key "ClearHistory") and on Yes empties
// the history store, saves it at once and refreshes the call list. Enabled
// while signed in.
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
        // The question (Yes/No, question icon): the button pressed, or the
        // answer kept from an earlier one.
        std::function<int(const std::string& text, const std::string& caption)> ask;
        // The store emptied and saved, the page refreshed.
        std::function<void()> clearHistory;
    };
    explicit CClearHistoryCommand(THost host) : m_host(std::move(host)) {}

    // True when `id` is the command (it ran).
    bool OnCommand(int id);

    // The program's: a message box over `owner` that offers not to ask
    // again, the history page of the window.
    static THost ProgramHost(platform::win::HWND owner, std::function<void()> clearHistory);

private:
    THost m_host;
};

}  // namespace ui::mainwindow

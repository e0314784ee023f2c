// talmo-voipapi: finds the running softphone through VoipAPI's handshake,
// sends it commands (from the arguments, or one a line from standard input)
// and prints every reply and notification with its message number.
//
//   talmo-voipapi [--skype] [--wait MS] [COMMAND...]
//
// Output, one line each: "ATTACH <window> <status>" for each Attach
// message, "<number> <text>" for each text received. Commands are numbered
// from 1; notifications come with 0. After the last command the program
// stays --wait milliseconds (default 1000) for what follows, then ends.
// Exit status: 0, 1 for a usage error, 2 when no softphone answered, 3 when
// it refused this program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/Escape.h"
#include "platform/win/InterProcess.h"
#include "platform/win/Window.h"
#include "platform/win/WindowMessages.h"

using namespace platform::win;

namespace {

constexpr UINT kCommandMessage = WM_APP + 1;  // lParam: a std::string payload
constexpr UINT kInputEnded = WM_APP + 2;
constexpr UINT kAnswered = WM_APP + 3;
constexpr LPARAM kNoAnswer = -2;
constexpr UINT_PTR kGiveUpTimer = 1;
constexpr UINT_PTR kEndTimer = 2;
constexpr UINT kAttachWaitMs = 10000;

class CClientWindow : public CWindow {
public:
    UINT attachMessage = 0;
    HWND server = nullptr;
    LPARAM attachStatus = -1;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == attachMessage && attachMessage != 0) {
            std::printf("ATTACH 0x%llx %ld\n", static_cast<unsigned long long>(wParam), static_cast<long>(lParam));
            std::fflush(stdout);
            if (server == nullptr && (lParam == 0 || lParam == 2)) {
                attachStatus = lParam;
                if (lParam == 0) server = reinterpret_cast<HWND>(wParam);
                PostMessage(m_hWnd, kAnswered, 0, 0);  // ends the wait in GetMessage
            }
            return 1;
        }
        if (message == WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            std::string text;
            if (copy != nullptr && copy->lpData != nullptr)
                text.assign(static_cast<const char*>(copy->lpData), copy->cbData);
            text.resize(std::min(text.size(), text.find('\0')));
            std::printf("%llu %s\n", static_cast<unsigned long long>(copy != nullptr ? copy->dwData : 0),
                        platform::text::EscapeForDisplay(text).c_str());
            std::fflush(stdout);
            return 1;
        }
        if (message == WM_TIMER && wParam == kGiveUpTimer) {
            if (attachStatus < 0) attachStatus = kNoAnswer;
            return 0;
        }
        if (message == WM_TIMER && wParam == kEndTimer) {
            PostQuitMessage(0);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

int Usage() {
    std::fprintf(stderr, "usage: talmo-voipapi [--skype] [--wait MS] [COMMAND...]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool skype = false;
    UINT waitMs = 1000;
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--skype") {
            skype = true;
        } else if (arg == "--wait" && i + 1 < argc) {
            waitMs = static_cast<UINT>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--help" || arg == "-h") {
            return Usage();
        } else {
            commands.push_back(arg);
        }
    }
    if (!StartInterProcessMessages()) {
        std::fprintf(stderr, "talmo-voipapi: cannot listen for window messages\n");
        return 2;
    }
    CClientWindow window;
    if (!window.Create()) return 2;
    window.attachMessage = RegisterWindowMessage(skype ? "SkypeControlAPIAttach" : "VoipAPIAttach");
    const UINT discover = RegisterWindowMessage(skype ? "SkypeControlAPIDiscover" : "VoipAPIDiscover");
    PostMessage(HWND_BROADCAST, discover, reinterpret_cast<WPARAM>(window.m_hWnd), 0);
    window.SetTimer(kGiveUpTimer, kAttachWaitMs);
    MSG msg;
    while (window.attachStatus == -1 && GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    window.KillTimer(kGiveUpTimer);
    if (window.attachStatus != 0) {
        std::fprintf(stderr, window.attachStatus == 2 ? "talmo-voipapi: the softphone refused this program\n"
                                                      : "talmo-voipapi: no softphone answered\n");
        StopInterProcessMessages();
        return window.attachStatus == 2 ? 3 : 2;
    }
    // Commands go out from this thread's loop, so that replies are taken
    // while the next line is read.
    const DWORD self = GetCurrentThreadId();
    std::thread reader([&commands, self] {
        if (commands.empty()) {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                PostThreadMessage(self, kCommandMessage, 0, MakePayload(std::make_unique<std::string>(line)));
            }
        } else {
            for (const std::string& command : commands)
                PostThreadMessage(self, kCommandMessage, 0, MakePayload(std::make_unique<std::string>(command)));
        }
        PostThreadMessage(self, kInputEnded, 0, 0);
    });
    uint32_t number = 0;
    bool inputEnded = false;
    while (!inputEnded && GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kCommandMessage) {
            if (auto text = msg.payload.Take<std::string>()) {
                COPYDATASTRUCT copy{++number, static_cast<DWORD>(text->size() + 1), text->data()};
                SendMessage(window.server, WM_COPYDATA, reinterpret_cast<WPARAM>(window.m_hWnd),
                            reinterpret_cast<LPARAM>(&copy));
            }
        } else if (msg.hwnd == nullptr && msg.message == kInputEnded) {
            inputEnded = true;
        } else {
            DispatchMessage(&msg);
        }
    }
    reader.join();
    window.SetTimer(kEndTimer, waitMs == 0 ? 1 : waitMs);
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    window.DestroyWindow();
    StopInterProcessMessages();
    return 0;
}

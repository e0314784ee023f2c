// A stand-in for the Skype program in the contact import's tests: it answers
// the discover broadcast and the client's commands over the user's window
// messages between programs. Its first argument chooses how:
//   plain N    protocol 3 with N friends named friend0...
//   ids        protocol 7 with friends of several states
//   refused    refuses the attach
//   silent     never answers the discover broadcast
//   stray      as "ids", and before each answer another window of this
//              program sends the client a reply of its own
// Every command received is written to standard output, one a line; it
// ends when its standard input closes.
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/win/InterProcess.h"
#include "platform/win/Window.h"
#include "platform/win/WindowMessages.h"

namespace {

namespace win = platform::win;

constexpr win::UINT kAnswer = win::WM_APP + 1;

std::string g_mode;
int g_friends = 0;
win::UINT g_discover = 0, g_attach = 0;
win::HWND g_client = nullptr;
const std::map<std::string, std::string> kStates = {
    {"alice", "ONLINE"}, {"bob", "SKYPEOUT"}, {"carol", "AWAY"}, {"dan", "NA"}, {"eve", "OFFLINE"}};

void SendText(win::HWND from, const std::string& text) {
    std::string bytes = text;
    win::COPYDATASTRUCT copy{0, static_cast<win::DWORD>(bytes.size() + 1), bytes.data()};
    win::SendMessage(g_client, win::WM_COPYDATA, reinterpret_cast<win::WPARAM>(from),
                     reinterpret_cast<win::LPARAM>(&copy));
}

std::string Answer(const std::string& command) {
    const bool ids = command.rfind('#', 0) == 0;
    const std::string id = ids ? command.substr(0, command.find('^') + 1) + " " : "";
    const std::string body = ids ? command.substr(id.size()) : command;
    if (body == "PROTOCOL 99999") return g_mode == "plain" ? "PROTOCOL 3" : "PROTOCOL 7";
    if (body == "GET USERSTATUS") return "USERSTATUS ONLINE";
    if (body == "SEARCH FRIENDS") {
        std::string list;
        if (g_mode == "plain") {
            for (int i = 0; i < g_friends; ++i) list += (i ? ", " : "") + std::string("friend") + std::to_string(i);
        } else {
            for (const auto& [name, state] : kStates) list += (list.empty() ? "" : ", ") + name;
        }
        return id + "USERS " + list;
    }
    if (body.rfind("GET USER ", 0) == 0) {
        const std::string rest = body.substr(9);
        const std::string name = rest.substr(0, rest.find(' '));
        if (rest.substr(name.size() + 1) == "ONLINESTATUS") {
            const auto state = kStates.find(name);
            return id + "USER " + name + " ONLINESTATUS " + (state != kStates.end() ? state->second : "OFFLINE");
        }
        return id + "USER " + name + " FULLNAME Full " + name;
    }
    return "ERROR 2 Unknown command";
}

class CStrayWindow final : public win::CWindow {};
CStrayWindow* g_stray = nullptr;

class CPeerWindow final : public win::CWindow {
public:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == g_discover && g_discover != 0) {
            g_client = reinterpret_cast<win::HWND>(wParam);
            std::printf("discover\n");
            std::fflush(stdout);
            if (g_mode == "silent") return 1;
            win::PostMessage(g_client, g_attach, reinterpret_cast<win::WPARAM>(m_hWnd), g_mode == "refused" ? 2 : 0);
            return 1;
        }
        if (message == win::WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
            std::string text(static_cast<const char*>(copy->lpData), copy->cbData);
            if (!text.empty() && text.back() == '\0') text.pop_back();
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
            // Answered after this handler returns, as Skype does.
            m_answers.push_back(Answer(text));
            win::PostMessage(m_hWnd, kAnswer, 0, 0);
            return 1;
        }
        if (message == kAnswer && !m_answers.empty()) {
            const std::string answer = m_answers.front();
            m_answers.pop_front();
            if (g_stray != nullptr) SendText(g_stray->GetSafeHwnd(), "USERSTATUS LOGGEDOUT");
            SendText(m_hWnd, answer);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }

private:
    std::deque<std::string> m_answers;
};

}  // namespace

int main(int argc, char** argv) {
    g_mode = argc > 1 ? argv[1] : "plain";
    g_friends = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!win::StartInterProcessMessages()) return 2;
    g_discover = win::RegisterWindowMessage("SkypeControlAPIDiscover");
    g_attach = win::RegisterWindowMessage("SkypeControlAPIAttach");
    CPeerWindow window;
    CStrayWindow stray;
    if (!window.Create() || !stray.Create()) return 3;
    if (g_mode == "stray") g_stray = &stray;
    const win::DWORD mainThread = win::GetCurrentThreadId();
    std::thread input([mainThread] {
        char byte;
        while (read(0, &byte, 1) > 0) {
        }
        win::PostThreadMessage(mainThread, win::WM_QUIT, 0, 0);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    win::MSG msg;
    while (win::GetMessage(&msg, nullptr, 0, 0) > 0) win::DispatchMessage(&msg);
    input.join();
    window.DestroyWindow();
    stray.DestroyWindow();
    win::StopInterProcessMessages();
    return 0;
}

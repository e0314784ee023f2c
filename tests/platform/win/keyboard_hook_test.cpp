#include <gtest/gtest.h>

#include <vector>

#include "platform/win/WindowDisplay.h"

namespace {

using namespace platform::win;

struct Heard {
    static inline std::vector<UINT> messages;
    static void Hook(UINT message, WPARAM, LPARAM) { messages.push_back(message); }
    static void Other(UINT, WPARAM, LPARAM) {}
};

TEST(KeyboardHook, SeesTheKeysTheThreadTakesAndNothingElse) {
    CWindow window;
    ASSERT_TRUE(window.Create());
    Heard::messages.clear();
    EXPECT_EQ(SetThreadKeyboardHook(&Heard::Hook), nullptr);
    for (UINT message : {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_SYSKEYDOWN, WM_MOUSEMOVE, WM_SYSKEYUP})
        PostInputMessage(window.m_hWnd, message, message == WM_MOUSEMOVE ? 0 : 'A', 0);
    PostMessage(window.m_hWnd, WM_KEYDOWN, 'B', 0);
    MSG msg;
    // Looked at without taking it: not yet.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(Heard::messages.empty());
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(Heard::messages, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}));
    EXPECT_EQ(SetThreadKeyboardHook(&Heard::Other), &Heard::Hook);
    EXPECT_EQ(SetThreadKeyboardHook(nullptr), &Heard::Other);
    PostInputMessage(window.m_hWnd, WM_KEYDOWN, 'C', 0);
    PostInputMessage(window.m_hWnd, WM_KEYUP, 'C', 0);  // no key left down for the next test
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(Heard::messages.size(), 5u);
    window.DestroyWindow();
}

}  // namespace

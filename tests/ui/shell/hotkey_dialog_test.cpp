#include <gtest/gtest.h>

#include "platform/win/WindowDisplay.h"
#include "ui/shell/HotKeyDialog.h"

namespace {

using namespace ui::shell;
namespace win = platform::win;

TEST(HotKeyDialogTest, ModifiersSwapBetweenTheTwoForms) {
    const std::pair<uint16_t, uint16_t> cases[] = {
        {win::MOD_ALT | win::MOD_CONTROL, HOTKEYF_CONTROL | HOTKEYF_ALT},  // 3 <-> 6
        {win::MOD_SHIFT, HOTKEYF_SHIFT},
        {win::MOD_WIN, HOTKEYF_EXT},
        {0, 0},
        {15, 15},
        {16, 16},  // above 15: unchanged
        {0x105, 0x105},
    };
    for (const auto& [mod, flags] : cases) {
        EXPECT_EQ(SwapHotKeyModifiers(mod), flags) << mod;
        EXPECT_EQ(SwapHotKeyModifiers(flags), mod) << flags;
    }
    EXPECT_EQ(GetHotKeyName('D', HOTKEYF_CONTROL | HOTKEYF_SHIFT), "Ctrl + Shift + D");
    EXPECT_EQ(GetHotKeyName(win::VK_F1 + 11, 0), "F12");
    EXPECT_EQ(GetHotKeyName(0, HOTKEYF_ALT), "");
}

// Runs the dialog with the stored combination and the input queued first.
struct DialogRun {
    int result;
    uint16_t virtualKey, modifiers;
    std::string text;
    uint16_t shownAtStart;  // what the control held before the input
};
DialogRun RunDialog(uint16_t virtualKey, uint16_t modifiers, const std::vector<std::pair<win::UINT, int>>& keys,
                    int button) {
    CSetHotkey dialog;
    dialog.m_virtualKey = virtualKey;
    dialog.m_modifiers = modifiers;
    EXPECT_TRUE(dialog.CreateDialogWindow());
    DialogRun run{};
    run.shownAtStart = static_cast<uint16_t>(win::SendMessage(dialog.GetHotKeyControl(), HKM_GETHOTKEY, 0, 0));
    EXPECT_EQ(win::GetWindowText(dialog.m_hWnd), "Set hotkey");
    for (const auto& [message, key] : keys)
        win::PostInputMessage(dialog.GetHotKeyControl(), message, static_cast<win::WPARAM>(key), 0);
    // A click on the button, as input after the keys.
    const HWND buttonWindow =
        win::ChildWindowFromPoint(dialog.m_hWnd, button == IDOK ? win::POINT{60, 65} : win::POINT{150, 65});
    EXPECT_NE(buttonWindow, dialog.m_hWnd);
    win::PostInputMessage(buttonWindow, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 0);
    win::PostInputMessage(buttonWindow, win::WM_LBUTTONUP, 0, 0);
    run.result = dialog.DoModal();
    run.virtualKey = dialog.m_virtualKey;
    run.modifiers = dialog.m_modifiers;
    run.text = dialog.m_keyText;
    return run;
}

TEST(HotKeyDialogTest, TheDialogShowsTheStoredKeyAndReturnsWhatWasPressed) {
    using K = std::vector<std::pair<win::UINT, int>>;
    // Ctrl + Alt stored: the control shows HOTKEYF 6; OK unchanged gives 3.
    DialogRun unchanged = RunDialog('D', win::MOD_ALT | win::MOD_CONTROL, {}, IDOK);
    EXPECT_EQ(unchanged.shownAtStart, 'D' | (6 << 8));
    EXPECT_EQ(unchanged.result, IDOK);
    EXPECT_EQ(unchanged.virtualKey, 'D');
    EXPECT_EQ(unchanged.modifiers, win::MOD_ALT | win::MOD_CONTROL);
    EXPECT_EQ(unchanged.text, "Ctrl + Alt + D");

    // Ctrl + Shift + H pressed.
    DialogRun pressed = RunDialog(win::VK_F1 + 11, 0,
                                  K{{win::WM_KEYDOWN, win::VK_CONTROL},
                                    {win::WM_KEYDOWN, win::VK_SHIFT},
                                    {win::WM_KEYDOWN, 'H'},
                                    {win::WM_KEYUP, 'H'},
                                    {win::WM_KEYUP, win::VK_SHIFT},
                                    {win::WM_KEYUP, win::VK_CONTROL}},
                                  IDOK);
    EXPECT_EQ(pressed.virtualKey, 'H');
    EXPECT_EQ(pressed.modifiers, win::MOD_CONTROL | win::MOD_SHIFT);
    EXPECT_EQ(pressed.text, "Ctrl + Shift + H");

    // With the extended flag stored, OK returns MOD_WIN.
    DialogRun windows = RunDialog('A', win::MOD_WIN, {}, IDOK);
    EXPECT_EQ(windows.shownAtStart, 'A' | (HOTKEYF_EXT << 8));
    EXPECT_EQ(windows.modifiers, win::MOD_WIN);

    // Cleared with Backspace: key 0, modifiers 0.
    DialogRun cleared =
        RunDialog('D', win::MOD_CONTROL, K{{win::WM_KEYDOWN, win::VK_BACK}, {win::WM_KEYUP, win::VK_BACK}}, IDOK);
    EXPECT_EQ(cleared.virtualKey, 0);
    EXPECT_EQ(cleared.modifiers, 0);
    EXPECT_EQ(cleared.text, "");

    // Cancel leaves the members as they were.
    DialogRun cancelled = RunDialog('D', win::MOD_CONTROL, K{{win::WM_KEYDOWN, 'X'}}, IDCANCEL);
    EXPECT_EQ(cancelled.result, IDCANCEL);
    EXPECT_EQ(cancelled.virtualKey, 'D');
    EXPECT_EQ(cancelled.modifiers, win::MOD_CONTROL);
    EXPECT_EQ(cancelled.text, "");
}

}  // namespace

// Message boxes, headless: each set of buttons returns the one pressed, by
// click, Enter, Escape, the close box or its mnemonic; the pictures of the
// four kinds and of a Yes/No question.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/dialogs/MessageBox.h"
#include "tests/platform/gdi/GoldenImage.h"

// This file's names, apart from those of the files compiled in its batch.
namespace message_box_test {

namespace {

using namespace platform::win;
namespace gdi = platform::gdi;

// Acts on the message box that has the focus, one step per timer tick
// (after the input of the step before has been handled).
class CDriver : public CWindow {
public:
    using Step = std::function<void(HWND box)>;
    explicit CDriver(std::vector<Step> steps) : m_steps(std::move(steps)) {
        CreateWindowEx(this, 0, WS_POPUP | WS_VISIBLE, RECT{100, 100, 700, 500}, nullptr);
        SetTimer(1, USER_TIMER_MINIMUM);
    }
    ~CDriver() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER && wParam == 1) {
            const HWND box = GetAncestorRoot(GetFocus());
            if (box != nullptr && box != m_hWnd && m_next < m_steps.size()) m_steps[m_next++](box);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<Step> m_steps;
    size_t m_next = 0;
};

void Key(HWND, int vk) {
    PostInputMessage(GetFocus(), WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
    PostInputMessage(GetFocus(), WM_KEYUP, static_cast<WPARAM>(vk), 0);
}
CDriver::Step Press(int vk) {
    return [vk](HWND box) { Key(box, vk); };
}
// A letter typed (WM_CHAR), and a letter with Alt (WM_SYSKEYDOWN, as the
// display back end sends it: no character follows).
CDriver::Step Type(char c) {
    return [c](HWND) { PostInputMessage(GetFocus(), WM_CHAR, static_cast<WPARAM>(c), 0); };
}
CDriver::Step Alt(int vk) {
    return [vk](HWND) {
        PostInputMessage(GetFocus(), WM_SYSKEYDOWN, static_cast<WPARAM>(vk), 0);
        PostInputMessage(GetFocus(), WM_SYSKEYUP, static_cast<WPARAM>(vk), 0);
    };
}
CDriver::Step Click(int id) {
    return [id](HWND box) { SendMessage(GetDlgItem(box, id), BM_CLICK, 0, 0); };
}
CDriver::Step Close() {
    return [](HWND box) { PostMessage(box, WM_CLOSE, 0, 0); };
}

TEST(MessageBoxes, ReturnTheButtonPressed) {
    struct Case {
        UINT type;
        std::vector<CDriver::Step> steps;
        int result;
    };
    const Case cases[] = {
        {MB_OK, {Press(VK_RETURN)}, IDOK},
        {MB_OK, {Press(VK_ESCAPE)}, IDOK},
        {MB_OK, {Close()}, IDOK},
        {MB_OKCANCEL, {Press(VK_RETURN)}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {Press(VK_RETURN)}, IDCANCEL},
        {MB_OKCANCEL, {Press(VK_ESCAPE)}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {Click(IDIGNORE)}, IDIGNORE},
        // No Cancel button: Escape and the close box do nothing.
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {Press(VK_ESCAPE), Close(), Press(VK_RETURN)}, IDRETRY},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {Press(VK_ESCAPE)}, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {Press(VK_RETURN)}, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {Press(VK_ESCAPE), Click(IDNO)}, IDNO},
        // Tab moves the focus, and Enter presses the focused button.
        {MB_YESNO, {Press(VK_TAB), Press(VK_RETURN)}, IDNO},
        {MB_YESNO | MB_DEFBUTTON4, {Press(VK_RETURN)}, IDNO},  // past the last: the last
        {MB_RETRYCANCEL | MB_ICONHAND, {Click(IDRETRY)}, IDRETRY},
        {MB_CANCELTRYCONTINUE, {Click(IDCONTINUE)}, IDCONTINUE},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, {Press(VK_RETURN)}, IDTRYAGAIN},
    };
    for (const Case& c : cases) {
        CDriver driver(c.steps);
        EXPECT_EQ(MessageBox(driver.m_hWnd, "Text", "Caption", c.type), c.result) << std::hex << c.type;
        EXPECT_EQ(driver.m_next, c.steps.size()) << std::hex << c.type;
        EXPECT_TRUE(IsWindowEnabled(driver.m_hWnd));
    }
    // No such set of buttons: nothing shown.
    EXPECT_EQ(MessageBox(nullptr, "Text", "Caption", 7), 0);
}

TEST(MessageBoxes, ButtonsAnswerTheirMnemonics) {
    struct Case {
        UINT type;
        std::vector<CDriver::Step> steps;
        int result;
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION, {Type('y')}, IDYES},
        {MB_YESNO | MB_ICONQUESTION, {Type('Y')}, IDYES},
        {MB_YESNO | MB_ICONQUESTION, {Alt('Y')}, IDYES},
        {MB_YESNO | MB_ICONQUESTION, {Type('n')}, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, {Alt('N')}, IDNO},
        // A letter that is no button's does nothing; OK and Cancel have none.
        {MB_YESNOCANCEL, {Type('x'), Type('c'), Alt('O'), Type('n')}, IDNO},
        {MB_OKCANCEL, {Type('o'), Type('c'), Press(VK_ESCAPE)}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {Type('i')}, IDIGNORE},
        {MB_ABORTRETRYIGNORE, {Alt('A')}, IDABORT},
        {MB_RETRYCANCEL, {Type('r')}, IDRETRY},
        {MB_CANCELTRYCONTINUE, {Type('t')}, IDTRYAGAIN},
        {MB_CANCELTRYCONTINUE, {Alt('C')}, IDCONTINUE},
    };
    for (const Case& c : cases) {
        // Should the box stay, another button ends it (a wrong answer).
        std::vector<CDriver::Step> steps = c.steps;
        steps.push_back([result = c.result](HWND box) {
            for (int id = IDOK; id <= IDCONTINUE; ++id)
                if (id != result && GetDlgItem(box, id) != nullptr) return Click(id)(box);
        });
        CDriver driver(steps);
        EXPECT_EQ(MessageBox(driver.m_hWnd, "Text", "Caption", c.type), c.result) << std::hex << c.type;
        EXPECT_EQ(driver.m_next, c.steps.size()) << std::hex << c.type;
    }
    // The buttons keep their marks in their text, as the system's do.
    CDriver driver({[](HWND box) {
                        EXPECT_EQ(GetWindowText(GetDlgItem(box, IDYES)), "&Yes");
                        EXPECT_EQ(GetWindowText(GetDlgItem(box, IDNO)), "&No");
                    },
                    Type('n')});
    EXPECT_EQ(MessageBox(driver.m_hWnd, "Text", "Caption", MB_YESNO), IDNO);
}

TEST(MessageBoxes, TellWhetherNotToAskAgain) {
    struct Case {
        std::vector<CDriver::Step> steps;
        int result;
        bool doNotAskAgain;
    };
    const Case cases[] = {
        {{Click(IDNO)}, IDNO, false},
        {{Click(kDoNotAskAgainId), Click(IDNO)}, IDNO, true},
        {{Click(kDoNotAskAgainId), Press(VK_RETURN)}, IDYES, true},
        // Checked and unchecked again.
        {{Click(kDoNotAskAgainId), Click(kDoNotAskAgainId), Click(IDYES)}, IDYES, false},
    };
    for (const Case& c : cases) {
        CDriver driver(c.steps);
        bool doNotAskAgain = !c.doNotAskAgain;
        EXPECT_EQ(MessageBox(driver.m_hWnd, "Text", "", MB_YESNO | MB_ICONQUESTION | MB_DONOTASKAGAIN, &doNotAskAgain),
                  c.result);
        EXPECT_EQ(doNotAskAgain, c.doNotAskAgain);
        EXPECT_EQ(driver.m_next, c.steps.size());
    }
    // Without the flag the box has no check box.
    CDriver driver({[](HWND box) { EXPECT_EQ(GetDlgItem(box, kDoNotAskAgainId), nullptr); }, Click(IDYES)});
    bool doNotAskAgain = true;
    EXPECT_EQ(MessageBox(driver.m_hWnd, "Text", "", MB_YESNO, &doNotAskAgain), IDYES);
    EXPECT_FALSE(doNotAskAgain);
}

TEST(MessageBoxes, LookAsTheyShould) {
    struct Case {
        const char* name;
        UINT type;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"message_box_information", MB_OK | MB_ICONINFORMATION, "Your settings have been saved.", "Talmo"},
        {"message_box_question", MB_YESNOCANCEL | MB_ICONQUESTION,
         "Do you want to save the changes to the contact \"Anna Müller\" before closing?", "Talmo"},
        // The mnemonics underlined: Yes and No.
        {"message_box_yes_no", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, "Delete the group \"Friends\"?", "Talmo"},
        {"message_box_warning", MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2,
         "Your credit is low. Calls to landlines and mobiles may end when it runs out.\nTop up now?", "Low credit"},
        {"message_box_error", MB_RETRYCANCEL | MB_ICONERROR,
         "The connection to the server failed: no answer within 30 seconds. Check your internet connection and "
         "try again.",
         "Connection failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDriver driver(
            {[&](HWND box) {
                 gdi::HBITMAP picture = RenderWindow(box);
                 EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/platform/win/dialogs/golden", c.name, 24, 60));
                 gdi::DeleteObject(picture);
             },
             Press(VK_RETURN)});
        MessageBox(driver.m_hWnd, c.text, c.caption, c.type);
    }
}

}  // namespace

}  // namespace message_box_test

// A skinned dialog on the X11 back end under the tests' own Xvfb, driven
// with xdotool: its skinned button, edit, slider and an image link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/X11BackEnd.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/win/X11TestSupport.h"
#include "tests/ui/controls/LinkOpenerStub.h"
#include "tests/ui/skin/SkinTestFiles.h"
#include "ui/skin/SkinXml.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace {

using namespace ui::skin;
using platform::gdi::POINT;
using platform::gdi::RECT;
using xtest::PumpUntil;
namespace gdi = platform::gdi;
namespace win = platform::win;

// Records the notifications of its controls.
class CNotedDialog : public CSkinDialog {
public:
    CNotedDialog() : CSkinDialog(false) {}
    // Takes notes and then hands the message, unchanged, to the base class, so the dialog behaves
    // as it would without the recording. Tests poll `clicked` and `paints` while pumping messages.
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        // A control's notification packs two values into wParam: the code in the high word and the
        // control id in the low word. A click on the control with id 1 therefore appends 1.
        if (message == win::WM_COMMAND && win::HiWord(wParam) == win::BN_CLICKED)
            clicked.push_back(static_cast<int>(win::LoWord(wParam)));
        if (message == win::WM_PAINT) ++paints;
        return CSkinDialog::WindowProc(message, wParam, lParam);
    }
    std::vector<int> clicked;
    int paints = 0;
};

// The dialog lies at (100, 100) on the screen, 320 x 240.
class SkinDialogX11 : public xtest::BackEndSuite {
protected:
    // The order matters: the pictures and skin.xml are written before the skin loads, and the
    // three controls exist and are attached under their skin ids before LoadSkinFromFolder. A
    // failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        BackEndSuite::SetUp();
        if (!Ready()) return;
        folder_ = skintest::TempDir();
        ASSERT_TRUE(CSkinXml::GetInstance().LoadActiveSkin({}));
        gdi::HBITMAP picture = gdi::CreateBitmap(96, 32);
        gdi::CDC dc;
        dc.CreateCompatibleDC(nullptr);
        gdi::HBITMAP old = dc.SelectObject(picture);
        dc.FillSolidRect(RECT{0, 0, 96, 32}, gdi::RGB(0x23, 0x7A, 0x46));
        // The bitmap leaves the device context before it is saved and deleted; GDI does not delete
        // a bitmap that is still selected.
        dc.SelectObject(old);
        ASSERT_TRUE(gdi::SaveBitmapPng(picture, folder_ + "/call.png"));
        ASSERT_TRUE(gdi::SaveBitmapPng(picture, folder_ + "/offer.png"));
        gdi::DeleteObject(picture);
        skintest::WriteFile(folder_ + "/skin.xml", R"(<skin><view id="page" bkcolor="#F4F6F8">
            <button id="call" left="12" top="12" bitmap="call.png" text="Call"/>
            <editbox id="number" left="12" top="56" width="W-24" height="24"/>
            <slider id="volume" left="12" top="92" width="200" height="24" orientation="lr"/>
            <image id="offer" left="12" top="180" bitmap="offer.png" hyperlink="https://example.org/Offer"/>
          </view></skin>)");

        dialog_.SetViewId("page");
        // The rectangle holds edges, not a size: 420 - 100 = 320 wide and 340 - 100 = 240 high.
        ASSERT_TRUE(win::CreateWindowEx(&dialog_, 0, win::WS_POPUP | win::WS_VISIBLE, RECT{100, 100, 420, 340}, nullptr,
                                        "Talmo dialog"));
        // The 10 x 10 rectangles are placeholders, since the skin gives the positions. The last
        // arguments, 1 to 3, are the ids that AttachSkinControl pairs with skin names below.
        win::CreateControl("Button", win::WS_CHILD | win::WS_VISIBLE, 0, RECT{0, 0, 10, 10}, dialog_.m_hWnd, 1);
        win::CreateControl("Edit", win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, 0, RECT{0, 0, 10, 10},
                           dialog_.m_hWnd, 2);
        win::CreateControl("msctls_trackbar32", win::WS_CHILD | win::WS_VISIBLE | win::TBS_NOTICKS, 0,
                           RECT{0, 0, 10, 10}, dialog_.m_hWnd, 3);
        ASSERT_NE(dialog_.AttachSkinControl(kSkinButton, "call", 1), nullptr);
        ASSERT_NE(dialog_.AttachSkinControl(kSkinEditBox, "number", 2), nullptr);
        ASSERT_NE(dialog_.AttachSkinControl(kSkinSlider, "volume", 3), nullptr);
        ASSERT_TRUE(dialog_.LoadSkinFromFolder(folder_, 0));
        dialog_.CreateSkinControls();
        // xdotool clicks on the screen, not on a window handle, so the dialog has to be viewable
        // and painted before a test starts.
        ASSERT_TRUE(PumpUntil([&] { return dialog_.paints > 0 && Viewable(dialog_.m_hWnd); }));
    }
    void TearDown() override {
        if (!Ready() && dialog_.m_hWnd == nullptr) return;
        // A test can end on the press of a click, with the release still to come. GetKeyState is
        // negative while the button is down, so this pumps until it is up.
        PumpUntil([] { return win::GetKeyState(win::VK_LBUTTON) >= 0; });
        win::SetFocus(nullptr);
        dialog_.DestroyWindow();
        CSkinXml::GetInstance().Unload();
        skintest::RemoveTree(folder_);
    }
    // Waits until the back end has the pointer at the point, then clicks.
    static void ClickAt(int x, int y) {
        xtest::Command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
        // Waiting for the capture to end keeps a new click from starting inside the previous one.
        // On a timeout the assertion leaves only this function: no click is sent, and the calling
        // test goes on.
        ASSERT_TRUE(PumpUntil([&] {
            POINT at;
            win::GetCursorPos(&at);
            return at.x == x && at.y == y && win::GetCapture() == nullptr;
        }));
        xtest::Command("xdotool click 1");
    }

    std::string folder_;
    CNotedDialog dialog_;
};

TEST_F(SkinDialogX11, AButtonClickTypingTheSliderAndAnImageLink) {
    skinnedtest::LinkOpenerStub opener;
    // The image button at (12, 12), 96 x 32.
    ClickAt(100 + 50, 100 + 28);
    ASSERT_TRUE(PumpUntil([&] { return dialog_.clicked == std::vector<int>{1}; })) << dialog_.clicked.size();

    win::CWindow* edit = dialog_.GetSkinControl("number");
    ClickAt(100 + 100, 100 + 68);
    // Typed keys go to whichever window has the focus, so typing waits for the edit to get it.
    ASSERT_TRUE(PumpUntil([&] { return win::GetFocus() == edit->m_hWnd; }));
    xtest::Command("xdotool type --delay 20 '0031000'");
    ASSERT_TRUE(PumpUntil([&] { return win::GetWindowText(edit->m_hWnd) == "0031000"; }))
        << win::GetWindowText(edit->m_hWnd);

    win::CWindow* slider = dialog_.GetSkinControl("volume");
    // The test compares with the position read before the click, so it depends on neither the
    // slider's range nor its page size.
    const auto before = win::SendMessage(slider->m_hWnd, win::TBM_GETPOS, 0, 0);
    ClickAt(100 + 200, 100 + 104);  // on the track right of the thumb: a page up
    ASSERT_TRUE(PumpUntil([&] { return win::SendMessage(slider->m_hWnd, win::TBM_GETPOS, 0, 0) > before; }));

    // The picture is 96 x 32 at (12, 180), so it covers x 12 to 108 and y 180 to 212; (40, 190)
    // lies inside.
    ClickAt(100 + 40, 100 + 190);  // the linked image
    ASSERT_TRUE(PumpUntil([&] { return opener.Opened(); }));
    // The skin spells the path "/Offer", while the address expected here is in lower case and ends
    // with a newline.
    EXPECT_EQ(opener.WaitForOpened(), "https://example.org/offer\n");
}

}  // namespace

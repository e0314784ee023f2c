#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/CaptionDialog.h"

namespace {

using namespace skinnedtest;
using ui::controls::CCaptionDialog;

DialogTemplate SmallTemplate(const std::string& caption) {
    DialogTemplate t;
    t.caption = caption;
    t.cx = 200;
    t.cy = 70;  // 120 pixels
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.items.push_back(
        DialogItem{"Static", "Your new contacts are listed below.", -1, 7, 7, 186, 10, WS_CHILD | WS_VISIBLE, 0});
    t.items.push_back(DialogItem{"Button", "OK", IDOK, 143, 49, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0});
    return t;
}

class CCountingDialog : public CCaptionDialog {
public:
    explicit CCountingDialog(const std::string& caption = "Contacts") : CCaptionDialog(SmallTemplate(caption)) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CLOSE) {
            ++closes;
            return 0;
        }
        if (message == WM_APP) ++imageClicks;
        return CCaptionDialog::WindowProc(message, wParam, lParam);
    }
    int closes = 0;
    int imageClicks = 0;
};

RECT ClientOf(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return r;
}

RECT ChildRect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), &r);
    return r;
}

::testing::AssertionResult Rendered(HWND hwnd, const std::string& name) {
    controltest::Sheet::Pump();
    HBITMAP picture = RenderWindow(hwnd);
    ::testing::AssertionResult result = goldentest::MatchesGolden(picture, kGolden, name, 48, 60);
    platform::gdi::DeleteObject(picture);
    return result;
}

TEST(CaptionDialog, TheBarAdds54PixelsAndMovesTheControlsDownOnlyOnce) {
    CCountingDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    const int height = ClientOf(dialog.m_hWnd).bottom;
    const RECT ok = ChildRect(dialog.GetDlgItem(IDOK));
    EXPECT_EQ(dialog.GetCaptionHeight(), -1);
    dialog.SetCaptionText("You have received %d contacts", 3);
    EXPECT_EQ(dialog.GetCaptionHeight(), 54);
    EXPECT_EQ(ClientOf(dialog.m_hWnd).bottom, height + 54);
    EXPECT_EQ(ChildRect(dialog.GetDlgItem(IDOK)).top, ok.top + 54);
    EXPECT_EQ(dialog.GetTitle(), "You have received 3 contacts");
    dialog.SetCaptionText("You have received contacts");
    dialog.ShowCaption(80);
    EXPECT_EQ(ClientOf(dialog.m_hWnd).bottom, height + 54);
    EXPECT_EQ(ChildRect(dialog.GetDlgItem(IDOK)).top, ok.top + 54);
    EXPECT_EQ(dialog.GetTitle(), "You have received contacts");
    dialog.DestroyWindow();
}

TEST(CaptionDialog, ATitleTakenFromTheWindowShowsPercentSignsLiterally) {
    CCountingDialog dialog("100% free calls %s %d");
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    dialog.SetCaptionTextFromWindow();
    EXPECT_EQ(dialog.GetTitle(), "100% free calls %s %d");
    dialog.ShowCloseButton(true);
    EXPECT_TRUE(Rendered(dialog.m_hWnd, "caption_dialog_with_bar"));
    dialog.DestroyWindow();
}

TEST(CaptionDialog, WithoutItsBarTheDialogPaintsAsAPlainOneAndClicksStartNothing) {
    CCountingDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    EXPECT_TRUE(Rendered(dialog.m_hWnd, "caption_dialog_without_bar"));
    controltest::Click(dialog.m_hWnd, 20, 5);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(dialog.closes, 0);
    dialog.DestroyWindow();
}

TEST(CaptionDialog, TheCloseButtonClosesOnlyWhenReleasedOnIt) {
    CCountingDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    dialog.SetCaptionText("You have received contacts");
    dialog.ShowCloseButton(true);
    controltest::Sheet::Pump();
    const platform::gdi::CRect close = dialog.GetCloseRect();
    ASSERT_FALSE(close.IsRectEmpty());
    const POINT on = close.CenterPoint();
    // Pressed, moved off and released elsewhere: nothing.
    SendMessage(dialog.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(on.x, on.y));
    EXPECT_TRUE(dialog.IsClosePressed());
    EXPECT_EQ(GetCapture(), dialog.m_hWnd);
    SendMessage(dialog.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(20, 100));
    SendMessage(dialog.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(20, 100));
    EXPECT_EQ(dialog.closes, 0);
    EXPECT_FALSE(dialog.IsClosePressed());
    EXPECT_EQ(GetCapture(), nullptr);
    // Released on it: one WM_CLOSE.
    controltest::Click(dialog.m_hWnd, on.x, on.y);
    EXPECT_EQ(dialog.closes, 1);
    dialog.DestroyWindow();
}

TEST(CaptionDialog, ACaptionPictureIsA48PixelSquareAndAClickOnItPostsTheMessage) {
    const std::string path =
        std::filesystem::temp_directory_path() / ("talmo-caption-" + std::to_string(getpid()) + ".png");
    HBITMAP wide = platform::gdi::CreateBitmap(120, 60);
    {
        platform::gdi::CDC dc;
        dc.AttachToBitmap(wide);
        dc.FillSolidRect(RECT{0, 0, 120, 60}, look::kOnline);
    }
    ASSERT_TRUE(platform::gdi::SaveBitmapPng(wide, path));
    platform::gdi::DeleteObject(wide);
    CCountingDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    dialog.SetCaptionImage(path);
    dialog.SetImageClickMessage(WM_APP);
    EXPECT_FALSE(dialog.IsCaptionShown());  // a picture alone shows no bar
    dialog.SetCaptionText("alice");
    controltest::Sheet::Pump();
    // The picture sits 10 from the left, centred in the 54-pixel bar.
    controltest::Click(dialog.m_hWnd, 10 + 24, 27);
    controltest::Sheet::Pump();
    EXPECT_EQ(dialog.imageClicks, 1);
    controltest::Click(dialog.m_hWnd, 8, 27);  // beside it: a drag, no message
    controltest::Sheet::Pump();
    EXPECT_EQ(dialog.imageClicks, 1);
    HBITMAP picture = RenderWindow(dialog.m_hWnd);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 10 + 47, 27) & 0xFFFFFF,
              (platform::gdi::GetRValue(look::kOnline) << 16) | (platform::gdi::GetGValue(look::kOnline) << 8) |
                  platform::gdi::GetBValue(look::kOnline));
    EXPECT_NE(platform::gdi::GetBitmapPixel(picture, 10 + 49, 27) & 0xFFFFFF,
              platform::gdi::GetBitmapPixel(picture, 10 + 47, 27) & 0xFFFFFF);
    platform::gdi::DeleteObject(picture);
    dialog.DestroyWindow();
    std::filesystem::remove(path);
}

}  // namespace

/*
 * Tests the picture controls: drawing in colour, greyed and see-through, reporting a click to the
 * parent, fitting a picture with a caption, and playing an animation. Still pictures are computed
 * by Badge, and the results are compared with golden images or with rectangles worked out by hand.
 * For the animation, StepFrames::Wait replaces the real frame delay, so the playing thread and the
 * test take turns through one mutex and two counters. That hook must be in place before the file
 * is loaded.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/Resources.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/GdiImageCtrl.h"

namespace {

using namespace skinnedtest;
using ui::controls::CGdiImage;
using ui::controls::CGdiImageCtrl;
using ui::controls::CGdiTextImageCtrl;
namespace gdi = platform::gdi;

// A picture drawn here: a rounded badge with a transparent outside.
HBITMAP Badge(int size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's centre, hence the 0.5. For size 48, r is 24 and pixel (0,
            // 0) lies at (-23.5, -23.5); its squared distance 1104.5 exceeds 576, so the corner
            // stays transparent.
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            const bool inside = dx * dx + dy * dy <= r * r;
            // A filled inner disc, not an outline: 13.2 pixels in radius for size 48.
            const bool ring = dx * dx + dy * dy <= (r * 0.55) * (r * 0.55);
            pixels[static_cast<size_t>(y) * size + x] = !inside ? 0x00000000u : ring ? 0xFFF2C14Eu : 0xFF2E9E5Bu;
        }
    return gdi::CreateBitmapFromPixels(size, size, pixels.data());
}

// A parent with a picture of its own: stripes.
class CStriped : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
            RECT r;
            GetClientRect(m_hWnd, &r);
            // Two alternating colours, so a control that does not show its parent behind it stands
            // out. At a width of 236 the last stripe starts at 232 and runs past the edge.
            for (int x = 0; x < r.right; x += 8)
                dc->FillSolidRect(RECT{x, 0, x + 8, r.bottom}, (x / 8) % 2 ? look::kPanel : look::kSelection);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        return CHost::WindowProc(message, wParam, lParam);
    }
};

using controltest::NoPaintPending;

TEST(PictureControl, ColourGreyAndTransparentOverTheParentsPicture) {
    CStriped parent;
    ASSERT_TRUE(CreateWindowEx(&parent, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 236, 76}, nullptr));
    controltest::Sheet::Pump();
    HBITMAP badge = Badge(48);
    CGdiImage image(badge);
    CGdiImageCtrl colour, grey, transparent;
    ASSERT_TRUE(colour.Create(parent.m_hWnd, RECT{12, 12, 64, 64}, 1, WS_CHILD | WS_VISIBLE | WS_BORDER));
    ASSERT_TRUE(grey.Create(parent.m_hWnd, RECT{92, 14, 140, 62}, 2, WS_CHILD | WS_VISIBLE));
    ASSERT_TRUE(transparent.Create(parent.m_hWnd, RECT{172, 14, 220, 62}, 3, WS_CHILD | WS_VISIBLE));
    for (CGdiImageCtrl* c : {&colour, &grey, &transparent}) ASSERT_TRUE(c->SetImage(image));
    transparent.SetTransparent(true);
    // The result tells whether the picture was disabled before the call, as with EnableWindow.
    EXPECT_EQ(grey.EnableImage(false), 0);  // was enabled
    controltest::Sheet::Pump();
    HBITMAP picture = RenderWindow(parent.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "pictures_colour_grey_transparent", 8, 0));
    gdi::DeleteObject(picture);
    EXPECT_TRUE(transparent.HasParentBackground());
    // Enabled again it shows the colours; enabling an enabled one changes nothing.
    EXPECT_EQ(grey.EnableImage(true), 1);
    // Drains the repaint caused by enabling, so that NoPaintPending below answers for the second,
    // redundant call alone.
    controltest::Sheet::Pump();
    EXPECT_EQ(grey.EnableImage(true), 0);
    EXPECT_TRUE(NoPaintPending(grey.m_hWnd));
    gdi::DeleteObject(badge);
    for (CGdiImageCtrl* c : {&colour, &grey, &transparent}) c->DestroyWindow();
    parent.DestroyWindow();
}

TEST(PictureControl, AReleaseReachesTheParentAsACommandWithTheId) {
    controltest::Sheet sheet(100, 100);
    CGdiImageCtrl control;
    ASSERT_TRUE(control.Create(sheet.host.m_hWnd, RECT{10, 10, 60, 60}, 42, WS_CHILD | WS_VISIBLE));
    control.SetHandCursor(true);
    controltest::Click(control.m_hWnd, 5, 5);
    ASSERT_EQ(sheet.host.notes.size(), 1u);
    EXPECT_EQ(sheet.host.notes[0], controltest::Command(42, 0));
    EXPECT_FALSE(control.SetImage(CGdiImage()));  // nothing loaded
    control.DestroyWindow();
}

TEST(PictureWithCaption, A200By200PictureIn100By50Is50By50Centred) {
    HBITMAP badge = Badge(200);
    std::string png;
    {
        const std::string path = std::filesystem::temp_directory_path() / "talmo-badge.png";
        ASSERT_TRUE(gdi::SaveBitmapPng(badge, path));
        png = goldentest::ReadAll(path);
        std::filesystem::remove(path);
    }
    RegisterResource(39001, "PNG", png);
    controltest::Sheet sheet(124, 74);
    CGdiTextImageCtrl control;
    ASSERT_TRUE(control.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 112, 62}, sheet.host.m_hWnd, 5));
    ASSERT_TRUE(control.LoadImage(39001, "PNG"));
    const RECT caption{0, 34, 100, 50};
    control.SetTextRect(&caption);
    control.SetBold(true);
    control.SetText("Online");
    controltest::Sheet::Pump();
    // The tighter side decides the scale: 100 / 200 is 0.5 but 50 / 200 is 0.25, giving 50 by 50.
    // The spare 50 pixels of width are halved, so the picture runs from 25 to 75.
    EXPECT_EQ(control.GetPictureRect(), platform::gdi::CRect(25, 0, 75, 50));
    EXPECT_TRUE(Matches(sheet, "picture_with_caption_fitted"));
    gdi::DeleteObject(badge);
    control.DestroyWindow();
}

// The animation's waits, one step at a time on the test's word.
struct StepFrames {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline int waits = 0;
    // The highest call number that may return. Like waits it is guarded by the mutex and outlives
    // a test, so it is reset before use.
    static inline int allowed = 0;
    static bool Wait(platform::Event& stop, uint32_t) {
        std::unique_lock<std::mutex> lock(mutex);
        ++waits;
        changed.notify_all();
        // Taken under the lock, so each call keeps its own number: the third one blocks until
        // allowed reaches 3.
        const int mine = waits;
        while (allowed < mine) {
            if (stop.IsSet()) return true;
            // Setting stop does not notify changed, so the wait is cut into short slices and the
            // event is looked at after each. The mutex is free meanwhile, which lets WaitFor and
            // Allow in.
            changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        return stop.IsSet();
    }
    static void WaitFor(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waits >= n; });
    }
    static void Allow(int n) {
        std::lock_guard<std::mutex> lock(mutex);
        allowed = n;
        changed.notify_all();
    }
};

TEST(PictureControl, AnAnimatedPictureKeepsPlayingWhileTheControlIsRepainted) {
    const std::string folder = std::filesystem::temp_directory_path() / ("talmo-gif-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string gif = folder + "/busy.gif";
    // Three frames of different delays, in hundredths of a second. The delays do not matter to the
    // test, since StepFrames::Wait ignores them.
    ASSERT_EQ(std::system(("convert -size 4x4 -delay 10 xc:red -delay 30 xc:lime -delay 20 xc:blue " + gif).c_str()),
              0);
    StepFrames::waits = 0;
    StepFrames::allowed = 0;
    CGdiImage::SetFrameWait(&StepFrames::Wait);
    {
        controltest::Sheet sheet(40, 40);
        CGdiImageCtrl control;
        ASSERT_TRUE(control.Create(sheet.host.m_hWnd, RECT{10, 10, 30, 30}, 1, WS_CHILD | WS_VISIBLE));
        controltest::Sheet::Pump();
        ASSERT_TRUE(control.LoadFromFile(gif));
        EXPECT_TRUE(control.GetImage().IsAnimated());
        auto pixel = [&] { return gdi::GetBitmapPixel(GetWindowBackBuffer(control.m_hWnd), 1, 1) & 0xFFFFFF; };
        // Each step shows the next frame, the first one once; repainting the
        // control between them does not stop the animation: red, lime and
        // blue come in their order and start again.
        std::vector<uint32_t> seen;
        // The playing thread is held in its wait while the pixel is read and the control
        // repainted, so the back buffer cannot change underneath. Five steps over three frames
        // also cover the wrap from blue back to red.
        for (int i = 0; i < 5; ++i) {
            StepFrames::WaitFor(i + 1);  // a frame is drawn, its delay runs
            seen.push_back(pixel());
            InvalidateRect(control.m_hWnd, nullptr, 1);
            controltest::Sheet::Pump();
            StepFrames::Allow(i + 1);
        }
        EXPECT_EQ(seen, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0x00FF00}));
        // Allowed stays at 5, so a sixth wait returns only once its stop event is set.
        control.DestroyWindow();
    }
    CGdiImage::SetFrameWait(nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace

// Full repaints of an 800 x 600 skinned window, headless: a background
// image, colour-keyed bitmaps, a few pictures and a block of mini-HTML text,
// all through the window's off-screen buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/WindowDisplay.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/HtmlDraw.h"
#include "ui/skin/SkinBitmap.h"
#include "ui/skin/TavWnd.h"

namespace {

using namespace platform::gdi;
namespace win = platform::win;

// The caller owns the returned bitmap and must delete it.
HBITMAP Pattern(int w, int h, bool keyed) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    // With keyed set, 8 x 8 cells whose column and row add up to a multiple of 3 get the key
    // colour: the cell at x 0 does, those at 8 and 16 do not, the one at 24 does again. Other
    // pixels are a gradient; at x 400 of 800 red is 400 * 255 / 800 = 127. Their blue is fixed at
    // 0x40, so none can equal the key by chance.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] =
                keyed && ((x / 8 + y / 8) % 3 == 0) ? 0xFFFF00FF
                                                    : 0xFF000000u | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | 0x40;
    return CreateBitmapFromPixels(w, h, px.data());
}

class CSkinnedWindow : public ui::skin::CTavWnd<win::CWindow> {
public:
    CSkinnedWindow() : CTavWnd(true) {
        m_background = Pattern(800, 600, false);
        m_button = Pattern(96, 32, true);
        HBITMAP picture = Pattern(64, 64, false);
        m_picture.LoadFromHBitmap(picture);
        // Only the temporary goes here. The other two bitmaps are drawn in every repaint and live
        // until the destructor.
        DeleteObject(picture);
        m_font.CreatePointFont(90, "DejaVu Sans");
    }
    ~CSkinnedWindow() override {
        DeleteObject(m_background);
        DeleteObject(m_button);
    }
    void OnDraw(CDC* dc) override {
        // Has to come first: it covers the whole window, and everything after is drawn over it.
        ui::skin::DrawBitmap(dc, m_background, 0, 0);
        // The key is the magenta that Pattern puts in. The buttons start at 20 to 720, and the
        // last, 96 wide, reaches 816, past the window's edge at 800.
        for (int i = 0; i < 8; ++i) ui::skin::DrawTransparentBitmap(dc, m_button, RGB(255, 0, 255), 20 + i * 100, 520);
        for (int i = 0; i < 6; ++i) m_picture.Draw(dc, 40 + i * 120, 40, 96, 96, 0x103);
        dc->SelectObject(&m_font);
        CRect text(40, 200, 760, 480);
        m_html.Draw(dc,
                    "<B>Talmo</B> calls <FONT COLOR=\"#C00000\">anywhere</FONT> in the world. "
                    "See <A HREF=https://example.org/>the rates</A> and your account at http://example.org/account "
                    "for more.<BR>A second paragraph of plain text that wraps over several lines of the window.",
                    &text, 0);
        // Deselects m_font after the text. The cast names the overload, since a bare nullptr fits
        // any pointer type.
        dc->SelectObject(static_cast<CFont*>(nullptr));
    }

private:
    HBITMAP m_background;
    HBITMAP m_button;
    ui::controls::CGdiImage m_picture;
    ui::controls::CHtmlDraw m_html;
    CFont m_font;
};

void BM_FullRepaint800x600(benchmark::State& state) {
    CSkinnedWindow window;
    win::CreateWindowEx(&window, 0, win::WS_POPUP | win::WS_VISIBLE, RECT{0, 0, 800, 600}, nullptr);
    for (auto _ : state) {
        // Marks the whole window as needing paint; without it UpdateWindow would find nothing to
        // do. UpdateWindow then paints before it returns, so one iteration is one full repaint.
        win::InvalidateRect(window.m_hWnd, nullptr, 1);
        win::UpdateWindow(window.m_hWnd);
    }
    state.counters["repaints/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The window is destroyed while its object still exists, outside the timed loop.
    window.DestroyWindow();
}
BENCHMARK(BM_FullRepaint800x600)->Unit(benchmark::kMillisecond);

}  // namespace

#pragma once
// A row of blocks that shows activity of open-ended length (busy mode: a
// highlighted block runs back and forth or round, or a fill grows) or a
// progress value (progress mode: the blocks fill up to the position). The
// busy steps come from a timer of the control's own window, so nothing
// steps the control once it is gone. Driven by its member calls or by the
// messages WM_USER+1 to WM_USER+20.
#include "platform/win/controls/Static.h"

namespace ui::controls {

class CKCBusyProgressCtrl : public platform::win::CStatic {
public:
    static constexpr platform::win::UINT kSetNumBlocks = platform::win::WM_USER + 1;
    static constexpr platform::win::UINT kSetPos = platform::win::WM_USER + 2;
    static constexpr platform::win::UINT kSetGap = platform::win::WM_USER + 3;
    static constexpr platform::win::UINT kSetSpeed = platform::win::WM_USER + 4;
    static constexpr platform::win::UINT kSetRange = platform::win::WM_USER + 5;
    static constexpr platform::win::UINT kSetMode = platform::win::WM_USER + 6;
    static constexpr platform::win::UINT kStart = platform::win::WM_USER + 7;
    static constexpr platform::win::UINT kStop = platform::win::WM_USER + 8;
    static constexpr platform::win::UINT kStep = platform::win::WM_USER + 9;
    static constexpr platform::win::UINT kSetBusyType = platform::win::WM_USER + 10;
    static constexpr platform::win::UINT kSetBusyFill = platform::win::WM_USER + 11;
    static constexpr platform::win::UINT kSetGranularity = platform::win::WM_USER + 12;
    static constexpr platform::win::UINT kSetColBkg = platform::win::WM_USER + 13;
    static constexpr platform::win::UINT kSetColBlockFace = platform::win::WM_USER + 14;
    static constexpr platform::win::UINT kSetColBlockEdge = platform::win::WM_USER + 15;
    static constexpr platform::win::UINT kSetColHighFace = platform::win::WM_USER + 16;
    static constexpr platform::win::UINT kSetColHighEdge = platform::win::WM_USER + 17;
    static constexpr platform::win::UINT kRecalc = platform::win::WM_USER + 18;
    static constexpr platform::win::UINT kReset = platform::win::WM_USER + 19;
    static constexpr platform::win::UINT kUseSysCol = platform::win::WM_USER + 20;
    static constexpr platform::win::UINT_PTR kStepTimer = 1;

    enum Mode { kBusy = 1, kProgress = 2 };
    enum BusyType { kBackAndForth = 1, kCyclicForwards = 2, kCyclicBackwards = 4 };
    enum BusyFill { kOneBlock = 1, kGrowingFill = 2 };

    // How a fill or progress is drawn: blocks 0 to `full` in the highlight,
    // block full + 1 highlighted for `partial` pixels.
    struct Fill {
        int full = -1;
        int partial = 0;
    };

    CKCBusyProgressCtrl(int blocks = 10, int position = 0);
    ~CKCBusyProgressCtrl() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);

    void SetNumBlocks(int blocks);
    void SetPos(int position);
    void SetGap(int gap);
    void SetSpeed(int milliseconds) { m_speed = milliseconds; }
    void SetRange(int lower, int upper);
    void SetMode(int mode);
    void StartThread();
    void StopThread();
    void Step();
    void SetBusyType(int type);
    void SetBusyFill(int fill);
    void SetGranularity(int steps);
    void RecalcLayout();
    // Lays the blocks out over the control's client area as it is now: for
    // a control made before its dialog gave it its place (size changes
    // alone never lay it out again).
    void LayoutToClient();
    void Reset();
    void UseSysColour(bool use);
    void SetColours(platform::gdi::COLORREF blockFace, platform::gdi::COLORREF blockEdge,
                    platform::gdi::COLORREF highlightFace, platform::gdi::COLORREF highlightEdge);

    int GetPos() const { return m_pos; }
    int GetDirection() const { return m_direction; }
    int GetMode() const { return m_mode; }
    int GetSteps() const { return m_steps; }
    bool IsRunning() const { return m_running; }
    double GetBlockWidth() const { return m_blockWidth; }
    // The fill of the position now (fill 2 and progress mode).
    Fill ComputeFill() const;

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;
    virtual void DrawBackground(platform::gdi::CDC& dc, const platform::gdi::RECT& rect);
    virtual void DrawBlock(platform::gdi::CDC& dc, const platform::gdi::RECT& rect);
    virtual void DrawHighlightBlock(platform::gdi::CDC& dc, const platform::gdi::RECT& rect);
    virtual void DrawPartialBlock(platform::gdi::CDC& dc, const platform::gdi::RECT& rect, int width);

private:
    bool HandleCommand(platform::win::UINT message, platform::win::WPARAM wParam, platform::win::LPARAM lParam);
    bool HandleColour(platform::win::UINT message, platform::win::WPARAM wParam);
    void Repaint();

    int m_numBlocks;
    int m_direction = 1;
    int m_pos;
    platform::gdi::RECT m_drawRect{};
    int m_gap = 1;
    double m_blockHeight = 0.0;
    double m_blockWidth = 0.0;
    bool m_running = false;
    int m_speed = 100;
    int m_mode = kBusy;
    int m_lower = 0;
    int m_upper = 100;
    bool m_useSysColour = true;
    int m_busyType = kBackAndForth;
    int m_busyFill = kOneBlock;
    int m_granularity = 5;
    int m_steps;
    platform::gdi::COLORREF m_colBkg;
    platform::gdi::COLORREF m_colBlockFace = platform::gdi::RGB(160, 190, 220);
    platform::gdi::COLORREF m_colBlockEdge = platform::gdi::RGB(50, 90, 135);
    platform::gdi::COLORREF m_colHighFace = platform::gdi::RGB(190, 220, 255);
    platform::gdi::COLORREF m_colHighEdge = platform::gdi::RGB(50, 90, 135);
};

}  // namespace ui::controls

#pragma once
// "msctls_trackbar32": a slider over a range (0..100 unless set), moved by
// the mouse (dragging the thumb, or a page toward a click on the channel)
// and by keys (a line with the arrows, a page with Page Up/Down, the ends
// with Home/End). Each move the user makes reaches the parent as WM_HSCROLL
// (WM_VSCROLL with TBS_VERT): MakeWParam(code, position) for TB_THUMBTRACK
// and TB_THUMBPOSITION, MakeWParam(code, 0) for the others, lParam the
// trackbar; TB_ENDTRACK when the move ends. TBM_SETPOS moves it silently.
//
// "msctls_progress32": a progress bar (PBM_*), with PBM_SETSTATE's error
// and paused colours and a marquee (PBS_MARQUEE) that steps on a timer.
#include <vector>

#include "platform/win/controls/Control.h"

namespace platform::win {

class CTrackbar : public CControl {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, int id) {
        return CreateControlWindow(style, 0, rect, parent, id, {});
    }
    const char* ClassName() const override { return "msctls_trackbar32"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(CDC& dc, const RECT& client) override;

private:
    bool IsVertical() const { return (GetStyle() & TBS_VERT) != 0; }
    RECT Channel() const;
    RECT Thumb() const;
    int Offset(int position) const;
    int PositionAt(POINT point) const;
    void SetPosition(int position, bool redraw);
    void SetRange(int low, int high, bool redraw);
    void UserMove(int position, unsigned code);
    void Notify(unsigned code, int position);
    void OnKeyDown(int key);
    void OnMouse(UINT message, LPARAM lParam);

    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_line = 1;
    int m_page = 20;
    int m_ticFrequency = 1;
    std::vector<int> m_tics;
    bool m_dragging = false;
    bool m_paging = false;
    int m_grab = 0;  // where on the thumb the drag took hold
};

class CProgressBar : public CControl {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, int id) {
        return CreateControlWindow(style, 0, rect, parent, id, {});
    }
    const char* ClassName() const override { return "msctls_progress32"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(CDC& dc, const RECT& client) override;

private:
    int SetPosition(int position);

    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_step = 10;
    WPARAM m_state = PBST_NORMAL;
    gdi::COLORREF m_bar = gdi::CLR_INVALID;
    gdi::COLORREF m_background = gdi::CLR_INVALID;
    bool m_marquee = false;
    int m_marqueePhase = 0;
};

}  // namespace platform::win

/*
 * Draws and runs two range controls, a slider and a progress bar, each turning a position between
 * m_min and m_max into pixels and keeping it clamped to that range. In the slider, Channel is the
 * base of the geometry: Offset maps a position onto it, PositionAt maps a point back, and Thumb is
 * built from both Channel and Offset. Keys and mouse go through UserMove, which sets the position
 * and tells the parent, while program messages call SetPosition, which tells nobody. The progress
 * bar takes its changes from messages, and in marquee mode a timer moves its phase instead.
 */
#include "platform/win/controls/Trackbar.h"

#include <algorithm>

namespace platform::win {

namespace {

constexpr int kThumb = 16;        // the thumb's diameter
constexpr int kChannelWidth = 4;  // the channel's thickness
constexpr int kTicLength = 4;
constexpr UINT_PTR kMarqueeTimer = 1;
// One sweep of the marquee takes this many timer ticks; at the default 30 ms that is 40 * 30 =
// 1200 ms.
constexpr int kMarqueeSteps = 40;

}  // namespace

// ---------------------------------------------------------------- trackbar

RECT CTrackbar::Channel() const {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const bool ticks = (GetStyle() & TBS_AUTOTICKS) && !(GetStyle() & TBS_NOTICKS);
    // Ticks are drawn below or to the right, so the channel moves 3 pixels the other way to make
    // room.
    const int shift = ticks ? -(kTicLength + 2) / 2 : 0;
    // The thumb is centred on the position, so each end of the channel stays 10 pixels inside the
    // client area; otherwise half the thumb would be cut off at the ends. A client 200 wide and 30
    // high without ticks gives a channel from 10 to 190 across and 13 to 17 down.
    constexpr int kEnd = kThumb / 2 + 2;
    if (IsVertical()) {
        const int x = (client.right - kChannelWidth) / 2 + shift;
        // The max keeps the length from going negative in a window too small for both margins.
        return RECT{x, client.top + kEnd, x + kChannelWidth, std::max<int>(client.top + kEnd, client.bottom - kEnd)};
    }
    const int y = (client.bottom - kChannelWidth) / 2 + shift;
    return RECT{client.left + kEnd, y, std::max<int>(client.left + kEnd, client.right - kEnd), y + kChannelWidth};
}

// Gives the client coordinate along the channel. On a channel from 10 to 190 with the range
// 0..100, position 25 gives 25 * 180 / 100 + 10 = 55. In a vertical trackbar the minimum is at the
// top.
int CTrackbar::Offset(int position) const {
    const RECT c = Channel();
    const int length = IsVertical() ? c.bottom - c.top : c.right - c.left;
    // Computed in 64 bits, as the difference of two ints, and its product with a length, can
    // exceed an int. An empty range puts the position at the start of the channel.
    const long long span = static_cast<long long>(m_max) - m_min;
    const long long at = span <= 0 ? 0 : (static_cast<long long>(position) - m_min) * length / span;
    return static_cast<int>(at) + (IsVertical() ? c.top : c.left);
}

RECT CTrackbar::Thumb() const {
    const RECT c = Channel();
    const int centre = Offset(m_pos);
    if (IsVertical()) {
        const int x = (c.left + c.right) / 2;
        return RECT{x - kThumb / 2, centre - kThumb / 2, x + kThumb / 2, centre + kThumb / 2};
    }
    const int y = (c.top + c.bottom) / 2;
    return RECT{centre - kThumb / 2, y - kThumb / 2, centre + kThumb / 2, y + kThumb / 2};
}

// The inverse of Offset, rounded to the nearest position. On a channel from 10 to 190 with the
// range 0..100, x = 56 gives (46 * 100 + 90) / 180 = 26. Points beyond the ends count as the ends,
// so a drag may leave the channel.
int CTrackbar::PositionAt(POINT point) const {
    const RECT c = Channel();
    const int length = IsVertical() ? c.bottom - c.top : c.right - c.left;
    const int at = (IsVertical() ? point.y - c.top : point.x - c.left);
    // Without this a channel of no length would mean a division by zero below.
    if (length <= 0) return m_min;
    const long long span = static_cast<long long>(m_max) - m_min;
    const long long value = m_min + (static_cast<long long>(std::clamp(at, 0, length)) * span + length / 2) / length;
    return static_cast<int>(value);
}

void CTrackbar::SetPosition(int position, bool redraw) {
    // std::clamp requires m_min <= m_max, which SetRange maintains.
    m_pos = std::clamp(position, m_min, m_max);
    if (redraw) Invalidate();
}

// A high end below the low one collapses the range to the low one: a new minimum of 150 with a
// maximum of 100 gives 150..150. The position is then clamped again to fit the new range.
void CTrackbar::SetRange(int low, int high, bool redraw) {
    m_min = low;
    m_max = std::max(low, high);
    SetPosition(m_pos, redraw);
}

void CTrackbar::Notify(unsigned code, int position) {
    HWND parent = Parent();
    if (parent == nullptr) return;
    const bool thumb = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
    // The position has only the 16-bit high word of wParam to travel in. For a larger range the
    // parent has to ask with TBM_GETPOS.
    SendMessage(parent, IsVertical() ? WM_VSCROLL : WM_HSCROLL,
                MakeWParam(code, thumb ? static_cast<unsigned>(position) : 0u), reinterpret_cast<LPARAM>(m_hWnd));
}

// Compares after clamping, so a right arrow at the maximum changes nothing and sends nothing. The
// new position is stored before the parent hears of it, so TBM_GETPOS inside its handler already
// returns the new value.
void CTrackbar::UserMove(int position, unsigned code) {
    const int before = m_pos;
    SetPosition(position, true);
    if (m_pos != before || code == TB_THUMBPOSITION) Notify(code, m_pos);
}

// Left and up both lower the position and right and down both raise it, whichever way the trackbar
// lies. Steps past an end are cut off by SetPosition.
void CTrackbar::OnKeyDown(int key) {
    switch (key) {
        case VK_LEFT:
        case VK_UP:
            UserMove(m_pos - m_line, TB_LINEUP);
            break;
        case VK_RIGHT:
        case VK_DOWN:
            UserMove(m_pos + m_line, TB_LINEDOWN);
            break;
        case VK_PRIOR:
            UserMove(m_pos - m_page, TB_PAGEUP);
            break;
        case VK_NEXT:
            UserMove(m_pos + m_page, TB_PAGEDOWN);
            break;
        case VK_HOME:
            UserMove(m_min, TB_TOP);
            break;
        case VK_END:
            UserMove(m_max, TB_BOTTOM);
            break;
        default:
            return;
    }
}

void CTrackbar::OnMouse(UINT message, LPARAM lParam) {
    const POINT p{GetXLParam(lParam), GetYLParam(lParam)};
    switch (message) {
        case WM_LBUTTONDOWN: {
            if (!IsEnabled()) return;
            SetFocus(m_hWnd);
            // With the capture held, moves and the release arrive here even when the pointer has
            // left the window.
            SetCapture(m_hWnd);
            const RECT thumb = Thumb();
            if (gdi::CRect(thumb).PtInRect(p)) {
                m_dragging = true;
                // Remembers how far from the thumb's centre it was gripped, so that the thumb
                // doesn't jump to the pointer. Gripped at 60 with the centre at 55, a later move
                // to 78 counts as 73.
                m_grab = (IsVertical() ? p.y - (thumb.top + thumb.bottom) / 2 : p.x - (thumb.left + thumb.right) / 2);
            } else {
                // One press moves one page toward the click. The flag doesn't repeat the move; it
                // lets the release know that a TB_ENDTRACK is due.
                m_paging = true;
                const bool before = IsVertical() ? p.y < thumb.top : p.x < thumb.left;
                UserMove(before ? m_pos - m_page : m_pos + m_page, before ? TB_PAGEUP : TB_PAGEDOWN);
            }
            Invalidate();
            return;
        }
        case WM_MOUSEMOVE:
            if (m_dragging) {
                const POINT at{p.x - (IsVertical() ? 0 : m_grab), p.y - (IsVertical() ? m_grab : 0)};
                UserMove(PositionAt(at), TB_THUMBTRACK);
            }
            return;
        case WM_LBUTTONUP:
        // Losing the capture to another window ends a drag just as a release does, and the
        // position reached is kept.
        case WM_CAPTURECHANGED:
            if (!m_dragging && !m_paging) return;
            if (m_dragging) Notify(TB_THUMBPOSITION, m_pos);
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back here.
            // That nested call then returns at the check above, so the parent gets a single
            // TB_ENDTRACK.
            m_dragging = m_paging = false;
            if (message == WM_LBUTTONUP) ReleaseCapture();
            Notify(TB_ENDTRACK, 0);
            Invalidate();
            return;
        default:
            return;
    }
}

LRESULT CTrackbar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE:
            // Without this a dialog would use the arrow keys to move between its controls.
            return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            if (IsEnabled()) OnKeyDown(static_cast<int>(wParam));
            return 0;
        case WM_KEYUP:
            switch (static_cast<int>(wParam)) {
                case VK_LEFT:
                case VK_RIGHT:
                case VK_UP:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_HOME:
                case VK_END:
                    // Key repeat can bring many moves for one key press; the parent learns here
                    // that they are over.
                    Notify(TB_ENDTRACK, 0);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            OnMouse(message, lParam);
            return 0;
        case WM_MOUSEMOVE:
            OnMouse(message, lParam);
            // Unlike the button messages, a move also goes on to CControl.
            break;
        case TBM_GETPOS:
            return m_pos;
        case TBM_SETPOS:
            SetPosition(static_cast<int>(lParam), wParam != 0);
            return 0;
        case TBM_SETPOSNOTIFY:
            SetPosition(static_cast<int>(lParam), true);
            // Sent even when the position stays the same, unlike a move through UserMove.
            Notify(TB_THUMBPOSITION, m_pos);
            Notify(TB_ENDTRACK, 0);
            return 0;
        case TBM_GETRANGEMIN:
            return m_min;
        case TBM_GETRANGEMAX:
            return m_max;
        case TBM_SETRANGE:
            // Both ends are signed 16-bit words, so a range like -50..50 works. Ends outside
            // -32768..32767 have to be set with TBM_SETRANGEMIN and TBM_SETRANGEMAX, which take a
            // whole int each.
            SetRange(static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam))),
                     static_cast<int16_t>(HiWord(static_cast<uintptr_t>(lParam))), wParam != 0);
            return 0;
        case TBM_SETRANGEMIN:
            SetRange(static_cast<int>(lParam), m_max, wParam != 0);
            return 0;
        case TBM_SETRANGEMAX:
            SetRange(m_min, static_cast<int>(lParam), wParam != 0);
            return 0;
        case TBM_SETPAGESIZE: {
            const int old = m_page;
            m_page = static_cast<int>(lParam);
            return old;
        }
        case TBM_GETPAGESIZE:
            return m_page;
        case TBM_SETLINESIZE: {
            const int old = m_line;
            m_line = static_cast<int>(lParam);
            return old;
        }
        case TBM_GETLINESIZE:
            return m_line;
        case TBM_SETTICFREQ:
            // At least 1, because Paint divides by it.
            m_ticFrequency = std::max(1, static_cast<int>(wParam));
            Invalidate();
            return 0;
        case TBM_SETTIC:
            // Compared at full LPARAM width, before the cast to int could cut a large value down
            // into the range.
            if (lParam < m_min || lParam > m_max) return 0;
            m_tics.push_back(static_cast<int>(lParam));
            Invalidate();
            return 1;
        case TBM_CLEARTICS:
            m_tics.clear();
            Invalidate();
            return 0;
        case TBM_GETNUMTICS:
            if (GetStyle() & TBS_NOTICKS) return 0;
            return static_cast<LRESULT>(m_tics.size()) + 2;
        case TBM_GETTHUMBRECT:
            if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = Thumb();
            return 0;
        case TBM_GETCHANNELRECT:
            if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = Channel();
            return 0;
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CTrackbar::Paint(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, Background(WM_CTLCOLORSTATIC));
    const unsigned state = LookState();
    const bool enabled = !(state & look::kDisabled);
    const RECT channel = Channel();
    look::RoundRect(dc, channel, 2, enabled ? look::kBorder : look::kDisabledBorder, look::kNoColour, 0);
    // The filled part runs from the minimum end to the thumb's centre and is left out when the
    // control is disabled.
    const int at = Offset(m_pos);
    const RECT filled = IsVertical() ? RECT{channel.left, channel.top, channel.right, at}
                                     : RECT{channel.left, channel.top, at, channel.bottom};
    if (enabled) look::RoundRect(dc, filled, 2, look::kPrimary, look::kNoColour, 0);
    if ((GetStyle() & TBS_AUTOTICKS) && !(GetStyle() & TBS_NOTICKS)) {
        std::vector<int> tics = m_tics;
        const long long count = (static_cast<long long>(m_max) - m_min) / m_ticFrequency;
        // Beyond 200 steps the regular marks are left out, which bounds the drawing for a large
        // range; marks set with TBM_SETTIC and the one at the maximum remain.
        if (count <= 200)
            for (long long i = 0; i <= count; ++i) tics.push_back(m_min + static_cast<int>(i) * m_ticFrequency);
        // The steps need not reach the maximum: 0..100 with a frequency of 30 gives 0, 30, 60 and
        // 90, and this adds 100. Where they do reach it, the same mark is painted twice.
        tics.push_back(m_max);
        for (int tic : tics) {
            const int o = Offset(tic);
            // Half the thumb and 2 pixels away from the channel, so the thumb doesn't cover the
            // marks.
            const RECT mark =
                IsVertical()
                    ? RECT{channel.right + kThumb / 2 + 2, o, channel.right + kThumb / 2 + 2 + kTicLength, o + 1}
                    : RECT{o, channel.bottom + kThumb / 2 + 2, o + 1, channel.bottom + kThumb / 2 + 2 + kTicLength};
            dc.FillSolidRect(mark, enabled ? look::kMarkOutline : look::kDisabledBorder);
        }
    }
    if (GetStyle() & TBS_NOTHUMB) return;
    const RECT thumb = Thumb();
    const double cx = (thumb.left + thumb.right) / 2.0;
    const double cy = (thumb.top + thumb.bottom) / 2.0;
    gdi::COLORREF fill = look::kField;
    gdi::COLORREF border = look::kMarkOutline;
    // Disabled wins over dragging, and dragging over hovering.
    if (!enabled) {
        fill = look::kDisabledFace;
        border = look::kDisabledBorder;
    } else if (m_dragging) {
        fill = look::Darker(look::kField, 10);
        border = look::kPrimary;
    } else if (state & look::kHover) {
        border = look::kPrimary;
    }
    look::Circle(dc, cx, cy, kThumb / 2.0, fill, border, 1.0);
    if (state & look::kFocused) look::Circle(dc, cx, cy, kThumb / 2.0, look::kNoColour, look::kFocusRing, 2.0);
}

// ------------------------------------------------------------ progress bar

int CProgressBar::SetPosition(int position) {
    const int old = m_pos;
    m_pos = std::clamp(position, m_min, m_max);
    Invalidate();
    return old;
}

LRESULT CProgressBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // The style alone switches the drawing to the marquee; the timer that moves it starts
            // with PBM_SETMARQUEE.
            if (GetStyle() & PBS_MARQUEE) m_marquee = true;
            break;
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            // Packed before the range changes, with the old minimum in the low word and the old
            // maximum in the high one.
            const LRESULT old =
                static_cast<LRESULT>(MakeWParam(static_cast<unsigned>(m_min), static_cast<unsigned>(m_max)));
            if (message == PBM_SETRANGE) {
                // These words are unsigned, so PBM_SETRANGE covers 0..65535; negative or larger
                // ends need PBM_SETRANGE32.
                m_min = static_cast<int>(LoWord(static_cast<uintptr_t>(lParam)));
                m_max = static_cast<int>(HiWord(static_cast<uintptr_t>(lParam)));
            } else {
                m_min = static_cast<int>(wParam);
                m_max = static_cast<int>(lParam);
            }
            m_max = std::max(m_min, m_max);
            // Clamps the old position into the new range and repaints.
            SetPosition(m_pos);
            return old;
        }
        case PBM_GETRANGE:
            if (lParam != 0) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{m_min, m_max};
            return wParam ? m_min : m_max;
        case PBM_SETPOS:
            return SetPosition(static_cast<int>(wParam));
        case PBM_GETPOS:
            return m_pos;
        case PBM_DELTAPOS:
            // Stops at the ends of the range, where PBM_STEPIT wraps past the maximum.
            return SetPosition(m_pos + static_cast<int>(wParam));
        case PBM_SETSTEP: {
            const int old = m_step;
            m_step = static_cast<int>(wParam);
            return old;
        }
        case PBM_GETSTEP:
            return m_step;
        case PBM_STEPIT: {
            // Past the end it starts over from the beginning.
            const int old = m_pos;
            long long next = static_cast<long long>(m_pos) + m_step;
            const long long span = static_cast<long long>(m_max) - m_min;
            // In 0..100, a step of 10 from 95 gives 105 % 100 = 5. Landing on exactly 100 stays
            // there, so a full bar can be seen before the next step goes to 10. A negative step
            // below the minimum isn't wrapped but clamped by SetPosition, and an empty range skips
            // the division by zero.
            if (next > m_max && span > 0) next = m_min + (next - m_min) % span;
            SetPosition(static_cast<int>(next));
            return old;
        }
        case PBM_SETSTATE: {
            const WPARAM old = m_state;
            // A value outside the known states is ignored, and the current state is still
            // returned.
            if (wParam >= PBST_NORMAL && wParam <= PBST_PAUSED) m_state = wParam;
            Invalidate();
            return static_cast<LRESULT>(old);
        }
        case PBM_GETSTATE:
            return static_cast<LRESULT>(m_state);
        case PBM_SETBARCOLOR:
        case PBM_SETBKCOLOR: {
            // The reference lets both messages share the code. CLR_INVALID in either slot makes
            // Paint use its default colour.
            gdi::COLORREF& slot = message == PBM_SETBARCOLOR ? m_bar : m_background;
            const gdi::COLORREF old = slot;
            slot = static_cast<gdi::COLORREF>(lParam);
            Invalidate();
            return static_cast<LRESULT>(old);
        }
        case PBM_SETMARQUEE:
            // Has no effect on a bar without PBS_MARQUEE. With wParam 0 the timer stops and Paint
            // goes back to showing m_pos.
            m_marquee = wParam != 0 && (GetStyle() & PBS_MARQUEE);
            if (m_marquee)
                SetTimer(kMarqueeTimer, lParam > 0 ? static_cast<UINT>(lParam) : 30);
            else
                KillTimer(kMarqueeTimer);
            return 1;
        case WM_TIMER:
            if (wParam == kMarqueeTimer) {
                m_marqueePhase = (m_marqueePhase + 1) % kMarqueeSteps;
                Invalidate();
                return 0;
            }
            break;
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CProgressBar::Paint(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, Background(WM_CTLCOLORSTATIC));
    const bool enabled = IsEnabled();
    const gdi::COLORREF track = m_background != gdi::CLR_INVALID ? m_background : look::kPanel;
    gdi::COLORREF bar = m_bar != gdi::CLR_INVALID ? m_bar : look::kPrimary;
    // The later assignment wins: disabled over error or paused, and these over a colour set with
    // PBM_SETBARCOLOR.
    if (m_state == PBST_ERROR) bar = look::kError;
    if (m_state == PBST_PAUSED) bar = look::kWarning;
    if (!enabled) bar = look::kDisabledText;
    const int radius = std::min(3, std::min(client.right, client.bottom) / 2);
    look::RoundRect(dc, client, radius, track, look::kNoColour, 0);
    const bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
    // Taking right and bottom as sizes relies on the client rectangle starting at 0, 0.
    const int length = vertical ? client.bottom : client.right;
    if (m_marquee) {
        const int segment = std::max(1, length / 4);
        // The segment enters from outside one end and leaves past the other. With a length of 200
        // it is 50 long and starts at -50 in phase 0, at 75 in phase 20 and at 193 in phase 39.
        const int start = (length + segment) * m_marqueePhase / kMarqueeSteps - segment;
        // A vertical bar measures from the bottom, so its segment rises. The lines below cut off
        // what lies outside the client area.
        RECT piece = vertical ? RECT{0, length - start - segment, client.right, length - start}
                              : RECT{start, 0, start + segment, client.bottom};
        piece.left = std::max(piece.left, 0), piece.right = std::min(piece.right, client.right);
        piece.top = std::max(piece.top, 0), piece.bottom = std::min(piece.bottom, client.bottom);
        look::RoundRect(dc, piece, radius, bar, look::kNoColour, 0);
        return;
    }
    const long long span = static_cast<long long>(m_max) - m_min;
    // Range 0..200, position 50 and a length of 300 give 50 * 300 / 200 = 75 pixels. An empty
    // range shows the bare track.
    const int done = span <= 0 ? 0 : static_cast<int>((static_cast<long long>(m_pos) - m_min) * length / span);
    if (done <= 0) return;
    look::RoundRect(
        dc, vertical ? RECT{0, client.bottom - done, client.right, client.bottom} : RECT{0, 0, done, client.bottom},
        radius, bar, look::kNoColour, 0);
}

}  // namespace platform::win

/*
 * Controls that draw themselves and keep their state in plain members, which the message handlers
 * change and the next paint reads. In the two buttons, mouse, Space and BM_CLICK all end in one
 * click routine; the derived class decides there whether the state changes, and only a change is
 * reported to the parent. The slider turns pointer moves into a thumb position, and its hit tests
 * use rectangles that must be laid out again after each move. The progress bar maps position and
 * threshold to pixel columns. Painting goes through a memory DC built on the paint DC, except in
 * the progress bar, which is handed its DC.
 */
#include "ui/controls/ThemedControls.h"

#include <algorithm>

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/ParentBackground.h"
#include "ui/skin/MemDC.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

namespace {

// Falls back to a plain fill when the parent background could not be painted, so the client area
// is covered either way. The buttons and the slider need that, because they suppress the normal
// erase.
void PaintPageBackground(HWND hwnd, gdi::CDC& dc, const gdi::RECT& client) {
    if (!PaintParentBackground(hwnd, dc, client)) dc.FillSolidRect(client, look::kWindowBackground);
}

}  // namespace

// ------------------------------------------------------ check box and radio

bool CMyButtonBase::Create(const gdi::RECT& rect, HWND parent, int id, DWORD style) {
    return CControlBase::Create(parent, rect, id, style);
}

HWND CMyButtonBase::CreateForItem(HWND parent, const gdi::RECT& rect, int id, DWORD style, const std::string& text) {
    // Other template bits, such as the button type, are dropped: the C++ class already settles
    // whether this is a check box or a radio button. WS_CHILD is added whatever the template says.
    const DWORD kept = style & (WS_VISIBLE | WS_DISABLED | WS_TABSTOP);
    if (!Create(rect, parent, id, WS_CHILD | kept)) return nullptr;
    SetWindowText(m_hWnd, text);
    return m_hWnd;
}

// The answer to WM_GETDLGCODE, by which the dialog manager learns what kind of control it is
// dealing with.
LRESULT CMyButtonBase::DialogCode() const { return DLGC_BUTTON; }

// Changes the state from code and sends no BN_CLICKED, so a parent can call it from its own click
// handler without being notified again. It also works before the window exists; the first paint
// then shows the value.
void CMyButtonBase::SetCheck(bool checked) {
    if (checked == m_checked) return;
    m_checked = checked;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

// A press counts fully only while the pointer is over the control. Pressed and hovered gives 3,
// pressed with the pointer away gives 2, and a check adds 4, so a checked button held under the
// pointer gives 7.
int CMyButtonBase::ThemeState() const {
    int state = 1;
    if (m_pressed)
        state = m_hover ? 3 : 2;
    else if (m_hover)
        state = 2;
    return m_checked ? state + 4 : state;
}

void CMyButtonBase::OnMouseMove(gdi::POINT point) {
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    // Moves from outside the client area arrive while the mouse is captured, so hover has to be
    // cleared here as well as on WM_MOUSELEAVE.
    if (!gdi::CRect(client).PtInRect(point)) {
        if (m_hover) {
            m_hover = false;
            InvalidateRect(m_hWnd, nullptr, 0);
        }
        return;
    }
    // A leave request is good for one WM_MOUSELEAVE, so it is made anew each time hover begins.
    // Hover is set only when the request succeeds; otherwise nothing would announce the pointer
    // leaving and the highlight could stay on.
    if (!m_hover) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        if (TrackMouseEvent(&track)) {
            m_hover = true;
            InvalidateRect(m_hWnd, nullptr, 0);
        }
    }
}

void CMyButtonBase::OnMouseLeave() {
    m_hover = false;
    // Held down and left: the release must still come here.
    if (m_pressed) SetCapture(m_hWnd);
    InvalidateRect(m_hWnd, nullptr, 0);
}

// As any button, a click takes the keyboard: Space then works the control
// just clicked, and the focus ring shows on it.
void CMyButtonBase::OnLButtonDown() {
    if (!IsWindowEnabled(m_hWnd)) return;
    if (GetFocus() != m_hWnd) SetFocus(m_hWnd);
    if (!m_pressed) {
        m_pressed = true;
        InvalidateRect(m_hWnd, nullptr, 0);
    }
}

// Ends the press before the click is carried out, so the parent's handler already finds the button
// released. Dragging off the control before letting go cancels the click, since hover is then
// false.
void CMyButtonBase::OnLButtonUp() {
    if (m_pressed) {
        m_pressed = false;
        ReleaseCapture();
        InvalidateRect(m_hWnd, nullptr, 0);
    }
    if (!m_hover) return;
    Click();
}

// The one place where user input changes the check. The enabled test comes first, so Clicked(),
// which alters the state, is not even called on a disabled control. SendMessage returns only after
// the parent has handled the notice, and GetCheck() gives the new value by then.
void CMyButtonBase::Click() {
    // A disabled control stays as it is, however the press reached it.
    if (!IsWindowEnabled(m_hWnd) || !Clicked()) return;
    const HWND parent = GetParent(m_hWnd);
    if (parent != nullptr)
        SendMessage(parent, WM_COMMAND, MakeWParam(static_cast<unsigned>(GetId()), BN_CLICKED),
                    reinterpret_cast<LPARAM>(m_hWnd));
    InvalidateRect(m_hWnd, nullptr, 0);
}

void CMyButtonBase::Paint() {
    PAINTSTRUCT ps;
    gdi::CDC* paint = BeginPaint(m_hWnd, &ps);
    if (paint == nullptr) return;
    {
        // This block ends the life of the memory DC before EndPaint gives back the paint DC it was
        // built on.
        gdi::RECT client;
        GetClientRect(m_hWnd, &client);
        CMemDCOld dc(paint, &client);
        PaintPageBackground(m_hWnd, dc, client);
        unsigned state = look::kNormal;
        if (m_hover) state |= look::kHover;
        if (m_pressed) state |= look::kPressed;
        if (m_checked) state |= look::kChecked;
        if (GetFocus() == m_hWnd) state |= look::kFocused;
        // Disabled replaces the collected flags instead of joining them, so hover, press and focus
        // do not show. Only the check mark is kept.
        if (!IsWindowEnabled(m_hWnd)) state = look::kDisabled | (m_checked ? look::kChecked : 0u);
        // Centres the glyph in the height of the control. The bottom is the top plus the full
        // height, not the middle plus half, so an odd height loses no pixel: were it 15 with the
        // middle at 10, the cell would run from 3 to 18.
        const int middle = (client.bottom - client.top) / 2;
        const gdi::RECT cell{client.left, middle - look::kCheckHeight / 2, client.left + look::kCheckHeight,
                             middle - look::kCheckHeight / 2 + look::kCheckHeight};
        DrawGlyph(dc, cell, state);
        gdi::RECT text = client;
        text.left = cell.right + 6;
        look::Text(dc, GetWindowText(m_hWnd), text, look::LabelColour(state), look::BodyFont());
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT CMyButtonBase::ControlProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased. Paint() covers the whole client area itself, and a
            // separate erase before it would flicker.
            return 1;
        case WM_MOUSEMOVE:
            OnMouseMove(gdi::POINT{GetXLParam(lParam), GetYLParam(lParam)});
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case WM_LBUTTONDOWN:
        // In a window class with CS_DBLCLKS the second of two quick presses arrives as a double
        // click. Without this case that press would be lost.
        case WM_LBUTTONDBLCLK:
            OnLButtonDown();
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp();
            return 0;
        // The keyboard as on any check box: Space presses and releases it.
        case WM_KEYDOWN:
            // Key repeat sends further WM_KEYDOWN messages while Space is held. The test of
            // m_pressed makes them count as one press, and the click follows on release.
            if (wParam == static_cast<WPARAM>(VK_SPACE) && IsWindowEnabled(m_hWnd) && !m_pressed) {
                m_pressed = true;
                InvalidateRect(m_hWnd, nullptr, 0);
            }
            return 0;
        case WM_KEYUP:
            if (wParam == static_cast<WPARAM>(VK_SPACE) && m_pressed) {
                m_pressed = false;
                Click();
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Losing the focus drops a press in progress, so a Space released after the focus
            // returns does not click.
            if (message == WM_KILLFOCUS) m_pressed = false;
            InvalidateRect(m_hWnd, nullptr, 0);
            return 0;
        case WM_GETDLGCODE:
            return DialogCode();
        case BM_GETCHECK:
            return m_checked ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            // Every value other than BST_CHECKED clears the check; there is no third state.
            SetCheck(wParam == static_cast<WPARAM>(BST_CHECKED));
            return 0;
        case BM_CLICK:
            Click();
            return 0;
        default:
            break;
    }
    return CControlBase::ControlProc(message, wParam, lParam);
}

CMyCheckBox::~CMyCheckBox() {
    // The window is destroyed here, not left to a base destructor, because the overrides of this
    // class stop being reachable once this destructor has finished. The other controls do the
    // same.
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CMyCheckBox::Clicked() {
    m_checked = !m_checked;
    return true;
}

void CMyCheckBox::DrawGlyph(gdi::CDC& dc, const gdi::RECT& cell, unsigned state) {
    look::CheckBoxMark(dc, cell, state);
}

CMyRadioButton::~CMyRadioButton() {
    if (m_hWnd != nullptr) DestroyWindow();
}

// A second click on a checked button returns false, and Click() then sends the parent nothing.
// Only this button's own state is set; others in a group are not touched here.
bool CMyRadioButton::Clicked() {
    if (m_checked) return false;  // a click never clears a radio button
    m_checked = true;
    return true;
}

void CMyRadioButton::DrawGlyph(gdi::CDC& dc, const gdi::RECT& cell, unsigned state) {
    look::RadioMark(dc, cell, state);
}

LRESULT CMyRadioButton::DialogCode() const { return DLGC_BUTTON | DLGC_RADIOBUTTON; }

// ------------------------------------------------------------------- slider

CMySliderCtrl::~CMySliderCtrl() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CMySliderCtrl::Create(const gdi::RECT& rect, HWND parent, int id, DWORD style) {
    if (!CControlBase::Create(parent, rect, id, style)) return false;
    Layout();
    return true;
}

// Derives both rectangles from the client size and m_thumbX, so it must run after either changes.
// The track stops 150 pixels short of the right edge: a client 300 wide gives a track from 0 to
// 150. In a narrower control than that, std::max keeps the right end from falling left of the left
// one.
void CMySliderCtrl::Layout() {
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    m_trackRect = gdi::CRect(client.left, client.top + 6, std::max(client.left, client.right - 150), client.bottom - 6);
    m_thumbRect = gdi::CRect(m_thumbX, client.top, m_thumbX + kThumbWidth, client.bottom);
}

void CMySliderCtrl::Paint() {
    PAINTSTRUCT ps;
    gdi::CDC* paint = BeginPaint(m_hWnd, &ps);
    if (paint == nullptr) return;
    {
        gdi::RECT client;
        GetClientRect(m_hWnd, &client);
        CMemDCOld dc(paint, &client);
        PaintPageBackground(m_hWnd, dc, client);
        // The control does not handle WM_SIZE itself, so a new size reaches the track and thumb
        // rectangles here.
        Layout();
        const int middle = (m_trackRect.top + m_trackRect.bottom) / 2;
        look::RoundRect(dc, gdi::RECT{m_trackRect.left, middle - 2, m_trackRect.right, middle + 2}, 2, look::kBorder,
                        look::kNoColour);
        look::RoundRect(dc, gdi::RECT{m_trackRect.left, middle - 2, m_thumbX + kThumbWidth / 2, middle + 2}, 2,
                        look::kPrimary, look::kNoColour);
        unsigned state = look::kNormal;
        if (m_hover) state |= look::kHover;
        if (m_dragging && m_hover) state |= look::kPressed;
        const gdi::COLORREF border = m_hover ? look::kPrimaryHover : look::kMarkOutline;
        look::RoundRect(dc, gdi::RECT{m_thumbRect.left, middle - 9, m_thumbRect.right, middle + 9}, 3,
                        look::StateFill(look::kField, state), border);
    }
    EndPaint(m_hWnd, &ps);
}

void CMySliderCtrl::MoveThumb(int x) {
    const int old = m_thumbX;
    m_thumbX = x;
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    // Invalidates the old place and the new one, each with a margin around the 7-pixel thumb.
    // Moving from 5 to 50 repaints columns -5 to 22 and 40 to 67.
    for (int at : {old, x}) {
        const gdi::RECT strip{at - 10, client.top, at + 17, client.bottom};
        InvalidateRect(m_hWnd, &strip, 1);
    }
    Layout();
}

void CMySliderCtrl::OnLButtonDown(gdi::POINT point) {
    if (m_dragging) return;
    m_dragging = true;
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    if (point.x <= client.left + 5 || point.x >= client.right - 10) return;
    MoveThumb(point.x);
}

// Moves the thumb only strictly inside the track. Exactly on an end the drag stays alive but the
// thumb keeps its place; beyond the track, or outside the thumb's rows, the drag ends. With a
// track from 0 to 150, x = 149 moves the thumb, 150 does not, and 151 stops the drag.
void CMySliderCtrl::OnMouseMove(gdi::POINT point) {
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    const bool inThumbRows = point.y >= m_thumbRect.top && point.y < m_thumbRect.bottom;
    if (gdi::CRect(client).PtInRect(point) && inThumbRows) {
        if (m_dragging && point.x > m_trackRect.left && point.x < m_trackRect.right) {
            m_hover = true;
            MoveThumb(point.x);
            return;
        }
        if (point.x >= m_trackRect.left && point.x <= m_trackRect.right) return;
    }
    m_hover = false;
    m_dragging = false;
}

LRESULT CMySliderCtrl::ControlProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const gdi::POINT point{GetXLParam(lParam), GetYLParam(lParam)};
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            OnLButtonDown(point);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(point);
            return 0;
        case WM_LBUTTONUP:
            m_dragging = false;
            return 0;
        default:
            break;
    }
    return CControlBase::ControlProc(message, wParam, lParam);
}

// ------------------------------------------------------------- progress bar

CMyProgressCtrl::~CMyProgressCtrl() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CMyProgressCtrl::Create(DWORD style, const gdi::RECT& rect, HWND parent, int id) {
    return CreateControlWindow(style, 0, rect, parent, id, {});
}

void CMyProgressCtrl::SetRange(int lower, int upper, int threshold) {
    m_lower = lower;
    m_upper = upper;
    m_threshold = threshold;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CMyProgressCtrl::SetPos(int position) {
    m_position = position;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

// The first half raises red at a fixed green of 210; the second holds red at 255 and lowers green.
// For a width of 100, column 10 gives red 51, and column 60 gives green 210 - 51 = 159. Green
// would go negative near the end and is held at 0. The std::max(1, ...) divisors keep a very
// narrow ramp from dividing by zero.
gdi::COLORREF CMyProgressCtrl::RampColour(int x, int width) {
    const int half = width / 2;
    if (x < half) return gdi::RGB(static_cast<unsigned>(gdi::MulDiv(x, 255, std::max(1, half))), 210, 0);
    const int green = 210 - gdi::MulDiv(x - half, 255, std::max(1, width - half));
    return gdi::RGB(255, static_cast<unsigned>(std::max(0, green)), 0);
}

void CMyProgressCtrl::Paint(gdi::CDC& dc, const gdi::RECT& client) {
    dc.FillSolidRect(client, Background(WM_CTLCOLORSTATIC));
    gdi::CRect s = look::FieldFrame(dc, client, IsWindowEnabled(m_hWnd) ? look::kNormal : look::kDisabled, 0);
    const int range = m_upper - m_lower;
    // An empty or reversed range leaves just the frame, and the division below never sees a zero
    // range.
    if (range <= 0 || s.IsRectEmpty()) return;
    // Pixels per unit. With a range of 0 to 100 in 200 pixels the scale is 2: position 85 ends at
    // column 170 and threshold 70 lies at 140, both counted from s.left. The ramp is then 60
    // pixels wide and its first 30 columns are drawn.
    const double scale = s.Width() / double(range);
    const int posX = std::min(static_cast<int>(s.right), static_cast<int>(m_position * scale) + s.left);
    if (!IsWindowEnabled(m_hWnd)) {
        dc.FillSolidRect(gdi::RECT{s.left, s.top, posX, s.bottom}, look::kDisabledText);
        return;
    }
    if (m_position < m_threshold) {
        dc.FillSolidRect(gdi::RECT{s.left, s.top, posX, s.bottom}, kGreen);
        return;
    }
    const int t = static_cast<int>(scale * m_threshold) + s.left;
    dc.FillSolidRect(gdi::RECT{s.left, s.top, t, s.bottom}, kGreen);
    // The ramp spans from the threshold to the right edge, not to the current position, so a
    // column keeps its colour as the bar grows.
    const int width = s.right - t;
    for (int x = t; x + 1 <= posX; ++x)
        dc.FillSolidRect(gdi::RECT{x, s.top, x + 1, s.bottom}, RampColour(x - t, width));
}

LRESULT CMyProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETRANGE32:
            m_lower = static_cast<int>(wParam);
            m_upper = static_cast<int>(lParam);
            Invalidate();
            return 0;
        // Answers with the position before the change, as the standard progress bar does.
        case PBM_SETPOS: {
            const int old = m_position;
            SetPos(static_cast<int>(wParam));
            return old;
        }
        case PBM_GETPOS:
            return m_position;
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

// -------------------------------------------------------------- text field

CMyEditCtrl::~CMyEditCtrl() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CMyEditCtrl::Create(const gdi::RECT& rect, HWND parent, int id, DWORD style) {
    return CControlBase::Create(parent, rect, id, style);
}

// The window text is the only copy of the contents. Comparing first saves a repaint when the same
// text is set repeatedly.
bool CMyEditCtrl::SetText(const std::string& text) {
    if (text == GetWindowText(m_hWnd)) return false;
    SetWindowText(m_hWnd, text);
    InvalidateRect(m_hWnd, nullptr, 0);
    return true;
}

void CMyEditCtrl::Paint() {
    PAINTSTRUCT ps;
    gdi::CDC* paint = BeginPaint(m_hWnd, &ps);
    if (paint == nullptr) return;
    {
        gdi::RECT client;
        GetClientRect(m_hWnd, &client);
        CMemDCOld dc(paint, &client);
        const gdi::RECT inside = look::FieldFrame(dc, client, look::kReadOnly);
        gdi::RECT text{inside.left + look::kTextPadding - 2, inside.top, inside.right - 2, inside.bottom};
        // Remembered for GetTextRect(), which therefore gives an empty or earlier rectangle until
        // a paint has run.
        m_textRect = text;
        look::Text(dc, GetWindowText(m_hWnd), text, look::kText, look::BodyFont());
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT CMyEditCtrl::ControlProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 0;
        default:
            break;
    }
    return CControlBase::ControlProc(message, wParam, lParam);
}

}  // namespace ui::controls

/*
 * Turns mouse, Space and BM_ messages into a pushed look, a check state and BN_CLICKED, and paints
 * the button from that state. WindowProc sends mouse work to OnMouse; a mouse release, a Space
 * release and BM_CLICK all end in Click, which updates the check of automatic types before it
 * notifies the parent. SetPushed and SetCheck hold the drawn state and repaint when it changes.
 * The type is read from the style bits at each use, so BM_SETSTYLE takes effect without further
 * bookkeeping.
 */
#include "platform/win/controls/Button.h"

#include <algorithm>

#include "platform/win/controls/ControlRegistry.h"

namespace platform::win {

// A check box or radio button with BS_PUSHLIKE does not count here, so callers that care about the
// look test that style themselves.
bool CButton::IsPushButton() const {
    const DWORD type = Type();
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Gates the check state: SetCheck ignores other types, and BM_GETCHECK answers BST_UNCHECKED for
// them.
bool CButton::IsCheckable() const {
    const DWORD type = Type();
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            return OnMouse(message, lParam);
        case WM_MOUSEMOVE:
            // Moves count during a mouse press alone; the break still passes each one on to
            // CControl.
            if (m_tracking) OnMouse(message, lParam);
            break;
        case WM_KEYDOWN:
            // Auto-repeat of a held Space is harmless, as SetPushed returns when nothing changes.
            if (wParam == static_cast<WPARAM>(VK_SPACE) && IsEnabled() && Type() != BS_GROUPBOX) {
                m_spaceDown = true;
                SetPushed(true);
            }
            return 0;
        case WM_KEYUP:
            // The flag demands that Space also went down here, so a key pressed elsewhere and
            // released on this button does not click it.
            if (wParam == static_cast<WPARAM>(VK_SPACE) && m_spaceDown) {
                m_spaceDown = false;
                SetPushed(false);
                Click();
            }
            return 0;
        case WM_KILLFOCUS:
            // Losing the focus cancels a Space press, so its later release does nothing. A mouse
            // press keeps its pushed look, which m_tracking governs.
            m_spaceDown = false;
            if (!m_tracking) SetPushed(false);
            break;
        case WM_GETDLGCODE:
            return DialogCode();
        case BM_CLICK:
            if (IsEnabled()) Click();
            return 0;
        case BM_GETCHECK:
            return IsCheckable() ? m_check : BST_UNCHECKED;
        case BM_SETCHECK:
            SetCheck(static_cast<LRESULT>(wParam));
            return 0;
        case BM_GETSTATE:
            return m_check | (m_pushed ? BST_PUSHED : 0) | (IsFocused() ? BST_FOCUS : 0) | (IsHover() ? BST_HOT : 0);
        case BM_SETSTATE:
            SetPushed(wParam != 0);
            return 0;
        case BM_SETSTYLE:
            // The types are numbers, not flags, so the old one is cleared first: BS_CHECKBOX (2)
            // combined with BS_RADIOBUTTON (4) would read as 6, BS_AUTO3STATE.
            SetStyleBits(BS_TYPEMASK, false);
            SetStyleBits(static_cast<DWORD>(wParam) & BS_TYPEMASK, true);
            if (lParam) Invalidate();
            return 0;
        case BM_GETIMAGE:
            return reinterpret_cast<LRESULT>(m_image);
        case BM_SETIMAGE: {
            // The previous bitmap goes back to the sender; neither bitmap is deleted here.
            HBITMAP old = m_image;
            m_image = reinterpret_cast<HBITMAP>(lParam);
            Invalidate();
            return reinterpret_cast<LRESULT>(old);
        }
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

// Runs a mouse press from button down to release or loss of capture. The press lives in
// m_tracking, while m_pushed says whether the pointer is over the button at the moment.
LRESULT CButton::OnMouse(UINT message, LPARAM lParam) {
    if (Type() == BS_GROUPBOX) return 0;
    RECT client;
    GetClientRect(m_hWnd, &client);
    const bool inside = gdi::CRect(client).PtInRect(POINT{GetXLParam(lParam), GetYLParam(lParam)});
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (!IsEnabled()) return 0;
            SetFocus(m_hWnd);
            // Capture keeps moves and the release coming here after the pointer leaves the button,
            // which the inside test depends on.
            SetCapture(m_hWnd);
            m_tracking = true;
            SetPushed(true);
            return 0;
        case WM_MOUSEMOVE:
            // Dragging off the button lets it up, and dragging back pushes it down again.
            SetPushed(inside);
            return 0;
        case WM_LBUTTONUP: {
            if (!m_tracking) return 0;
            // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED that follows finds no press
            // to cancel.
            m_tracking = false;
            // Taken before SetPushed(false) wipes m_pushed. Click itself comes last, so the
            // parent's handler runs with the press over and the capture released.
            const bool click = inside && m_pushed;
            SetPushed(false);
            ReleaseCapture();
            if (click) Click();
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Another window took the capture: the press ends without a click.
            if (m_tracking && GetCapture() != m_hWnd) {
                m_tracking = false;
                SetPushed(false);
            }
            return 0;
        default:
            return 0;
    }
}

// The check changes before BN_CLICKED, so a parent that asks for it in its handler gets the new
// value. Types that are not automatic just notify and leave the check to the parent.
void CButton::Click() {
    switch (Type()) {
        case BS_AUTOCHECKBOX:
            SetCheck(m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            break;
        case BS_AUTO3STATE:
            // Cycles unchecked (0), checked (1), indeterminate (2), then (2 + 1) % 3 = 0 again.
            SetCheck((m_check + 1) % 3);
            break;
        case BS_AUTORADIOBUTTON:
            SetCheck(BST_CHECKED);
            UncheckGroupSiblings();
            break;
        default:
            break;
    }
    NotifyCommand(BN_CLICKED);
}

void CButton::SetCheck(LRESULT check) {
    const DWORD type = Type();
    if (!IsCheckable()) return;
    // Two-state types have no indeterminate look, so that value counts as checked.
    if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
    check = std::clamp<LRESULT>(check, BST_UNCHECKED, BST_INDETERMINATE);
    if (check == m_check) return;
    m_check = check;
    Invalidate();
}

// Clears the other automatic radio buttons of this one's group, without notifying the parent about
// them. With siblings A (WS_GROUP), B, C (WS_GROUP) and D, a click on B walks back to A and then
// forward until C, so A alone is cleared.
void CButton::UncheckGroupSiblings() {
    const std::vector<HWND> siblings = controls::ControlSiblings(Parent());
    const auto self = std::find(siblings.begin(), siblings.end(), m_hWnd);
    if (self == siblings.end()) return;
    auto first = self;
    while (first != siblings.begin() && !(GetWindowStyle(*first) & WS_GROUP)) --first;
    for (auto it = first; it != siblings.end(); ++it) {
        // The first control normally carries WS_GROUP itself, so it must not end the walk.
        if (it != first && (GetWindowStyle(*it) & WS_GROUP)) break;
        if (*it == m_hWnd || GetControlClassName(*it) != "Button") continue;
        auto* other = dynamic_cast<CButton*>(GetWindowObject(*it));
        if (other != nullptr && other->Type() == BS_AUTORADIOBUTTON) other->SetCheck(BST_UNCHECKED);
    }
}

void CButton::SetPushed(bool pushed) {
    if (pushed == m_pushed) return;
    m_pushed = pushed;
    Invalidate();
}

// Tells the dialog's keyboard handling what this is: the push button codes let it find and move
// the default button, and a group box passes for static text.
LRESULT CButton::DialogCode() const {
    switch (Type()) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
    }
}

// Gives the whole label when it is too long for its space, otherwise an empty string. The widths
// mirror the painting code: the 6 is the gap PaintMarkButton leaves beside the mark, so the two
// must change together.
std::string CButton::ElidedTextAt(POINT) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const DWORD type = Type();
    if (type == BS_GROUPBOX || type == BS_OWNERDRAW || (GetStyle() & BS_BITMAP)) return {};
    const bool pushLike = IsPushButton() || (GetStyle() & BS_PUSHLIKE);
    const int width = pushLike ? client.right - 2 * look::kTextPadding : client.right - look::kCheckHeight - 6;
    const std::string text = gdi::StripPrefixes(GetText());
    return IsElided(text, width) ? text : std::string();
}

void CButton::Paint(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, Background(WM_CTLCOLORBTN));
    unsigned state = LookState();
    // A disabled button is not drawn as pressed, even if BM_SETSTATE pushed it.
    if (m_pushed && !(state & look::kDisabled)) state |= look::kPressed;
    if (m_check == BST_CHECKED) state |= look::kChecked;
    if (m_check == BST_INDETERMINATE) state |= look::kMixed;
    switch (Type()) {
        case BS_GROUPBOX:
            PaintGroupBox(dc, client);
            return;
        case BS_OWNERDRAW:
            PaintOwnerDraw(dc, client);
            return;
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            PaintPushButton(dc, client, state);
            return;
        default:
            break;
    }
    if (GetStyle() & BS_PUSHLIKE) {
        // A push-like check box or radio button shows its check by staying down; indeterminate
        // counts as down too.
        if (m_check != BST_UNCHECKED) state |= look::kPressed;
        PaintPushButton(dc, client, state);
        return;
    }
    PaintMarkButton(dc, client, state);
}

void CButton::PaintPushButton(CDC& dc, const RECT& client, unsigned state) {
    if (Type() == BS_DEFPUSHBUTTON) state |= look::kDefault;
    const gdi::COLORREF text = look::ButtonFace(dc, client, state);
    RECT content{client.left + look::kTextPadding, client.top, client.right - look::kTextPadding, client.bottom};
    // The content moves down one pixel with the press. The bitmap follows because its y is centred
    // in content: 16 high in 0 to 30 sits at 7, and in 1 to 31 at 8.
    if (state & look::kPressed) {
        content.top += 1;
        content.bottom += 1;
    }
    if (m_image != nullptr) {
        gdi::BITMAP info;
        gdi::GetBitmapInfo(m_image, &info);
        const int x = (client.left + client.right - info.bmWidth) / 2;
        const int y = (content.top + content.bottom - info.bmHeight) / 2;
        dc.AlphaDraw(m_image, RECT{0, 0, info.bmWidth, info.bmHeight}, RECT{x, y, x + info.bmWidth, y + info.bmHeight});
        // With BS_BITMAP the picture replaces the label; without it the label is drawn over the
        // picture.
        if (GetStyle() & BS_BITMAP) return;
    }
    look::LabelText(dc, GetText(), content, text, nullptr, gdi::DT_CENTER);
}

void CButton::PaintMarkButton(CDC& dc, const RECT& client, unsigned state) {
    const bool leftText = (GetStyle() & BS_LEFTTEXT) != 0;
    // BS_LEFTTEXT puts the mark at the right edge and the label on its left.
    const int cellLeft = leftText ? client.right - look::kCheckHeight : client.left;
    const RECT cell{cellLeft, client.top, cellLeft + look::kCheckHeight, client.bottom};
    const DWORD type = Type();
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
        look::RadioMark(dc, cell, state);
    else
        look::CheckBoxMark(dc, cell, state);
    constexpr int kGap = 6;
    const RECT text = leftText ? RECT{client.left, client.top, cell.left - kGap, client.bottom}
                               : RECT{cell.right + kGap, client.top, client.right, client.bottom};
    look::LabelText(dc, GetText(), text, look::LabelColour(state));
}

void CButton::PaintGroupBox(CDC& dc, const RECT& client) {
    // Measured without the "&" marks, and in the bold font it is drawn with, so the gap in the
    // frame fits the title.
    const std::string title = gdi::StripPrefixes(GetText());
    gdi::CFont* font = look::BoldBodyFont();
    gdi::CFont* old = dc.SelectObject(font);
    const gdi::CSize extent = dc.GetTextExtent(title);
    dc.SelectObject(old);
    // The frame's top edge runs through the middle of the title: a title 16 high puts it 8 below
    // the top.
    const int lineY = client.top + extent.cy / 2;
    look::RoundRect(dc, RECT{client.left, lineY, client.right, client.bottom}, look::kCornerRadius, look::kNoColour,
                    look::kBorder);
    if (title.empty()) return;
    constexpr int kInset = 8;
    constexpr int kPad = 4;
    // Keeps a long title inside the frame: a box 100 wide leaves at most 100 - 2 * (8 + 4) = 76.
    const int width = std::min<int>(extent.cx, client.right - client.left - 2 * (kInset + kPad));
    // Paints over the frame line behind the title, so this must follow RoundRect.
    dc.FillSolidRect(RECT{client.left + kInset, client.top, client.left + kInset + width + 2 * kPad, lineY + 2},
                     Background(WM_CTLCOLORBTN));
    const RECT text{client.left + kInset + kPad, client.top, client.left + kInset + kPad + width,
                    client.top + extent.cy};
    look::LabelText(dc, GetText(), text, IsEnabled() ? look::kText : look::kDisabledText, font);
}

void CButton::PaintOwnerDraw(CDC& dc, const RECT& client) {
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetId());
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = (m_pushed ? ODS_SELECTED : 0) | (IsFocused() ? ODS_FOCUS : 0) | (IsEnabled() ? 0 : ODS_DISABLED) |
                     (IsHover() ? ODS_HOTLIGHT : 0);
    item.hwndItem = m_hWnd;
    item.hDC = &dc;
    item.rcItem = client;
    // The item is on the stack and hDC points at the caller's CDC; both stay valid because
    // SendMessage returns after the parent has drawn.
    if (HWND parent = Parent())
        SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(GetId()), reinterpret_cast<LPARAM>(&item));
}

}  // namespace platform::win

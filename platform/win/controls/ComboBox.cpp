#include "platform/win/controls/ComboBox.h"

#include <algorithm>

#include "platform/text/Utf8.h"
#include "platform/win/controls/Edit.h"
#include "platform/win/controls/ListBox.h"

namespace platform::win {

namespace {

constexpr int kButtonWidth = 24;
constexpr int kEditId = 1001;
constexpr int kListId = 1000;
constexpr int kMinimumDropRows = 5;

}  // namespace

// The list of a combo box: it tells the combo box when a click or a key
// ends the choice.
class CComboBox::CDropList : public CListBox {
public:
    explicit CDropList(CComboBox* combo) : m_combo(combo) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const bool dropped = (GetWindowStyle(m_hWnd) & WS_POPUP) != 0;
        if (dropped && message == WM_LBUTTONUP) {
            RECT client;
            GetClientRect(m_hWnd, &client);
            const POINT p{GetXLParam(lParam), GetYLParam(lParam)};
            const bool inside = gdi::CRect(client).PtInRect(p);
            CListBox::WindowProc(message, wParam, lParam);
            if (inside) m_combo->CloseUp(true);
            return 0;
        }
        if (dropped && message == WM_LBUTTONDOWN) {
            RECT client;
            GetClientRect(m_hWnd, &client);
            if (!gdi::CRect(client).PtInRect(POINT{GetXLParam(lParam), GetYLParam(lParam)})) {
                m_combo->CloseUp(false);
                return 0;
            }
        }
        return CListBox::WindowProc(message, wParam, lParam);
    }

private:
    CComboBox* m_combo;
};

CComboBox::CComboBox() = default;

CComboBox::~CComboBox() = default;

HWND CComboBox::GetEditHwnd() const { return m_edit ? m_edit->GetSafeHwnd() : nullptr; }

HWND CComboBox::GetListHwnd() const { return m_list ? m_list->GetSafeHwnd() : nullptr; }

bool CComboBox::OnCreate(int height) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const DWORD style = GetStyle();
    DWORD listStyle =
        LBS_NOTIFY | (style & CBS_SORT ? LBS_SORT : 0) | (style & CBS_OWNERDRAWFIXED ? LBS_OWNERDRAWFIXED : 0) |
        (style & CBS_OWNERDRAWVARIABLE ? LBS_OWNERDRAWVARIABLE : 0) | (style & CBS_HASSTRINGS ? LBS_HASSTRINGS : 0);
    const int field = std::min<int>(look::kEditHeight, client.bottom);
    m_list = std::make_unique<CDropList>(this);
    if (Kind() == CBS_SIMPLE) {
        m_list->SetHoverSelects(false);
        if (!m_list->CreateControlWindow(WS_CHILD | WS_VISIBLE | listStyle, 0,
                                         RECT{0, field + 2, client.right, std::max(field + 2, client.bottom)}, m_hWnd,
                                         kListId, {}))
            return false;
    } else {
        m_dropHeight = std::max(height - field, kMinimumDropRows * look::kListRowHeight + 2);
        m_list->SetHoverSelects(true);
        if (!m_list->CreateControlWindow(WS_POPUP | listStyle, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                         RECT{0, 0, client.right, m_dropHeight}, m_hWnd, kListId, {}))
            return false;
    }
    if (HasEdit()) {
        m_edit = std::make_unique<CEdit>();
        m_edit->SetFrameless(true);
        const int right = Kind() == CBS_SIMPLE ? client.right - 2 : client.right - kButtonWidth;
        if (!m_edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, RECT{2, 2, right, field - 2}, m_hWnd, kEditId))
            return false;
    }
    return true;
}

// The edit field follows the combo box's size: it fills the field left of
// the drop button.
void CComboBox::LayoutEdit() {
    if (!m_edit || m_edit->GetSafeHwnd() == nullptr) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int field = std::min<int>(look::kEditHeight, client.bottom);
    const int right = Kind() == CBS_SIMPLE ? client.right - 2 : client.right - kButtonWidth;
    MoveWindow(m_edit->GetSafeHwnd(), 2, 2, std::max(0, right - 2), std::max(0, field - 4), 1);
}

LRESULT CComboBox::ToList(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_list ? SendMessage(m_list->GetSafeHwnd(), message, wParam, lParam) : CB_ERR;
}

void CComboBox::ShowSelection() {
    const LRESULT index = ToList(LB_GETCURSEL, 0, 0);
    if (m_edit && index >= 0) {
        const std::string text = GetListBoxText(m_list->GetSafeHwnd(), static_cast<int>(index));
        SendMessage(m_edit->GetSafeHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessage(m_edit->GetSafeHwnd(), EM_SETSEL, 0, -1);
    }
    Invalidate();
}

void CComboBox::SetText(const std::string& text) {
    if (m_edit) SendMessage(m_edit->GetSafeHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SetWindowText(m_hWnd, text);
}

std::string CComboBox::GetText() const {
    if (m_edit) return GetWindowText(m_edit->GetSafeHwnd());
    const LRESULT index = ToList(LB_GETCURSEL, 0, 0);
    return index >= 0 ? GetListBoxText(m_list->GetSafeHwnd(), static_cast<int>(index)) : std::string();
}

bool CComboBox::HasFocusInside() const {
    const HWND focus = GetFocus();
    return focus != nullptr && (focus == m_hWnd || focus == GetEditHwnd());
}

void CComboBox::DropDown() {
    if (m_dropped || Kind() == CBS_SIMPLE || !IsEnabled()) return;
    if (!HasFocusInside()) SetFocus(m_edit ? m_edit->GetSafeHwnd() : m_hWnd);
    NotifyCommand(CBN_DROPDOWN);
    RECT field;
    GetWindowRect(m_hWnd, &field);
    const LRESULT count = std::max<LRESULT>(1, ToList(LB_GETCOUNT, 0, 0));
    const int rows = static_cast<int>(ToList(LB_GETITEMHEIGHT, 0, 0)) * static_cast<int>(count) + 2;
    const int height = std::min(m_dropHeight, rows);
    const int width = std::max<int>(m_dropWidth, field.right - field.left);
    m_selectionAtDrop = ToList(LB_GETCURSEL, 0, 0);
    MoveWindow(m_list->GetSafeHwnd(), field.left, field.bottom + 2, width, height, 1);
    if (m_selectionAtDrop >= 0) ToList(LB_SETCARETINDEX, static_cast<WPARAM>(m_selectionAtDrop), 0);
    ShowWindow(m_list->GetSafeHwnd(), SW_SHOWNOACTIVATE);
    m_dropped = true;
    SetCapture(m_list->GetSafeHwnd());
    Invalidate();
}

void CComboBox::CloseUp(bool accept) {
    if (!m_dropped) return;
    m_dropped = false;
    if (GetCapture() == m_list->GetSafeHwnd()) ReleaseCapture();
    ShowWindow(m_list->GetSafeHwnd(), SW_HIDE);
    if (!accept && ToList(LB_GETCURSEL, 0, 0) != m_selectionAtDrop) {
        ToList(LB_SETCURSEL, static_cast<WPARAM>(m_selectionAtDrop), 0);
        ShowSelection();
        NotifyCommand(CBN_SELCHANGE);
    }
    NotifyCommand(accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyCommand(CBN_CLOSEUP);
    Invalidate();
}

void CComboBox::MoveSelection(int key) {
    const LRESULT count = ToList(LB_GETCOUNT, 0, 0);
    if (count <= 0) return;
    const LRESULT current = ToList(LB_GETCURSEL, 0, 0);
    LRESULT target = current;
    switch (key) {
        case VK_UP:
            target = current <= 0 ? 0 : current - 1;
            break;
        case VK_DOWN:
            target = std::min(current + 1, count - 1);
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = count - 1;
            break;
        default:
            return;
    }
    if (target == current) return;
    ToList(LB_SETCURSEL, static_cast<WPARAM>(target), 0);
    ShowSelection();
    NotifyCommand(CBN_SELCHANGE);
    if (!m_dropped) NotifyCommand(CBN_SELENDOK);
}

void CComboBox::OnChildCommand(WPARAM wParam, LPARAM lParam) {
    const auto from = reinterpret_cast<HWND>(lParam);
    const UINT code = HiWord(wParam);
    if (from == GetListHwnd()) {
        if (code == LBN_SELCHANGE) {
            ShowSelection();
            NotifyCommand(CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK) {
            NotifyCommand(CBN_DBLCLK);
        }
        return;
    }
    if (from == GetEditHwnd()) {
        switch (code) {
            case EN_UPDATE:
                NotifyCommand(CBN_EDITUPDATE);
                break;
            case EN_CHANGE:
                NotifyCommand(CBN_EDITCHANGE);
                break;
            case EN_SETFOCUS:
                Invalidate();
                NotifyCommand(CBN_SETFOCUS);
                break;
            case EN_KILLFOCUS:
                Invalidate();
                CloseUp(false);
                NotifyCommand(CBN_KILLFOCUS);
                break;
            default:
                break;
        }
    }
}

void CComboBox::SetPressedLook(bool pressed) {
    if (pressed != m_pressed) m_pressed = pressed, Invalidate();
}

LRESULT CComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            RECT client;
            GetClientRect(m_hWnd, &client);
            if (!OnCreate(client.bottom)) return -1;
            if (Kind() != CBS_SIMPLE && client.bottom != look::kEditHeight) {
                RECT r;
                GetWindowRect(m_hWnd, &r);
                POINT at{r.left, r.top};
                if (HWND parent = Parent(); parent != nullptr && (GetStyle() & WS_CHILD)) ScreenToClient(parent, &at);
                MoveWindow(m_hWnd, at.x, at.y, client.right, look::kEditHeight, 0);
            }
            return 0;
        }
        case WM_SIZE:
            LayoutEdit();
            break;
        case WM_DESTROY:
            if (m_list) m_list->DestroyWindow();
            break;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_dropped ? DLGC_WANTALLKEYS : 0);
        case WM_SETFOCUS:
            if (m_edit) {
                SetFocus(m_edit->GetSafeHwnd());
                return 0;
            }
            CControl::WindowProc(message, wParam, lParam);
            NotifyCommand(CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            CControl::WindowProc(message, wParam, lParam);
            CloseUp(false);
            NotifyCommand(CBN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (!IsEnabled()) return 0;
            if (m_dropped)
                CloseUp(false);
            else
                DropDown();
            return 0;
        case WM_KEYDOWN: {
            const auto key = static_cast<int>(wParam);
            if (key == VK_F1 + 3 || ((key == VK_DOWN || key == VK_UP) && GetKeyState(VK_MENU) < 0)) {
                m_dropped ? CloseUp(true) : DropDown();
            } else if (m_dropped && key == VK_RETURN) {
                CloseUp(true);
            } else if (m_dropped && key == VK_ESCAPE) {
                CloseUp(false);
            } else {
                MoveSelection(key);
            }
            return 0;
        }
        case WM_CHAR:
            if (!m_edit && wParam >= 0x20) {
                std::string prefix;
                text::AppendUtf8(prefix, static_cast<char32_t>(wParam));
                const LRESULT found = ToList(LB_FINDSTRING, static_cast<WPARAM>(ToList(LB_GETCURSEL, 0, 0)),
                                             reinterpret_cast<LPARAM>(prefix.c_str()));
                if (found >= 0 && found != ToList(LB_GETCURSEL, 0, 0)) {
                    ToList(LB_SETCURSEL, static_cast<WPARAM>(found), 0);
                    ShowSelection();
                    NotifyCommand(CBN_SELCHANGE);
                }
            }
            return 0;
        case WM_COMMAND:
            OnChildCommand(wParam, lParam);
            return 0;
        case WM_DRAWITEM:
        case WM_MEASUREITEM: {
            // Owner drawing of the list belongs to the combo box's parent.
            if (message == WM_DRAWITEM) {
                auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
                item->CtlType = ODT_COMBOBOX;
                item->CtlID = static_cast<UINT>(GetId());
            } else {
                auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
                item->CtlType = ODT_COMBOBOX;
                item->CtlID = static_cast<UINT>(GetId());
            }
            HWND parent = Parent();
            return parent != nullptr ? SendMessage(parent, message, static_cast<WPARAM>(GetId()), lParam) : 0;
        }
        case CB_ADDSTRING:
            return ToList(LB_ADDSTRING, wParam, lParam);
        case CB_INSERTSTRING:
            return ToList(LB_INSERTSTRING, wParam, lParam);
        case CB_DELETESTRING:
            return ToList(LB_DELETESTRING, wParam, lParam);
        case CB_RESETCONTENT:
            ToList(LB_RESETCONTENT, 0, 0);
            if (m_edit) SendMessage(m_edit->GetSafeHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
            Invalidate();
            return CB_OKAY;
        case CB_GETCOUNT:
            return ToList(LB_GETCOUNT, 0, 0);
        case CB_GETLBTEXT:
            return ToList(LB_GETTEXT, wParam, lParam);
        case CB_GETLBTEXTLEN:
            return ToList(LB_GETTEXTLEN, wParam, lParam);
        case CB_GETITEMDATA:
            return ToList(LB_GETITEMDATA, wParam, lParam);
        case CB_SETITEMDATA:
            return ToList(LB_SETITEMDATA, wParam, lParam);
        case CB_FINDSTRING:
            return ToList(LB_FINDSTRING, wParam, lParam);
        case CB_FINDSTRINGEXACT:
            return ToList(LB_FINDSTRINGEXACT, wParam, lParam);
        case CB_GETCURSEL:
            return ToList(LB_GETCURSEL, 0, 0);
        case CB_SETCURSEL: {
            const LRESULT result = ToList(LB_SETCURSEL, wParam, 0);
            if (result < 0 && m_edit) SendMessage(m_edit->GetSafeHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
            ShowSelection();
            return result;
        }
        case CB_SELECTSTRING: {
            const LRESULT found = ToList(LB_SELECTSTRING, wParam, lParam);
            if (found >= 0) ShowSelection();
            return found;
        }
        case CB_SHOWDROPDOWN:
            wParam ? DropDown() : CloseUp(false);
            return 1;
        case CB_GETDROPPEDSTATE:
            return m_dropped ? 1 : 0;
        case CB_GETDROPPEDCONTROLRECT:
            if (lParam != 0 && m_list) {
                RECT r;
                GetWindowRect(m_hWnd, &r);
                *reinterpret_cast<RECT*>(lParam) = RECT{r.left, r.top, r.right, r.bottom + m_dropHeight};
            }
            return 1;
        case CB_SETDROPPEDWIDTH:
            m_dropWidth = static_cast<int>(wParam);
            return m_dropWidth;
        case CB_GETDROPPEDWIDTH:
            return m_dropWidth;
        case CB_SETITEMHEIGHT:
            return ToList(LB_SETITEMHEIGHT, wParam == static_cast<WPARAM>(-1) ? 0 : wParam, lParam);
        case CB_GETITEMHEIGHT:
            return ToList(LB_GETITEMHEIGHT, wParam == static_cast<WPARAM>(-1) ? 0 : wParam, 0);
        case CB_LIMITTEXT:
            return m_edit ? SendMessage(m_edit->GetSafeHwnd(), EM_LIMITTEXT, wParam, 0), 1 : CB_ERR;
        case CB_GETEDITSEL:
            return m_edit ? SendMessage(m_edit->GetSafeHwnd(), EM_GETSEL, wParam, lParam) : CB_ERR;
        case CB_SETEDITSEL:
            if (!m_edit) return CB_ERR;
            SendMessage(m_edit->GetSafeHwnd(), EM_SETSEL,
                        static_cast<WPARAM>(static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam)))),
                        static_cast<int16_t>(HiWord(static_cast<uintptr_t>(lParam))));
            return 1;
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CComboBox::Paint(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, Background(WM_CTLCOLORBTN));
    unsigned state = LookState();
    if (HasFocusInside() && IsEnabled()) state |= look::kFocused;
    const RECT field{client.left, client.top, client.right,
                     std::min<int>(client.top + look::kEditHeight, client.bottom)};
    if (Kind() == CBS_SIMPLE) {
        look::FieldFrame(dc, field, state);
        return;
    }
    if (m_dropped) state |= look::kPressed;
    look::FieldFrame(dc, field, state);
    const RECT arrow{field.right - kButtonWidth, field.top, field.right - 2, field.bottom};
    look::Chevron(dc, arrow, m_dropped ? look::Direction::Up : look::Direction::Down,
                  IsEnabled() ? look::kSecondaryText : look::kDisabledText);
    if (m_edit) return;
    const RECT text{field.left + look::kTextPadding, field.top, arrow.left, field.bottom};
    const LRESULT index = ToList(LB_GETCURSEL, 0, 0);
    if ((GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && index >= 0) {
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = static_cast<UINT>(GetId());
        item.itemID = static_cast<UINT>(index);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = ODS_COMBOBOXEDIT | (IsEnabled() ? 0 : ODS_DISABLED);
        item.hwndItem = m_hWnd;
        item.hDC = &dc;
        item.rcItem = text;
        item.itemData = static_cast<ULONG_PTR>(ToList(LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
        if (HWND parent = Parent()) SendMessage(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        return;
    }
    look::Text(dc, GetText(), text, look::LabelColour(state));
}

}  // namespace platform::win

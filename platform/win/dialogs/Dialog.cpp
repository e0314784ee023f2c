#include "platform/win/dialogs/Dialog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/win/controls/PlainLook.h"
#include "platform/win/dialogs/Menu.h"
#include "platform/win/dialogs/ResourceLayout.h"

namespace platform::win {

namespace {

// Templates are never dropped, only replaced, so that a pointer handed out
// stays good.
struct Templates {
    std::mutex mutex;
    std::map<UINT, const DialogTemplate*> byId;
    std::vector<std::unique_ptr<const DialogTemplate>> all;
};
Templates& GetTemplates() {
    static Templates* templates = new Templates;  // used until the process ends
    return *templates;
}

// The thread's modeless dialogs, for their keyboard navigation.
thread_local std::vector<CDialog*> t_modeless;

bool IsInput(UINT message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL);
}

bool EqualsNoCase(const std::string& a, const char* b) {
    return a.size() == std::char_traits<char>::length(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// A window's text: a control's as it answers WM_GETTEXT, another
// window's title.
std::string ItemText(HWND item) {
    if (GetControlClassName(item).empty()) return GetWindowText(item);
    const auto length = static_cast<size_t>(SendMessage(item, WM_GETTEXTLENGTH, 0, 0));
    std::string text(length + 1, '\0');
    const auto copied = static_cast<size_t>(
        SendMessage(item, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(copied, length));
    return text;
}

BOOL SetItemText(HWND item, const std::string& text) {
    if (GetControlClassName(item).empty()) {
        // A window of its own class draws its text: it shows the new one.
        if (!SetWindowText(item, text)) return 0;
        if (GetWindowStyle(item) & WS_CHILD) InvalidateRect(item, nullptr, 0);
        return 1;
    }
    return SendMessage(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0 ? 1 : 0;
}

bool IsRadio(const DialogItem& item) {
    const DWORD type = item.style & BS_TYPEMASK;
    return EqualsNoCase(item.className, "Button") && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

}  // namespace

void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate) {
    RegisterDialogResource(id, dialogTemplate);
    Templates& t = GetTemplates();
    const std::lock_guard<std::mutex> lock(t.mutex);
    t.all.push_back(std::make_unique<const DialogTemplate>(std::move(dialogTemplate)));
    t.byId[id] = t.all.back().get();
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    Templates& t = GetTemplates();
    const std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byId.find(id);
    return it == t.byId.end() ? nullptr : it->second;
}

void MapDialogRect(RECT* rect) {
    rect->left = DialogUnitsToPixelsX(rect->left);
    rect->right = DialogUnitsToPixelsX(rect->right);
    rect->top = DialogUnitsToPixelsY(rect->top);
    rect->bottom = DialogUnitsToPixelsY(rect->bottom);
}

BOOL SetDlgItemText(HWND dialog, int id, const std::string& text) {
    const HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SetItemText(item, text) : 0;
}

std::string GetDlgItemText(HWND dialog, int id) {
    const HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? ItemText(item) : std::string();
}

BOOL SetDlgItemInt(HWND dialog, int id, int value, BOOL isSigned) {
    const std::string text = isSigned ? std::to_string(value) : std::to_string(static_cast<unsigned>(value));
    return SetDlgItemText(dialog, id, text);
}

int GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated != nullptr) *translated = 0;
    const HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return 0;
    const std::string text = ItemText(item);
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (*begin == '\0' || (!isSigned && *begin == '-')) return 0;
    char* end = nullptr;
    errno = 0;
    const long long value =
        isSigned ? std::strtoll(begin, &end, 10) : static_cast<long long>(std::strtoull(begin, &end, 10));
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    if (errno != 0 || end == begin || *end != '\0') return 0;
    if (isSigned ? (value < INT_MIN || value > INT_MAX) : (value < 0 || value > UINT_MAX)) return 0;
    if (translated != nullptr) *translated = 1;
    return static_cast<int>(static_cast<unsigned>(value & 0xFFFFFFFF));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return 0;
    SendMessage(item, BM_SETCHECK, check, 0);
    return 1;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id) CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

// ------------------------------------------------------------------ dialog

struct CDialog::Filter : IModalLoopFilter {
    explicit Filter(CDialog* dialog) : m_dialog(dialog) {}
    bool PreTranslate(MSG* msg) override {
        if (msg->hwnd != nullptr && IsInput(msg->message)) {
            // Input for windows the modal dialog disabled goes nowhere.
            const HWND root = GetAncestorRoot(msg->hwnd);
            if (root != nullptr && !IsWindowEnabled(root)) return true;
        }
        return m_dialog->PreTranslateMessage(msg) || IsModelessMessage(msg);
    }
    CDialog* m_dialog;
};

CDialog::CDialog(UINT templateId) {
    if (const DialogTemplate* t = FindDialogTemplate(templateId))
        m_template = *t;
    else
        m_haveTemplate = false;
}

CDialog::CDialog(DialogTemplate dialogTemplate) : m_template(std::move(dialogTemplate)) {}

CDialog::~CDialog() { std::erase(t_modeless, this); }

RECT CDialog::PlaceOnScreen(HWND owner) const {
    const int width = DialogUnitsToPixelsX(m_template.cx);
    const int height = DialogUnitsToPixelsY(m_template.cy);
    if (m_template.style & (WS_CHILD | DS_CONTROL)) {
        RECT r{m_template.x, m_template.y, m_template.x + m_template.cx, m_template.y + m_template.cy};
        MapDialogRect(&r);
        return r;
    }
    RECT area{};
    if (owner == nullptr || !GetWindowRect(owner, &area)) GetWorkArea(&area);
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    if (!(m_template.style & DS_CENTER) && (m_template.x != 0 || m_template.y != 0)) {
        x = area.left + DialogUnitsToPixelsX(m_template.x);
        y = area.top + DialogUnitsToPixelsY(m_template.y);
    }
    // Kept on the owner's monitor.
    MONITORINFO monitor;
    if (GetMonitorInfo(MonitorFromRect(RECT{x, y, x + width, y + height}, MONITOR_DEFAULTTONEAREST), &monitor)) {
        x = std::max(monitor.rcWork.left, std::min(x, monitor.rcWork.right - width));
        y = std::max(monitor.rcWork.top, std::min(y, monitor.rcWork.bottom - height));
    }
    return RECT{x, y, x + width, y + height};
}

bool CDialog::MakeWindow(HWND owner, bool visible) {
    if (!m_haveTemplate || m_hWnd != nullptr) return false;
    const bool child = (m_template.style & (WS_CHILD | DS_CONTROL)) != 0;
    // A captioned dialog is framed by the window manager, which shows the
    // caption; the others draw all of themselves.
    DWORD style = child ? WS_CHILD : (m_template.style & WS_CAPTION) ? WS_OVERLAPPED : WS_POPUP;
    style |= m_template.style & (WS_DISABLED | WS_TABSTOP);
    DWORD exStyle = m_template.exStyle;
    if (child) exStyle |= WS_EX_CONTROLPARENT;
    if (!child) exStyle |= WS_EX_DLGMODALFRAME;
    if (!CreateWindowEx(this, exStyle, style, PlaceOnScreen(owner), owner, m_template.caption)) return false;
    CreateItems();
    if (m_hWnd == nullptr) return false;
    const HWND first = GetNextDlgTabItem(m_hWnd, nullptr, 0);
    if (SendMessage(m_hWnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0) != 0 && m_hWnd != nullptr) {
        if (visible) ShowWindow(m_hWnd, SW_SHOW);
        const HWND focus = GetNextDlgTabItem(m_hWnd, nullptr, 0);
        SetFocus(focus != nullptr ? focus : m_hWnd);
    } else if (visible && m_hWnd != nullptr) {
        ShowWindow(m_hWnd, SW_SHOW);
    }
    return m_hWnd != nullptr;
}

void CDialog::CreateItems() {
    for (const DialogItem& item : m_template.items) {
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(&r);
        const HWND control = CreateItem(item, r);
        if (control == nullptr) {
            // A template naming a control that cannot be made is an error
            // of the program: no half-made dialog.
            DestroyWindow();
            return;
        }
        SetDlgCtrlID(control, item.id);
        if (EqualsNoCase(item.className, "Button") && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) m_defId = item.id;
    }
}

HWND CDialog::CreateItem(const DialogItem& item, const RECT& rect) {
    return CreateControl(item.className, item.style | WS_CHILD, item.exStyle, rect, m_hWnd, item.id, item.text);
}

int CDialog::DoModal(HWND owner, IModalLoopHook* hook) {
    const HWND focus = GetFocus();
    if (!MakeWindow(owner, true)) return -1;
    const HWND root = owner != nullptr ? GetAncestorRoot(owner) : nullptr;
    const bool disable = root != nullptr && IsWindowEnabled(root);
    if (disable) EnableWindow(root, 0);
    ModalLoop loop;
    m_loop = &loop;
    m_result = IDCANCEL;
    Filter filter(this);
    const int ran = loop.Run(hook, &filter);
    m_loop = nullptr;
    if (disable) EnableWindow(root, 1);
    ShowWindow(m_hWnd, SW_HIDE);
    DestroyWindow();
    if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
    return ran == -1 && m_result == IDCANCEL ? -1 : ran;
}

bool CDialog::CreateModeless(HWND owner) {
    if (!MakeWindow(owner, (m_template.style & WS_VISIBLE) != 0)) return false;
    m_modeless = true;
    t_modeless.push_back(this);
    return true;
}

void CDialog::EndDialog(int result) {
    m_result = result;
    if (m_loop != nullptr)
        m_loop->End(result);
    else if (m_hWnd != nullptr)
        ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(false);
    return 1;
}

void CDialog::OnOK() {
    if (UpdateData(true)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::OnCommand(WPARAM wParam, LPARAM) {
    if (CommandCode(wParam) != 0) return false;  // BN_CLICKED (or a menu's command) only
    switch (CommandId(wParam)) {
        case IDOK:
            OnOK();
            return true;
        case IDCANCEL:
            OnCancel();
            return true;
        default:
            return false;
    }
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::PreTranslateMessage(MSG* msg) {
    if (m_hWnd == nullptr) return false;
    return TranslateMenuBarKey(m_hWnd, msg) != 0 || IsDialogMessage(m_hWnd, msg) != 0;
}

bool CDialog::IsModelessMessage(MSG* msg) {
    const std::vector<CDialog*> dialogs = t_modeless;
    for (CDialog* d : dialogs)
        if (std::find(t_modeless.begin(), t_modeless.end(), d) != t_modeless.end() && d->m_hWnd != nullptr &&
            IsWindowVisible(d->m_hWnd) && d->PreTranslateMessage(msg))
            return true;
    return IsDialogBoxKey(msg);
}

// A dialog box that its own window class drives (not a CDialog) takes
// Escape as its Cancel, and Tab and Shift+Tab walk its controls, unless the
// control with the focus wants the key (a dropped-down list, a multi-line
// edit).
bool CDialog::IsDialogBoxKey(MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr || msg->message != WM_KEYDOWN) return false;
    const bool escape = msg->wParam == static_cast<WPARAM>(VK_ESCAPE);
    const bool tab = msg->wParam == static_cast<WPARAM>(VK_TAB);
    if (!escape && !tab) return false;
    const HWND box = GetAncestorRoot(msg->hwnd);
    if (box == nullptr || !(GetWindowExStyle(box) & WS_EX_DLGMODALFRAME) || !IsWindowVisible(box)) return false;
    const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    // Only DLGC_WANTTAB keeps Tab (a multi-line edit still lets it walk on).
    if (code & (tab ? DLGC_WANTTAB : DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
    if (tab) {
        const HWND next = GetNextDlgTabItem(box, GetFocus(), GetKeyState(VK_SHIFT) < 0);
        if (next != nullptr) SetFocus(next);
        return true;
    }
    SendMessage(box, WM_COMMAND, MakeWParam(IDCANCEL, 0), 0);
    return true;
}

COLORREF CDialog::BackgroundColour() const {
    return (m_template.style & (WS_CHILD | DS_CONTROL)) ? look::kPanel : look::kWindowBackground;
}

void CDialog::OnPaint(CDC& dc) {
    RECT r;
    GetClientRect(m_hWnd, &r);
    dc.FillSolidRect(r, BackgroundColour());
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND:
            return OnCommand(wParam, lParam) ? 0 : 1;
        case DM_GETDEFID:
            return static_cast<LRESULT>((m_defId & 0xFFFF) | (DC_HASDEFID << 16));
        case DM_SETDEFID:
            SetDefID(static_cast<int>(wParam));
            return 1;
        case WM_CLOSE:
            SendMessage(m_hWnd, WM_COMMAND, MakeWParam(IDCANCEL, 0), 0);
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
            if (m_background.GetSafeHandle() == nullptr) m_background.CreateSolidBrush(BackgroundColour());
            return reinterpret_cast<LRESULT>(m_background.GetSafeHandle());
        case WM_ACTIVATE:
            OnActivate(wParam != WA_INACTIVE);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (CDC* dc = BeginPaint(m_hWnd, &ps)) {
                OnPaint(*dc);
                EndPaint(m_hWnd, &ps);
            }
            return 0;
        }
        case WM_DESTROY:
            std::erase(t_modeless, this);
            break;
        default:
            break;
    }
    return DefDlgProc(m_hWnd, message, wParam, lParam);
}

void CDialog::OnActivate(bool active) {
    // Leaving, the focused control gives up the focus (its caret goes) and
    // is remembered; coming back, it (or the first control) takes it again.
    const HWND focus = GetFocus();
    if (!active) {
        if (focus != nullptr && GetAncestorRoot(focus) == m_hWnd) {
            m_savedFocus = focus;
            SetFocus(nullptr);
        }
        return;
    }
    if (focus != nullptr && GetAncestorRoot(focus) == m_hWnd) return;
    HWND next = m_savedFocus != nullptr && IsWindow(m_savedFocus) && GetAncestorRoot(m_savedFocus) == m_hWnd
                    ? m_savedFocus
                    : GetNextDlgTabItem(m_hWnd, nullptr, 0);
    SetFocus(next != nullptr ? next : m_hWnd);
}

bool CDialog::UpdateData(bool save) {
    CDataExchange dx(this, save);
    DoDataExchange(&dx);
    return !dx.Failed();
}

HWND CDialog::GetDlgItem(int id) const { return platform::win::GetDlgItem(m_hWnd, id); }

void CDialog::SetDefID(int id) {
    const int old = m_defId;
    m_defId = id;
    if (m_hWnd == nullptr) return;
    if (const HWND previous = GetDlgItem(old); previous != nullptr && old != id)
        SendMessage(previous, BM_SETSTYLE, BS_PUSHBUTTON, 1);
    if (const HWND now = GetDlgItem(id)) SendMessage(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
}

// ----------------------------------------------------------- data exchange

HWND CDataExchange::PrepareCtrl(int id) {
    m_last = m_dialog->GetDlgItem(id);
    return m_last;
}

void CDataExchange::Fail() {
    if (m_failed) return;
    m_failed = true;
    if (m_last != nullptr) SetFocus(m_last);
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (control == nullptr) return dx->Fail();
    if (dx->m_bSaveAndValidate)
        value = ItemText(control);
    else
        SetItemText(control, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (control == nullptr) return dx->Fail();
    if (!dx->m_bSaveAndValidate) {
        SetItemText(control, std::to_string(value));
        return;
    }
    BOOL ok = 0;
    const int read = GetDlgItemInt(dx->m_dialog->m_hWnd, id, &ok, 1);
    if (!ok) return dx->Fail();  // the member keeps its value
    value = read;
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (control == nullptr) return dx->Fail();
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(SendMessage(control, BM_GETCHECK, 0, 0));
    else
        SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    if (dx->PrepareCtrl(id) == nullptr) return dx->Fail();
    // The group: the radio buttons of the template from `id` on, up to the
    // next item that starts a group of its own.
    const std::vector<DialogItem>& items = dx->m_dialog->Template().items;
    auto it = std::find_if(items.begin(), items.end(), [id](const DialogItem& i) { return i.id == id; });
    std::vector<int> group;
    for (; it != items.end() && IsRadio(*it); ++it) {
        if (!group.empty() && (it->style & WS_GROUP)) break;
        group.push_back(it->id);
    }
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (IsDlgButtonChecked(dx->m_dialog->m_hWnd, group[i]) == BST_CHECKED) value = static_cast<int>(i);
        return;
    }
    for (size_t i = 0; i < group.size(); ++i)
        CheckDlgButton(dx->m_dialog->m_hWnd, group[i], static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    const HWND control = dx->PrepareCtrl(id);
    if (control == nullptr) return dx->Fail();
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(SendMessage(control, CB_GETCURSEL, 0, 0));
    else
        SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* dx, int id, std::string& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (control == nullptr) return dx->Fail();
    if (dx->m_bSaveAndValidate) {
        value = ItemText(control);
        return;
    }
    // The first item that starts with the text, else the text itself.
    if (SendMessage(control, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str())) < 0)
        SetItemText(control, value);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    const HWND control = dx->PrepareCtrl(id);
    if (control == nullptr) return dx->Fail();
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(SendMessage(control, LB_GETCURSEL, 0, 0));
    else
        SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_Control(CDataExchange* dx, int id, HWND& control) {
    control = dx->PrepareCtrl(id);
    if (control == nullptr) dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int limit) {
    if (!dx->m_bSaveAndValidate) return;
    int characters = 0;
    for (const char c : value)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (characters > limit) dx->Fail();
}

}  // namespace platform::win

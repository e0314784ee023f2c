#include "platform/win/controls/Control.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/text/Case.h"
#include "platform/win/controls/ControlRegistry.h"

namespace platform::win {

namespace {

struct ControlTable {
    std::mutex mutex;
    std::map<HWND, std::vector<HWND>> byParent;  // in creation order
    std::map<HWND, std::pair<int, std::string>> idAndClass;
};

ControlTable& Table() {
    static ControlTable* table = new ControlTable;  // outlives threads that end late
    return *table;
}

void Remember(HWND parent, HWND hwnd, int id, const std::string& className) {
    ControlTable& t = Table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    t.byParent[parent].push_back(hwnd);
    t.idAndClass[hwnd] = {id, className};
}

void Forget(HWND hwnd) {
    ControlTable& t = Table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    t.idAndClass.erase(hwnd);
    t.byParent.erase(hwnd);
    for (auto it = t.byParent.begin(); it != t.byParent.end();) {
        std::erase(it->second, hwnd);
        it = it->second.empty() ? t.byParent.erase(it) : std::next(it);
    }
}

}  // namespace

namespace controls {

std::vector<HWND> ControlSiblings(HWND parent) {
    ControlTable& t = Table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byParent.find(parent);
    return it == t.byParent.end() ? std::vector<HWND>{} : it->second;
}

}  // namespace controls

HWND CreateControl(const std::string& className, DWORD style, DWORD exStyle, const RECT& rect, HWND parent, int id,
                   const std::string& text) {
    std::unique_ptr<CControl> control = controls::MakeControl(className);
    if (!control) return nullptr;
    CControl* raw = control.get();
    if (std::string_view(raw->ClassName()) == "tooltips_class32") {
        // A tool tip is a pop-up of its owner, shown when it has something to say.
        style = (style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
        exStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    }
    if (!raw->CreateControlWindow(style, exStyle, rect, parent, id, text, true)) return nullptr;
    control.release();  // the window owns it now
    return raw->GetSafeHwnd();
}

bool IsControlClass(const std::string& className) { return controls::MakeControl(className) != nullptr; }

int GetControlId(HWND hwnd) {
    ControlTable& t = Table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.idAndClass.find(hwnd);
    return it == t.idAndClass.end() ? 0 : it->second.first;
}

std::string GetControlClassName(HWND hwnd) {
    ControlTable& t = Table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.idAndClass.find(hwnd);
    return it == t.idAndClass.end() ? std::string() : it->second.second;
}

std::string NameOnDesktop(HWND hwnd) {
    const std::string text = GetWindowText(hwnd);
    const std::string className = GetControlClassName(hwnd);
    const DWORD style = GetWindowStyle(hwnd);
    const bool marked = className == "Button" && (style & BS_TYPEMASK) != BS_OWNERDRAW;
    return marked ? gdi::StripPrefixes(text) : text;
}

size_t CopyTextOut(const std::string& text, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

std::string TextFromMessage(LPARAM lParam) {
    if (std::unique_ptr<std::string> text = TakeMessagePayload<std::string>(lParam)) return *text;
    if (lParam == 0) return {};
    return std::string(reinterpret_cast<const char*>(lParam));
}

bool CControl::CreateControlWindow(DWORD style, DWORD exStyle, const RECT& rect, HWND parent, int id,
                                   const std::string& text, bool owned) {
    m_id = id;
    m_style = style;
    if (!CreateWindowEx(this, exStyle, style, rect, parent, text)) return false;
    m_owned = owned;
    Remember(parent, m_hWnd, id, ClassName());
    // Named on the desktop as it shows its text, now that its class is known.
    if (text.find('&') != std::string::npos) SetWindowText(m_hWnd, text);
    return true;
}

void CControl::PostNcDestroy() {
    if (m_owned) delete this;
}

LRESULT CControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            CDC* dc = BeginPaint(m_hWnd, &ps);
            if (dc == nullptr) return 0;
            RECT client;
            GetClientRect(m_hWnd, &client);
            Paint(*dc, client);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTEXT:
            SetText(TextFromMessage(lParam));
            Invalidate();
            return 1;
        case WM_GETTEXT:
            return static_cast<LRESULT>(CopyTextOut(GetText(), reinterpret_cast<char*>(lParam), wParam));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(GetText().size());
        case WM_MOUSEMOVE:
            RelayToElisionTip(message, wParam, lParam);
            if (!m_hover && IsEnabled()) {
                m_hover = true;
                TRACKMOUSEEVENT track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = m_hWnd;
                TrackMouseEvent(&track);
                Invalidate();
            }
            return 0;
        case WM_MOUSELEAVE:
            RelayToElisionTip(message, wParam, lParam);
            if (m_hover) {
                m_hover = false;
                Invalidate();
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            m_focused = message == WM_SETFOCUS;
            Invalidate();
            return 0;
        case WM_ENABLE:
            if (!wParam) m_hover = false;
            Invalidate();
            return 0;
        case WM_NCDESTROY:
            m_elisionTip = nullptr;
            Forget(m_hWnd);
            break;
        default:
            break;
    }
    return DefWindowProc(m_hWnd, message, wParam, lParam);
}

std::string CControl::ElidedTextAt(POINT) { return {}; }

bool CControl::IsElided(const std::string& text, int width) const {
    if (text.empty()) return false;
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    return look::TextIsElided(measure, text, width);
}

void CControl::RelayToElisionTip(UINT message, WPARAM wParam, LPARAM lParam) {
    const std::string full = message == WM_MOUSEMOVE ? ElidedTextAt(POINT{GetXLParam(lParam), GetYLParam(lParam)}) : "";
    if (full.empty() && m_elisionTip == nullptr) return;
    TOOLINFO tool;
    tool.hwnd = m_hWnd;
    tool.uId = 1;
    GetClientRect(m_hWnd, &tool.rect);
    std::string text = full;
    tool.lpszText = text.data();
    if (m_elisionTip == nullptr) {
        m_elisionTip = CreateControl("tooltips_class32", 0, 0, RECT{}, m_hWnd, 0);
        if (m_elisionTip == nullptr) return;
        SendMessage(m_elisionTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        SendMessage(m_elisionTip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&tool));
    }
    MSG relayed;
    relayed.hwnd = m_hWnd;
    relayed.message = full.empty() ? WM_MOUSELEAVE : message;
    relayed.wParam = wParam;
    relayed.lParam = lParam;
    SendMessage(m_elisionTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void CControl::SetText(const std::string& text) { SetWindowText(m_hWnd, text); }

std::string CControl::GetText() const { return GetWindowText(m_hWnd); }

unsigned CControl::LookState() const {
    if (!IsEnabled()) return look::kDisabled;
    unsigned state = look::kNormal;
    if (m_hover) state |= look::kHover;
    if (m_focused) state |= look::kFocused;
    return state;
}

bool CControl::IsEnabled() const { return IsWindowEnabled(m_hWnd) != 0; }

void CControl::Invalidate() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

gdi::COLORREF CControl::Background(UINT message) {
    HWND parent = Parent();
    if (parent == nullptr) return look::kWindowBackground;
    const auto brush = reinterpret_cast<gdi::HBRUSH>(SendMessage(parent, message, 0, reinterpret_cast<LPARAM>(m_hWnd)));
    return brush != nullptr && !brush->hollow ? brush->colour : look::kWindowBackground;
}

LRESULT CControl::NotifyCommand(UINT code) {
    HWND parent = Parent();
    if (parent == nullptr) return 0;
    return SendMessage(parent, WM_COMMAND, MakeWParam(static_cast<unsigned>(m_id), code),
                       reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CControl::NotifyParent(NMHDR* header, UINT code) {
    HWND parent = Parent();
    if (parent == nullptr || header == nullptr) return 0;
    header->hwndFrom = m_hWnd;
    header->idFrom = static_cast<UINT_PTR>(m_id);
    header->code = code;
    return SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(m_id), reinterpret_cast<LPARAM>(header));
}

HWND CControl::Parent() const { return GetParent(m_hWnd); }

}  // namespace platform::win

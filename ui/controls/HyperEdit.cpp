#include "ui/controls/HyperEdit.h"

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

namespace {

bool IsLinkSeparator(char32_t c) { return c == U' ' || c == U'\r' || c == U'\n' || c == U'\t'; }

std::string LowerCaseLinkText(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The field's characters as the edit counts them: a line break (CR LF as
// the window text gives it) is one character.
std::u32string EditCharacters(HWND hwnd) {
    const std::u32string text = DecodeText(GetWindowText(hwnd));
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

CHyperEdit::CHyperEdit()
    : m_textColour(look::kText),
      m_linkColour(look::kPrimary),
      m_hoverColour(look::kPrimaryHover),
      m_backgroundColour(look::kField) {
    gdi::LOGFONT lf;
    look::BodyFont()->GetLogFont(&lf);
    lf.lfUnderline = 1;
    m_linkFont.CreateFontIndirect(&lf);
}

CHyperEdit::~CHyperEdit() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CHyperEdit::Create(DWORD style, const gdi::RECT& rect, HWND parent, int id, const std::string& text) {
    if (!CEdit::Create(style, rect, parent, id, text)) return false;
    SetTimer(kSelectionTimer, kSelectionPeriod);
    return true;
}

bool CHyperEdit::IsLink(const std::string& word) const {
    if (word.empty() || IsLinkSeparator(static_cast<unsigned char>(word[0]))) return false;
    const std::string lower = LowerCaseLinkText(word);
    for (const char* prefix : {"ftp://", "http://", "https://", "callto:", "mailto:"})
        if (lower.rfind(prefix, 0) == 0) return true;
    return lower.rfind("www.", 0) == 0 && DecodeText(word).size() >= 7;
}

void CHyperEdit::SetTextColor(gdi::COLORREF colour) {
    if (colour == m_textColour) return;
    m_textColour = colour;
    if (m_hWnd != nullptr && !IsWindowEnabled(m_hWnd)) InvalidateRect(m_hWnd, nullptr, 1);
}

void CHyperEdit::SetBackgroundColor(gdi::COLORREF colour) {
    if (colour == m_backgroundColour) return;
    m_backgroundColour = colour;
    if (m_hWnd != nullptr && !IsWindowEnabled(m_hWnd)) InvalidateRect(m_hWnd, nullptr, 1);
}

void CHyperEdit::SetLinkColors(gdi::COLORREF link, gdi::COLORREF hover) {
    if (link == m_linkColour && hover == m_hoverColour) return;
    m_linkColour = link;
    m_hoverColour = hover;
    if (m_hWnd != nullptr && !IsWindowEnabled(m_hWnd)) InvalidateRect(m_hWnd, nullptr, 1);
}

bool CHyperEdit::OpenLink(const std::string& link) {
    const std::string lower = LowerCaseLinkText(link);
    if (lower.rfind("www.", 0) == 0) return CHtmlDraw::OpenLink("http://" + link);
    // ftp, callto and file links are drawn but never handed to the desktop.
    return CHtmlDraw::OpenLink(link);
}

std::vector<std::pair<size_t, size_t>> CHyperEdit::FindLinks() const {
    std::vector<std::pair<size_t, size_t>> links;
    const std::u32string text = EditCharacters(m_hWnd);
    std::u32string word;
    // The position just after the end separates too.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsLinkSeparator(text[i])) {
            if (!word.empty() && IsLink(EncodeText(word))) links.emplace_back(i - word.size(), word.size());
            word.clear();
        } else {
            word += text[i];
        }
    }
    return links;
}

int CHyperEdit::LineHeight() const {
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(look::BodyFont());
    gdi::RECT r{0, 0, 0, 0};
    dc.DrawText("Test Line", &r, gdi::DT_CALCRECT | gdi::DT_SINGLELINE);
    return r.bottom - r.top;
}

bool CHyperEdit::BelowText(gdi::POINT point) {
    const size_t length = EditCharacters(m_hWnd).size();
    if (length == 0) return true;
    const LRESULT last = SendMessage(m_hWnd, EM_POSFROMCHAR, length - 1, 0);
    return GetYLParam(last) + LineHeight() < point.y;
}

std::string CHyperEdit::LinkAt(gdi::POINT point) {
    const size_t position =
        LoWord(static_cast<uintptr_t>(SendMessage(m_hWnd, EM_CHARFROMPOS, 0, MakeLParam(point.x, point.y))));
    const std::u32string text = EditCharacters(m_hWnd);
    for (const auto& [start, length] : FindLinks())
        if (start <= position && position < start + length) return EncodeText(text.substr(start, length));
    return {};
}

void CHyperEdit::Paint(gdi::CDC& dc, const gdi::RECT& client) {
    CEdit::Paint(dc, client);
    PaintLinks(dc);
}

void CHyperEdit::PaintLinks(gdi::CDC& dc) {
    if (!IsWindowVisible(m_hWnd)) return;
    gdi::RECT area;
    SendMessage(m_hWnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    const std::u32string text = EditCharacters(m_hWnd);
    const LRESULT selection = SendMessage(m_hWnd, EM_GETSEL, 0, 0);
    const size_t selStart = LoWord(static_cast<uintptr_t>(selection));
    const size_t selEnd = HiWord(static_cast<uintptr_t>(selection));
    gdi::POINT mouse;
    GetCursorPos(&mouse);
    ScreenToClient(m_hWnd, &mouse);
    const std::string under = BelowText(mouse) ? std::string() : LinkAt(mouse);
    const int height = LineHeight();
    gdi::CFont* old = dc.SelectObject(&m_linkFont);
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    dc.IntersectClipRect(area.left, area.top, area.right, area.bottom);
    for (const auto& [start, length] : FindLinks()) {
        const bool hover = !under.empty() && EncodeText(text.substr(start, length)) == under;
        dc.SetTextColor(hover ? m_hoverColour : m_linkColour);
        for (size_t i = start; i < start + length; ++i) {
            if (selStart != selEnd && i >= selStart && i < selEnd) continue;  // the selection keeps its look
            const LRESULT at = SendMessage(m_hWnd, EM_POSFROMCHAR, i, 0);
            const int x = GetXLParam(at), y = GetYLParam(at);
            if (y + height <= area.top || y >= area.bottom) continue;
            const std::string ch = EncodeText(text.substr(i, 1));
            const gdi::CSize extent = dc.GetTextExtent(ch);
            dc.FillSolidRect(gdi::RECT{x, y, x + extent.cx, y + height}, m_backgroundColour);
            dc.TextOut(x, y, ch);
        }
    }
    dc.SelectClipRgn(nullptr);
    dc.SetBkMode(oldMode);
    dc.SelectObject(old);
}

LRESULT CHyperEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const gdi::POINT point{GetXLParam(lParam), GetYLParam(lParam)};
    switch (message) {
        case WM_TIMER:
            if (wParam == kSelectionTimer) {
                const LRESULT selection = SendMessage(m_hWnd, EM_GETSEL, 0, 0);
                if (selection != m_lastSelection) InvalidateRect(m_hWnd, nullptr, 0);
                m_lastSelection = selection;
                return 0;
            }
            break;
        case WM_SETCURSOR: {
            gdi::POINT p;
            GetCursorPos(&p);
            ScreenToClient(m_hWnd, &p);
            if (!BelowText(p) && !LinkAt(p).empty()) {
                SetCursor(LoadCursor(Cursor::Hand));
                return 1;
            }
            break;
        }
        case WM_MOUSEMOVE: {
            const std::string link = BelowText(point) ? std::string() : LinkAt(point);
            if (!link.empty()) SetCursor(LoadCursor(Cursor::Hand));
            if (link != m_hoverLink) {
                m_hoverLink = link;
                InvalidateRect(m_hWnd, nullptr, 0);
            }
            break;
        }
        case WM_LBUTTONDOWN:
            m_pressedLink = BelowText(point) ? std::string() : LinkAt(point);
            break;
        case WM_LBUTTONUP: {
            const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
            const LRESULT selection = SendMessage(m_hWnd, EM_GETSEL, 0, 0);
            const bool selected =
                LoWord(static_cast<uintptr_t>(selection)) != HiWord(static_cast<uintptr_t>(selection));
            if (selected || BelowText(point)) return result;
            const std::string link = LinkAt(point);
            if (!link.empty() && link == m_pressedLink) OnLinkClicked(link);
            m_pressedLink.clear();
            return result;
        }
        case WM_DESTROY:
            KillTimer(kSelectionTimer);
            break;
        default:
            break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls

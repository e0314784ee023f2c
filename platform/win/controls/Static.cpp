#include "platform/win/controls/Static.h"

#include <vector>

#include "platform/text/Utf8.h"

namespace platform::win {

namespace {

size_t NextCharacter(const std::string& text, size_t at) {
    const size_t n = text::Utf8Length(text, at);
    return at + (n == 0 ? 1 : n);
}

// The longest prefix of `word` that fits (at least one character).
size_t FittingPrefix(CDC& dc, const std::string& word, int width) {
    size_t fit = NextCharacter(word, 0);
    for (size_t at = fit; at < word.size(); at = NextCharacter(word, at)) {
        const size_t next = NextCharacter(word, at);
        if (dc.GetTextExtent(word.substr(0, next)).cx > width) break;
        fit = next;
    }
    return fit;
}

void WrapParagraph(CDC& dc, const std::string& paragraph, int width, std::vector<std::string>* lines) {
    std::string line;
    size_t at = 0;
    while (at < paragraph.size()) {
        size_t end = paragraph.find(' ', at);
        if (end == std::string::npos) end = paragraph.size();
        std::string word = paragraph.substr(at, end - at);
        at = end + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (dc.GetTextExtent(joined).cx <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines->push_back(line);
        line.clear();
        while (!word.empty() && dc.GetTextExtent(word).cx > width) {
            const size_t cut = FittingPrefix(dc, word, width);
            lines->push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = word;
    }
    lines->push_back(line);
}

}  // namespace

std::vector<std::string> WrapText(CDC& dc, const std::string& text, int width) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (true) {
        const size_t end = text.find('\n', at);
        std::string paragraph = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        WrapParagraph(dc, paragraph, width, &lines);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

LRESULT CStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if ((GetStyle() & SS_NOTIFY) && IsEnabled())
                NotifyCommand(message == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
            return 0;
        case STM_SETIMAGE:
        case STM_SETICON: {
            HBITMAP old = m_image;
            m_image = reinterpret_cast<HBITMAP>(message == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
            Invalidate();
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE:
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(m_image);
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CStatic::Paint(CDC& dc, const RECT& client) {
    const gdi::COLORREF background = Background(WM_CTLCOLORSTATIC);
    dc.FillSolidRect(client, background);
    const DWORD type = GetStyle() & SS_TYPEMASK;
    switch (type) {
        case SS_BITMAP:
        case SS_ICON:
            PaintImage(dc, client);
            return;
        case SS_BLACKRECT:
            dc.FillSolidRect(client, look::kText);
            return;
        case SS_GRAYRECT:
            dc.FillSolidRect(client, look::kBorder);
            return;
        case SS_WHITERECT:
            dc.FillSolidRect(client, look::kField);
            return;
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME:
        case SS_ETCHEDFRAME: {
            gdi::CBrush brush(type == SS_BLACKFRAME   ? look::kText
                              : type == SS_WHITEFRAME ? look::kField
                                                      : look::kBorder);
            dc.FrameRect(client, &brush);
            return;
        }
        case SS_ETCHEDHORZ:
            dc.FillSolidRect(RECT{client.left, client.top, client.right, client.top + 1}, look::kBorder);
            return;
        case SS_ETCHEDVERT:
            dc.FillSolidRect(RECT{client.left, client.top, client.left + 1, client.bottom}, look::kBorder);
            return;
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT item;
            item.CtlType = ODT_STATIC;
            item.CtlID = static_cast<UINT>(GetId());
            item.itemAction = ODA_DRAWENTIRE;
            item.hwndItem = m_hWnd;
            item.hDC = &dc;
            item.rcItem = client;
            if (HWND parent = Parent())
                SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(GetId()), reinterpret_cast<LPARAM>(&item));
            return;
        }
        default:
            PaintText(dc, client);
            return;
    }
}

std::string CStatic::ElidedTextAt(POINT) {
    const DWORD type = GetStyle() & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP)
        return {};
    RECT client;
    GetClientRect(m_hWnd, &client);
    const std::string text = GetText();
    const bool oneLine = type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (GetStyle() & SS_ENDELLIPSIS);
    if (oneLine) return IsElided(text, client.right) ? text : std::string();
    // Wrapped: the text is cut when its lines do not all fit.
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    measure.SelectObject(look::BodyFont());
    const int lineHeight = measure.GetTextExtent("Ag").cy;
    const std::vector<std::string> lines = WrapText(measure, text, client.right);
    bool cut = static_cast<int>(lines.size()) * lineHeight > std::max(client.bottom, lineHeight);
    for (const std::string& line : lines) cut = cut || measure.GetTextExtent(line).cx > client.right;
    return cut ? text : std::string();
}

void CStatic::PaintText(CDC& dc, const RECT& client) {
    const DWORD type = GetStyle() & SS_TYPEMASK;
    const gdi::UINT align = type == SS_CENTER ? gdi::DT_CENTER : type == SS_RIGHT ? gdi::DT_RIGHT : gdi::DT_LEFT;
    const gdi::COLORREF colour = IsEnabled() ? look::kText : look::kDisabledText;
    const std::string text = GetText();
    const bool oneLine = type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (GetStyle() & SS_ENDELLIPSIS);
    gdi::CFont* old = dc.SelectObject(look::BodyFont());
    const int lineHeight = dc.GetTextExtent("Ag").cy;
    std::vector<std::string> lines =
        oneLine ? std::vector<std::string>{text} : WrapText(dc, text, client.right - client.left);
    dc.SelectObject(old);
    // A single line is centred in a control of about one line's height, as
    // a label beside a field is; longer texts start at the top.
    int y = client.top;
    if (lines.size() == 1 && client.bottom - client.top < 2 * lineHeight)
        y = client.top + (client.bottom - client.top - lineHeight) / 2;
    for (const std::string& line : lines) {
        if (y >= client.bottom) break;
        look::Text(dc, line, RECT{client.left, y, client.right, y + lineHeight}, colour, nullptr, align);
        y += lineHeight;
    }
}

void CStatic::PaintImage(CDC& dc, const RECT& client) {
    if (m_image == nullptr) return;
    gdi::BITMAP info;
    if (!gdi::GetBitmapInfo(m_image, &info)) return;
    int x = client.left;
    int y = client.top;
    if (GetStyle() & SS_CENTERIMAGE) {
        x = (client.left + client.right - info.bmWidth) / 2;
        y = (client.top + client.bottom - info.bmHeight) / 2;
    }
    dc.AlphaDraw(m_image, RECT{0, 0, info.bmWidth, info.bmHeight}, RECT{x, y, x + info.bmWidth, y + info.bmHeight});
}

}  // namespace platform::win

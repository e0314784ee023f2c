/*
 * Keeps a list of tools and shows one pop-up text for them. Relayed mouse messages pass through
 * Relay, which picks a tool and starts a timer; when that timer fires, WindowProc calls Show,
 * which sizes, places and reveals the window, and Hide takes it down again. Tracking messages call
 * Show directly with a stored position. m_shown and m_pending are indices into m_tools, with -1
 * for none, so code that removes a tool has to correct them. Show and Paint both get their text
 * from Lines, which reads the tool at m_shown.
 */
#include "platform/win/controls/ToolTip.h"

#include <algorithm>
#include <cstring>

#include "platform/win/controls/Static.h"

namespace platform::win {

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr int kPadX = 8;
constexpr int kPadY = 5;
constexpr int kBelowPointer = 20;
constexpr size_t kMaxTipText = 4096;  // the most of a text read from a callback's pointer

}  // namespace

// A negative stored delay means "not set". With nothing set, the initial delay is 500 ms, the
// automatic one 500 * 10 = 5000 and the reshow one 500 / 5 = 100. An unknown selector gets the
// initial delay.
UINT CToolTip::Delay(WPARAM which) const {
    const UINT initial = m_initialDelay >= 0 ? static_cast<UINT>(m_initialDelay) : kDefaultInitialDelay;
    if (which == TTDT_AUTOPOP) return m_autoPopDelay >= 0 ? static_cast<UINT>(m_autoPopDelay) : initial * 10;
    if (which == TTDT_RESHOW) return initial / 5;
    return initial;
}

// A tool is identified by the pair of window and id. The pointer returned goes into m_tools, so it
// holds only until a tool is added or removed.
CToolTip::Tool* CToolTip::FindTool(const TOOLINFO* info) {
    if (info == nullptr) return nullptr;
    for (Tool& tool : m_tools)
        if (tool.hwnd == info->hwnd && tool.id == info->uId) return &tool;
    return nullptr;
}

// With TTF_IDISHWND the id itself is the window handle and the rectangle isn't looked at;
// otherwise the point has to lie in the tool's rectangle, in client coordinates of its window.
// Where tools overlap, the one added first wins.
CToolTip::Tool* CToolTip::ToolAt(HWND hwnd, POINT client) {
    for (Tool& tool : m_tools) {
        if (tool.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(tool.id) == hwnd) return &tool;
        } else if (tool.hwnd == hwnd && gdi::CRect(tool.rect).PtInRect(client)) {
            return &tool;
        }
    }
    return nullptr;
}

void CToolTip::Relay(const MSG* msg) {
    if (msg == nullptr || !m_active) return;
    switch (msg->message) {
        case WM_MOUSEMOVE: {
            const POINT client{GetXLParam(msg->lParam), GetYLParam(msg->lParam)};
            Tool* tool = ToolAt(msg->hwnd, client);
            const intptr_t index = tool == nullptr ? -1 : tool - m_tools.data();
            // Moving about within the tool already on show leaves the tip where it is; without
            // this it would hide and start its delay again on each move.
            if (index == m_shown && index >= 0) return;
            if (m_shown >= 0) Hide();
            // Over no tool this stores -1. A show timer started earlier may still fire, but
            // WM_TIMER then finds nothing pending and shows nothing.
            m_pending = index;
            m_pendingAt = client;
            // The relayed point is relative to the window under the pointer, while Show places the
            // tip in screen coordinates.
            ClientToScreen(msg->hwnd, &m_pendingAt);
            if (index >= 0) SetTimer(kShowTimer, Delay(TTDT_INITIAL));
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MOUSELEAVE:
            // A button press or release cancels a tip that is still waiting as well as one on
            // show.
            KillTimer(kShowTimer);
            m_pending = -1;
            Hide();
            return;
        default:
            return;
    }
}

// With a maximum width the text is wrapped to what remains inside the padding: 200 leaves 200 - 16
// = 184 pixels. Without one it breaks at '\n' only, so "a\nb" gives two lines and a trailing '\n'
// adds an empty last line.
std::vector<std::string> CToolTip::Lines(CDC& dc) const {
    if (m_shown < 0) return {};
    const std::string& text = m_tools[static_cast<size_t>(m_shown)].text;
    if (m_maxWidth > 0) return WrapText(dc, text, m_maxWidth - 2 * kPadX);
    std::vector<std::string> lines;
    size_t at = 0;
    while (true) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

void CToolTip::SetToolText(Tool& tool, const char* text) {
    // LPSTR_TEXTCALLBACK is a marker value and not the address of a string, so it has to be
    // recognised before the next line reads the pointer as text.
    tool.callback = text == LPSTR_TEXTCALLBACK;
    tool.text = text != nullptr && !tool.callback ? text : "";
}

// Replaces tool.text with the owner's answer. The callback flag stays set, so the question is put
// again at each Show and the text can differ from one time to the next.
void CToolTip::AskForText(Tool& tool) {
    if (!tool.callback || tool.hwnd == nullptr) return;
    NMTTDISPINFO info;
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFO;
    info.uFlags = tool.flags;
    info.lParam = tool.param;
    SendMessage(tool.hwnd, WM_NOTIFY, static_cast<WPARAM>(tool.id), reinterpret_cast<LPARAM>(&info));
    // The answer's own buffer is read within its size, whatever was written there.
    info.szText[sizeof info.szText - 1] = '\0';
    // The answer may lie in szText or behind a pointer the owner put in lpszText. Without a usable
    // pointer szText is taken; otherwise at most kMaxTipText bytes are copied, with or without a
    // terminator among them.
    if (info.lpszText == nullptr || info.lpszText == info.szText || info.lpszText == LPSTR_TEXTCALLBACK)
        tool.text = info.szText;
    else
        tool.text = std::string(info.lpszText, strnlen(info.lpszText, kMaxTipText));
}

void CToolTip::Show(size_t index, POINT screen) {
    if (index >= m_tools.size()) return;
    AskForText(m_tools[index]);
    // A tool without text gets no window and no TTN_SHOW.
    if (m_tools[index].text.empty()) return;
    // Has to be set before Lines is called below, because Lines takes its text from the tool at
    // m_shown.
    m_shown = static_cast<intptr_t>(index);
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    // The same font as in Paint, so that the lines measured here break and fit the same way when
    // drawn.
    measure.SelectObject(look::BodyFont());
    int width = 0;
    const std::vector<std::string> lines = Lines(measure);
    for (const std::string& line : lines) width = std::max(width, static_cast<int>(measure.GetTextExtent(line).cx));
    const int lineHeight = measure.GetTextExtent("Ag").cy;
    width += 2 * kPadX;
    const int height = static_cast<int>(lines.size()) * lineHeight + 2 * kPadY;
    // These values stand if GetWorkArea doesn't fill in the rectangle.
    RECT work{0, 0, 1024, 768};
    GetWorkArea(&work);
    // Keeps the tip inside the work area: with a right edge of 1024 and a width of 200, a pointer
    // at 1000 gives x = 824. The inner max keeps the upper bound from falling below the lower one
    // when the tip is wider than the work area.
    int x = std::clamp<int>(screen.x, work.left, std::max<int>(work.left, work.right - width));
    int y = m_tracking ? screen.y : screen.y + kBelowPointer;
    // No room below, so the tip goes above the pointer: with a bottom of 768, a height of 40 and
    // the pointer at 750, 770 + 40 is too far and y becomes 706.
    if (y + height > work.bottom) y = screen.y - height - 4;
    MoveWindow(m_hWnd, x, std::max<int>(work.top, y), width, height, 1);
    ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    Invalidate();
    NMHDR header;
    header.hwndFrom = m_hWnd;
    header.idFrom = m_tools[index].id;
    header.code = TTN_SHOW;
    if (m_tools[index].hwnd != nullptr)
        SendMessage(m_tools[index].hwnd, WM_NOTIFY, static_cast<WPARAM>(m_tools[index].id),
                    reinterpret_cast<LPARAM>(&header));
    // A tracked tip gets no automatic delay; it stays until the program ends the tracking or
    // something else hides it.
    if (!m_tracking) SetTimer(kPopTimer, Delay(TTDT_AUTOPOP));
}

void CToolTip::Hide() {
    KillTimer(kPopTimer);
    if (m_shown < 0) return;
    // The tool is copied and m_shown cleared before TTN_POP goes out, because the receiver may
    // send messages back that change m_tools. A nested Hide then returns at once, so TTN_POP isn't
    // sent twice.
    const Tool tool = m_tools[static_cast<size_t>(m_shown)];
    m_shown = -1;
    ShowWindow(m_hWnd, SW_HIDE);
    NMHDR header;
    header.hwndFrom = m_hWnd;
    header.idFrom = tool.id;
    header.code = TTN_POP;
    if (tool.hwnd != nullptr)
        SendMessage(tool.hwnd, WM_NOTIFY, static_cast<WPARAM>(tool.id), reinterpret_cast<LPARAM>(&header));
}

LRESULT CToolTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            // Windows timers repeat until killed; this makes both of them fire once.
            KillTimer(wParam);
            if (wParam == kShowTimer && m_pending >= 0) Show(static_cast<size_t>(m_pending), m_pendingAt);
            if (wParam == kPopTimer) Hide();
            return 0;
        case TTM_ADDTOOL: {
            const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
            if (info == nullptr) return 0;
            // A known window and id pair only takes the new text, which keeps the pair unique in
            // m_tools.
            if (Tool* existing = FindTool(info)) {
                SetToolText(*existing, info->lpszText);
                return 1;
            }
            Tool tool;
            tool.flags = info->uFlags;
            tool.hwnd = info->hwnd;
            tool.id = info->uId;
            tool.rect = info->rect;
            SetToolText(tool, info->lpszText);
            tool.param = info->lParam;
            m_tools.push_back(std::move(tool));
            return 1;
        }
        case TTM_DELTOOL: {
            Tool* tool = FindTool(reinterpret_cast<const TOOLINFO*>(lParam));
            if (tool == nullptr) return 0;
            const intptr_t index = tool - m_tools.data();
            // Has to come before the erase, since Hide still reads the tool from m_tools.
            if (index == m_shown) Hide();
            m_tools.erase(m_tools.begin() + index);
            // Later tools move down one place: with tool 3 on show, removing tool 1 makes it tool
            // 2. The pending index is simply dropped.
            if (m_shown > index) --m_shown;
            m_pending = -1;
            return 0;
        }
        case TTM_NEWTOOLRECT:
        case TTM_UPDATETIPTEXT:
        case TTM_SETTOOLINFO: {
            const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
            Tool* tool = FindTool(info);
            if (tool == nullptr) return 0;
            // TTM_NEWTOOLRECT changes the rectangle alone, TTM_UPDATETIPTEXT the text alone,
            // TTM_SETTOOLINFO both.
            if (message != TTM_UPDATETIPTEXT) tool->rect = info->rect;
            if (message != TTM_NEWTOOLRECT) SetToolText(*tool, info->lpszText);
            if (tool - m_tools.data() == m_shown) Invalidate();
            return 0;
        }
        case TTM_GETTEXT: {
            // wParam: the size of the text buffer in bytes (80 when 0, as the
            // older form of the message assumed).
            auto* info = reinterpret_cast<TOOLINFO*>(lParam);
            const Tool* tool = FindTool(info);
            if (info == nullptr || info->lpszText == nullptr) return 0;
            const size_t size = wParam != 0 ? wParam : 80;
            return static_cast<LRESULT>(
                CopyTextOut(tool != nullptr ? tool->text : std::string(), info->lpszText, size));
        }
        case TTM_GETTOOLINFO: {
            auto* info = reinterpret_cast<TOOLINFO*>(lParam);
            const Tool* tool = FindTool(info);
            if (tool == nullptr) return 0;
            info->uFlags = tool->flags;
            info->rect = tool->rect;
            info->lParam = tool->param;
            if (info->lpszText != nullptr) CopyTextOut(tool->text, info->lpszText, 80);
            return 1;
        }
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(m_tools.size());
        case TTM_RELAYEVENT:
            Relay(reinterpret_cast<const MSG*>(lParam));
            return 0;
        case TTM_ACTIVATE:
            m_active = wParam != 0;
            if (!m_active) Hide();
            return 0;
        case TTM_POPUP:
            if (m_pending >= 0) Show(static_cast<size_t>(m_pending), m_pendingAt);
            return 0;
        case TTM_POP:
            Hide();
            return 0;
        case TTM_TRACKACTIVATE: {
            Tool* tool = FindTool(reinterpret_cast<const TOOLINFO*>(lParam));
            if (wParam == 0 || tool == nullptr) {
                m_tracking = false;
                Hide();
                return 0;
            }
            // Set before Show, which reads it to leave out the offset below the pointer and the
            // automatic delay.
            m_tracking = true;
            Show(static_cast<size_t>(tool - m_tools.data()), m_trackAt);
            return 0;
        }
        case TTM_TRACKPOSITION:
            // Stored even while nothing is tracked, so a program can set the place first and then
            // send TTM_TRACKACTIVATE.
            m_trackAt = POINT{GetXLParam(lParam), GetYLParam(lParam)};
            if (m_tracking && m_shown >= 0) Show(static_cast<size_t>(m_shown), m_trackAt);
            return 0;
        case TTM_SETMAXTIPWIDTH: {
            const int old = m_maxWidth;
            m_maxWidth = static_cast<int>(lParam);
            return old;
        }
        case TTM_GETMAXTIPWIDTH:
            return m_maxWidth;
        case TTM_SETDELAYTIME: {
            // Read as a signed word, so that -1 arrives negative and brings back the default.
            // TTDT_AUTOMATIC with 300 also resets the automatic delay, which Delay then derives as
            // 3000.
            const int value = static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam)));
            if (wParam == TTDT_AUTOMATIC || wParam == TTDT_INITIAL) m_initialDelay = value;
            if (wParam == TTDT_AUTOMATIC) m_autoPopDelay = -1;
            if (wParam == TTDT_AUTOPOP) m_autoPopDelay = value;
            return 0;
        }
        case TTM_GETDELAYTIME:
            return static_cast<LRESULT>(Delay(wParam));
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CToolTip::Paint(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, look::kWindowBackground);
    look::RoundRect(dc, client, look::kCornerRadius, look::kText, look::kText);
    gdi::CFont* old = dc.SelectObject(look::BodyFont());
    const int lineHeight = dc.GetTextExtent("Ag").cy;
    // Needs the body font selected in dc, since wrapping measures with it.
    const std::vector<std::string> lines = Lines(dc);
    dc.SelectObject(old);
    int y = client.top + kPadY;
    for (const std::string& line : lines) {
        look::Text(dc, line, RECT{client.left + kPadX, y, client.right - kPadX + 1, y + lineHeight},
                   look::kSelectionText);
        y += lineHeight;
    }
}

}  // namespace platform::win

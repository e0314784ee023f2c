/*
 * Implements a text field, single-line or multi-line, on top of CControl. The text is held in
 * m_text as UTF-32 code points, so caret, anchor and line bounds are plain indices, and it becomes
 * UTF-8 where it leaves the control. WindowProc turns messages into calls; typed, pasted and
 * EM_REPLACESEL text meets in ReplaceSelection, which applies the limit, records the undo step and
 * ends in Changed. Layout computes the lines afresh on each call, and hit tests, scrolling and
 * painting start from it. Secret fields keep their text out of the window text and overwrite
 * buffers they give up.
 */
#include "platform/win/controls/Edit.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/text/Utf8.h"
#include "platform/text/Wipe.h"

namespace platform::win {

namespace {

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }
// ispunct is asked only about ASCII, since it is defined just for unsigned char values and EOF.
// Everything from 0x80 up therefore counts as part of a word.
bool IsWordCharacter(char32_t c) { return !IsSpace(c) && !(c < 0x80 && std::ispunct(static_cast<int>(c))); }

// Case changes cover ASCII letters only and map one code point to one, so a filtered text keeps
// its length.
char32_t ToUpper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }
char32_t ToLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// Line breaks as one '\n' (CR LF and lone CR alike).
std::u32string NormaliseBreaks(const std::u32string& text) {
    std::u32string out;
    // The result is never longer than the input, so this one allocation is enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r') {
            out.push_back(U'\n');
            // Skips the LF of a CR LF pair, so "a\r\nb" gives one break and three characters. A CR
            // at the very end has no next character to look at.
            if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

// Malformed input is not refused: each invalid piece the iterator reports becomes one replacement
// character. A code point takes at least one byte, so the byte count serves as the room to
// reserve.
std::u32string DecodeText(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    text::Utf8Iterator it(text);
    char32_t cp = 0;
    bool valid = false;
    std::string_view bytes;
    while (it.Next(cp, valid, bytes)) out.push_back(valid ? cp : text::kReplacementCharacter);
    return out;
}

std::string EncodeText(const std::u32string& text) {
    // Sized once: a growing text would leave copies of its start behind.
    size_t bytes = 0;
    // The count must agree with what the second loop appends. The final 3 is the size of the
    // replacement character, used for values above 0x10FFFF; "aé€" needs 1 + 2 + 3 = 6 bytes.
    for (char32_t c : text) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c <= 0x10FFFF ? 4 : 3;
    std::string out;
    out.reserve(bytes);
    for (char32_t c : text)
        if (!text::AppendUtf8(out, c)) text::AppendUtf8(out, text::kReplacementCharacter);
    return out;
}

CEdit::~CEdit() { ForgetSecret(); }

// Both the current text and the undo snapshot can hold the content, so both are overwritten. The
// wipe has to come before the reset, which would only free the memory with the characters still in
// it.
void CEdit::ForgetSecret() {
    text::WipeString(m_text);
    if (m_undo) text::WipeString(m_undo->text);
    m_undo.reset();
}

// Makes room in m_text before an edit. When a string grows by itself it frees its old buffer
// unchanged, so a secret text is moved by hand: copy into a larger buffer, wipe the old one, then
// swap.
void CEdit::ReserveText(size_t size) {
    if (size <= m_text.capacity()) return;
    if (!IsSecret()) {
        m_text.reserve(size);
        return;
    }
    std::u32string larger;
    // At least doubling keeps steady typing from copying the text for each character: with a
    // capacity of 20, a need for 21 reserves 40.
    larger.reserve(std::max<size_t>(size, 2 * m_text.capacity()));
    larger.assign(m_text);
    text::WipeString(m_text);
    m_text.swap(larger);
}

// A secret field passes through two switches: the first answers the text messages from m_text, and
// whatever it doesn't return from goes on to the common one. Messages that neither returns from
// end in CControl.
LRESULT CEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsSecret()) {
        // The text crosses only into the caller's buffer; the copies made on
        // the way are overwritten.
        switch (message) {
            // Changed never stores a secret text as window text, so the answer has to be built
            // from m_text here.
            case WM_GETTEXT: {
                std::string copy = GetText();
                const size_t copied = CopyTextOut(copy, reinterpret_cast<char*>(lParam), wParam);
                text::WipeString(copy);
                return static_cast<LRESULT>(copied);
            }
            // The length is in UTF-8 bytes, with CR LF for each break of a multi-line field, and
            // so matches what WM_GETTEXT copies.
            case WM_GETTEXTLENGTH: {
                std::string copy = GetText();
                const size_t length = copy.size();
                text::WipeString(copy);
                return static_cast<LRESULT>(length);
            }
            case WM_SETTEXT: {
                std::string copy = TextFromMessage(lParam);
                SetText(copy);
                text::WipeString(copy);
                Invalidate();
                return 1;
            }
            // Leaves the switch instead of returning, so that the base class still sees the
            // message.
            case WM_DESTROY:
                ForgetSecret();
                break;
            default:
                break;
        }
    }
    switch (message) {
        case WM_CREATE:
            m_readOnly = (GetStyle() & ES_READONLY) != 0;
            // The text given at creation is first taken from the window and only then, for a
            // secret field, cleared there. In the other order it would be lost.
            m_text = DecodeText(GetWindowText(m_hWnd));
            if (IsMultiLine()) m_text = NormaliseBreaks(m_text);
            if (IsSecret() && !m_text.empty()) SetWindowText(m_hWnd, {});
            break;
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // Without DLGC_WANTALLKEYS a dialog would take Enter for its default button, and the
            // field could not start a new line.
            if (IsMultiLine() && (GetStyle() & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_SETFOCUS:
            CControl::WindowProc(message, wParam, lParam);
            NotifyCommand(EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            // Ends a drag that is still running, so that later mouse moves don't extend the
            // selection of a field without focus.
            m_dragging = false;
            CControl::WindowProc(message, wParam, lParam);
            NotifyCommand(EN_KILLFOCUS);
            return 0;
        case WM_SETCURSOR:
            SetCursor(LoadCursor(Cursor::IBeam));
            return 1;
        case WM_SETFONT:
            SetFont(reinterpret_cast<gdi::HFONT>(wParam), lParam != 0);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(m_font.GetSafeHandle());
        case WM_CHAR:
            if (IsEnabled()) OnChar(static_cast<char32_t>(wParam));
            return 0;
        case WM_KEYDOWN:
            if (IsEnabled()) OnKeyDown(static_cast<int>(wParam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
            OnMouse(message, lParam);
            return 0;
        case WM_MOUSEMOVE:
            // Moves extend the selection only during a drag, and in either case the message goes
            // on to the base class.
            if (m_dragging) OnMouse(message, lParam);
            break;
        // Capture can be taken away without a button-up message, so the drag ends here as well.
        case WM_CAPTURECHANGED:
            m_dragging = false;
            return 0;
        case WM_MOUSEWHEEL: {
            if (!IsMultiLine()) return 0;
            // The wheel distance is a signed value in the high word; without the cast to int16_t a
            // turn towards the user would look like a large positive number.
            const int delta = static_cast<int16_t>(HiWord(wParam));
            const size_t lines = Layout().size();
            const size_t visible =
                static_cast<size_t>(std::max(1, (TextArea().bottom - TextArea().top) / LineHeight()));
            const size_t last = lines > visible ? lines - visible : 0;
            m_topLine = delta > 0 ? m_topLine - std::min<size_t>(m_topLine, 3) : std::min(m_topLine + 3, last);
            Invalidate();
            return 0;
        }
        case WM_COPY:
            Copy();
            return 0;
        case WM_CUT:
            // A password field is left out because Copy refuses it, and the selection would be
            // deleted without reaching the clipboard.
            if (!IsPassword() && !m_readOnly && SelStart() != SelEnd()) {
                Copy();
                ReplaceSelection({}, true, false);
            }
            return 0;
        case WM_PASTE:
            Paste();
            return 0;
        case WM_CLEAR:
            ReplaceSelection({}, true, false);
            return 0;
        case WM_UNDO:
        case EM_UNDO: {
            const bool could = m_undo.has_value();
            Undo();
            return could ? 1 : 0;
        }
        // Stays true after an undo, because Undo leaves the text it replaced in m_undo for a
        // further swap.
        case EM_CANUNDO:
            return m_undo.has_value() ? 1 : 0;
        case EM_EMPTYUNDOBUFFER:
            m_undo.reset();
            return 0;
        case EM_GETSEL: {
            const size_t start = SelStart();
            const size_t end = SelEnd();
            if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            // The packed result has 16 bits for each position, so larger ones return -1 and can be
            // read only through the pointers. A selection from 2 to 5 gives 2 + 5 * 65536 =
            // 327682.
            return start > 0xFFFF || end > 0xFFFF ? -1 : static_cast<LRESULT>(start | (end << 16));
        }
        case EM_SETSEL: {
            // Narrowing to 32 bits first makes -1 negative even if the caller passed it without
            // sign extension. A negative start drops the selection at the caret; 0 and -1 select
            // everything. Positions count code points, not bytes.
            const auto start = static_cast<intptr_t>(static_cast<int32_t>(wParam));
            const auto end = static_cast<intptr_t>(static_cast<int32_t>(lParam));
            if (start < 0) {
                Select(m_caret, m_caret);
            } else {
                const size_t size = m_text.size();
                Select(std::min(static_cast<size_t>(start), size),
                       end < 0 ? size : std::min(static_cast<size_t>(end), size));
            }
            ScrollToCaret();
            return 0;
        }
        case EM_REPLACESEL: {
            std::u32string insert = DecodeText(TextFromMessage(lParam));
            if (IsMultiLine()) insert = NormaliseBreaks(insert);
            // The program's own insertion isn't held back by read-only and skips Filter, but the
            // length limit still applies.
            ReplaceSelection(std::move(insert), false, false);
            if (wParam == 0) m_undo.reset();
            return 0;
        }
        case EM_LIMITTEXT:
            // Zero asks for the largest limit. A text that is already longer is not cut; it only
            // leaves no room for more.
            m_limit = wParam == 0 ? kMaxLimit : std::min<size_t>(wParam, kMaxLimit);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(m_limit);
        case EM_GETMODIFY:
            return m_modified ? 1 : 0;
        case EM_SETMODIFY:
            m_modified = wParam != 0;
            return 0;
        case EM_SETREADONLY:
            m_readOnly = wParam != 0;
            // Keeps the window style in step with m_readOnly, which is what the editing and
            // painting code here tests.
            SetStyleBits(ES_READONLY, m_readOnly);
            Invalidate();
            return 1;
        case EM_SETPASSWORDCHAR:
            m_passwordChar = static_cast<char32_t>(wParam);
            SetStyleBits(ES_PASSWORD, wParam != 0);
            Invalidate();
            return 0;
        case EM_GETPASSWORDCHAR:
            return IsPassword() ? static_cast<LRESULT>(m_passwordChar) : 0;
        case EM_GETLINECOUNT:
            return static_cast<LRESULT>(Layout().size());
        case EM_LINEINDEX: {
            const std::vector<Line> lines = Layout();
            // -1 stands for the caret's line. Lines are those of Layout, so wrapped pieces count
            // separately.
            const size_t line =
                static_cast<intptr_t>(wParam) == -1 ? LineOf(lines, m_caret) : static_cast<size_t>(wParam);
            return line < lines.size() ? static_cast<LRESULT>(lines[line].start) : -1;
        }
        case EM_LINEFROMCHAR: {
            const std::vector<Line> lines = Layout();
            const size_t at = static_cast<intptr_t>(wParam) == -1 ? m_caret : std::min<size_t>(wParam, m_text.size());
            return static_cast<LRESULT>(LineOf(lines, at));
        }
        case EM_LINELENGTH: {
            const std::vector<Line> lines = Layout();
            const size_t at = static_cast<intptr_t>(wParam) == -1 ? m_caret : std::min<size_t>(wParam, m_text.size());
            const Line& line = lines[LineOf(lines, at)];
            return static_cast<LRESULT>(line.end - line.start);
        }
        case EM_GETLINE: {
            // The buffer's first two bytes give its size in bytes; the line is
            // copied without a terminator, as much as fits.
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (buffer == nullptr) return 0;
            uint16_t size = 0;
            // The size is read before the copy overwrites it, and with memcpy because a char
            // buffer need not be aligned for a 16-bit read.
            std::memcpy(&size, buffer, sizeof size);
            const std::vector<Line> lines = Layout();
            if (wParam >= lines.size()) return 0;
            const std::string text =
                EncodeText(m_text.substr(lines[wParam].start, lines[wParam].end - lines[wParam].start));
            // When the line doesn't fit, the loop below steps back while the first byte left out
            // is a continuation byte, so no character is split. "aé" has three bytes; with room
            // for two, only "a" is copied.
            size_t n = std::min<size_t>(text.size(), size);
            while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
            std::memcpy(buffer, text.data(), n);
            return static_cast<LRESULT>(n);
        }
        case EM_GETFIRSTVISIBLELINE:
            return static_cast<LRESULT>(IsMultiLine() ? m_topLine : 0);
        case EM_SCROLLCARET:
            ScrollToCaret();
            return 1;
        case EM_GETRECT:
            if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = TextArea();
            return 0;
        case EM_SETCUEBANNER:
            m_cue = TextFromMessage(lParam);
            Invalidate();
            return 1;
        case EM_GETCUEBANNER:
            // An empty cue copies nothing and still counts as success.
            return CopyTextOut(m_cue, reinterpret_cast<char*>(wParam), static_cast<size_t>(lParam)) > 0 || m_cue.empty()
                       ? 1
                       : 0;
        case EM_POSFROMCHAR: {
            const std::vector<Line> lines = Layout();
            const size_t at = std::min<size_t>(wParam, m_text.size());
            const size_t line = LineOf(lines, at);
            const RECT area = TextArea();
            const int y = IsMultiLine() ? area.top + static_cast<int>(line - std::min(line, m_topLine)) * LineHeight()
                                        : (area.top + area.bottom - LineHeight()) / 2;
            return MakeLParam(area.left - m_scrollX + Advance(lines[line], at), y);
        }
        case EM_CHARFROMPOS: {
            const size_t at = PositionAt(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            return MakeLParam(static_cast<int>(at), static_cast<int>(LineOf(Layout(), at)));
        }
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

// Replaces the whole text without the limit, Filter or an undo step. A secret text is overwritten
// first, since assigning the new one could free the old buffer as it is.
void CEdit::SetText(const std::string& text) {
    if (IsSecret()) ForgetSecret();
    m_text = DecodeText(text);
    if (IsMultiLine()) m_text = NormaliseBreaks(m_text);
    // The caret must be valid for the new text before Changed runs, because Changed scrolls to it.
    m_anchor = m_caret = 0;
    m_scrollX = 0;
    m_topLine = 0;
    m_undo.reset();
    m_typing = false;
    // Only a single-line field notifies its parent here. Changed also sets m_modified, so the flag
    // is cleared after it, not before.
    Changed(!IsMultiLine());
    m_modified = false;
}

// The inverse of NormaliseBreaks for a multi-line field: "a\nb" inside is "a\r\nb" outside. A
// single-line text is handed out as it is.
std::string CEdit::GetText() const {
    if (!IsMultiLine()) return EncodeText(m_text);
    std::string out;
    for (const std::string& piece : {EncodeText(m_text)}) {
        out.reserve(piece.size());
        for (char c : piece) {
            if (c == '\n') out.push_back('\r');
            out.push_back(c);
        }
    }
    return out;
}

// Applies the input styles to what the user enters. ES_NUMBER also drops signs, spaces and line
// breaks, so "-1 2" becomes "12".
std::u32string CEdit::Filter(std::u32string text) const {
    const DWORD style = GetStyle();
    if (style & ES_NUMBER) std::erase_if(text, [](char32_t c) { return c < U'0' || c > U'9'; });
    if (style & ES_UPPERCASE) std::transform(text.begin(), text.end(), text.begin(), ToUpper);
    if (style & ES_LOWERCASE) std::transform(text.begin(), text.end(), text.begin(), ToLower);
    return text;
}

// Replaces the selection, or inserts at the caret when there is none; an empty insert is a
// deletion. byUser makes read-only and Filter apply, and typing lets the edit join the undo step
// of the typing before it. Returns false when nothing was changed.
bool CEdit::ReplaceSelection(std::u32string insert, bool byUser, bool typing) {
    if (byUser && m_readOnly) return false;
    if (byUser) insert = Filter(std::move(insert));
    const size_t start = SelStart();
    const size_t end = SelEnd();
    const size_t kept = m_text.size() - (end - start);
    // A text set by the program can exceed the limit, and the test keeps the subtraction from
    // wrapping then. With limit 10, 8 characters and 2 of them selected, kept is 6 and room is 4,
    // so a paste of 6 loses its last 2.
    const size_t room = kept >= m_limit ? 0 : m_limit - kept;
    const bool cut = insert.size() > room;
    if (cut) insert.resize(room);
    // Nothing to insert and nothing to delete: leaving here keeps the present undo step, which a
    // snapshot of an unchanged text would replace.
    if (insert.empty() && start == end) {
        if (cut) NotifyCommand(EN_MAXTEXT);
        return false;
    }
    // A run of typed characters shares the snapshot taken at its start, so one undo removes the
    // whole run. Moving the caret ends the run through Select.
    if (!(typing && m_typing)) {
        if (m_undo && IsSecret()) text::WipeString(m_undo->text);
        m_undo = Snapshot{m_text, m_anchor, m_caret};
    }
    // With the room made beforehand, replace doesn't reallocate, which would leave a secret text
    // behind in the freed buffer.
    ReserveText(kept + insert.size());
    m_text.replace(start, end - start, insert);
    m_anchor = m_caret = start + insert.size();
    m_typing = typing;
    // An edit gives up the column kept for moving up and down; the next vertical move measures a
    // new one.
    m_preferredX = -1;
    Changed(true);
    if (cut) NotifyCommand(EN_MAXTEXT);
    return true;
}

// Common end of every text change. The window text is updated before the notifications, so a
// parent that reads it in its EN_CHANGE handler finds the new text.
void CEdit::Changed(bool notify) {
    if (!IsSecret()) SetWindowText(m_hWnd, GetText());
    m_modified = true;
    ScrollToCaret();
    Invalidate();
    if (notify) {
        NotifyCommand(EN_UPDATE);
        NotifyCommand(EN_CHANGE);
    }
}

// Sets the selection, with both ends held within the text. Clearing m_typing makes the next typed
// character start its own undo step.
void CEdit::Select(size_t anchor, size_t caret) {
    m_anchor = std::min(anchor, m_text.size());
    m_caret = std::min(caret, m_text.size());
    m_typing = false;
    Invalidate();
}

// With extend the anchor stays and the selection runs from it to the new caret; otherwise both
// ends meet at the position.
void CEdit::MoveCaret(size_t position, bool extend) {
    Select(extend ? m_anchor : position, position);
    ScrollToCaret();
}

// Undo has one level and works as its own redo: after typing "ab" into an empty field, the first
// call gives the empty text and the second gives "ab" again.
void CEdit::Undo() {
    if (!m_undo || m_readOnly) return;
    // The two texts change places: neither is copied.
    std::swap(m_text, m_undo->text);
    std::swap(m_anchor, m_undo->anchor);
    std::swap(m_caret, m_undo->caret);
    m_anchor = std::min(m_anchor, m_text.size());
    m_caret = std::min(m_caret, m_text.size());
    // If the run of typing went on, the next character would take no snapshot, and this state
    // could not be restored.
    m_typing = false;
    Changed(true);
}

void CEdit::Copy() const {
    // The content of a password field doesn't go to the clipboard.
    if (IsPassword() || SelStart() == SelEnd()) return;
    std::u32string part = m_text.substr(SelStart(), SelEnd() - SelStart());
    std::string text;
    for (char c : EncodeText(part)) {
        if (c == '\n' && IsMultiLine()) text.push_back('\r');
        text.push_back(c);
    }
    SetClipboardText(text);
}

void CEdit::Paste() {
    std::string text;
    if (m_readOnly || !GetClipboardText(&text)) return;
    // Once the breaks are normalised, only '\n' has to be looked for. A single-line field keeps
    // what comes before the first one: "ab\r\ncd" pastes as "ab".
    std::u32string insert = NormaliseBreaks(DecodeText(text));
    if (!IsMultiLine()) {
        const size_t lineBreak = insert.find(U'\n');
        if (lineBreak != std::u32string::npos) insert.resize(lineBreak);
    }
    std::erase_if(insert, [](char32_t c) { return c < 0x20 && c != U'\n' && c != U'\t'; });
    ReplaceSelection(std::move(insert), true, false);
}

// Goes back over separators first and then over the word before them: in "foo, bar", position 5
// leads to 0. At 0 it stays there.
size_t CEdit::WordStart(size_t from) const {
    size_t at = from;
    while (at > 0 && !IsWordCharacter(m_text[at - 1])) --at;
    while (at > 0 && IsWordCharacter(m_text[at - 1])) --at;
    return at;
}

// Goes over the rest of the word and then the separators after it, so it lands on the next word:
// in "foo, bar", position 0 leads to 5.
size_t CEdit::WordEnd(size_t from) const {
    size_t at = from;
    while (at < m_text.size() && IsWordCharacter(m_text[at])) ++at;
    while (at < m_text.size() && !IsWordCharacter(m_text[at])) ++at;
    return at;
}

void CEdit::OnChar(char32_t ch) {
    switch (ch) {
        case 0x01:
            Select(0, m_text.size());
            return;  // Ctrl+A
        case 0x03:
            Copy();
            return;  // Ctrl+C
        case 0x16:
            Paste();
            return;  // Ctrl+V
        case 0x18:
            // Sent as a message so that the checks of the WM_CUT handler apply to the key too.
            SendMessage(m_hWnd, WM_CUT, 0, 0);
            return;
        case 0x1A:
            Undo();
            return;  // Ctrl+Z
        case 0x08:   // Backspace
            // Backspace selects the character before the caret and deletes the selection. At the
            // start of the text nothing gets selected, and ReplaceSelection does nothing.
            if (SelStart() == SelEnd() && m_caret > 0) Select(m_caret - 1, m_caret);
            ReplaceSelection({}, true, false);
            return;
        case 0x7F:  // Ctrl+Backspace
            if (SelStart() == SelEnd()) Select(WordStart(m_caret), m_caret);
            ReplaceSelection({}, true, false);
            return;
        case 0x0D:
            // A line break is not part of a run of typing, so after typing "ab", Enter and "cd",
            // undo takes back only "cd".
            if (IsMultiLine()) ReplaceSelection(U"\n", true, false);
            return;
        case 0x09:
            if (IsMultiLine()) ReplaceSelection(U"\t", true, true);
            return;
        default:
            break;
    }
    // Control characters that have no case above are dropped, and so are surrogates, which are not
    // scalar values; a character beyond 0xFFFF has to arrive as one code point.
    if (ch < 0x20 || !text::IsScalarValue(ch)) return;
    ReplaceSelection(std::u32string(1, ch), true, true);
}

void CEdit::OnKeyDown(int key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool selection = SelStart() != SelEnd();
    // The lines are taken once, before any case changes the text; line refers into this vector.
    const std::vector<Line> lines = Layout();
    const Line& line = lines[LineOf(lines, m_caret)];
    switch (key) {
        case VK_LEFT:
            // Without Shift, an arrow key first closes the selection at the end it points to, and
            // doesn't move further.
            if (selection && !shift) return MoveCaret(SelStart(), false);
            // Subtracting at most the caret's own value keeps it from wrapping below zero at the
            // start of the text.
            return MoveCaret(control ? WordStart(m_caret) : m_caret - std::min<size_t>(m_caret, 1), shift);
        case VK_RIGHT:
            if (selection && !shift) return MoveCaret(SelEnd(), false);
            return MoveCaret(control ? WordEnd(m_caret) : std::min(m_caret + 1, m_text.size()), shift);
        case VK_HOME:
            return MoveCaret(control ? 0 : line.start, shift);
        case VK_END:
            return MoveCaret(control ? m_text.size() : line.end, shift);
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            if (!IsMultiLine()) return;
            const size_t at = LineOf(lines, m_caret);
            const size_t page =
                std::max<size_t>(1, static_cast<size_t>((TextArea().bottom - TextArea().top) / LineHeight()));
            const size_t step = (key == VK_PRIOR || key == VK_NEXT) ? page : 1;
            const bool up = key == VK_UP || key == VK_PRIOR;
            const size_t target = up ? at - std::min(at, step) : std::min(at + step, lines.size() - 1);
            // The first vertical move stores the caret's x, and the following ones reuse it, so
            // passing through a short line doesn't lose the column.
            if (m_preferredX < 0) m_preferredX = Advance(line, m_caret);
            const int keepX = m_preferredX;
            const RECT area = TextArea();
            // PositionAt also accepts a y below the visible area, so a line that is not scrolled
            // into view yet can still be found through its row.
            const int y = area.top + static_cast<int>(target - std::min(target, m_topLine)) * LineHeight();
            const size_t position =
                target < m_topLine ? lines[target].start : PositionAt(POINT{area.left - m_scrollX + keepX, y});
            MoveCaret(position, shift);
            m_preferredX = keepX;
            return;
        }
        case VK_DELETE:
            if (shift) return (void)SendMessage(m_hWnd, WM_CUT, 0, 0);
            // Like Backspace, Delete selects what it is to remove. At the end of the text the
            // selection stays empty and nothing happens.
            if (!selection && m_caret < m_text.size()) Select(m_caret, control ? WordEnd(m_caret) : m_caret + 1);
            ReplaceSelection({}, true, false);
            return;
        case VK_INSERT:
            if (control) Copy();
            if (shift) Paste();
            return;
        default:
            return;
    }
}

void CEdit::OnMouse(UINT message, LPARAM lParam) {
    const POINT point{GetXLParam(lParam), GetYLParam(lParam)};
    switch (message) {
        case WM_LBUTTONDOWN: {
            if (!IsEnabled()) return;
            if (GetFocus() != m_hWnd) SetFocus(m_hWnd);
            const size_t at = PositionAt(point);
            MoveCaret(at, GetKeyState(VK_SHIFT) < 0);
            // With the capture, moves outside the window still arrive, and the selection can be
            // dragged past the edge.
            SetCapture(m_hWnd);
            m_dragging = true;
            return;
        }
        case WM_LBUTTONDBLCLK: {
            if (!IsEnabled()) return;
            // Widens from the clicked position in both directions over word characters: in "foo
            // bar", position 5 selects 4 to 7. Between two separators the selection is empty.
            const size_t at = PositionAt(point);
            size_t start = at;
            size_t end = at;
            while (start > 0 && IsWordCharacter(m_text[start - 1])) --start;
            while (end < m_text.size() && IsWordCharacter(m_text[end])) ++end;
            Select(start, end);
            return;
        }
        case WM_MOUSEMOVE:
            MoveCaret(PositionAt(point), true);
            return;
        case WM_LBUTTONUP:
            // The capture is released only if a drag took it; a button-up without one, as after a
            // double click, leaves it alone.
            if (m_dragging) {
                m_dragging = false;
                ReleaseCapture();
            }
            return;
        default:
            return;
    }
}

// ------------------------------------------------------------------ layout

void CEdit::SetFont(gdi::HFONT font, bool redraw) {
    gdi::LOGFONT description;
    m_font.DeleteObject();
    // The field builds a font of its own from the description, so it doesn't depend on how long
    // the caller's font lives. If that fails, m_font stays empty and Font returns the body font.
    if (gdi::GetFontLogFont(font, &description)) m_font.CreateFontIndirect(&description);
    // The measuring context still has the former font selected; dropping it makes Measure build a
    // new one.
    m_measure.reset();
    ScrollToCaret();
    if (redraw) InvalidateRect(m_hWnd, nullptr, 1);
}

gdi::CFont* CEdit::Font() { return m_font.GetSafeHandle() != nullptr ? &m_font : look::BodyFont(); }

// A memory context for text widths, created at first use and kept until the font changes. It uses
// the same Font as Paint, so measured and drawn widths belong together.
CDC& CEdit::Measure() {
    if (!m_measure) {
        m_measure = std::make_unique<CDC>();
        m_measure->CreateCompatibleDC(nullptr);
        m_measure->SelectObject(Font());
    }
    return *m_measure;
}

RECT CEdit::TextArea() const {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int frame = m_frameless ? 0 : 2;
    // With a frame, the 2 here and the 2 of the frame cancel out, and the text starts kTextPadding
    // from the edge.
    const int side = look::kTextPadding - 2;
    RECT area{client.left + frame + side, client.top + frame, client.right - frame - side, client.bottom - frame};
    if (GetStyle() & ES_MULTILINE) area.top += 3, area.bottom -= 3;
    if ((GetStyle() & ES_MULTILINE) && (GetStyle() & WS_VSCROLL)) area.right -= 6;
    // A window smaller than its margins gives an empty area, not one with negative width or
    // height.
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    return area;
}

// At least 1, because callers divide by it.
int CEdit::LineHeight() { return std::max(1, static_cast<int>(Measure().GetTextExtent("Ag").cy)); }

// The characters as they appear on screen, used for measuring as well as drawing so that the two
// agree. In a password field each code point becomes the password character, and other control
// characters, such as a tab, become one space.
std::string CEdit::Shown(size_t from, size_t to) const {
    std::string out;
    to = std::min(to, m_text.size());
    for (size_t i = from; i < to; ++i) {
        char32_t c = IsPassword() ? m_passwordChar : m_text[i];
        // A line break that a single line was given shows as nothing.
        if (c == U'\r' || c == U'\n') continue;
        if (c < 0x20) c = U' ';
        text::AppendUtf8(out, c);
    }
    return out;
}

int CEdit::Advance(const Line& line, size_t position) {
    // A position outside the line counts as its nearer end, so callers needn't check.
    position = std::clamp(position, line.start, line.end);
    return position == line.start ? 0 : static_cast<int>(Measure().GetTextExtent(Shown(line.start, position)).cx);
}

std::vector<CEdit::Line> CEdit::Layout() {
    if (!IsMultiLine()) return {Line{0, m_text.size()}};
    std::vector<Line> lines;
    const bool wrap = !(GetStyle() & ES_AUTOHSCROLL);
    const int width = TextArea().right - TextArea().left;
    size_t start = 0;
    while (true) {
        size_t end = m_text.find(U'\n', start);
        if (end == std::u32string::npos) end = m_text.size();
        size_t lineStart = start;
        while (wrap && lineStart < end && Measure().GetTextExtent(Shown(lineStart, end)).cx > width) {
            // The longest run that fits, broken after a space when there is one.
            size_t fit = lineStart + 1;
            while (fit < end && Measure().GetTextExtent(Shown(lineStart, fit + 1)).cx <= width) ++fit;
            size_t cut = fit;
            while (cut > lineStart && cut < end && !IsSpace(m_text[cut - 1])) --cut;
            // No space in the run: the word is broken where the width ends. With room for 8
            // characters, "hello world" is cut after the space at 6, while an unbroken word is cut
            // at 8.
            if (cut == lineStart) cut = fit;
            lines.push_back(Line{lineStart, cut});
            lineStart = cut;
        }
        lines.push_back(Line{lineStart, end});
        if (end == m_text.size()) break;
        start = end + 1;
    }
    return lines;
}

size_t CEdit::LineOf(const std::vector<Line>& lines, size_t position) const {
    for (size_t i = lines.size(); i-- > 0;) {
        if (lines[i].start < position || lines[i].start == position) {
            // The end of a wrapped line is the start of the next one.
            return i;
        }
    }
    return 0;
}

size_t CEdit::PositionAt(POINT point) {
    const std::vector<Line> lines = Layout();
    const RECT area = TextArea();
    size_t index = 0;
    if (IsMultiLine()) {
        // A point above the area is tested separately, since integer division would round a small
        // negative distance to row 0. It leads to the line before the first visible one, so
        // dragging upwards scrolls line by line.
        const int row = point.y < area.top ? -1 : (point.y - area.top) / LineHeight();
        index = row < 0 ? (m_topLine > 0 ? m_topLine - 1 : 0) : std::min(m_topLine + row, lines.size() - 1);
    }
    const Line& line = lines[index];
    const int x = point.x - area.left + m_scrollX;
    size_t best = line.start;
    int bestDistance = std::abs(x);
    // Finds the character boundary nearest to x. For a character between 10 and 20, x = 14 gives
    // its start and x = 16 its end; at 15 the strict comparison keeps the start.
    for (size_t at = line.start + 1; at <= line.end; ++at) {
        const int distance = std::abs(Advance(line, at) - x);
        if (distance < bestDistance) best = at, bestDistance = distance;
    }
    return best;
}

void CEdit::ScrollToCaret() {
    // There is no client area to measure without a window.
    if (m_hWnd == nullptr) return;
    const std::vector<Line> lines = Layout();
    const size_t index = LineOf(lines, m_caret);
    const RECT area = TextArea();
    const int width = area.right - area.left;
    if (!IsMultiLine() || (GetStyle() & ES_AUTOHSCROLL)) {
        const int caretX = Advance(lines[index], m_caret);
        const int total = Advance(lines[index], lines[index].end);
        // Leaves one pixel for the caret: with width 100 and the caret at 150, m_scrollX becomes
        // 51 and the caret stands on pixel 99, the last one.
        if (caretX - m_scrollX > width - 1) m_scrollX = caretX - width + 1;
        if (caretX < m_scrollX) m_scrollX = caretX;
        // After a deletion the text may end further left; the clamp pulls it back instead of
        // leaving empty space on the right.
        m_scrollX = std::clamp(m_scrollX, 0, std::max(0, total - width + 1));
    }
    if (IsMultiLine()) {
        const size_t visible = std::max<size_t>(1, static_cast<size_t>((area.bottom - area.top) / LineHeight()));
        if (index < m_topLine) m_topLine = index;
        if (index >= m_topLine + visible) m_topLine = index - visible + 1;
        // The text may have shrunk, and m_topLine is used as an index into the lines, so it must
        // stay below their number.
        m_topLine = std::min(m_topLine, lines.size() - 1);
    }
}

// The plain field has no colours of its own; false leaves both values as the caller set them.
bool CEdit::OwnColours(gdi::COLORREF*, gdi::COLORREF*) const { return false; }

void CEdit::PaintLine(CDC& dc, const Line& line, int x, int y, int height, bool showSelection) {
    gdi::COLORREF colour = IsEnabled() ? look::kText : look::kDisabledText;
    gdi::COLORREF field = 0;
    if (IsEnabled()) OwnColours(&colour, &field);
    dc.SetTextColor(colour);
    // The whole line is drawn in the normal colour first; the selected part is then filled and
    // drawn again on top.
    dc.TextOut(x, y, Shown(line.start, line.end));
    const size_t from = std::max(SelStart(), line.start);
    const size_t to = std::min(SelEnd(), line.end);
    // The selection goes on beyond this line. A strip 4 pixels wide marks that, and makes a
    // selected empty line visible, where from equals to.
    const bool pastEnd = SelEnd() > line.end && SelStart() <= line.end && line.end < m_text.size();
    if (!showSelection || (from >= to && !pastEnd)) return;
    const int left = x + Advance(line, from);
    const int right = x + Advance(line, std::max(from, to)) + (pastEnd ? 4 : 0);
    dc.FillSolidRect(RECT{left, y, right, y + height}, look::kSelection);
    dc.SetTextColor(look::kSelectionText);
    if (from < to) dc.TextOut(left, y, Shown(from, to));
}

void CEdit::Paint(CDC& dc, const RECT& client) {
    const bool disabled = !IsEnabled();
    dc.FillSolidRect(client, Background(disabled || m_readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT));
    RECT inside = client;
    if (m_frameless)
        dc.FillSolidRect(client, disabled ? look::kDisabledFace : look::kField);
    else
        inside = look::FieldFrame(dc, client, LookState() | (m_readOnly ? static_cast<unsigned>(look::kReadOnly) : 0u));
    gdi::COLORREF ownText = 0;
    gdi::COLORREF ownField = 0;
    if (!disabled && OwnColours(&ownText, &ownField)) {
        if (m_frameless)
            dc.FillSolidRect(inside, ownField);
        else
            look::RoundRect(dc, inside, look::kCornerRadius - 2, ownField, look::kNoColour);
    }
    const RECT area = TextArea();
    const int height = LineHeight();
    dc.IntersectClipRect(area.left - 1, area.top, area.right + 1, area.bottom);
    gdi::CFont* oldFont = dc.SelectObject(Font());
    // Glyphs are drawn without a background box, which would cover the field colour beneath them.
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const bool focused = IsFocused() && !disabled;
    if (m_text.empty() && !focused && !m_cue.empty()) {
        look::Text(dc, m_cue, IsMultiLine() ? RECT{area.left, area.top, area.right, area.top + height} : area,
                   look::kSecondaryText, Font());
    }
    const std::vector<Line> lines = Layout();
    // Without focus the selection is hidden, unless ES_NOHIDESEL asks to keep it visible.
    const bool showSelection = focused || (GetStyle() & ES_NOHIDESEL);
    // Alignment uses the free space of a single line: with 40 pixels left, centred text moves by
    // 20 and right-aligned text by 40. A text too long for the field has no free space and follows
    // m_scrollX alone.
    auto alignOffset = [&](const Line& line) {
        if (IsMultiLine()) return 0;
        const int slack = (area.right - area.left) - Advance(line, line.end);
        if (slack <= 0) return 0;
        const DWORD align = GetStyle() & (ES_CENTER | ES_RIGHT);
        return align == ES_CENTER ? slack / 2 : align == ES_RIGHT ? slack : 0;
    };
    const int firstY = IsMultiLine() ? area.top : (area.top + area.bottom - height) / 2;
    const size_t caretLine = LineOf(lines, m_caret);
    for (size_t i = IsMultiLine() ? m_topLine : 0; i < lines.size(); ++i) {
        const int y = firstY + static_cast<int>(i - (IsMultiLine() ? m_topLine : 0)) * height;
        if (y >= area.bottom) break;
        const int x = area.left - m_scrollX + alignOffset(lines[i]);
        PaintLine(dc, lines[i], x, y, height, showSelection);
        if (focused && i == caretLine) {
            const int caretX = x + Advance(lines[i], m_caret);
            // The caret is painted as part of the field, so it moves only with a repaint; Select
            // and Changed invalidate for that reason. The composition point is set to the same
            // place.
            dc.FillSolidRect(RECT{caretX, y, caretX + 1, y + height}, look::kText);
            SetCompositionPoint(m_hWnd, POINT{caretX, y}, height);
        }
    }
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
    // Lifts the clip to the text area, because the bar below is placed from the edge of the client
    // area.
    dc.SelectClipRgn(nullptr);
    const size_t visible = static_cast<size_t>(std::max(1, (area.bottom - area.top) / height));
    if (IsMultiLine() && (GetStyle() & WS_VSCROLL) && lines.size() > visible) {
        // A slim bar shows where the lines in view lie among all of them.
        const int track = client.bottom - client.top - 8;
        const double total = static_cast<double>(lines.size());
        // Place and length follow the share of lines: with a track of 100, 40 lines, 10 visible
        // and m_topLine 20, the thumb starts 50 down the track and is 25 high. It never gets
        // shorter than 16, so its lower end is cut to stay within the track.
        const int thumbTop = client.top + 4 + static_cast<int>(track * (static_cast<double>(m_topLine) / total));
        const int thumbHeight = std::max(16, static_cast<int>(track * (static_cast<double>(visible) / total)));
        look::RoundRect(
            dc, RECT{client.right - 8, thumbTop, client.right - 4, std::min(thumbTop + thumbHeight, client.bottom - 4)},
            2, look::kMarkOutline, look::kNoColour, 0);
    }
}

}  // namespace platform::win

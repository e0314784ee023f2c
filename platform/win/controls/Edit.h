#pragma once
// "Edit": a text field of one line or (ES_MULTILINE) many, wrapped at word
// boundaries unless ES_AUTOHSCROLL. Caret and selection count characters
// (code points); WM_CHAR brings one code point, the control characters
// among them as the keyboard makes them (Backspace, Ctrl+A/C/V/X/Z).
//
// Every change of the text sends EN_UPDATE and then EN_CHANGE (WM_SETTEXT
// too, except to a multi-line edit); a change cut short by the limit
// (EM_LIMITTEXT) sends EN_MAXTEXT. One step of undo (EM_UNDO, Ctrl+Z; a run
// of typing is one step; undo again redoes). A password edit (ES_PASSWORD)
// shows bullets and never gives its text to the clipboard (WM_COPY and
// WM_CUT do nothing). A read-only edit (ES_READONLY, EM_SETREADONLY) takes
// no typing, paste or cut from the user; the program may still change it.
#include <optional>
#include <string>
#include <vector>

#include "platform/win/controls/Control.h"

namespace platform::win {

class CEdit : public CControl {
public:
    CEdit() = default;
    // A password's characters are overwritten before their memory goes.
    ~CEdit() override;
    bool Create(DWORD style, const RECT& rect, HWND parent, int id, const std::string& text = {}) {
        return CreateControlWindow(style, 0, rect, parent, id, text);
    }
    const char* ClassName() const override { return "Edit"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The most characters an edit holds unless told otherwise.
    static constexpr size_t kDefaultLimit = 32767;
    // Inside another control (a combo box) that draws the frame: only the
    // field's fill and text.
    void SetFrameless(bool frameless) { m_frameless = frameless; }
    static constexpr size_t kMaxLimit = 0x7FFFFFFE;

protected:
    void Paint(CDC& dc, const RECT& client) override;
    // Colours of an edit's own while it is enabled: its text and the field
    // inside its frame. False keeps the look's.
    virtual bool OwnColours(gdi::COLORREF* text, gdi::COLORREF* field) const;
    void SetText(const std::string& text) override;
    std::string GetText() const override;

private:
    struct Snapshot {
        std::u32string text;
        size_t anchor = 0;
        size_t caret = 0;
    };
    struct Line {
        size_t start = 0;
        size_t end = 0;  // the line break (if any) not included
    };

    bool IsMultiLine() const { return (GetStyle() & ES_MULTILINE) != 0; }
    bool IsPassword() const { return (GetStyle() & ES_PASSWORD) != 0 && m_passwordChar != 0; }
    // A password edit's text is a secret whatever character it shows: no
    // copy of it is left in memory that is let go, and it is not the
    // window's title (which other programs on the display can read).
    bool IsSecret() const { return (GetStyle() & ES_PASSWORD) != 0; }
    void ForgetSecret();
    // Room for `size` characters; a secret moves to a larger buffer only
    // with the old one overwritten.
    void ReserveText(size_t size);
    size_t SelStart() const { return std::min(m_anchor, m_caret); }
    size_t SelEnd() const { return std::max(m_anchor, m_caret); }

    // Replaces the selection with `insert` (cut to the limit), as the user
    // (byUser: refused when read-only) or the program does; one undo step
    // unless `typing` continues a run of typing. False when nothing changed.
    bool ReplaceSelection(std::u32string insert, bool byUser, bool typing);
    void Changed(bool notify);
    void Select(size_t anchor, size_t caret);
    void MoveCaret(size_t position, bool extend);
    void OnChar(char32_t ch);
    void OnKeyDown(int key);
    void OnMouse(UINT message, LPARAM lParam);
    void Copy() const;
    void Paste();
    void Undo();
    size_t WordStart(size_t from) const;
    size_t WordEnd(size_t from) const;
    std::u32string Filter(std::u32string text) const;

    // WM_SETFONT: the field draws in its own copy of the font given (the
    // body font for none); WM_GETFONT gives it back.
    void SetFont(gdi::HFONT font, bool redraw);
    gdi::CFont* Font();

    // Layout.
    CDC& Measure();
    RECT TextArea() const;
    int LineHeight();
    std::vector<Line> Layout();
    std::string Shown(size_t from, size_t to) const;
    int Advance(const Line& line, size_t position);
    size_t LineOf(const std::vector<Line>& lines, size_t position) const;
    size_t PositionAt(POINT point);
    void ScrollToCaret();
    void PaintLine(CDC& dc, const Line& line, int x, int y, int height, bool showSelection);

    std::u32string m_text;
    size_t m_anchor = 0;
    size_t m_caret = 0;
    size_t m_limit = kDefaultLimit;
    std::optional<Snapshot> m_undo;
    bool m_typing = false;  // the last change was typing at the caret
    bool m_modified = false;
    bool m_readOnly = false;
    bool m_dragging = false;
    bool m_frameless = false;
    char32_t m_passwordChar = U'\u2022';
    int m_scrollX = 0;
    size_t m_topLine = 0;
    std::string m_cue;
    std::unique_ptr<CDC> m_measure;
    gdi::CFont m_font;      // empty: the body font
    int m_preferredX = -1;  // for Up and Down
};

// UTF-8 to code points (bytes that are no character become U+FFFD) and back.
std::u32string DecodeText(const std::string& text);
std::string EncodeText(const std::u32string& text);

}  // namespace platform::win

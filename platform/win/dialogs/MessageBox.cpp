/*
 * Shows a modal message box: wrapped text, an optional icon, a row of buttons and an optional
 * check box, and returns the id of the button that closed it. MessageBox builds a CMessageBox,
 * whose constructor turns the type bits into a dialog template with provisional sizes. Once the
 * dialog's windows exist, OnInitDialog runs Layout, which measures the text and labels, sizes the
 * window and stores the lines and rectangles that OnPaint later draws from. OnCommand ends the
 * modal loop with the chosen id, and MessageBox then reads the check box state kept in the object.
 */
#include "platform/win/dialogs/MessageBox.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/gdi/ImageCodec.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"

namespace platform::win {

namespace {

// One row of kButtonSets. The position of a row in that table is the value of its MB_ type, so
// rows must not be reordered.
struct ButtonSet {
    std::vector<std::pair<int, const char*>> buttons;
};

// The buttons of each MB_ type, left to right, with their mnemonics (OK
// and Cancel have none: Enter and Escape are theirs).
const ButtonSet kButtonSets[] = {
    {{{IDOK, "OK"}}},
    {{{IDOK, "OK"}, {IDCANCEL, "Cancel"}}},
    {{{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}},
    {{{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}},
    {{{IDYES, "&Yes"}, {IDNO, "&No"}}},
    {{{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}},
    {{{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}}},
};

constexpr int kBoxPadding = 16;  // around the icon and the text
constexpr int kIconSize = 32;
constexpr int kTextMaxWidth = 380;  // wider texts wrap
constexpr int kBoxMinWidth = 280;
constexpr int kButtonMinWidth = 80;
// Button height with a margin above and below; Layout puts the controls one margin below the
// footer's top.
constexpr int kFooterHeight = look::kButtonHeight + 2 * look::kMargin;
constexpr const char* kDoNotAskAgainText = "Do not ask me again";
// Layout adds this to the measured label, so it has to cover what the check box draws before its
// text.
constexpr int kCheckBoxGlyph = 20;  // the box and the gap before its text

const ButtonSet* ButtonsOf(UINT type) {
    const UINT set = type & MB_TYPEMASK;
    // The table has seven rows, so a masked type of 7 or more gives null, which the constructor
    // records as an invalid box.
    return set < std::size(kButtonSets) ? &kButtonSets[set] : nullptr;
}

int TextWidth(CDC& dc, const std::string& text) { return dc.GetTextExtent(text).cx; }

// The text in lines no wider than `width`: at its line breaks, and between
// words; a word wider than a line is broken between characters.
std::vector<std::string> WrapText(CDC& dc, const std::string& text, int width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The test is <= so that empty text still gives one empty line, and text ending in a line
    // break gives an empty last line: "a\n" becomes "a" and "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(start, end - start);
        // Text with CR LF line ends would otherwise carry the CR into the measured and drawn line.
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        std::string line;
        size_t at = 0;
        while (at < paragraph.size()) {
            size_t next = paragraph.find(' ', at);
            if (next == std::string::npos) next = paragraph.size();
            std::string word = paragraph.substr(at, next - at);
            // Two spaces in a row yield an empty word, which adds just the space, so inner spacing
            // survives. At the start of a line, spaces vanish because the line is still empty.
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (TextWidth(dc, candidate) <= width) {
                line = candidate;
            } else {
                if (!line.empty()) lines.push_back(line);
                line.clear();
                // A word longer than a line: as many whole characters as fit.
                while (TextWidth(dc, word) > width) {
                    size_t cut = word.size();
                    // Cut stays at 1 or more, so each pass removes something from the word and the
                    // outer loop ends even when the width is very small.
                    while (cut > 1 && TextWidth(dc, word.substr(0, cut)) > width) {
                        do {
                            // Bytes of the form 10xxxxxx continue a UTF-8 character; stepping back
                            // over them puts the cut before a lead byte.
                            --cut;
                        } while (cut > 1 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80);
                    }
                    lines.push_back(word.substr(0, cut));
                    word.erase(0, cut);
                }
                // The rest of a broken word starts the next line, so following words can still
                // join it.
                line = word;
            }
            at = next + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void FilledTriangle(CDC& dc, const RECT& r, COLORREF colour) {
    const double cx = (r.left + r.right) / 2.0;
    const double top = r.top + 2.5;
    const double bottom = r.bottom - 3.5;
    const double half = (r.right - r.left) / 2.0 - 2.5;
    // Fills one-pixel rows that widen in proportion to the depth. For a 32-pixel square at
    // (16,16), top is 18.5, bottom 44.5 and half 13.5; row 31 has w = 13.5 * 13 / 26 = 6.75, so 13
    // pixels are filled from x = 25. The outline drawn afterwards covers the stepped edges.
    for (int y = static_cast<int>(top) + 1; y < static_cast<int>(bottom); ++y) {
        const double w = half * (y + 0.5 - top) / (bottom - top);
        dc.FillSolidRect(static_cast<int>(cx - w + 0.5), y, static_cast<int>(2 * w), 1, colour);
    }
    const look::PointF outline[] = {{cx, top}, {cx + half, bottom}, {cx - half, bottom}, {cx, top}};
    look::Polyline(dc, outline, 4, colour, 2.5);
}

void DrawIcon(CDC& dc, const RECT& r, UINT icon) {
    const double cx = (r.left + r.right) / 2.0;
    const double cy = (r.top + r.bottom) / 2.0;
    const double radius = (r.right - r.left) / 2.0 - 0.5;
    const COLORREF white = look::kSelectionText;
    switch (icon) {
        case MB_ICONHAND: {
            look::Circle(dc, cx, cy, radius, look::kError, look::kNoColour);
            const double a = 6.5;
            const look::PointF one[] = {{cx - a, cy - a}, {cx + a, cy + a}};
            const look::PointF two[] = {{cx + a, cy - a}, {cx - a, cy + a}};
            look::Polyline(dc, one, 2, white, 3.0);
            look::Polyline(dc, two, 2, white, 3.0);
            break;
        }
        case MB_ICONEXCLAMATION: {
            FilledTriangle(dc, r, look::kWarning);
            const look::PointF bar[] = {{cx, cy - 5}, {cx, cy + 4}};
            look::Polyline(dc, bar, 2, look::kText, 3.0);
            look::Circle(dc, cx, cy + 9.5, 1.8, look::kText, look::kNoColour);
            break;
        }
        case MB_ICONQUESTION: {
            look::Circle(dc, cx, cy, radius, look::kPrimary, look::kNoColour);
            const look::PointF hook[] = {{cx - 5, cy - 5}, {cx - 3.5, cy - 8.5}, {cx, cy - 9.5}, {cx + 3.5, cy - 8.5},
                                         {cx + 5, cy - 5}, {cx + 3.5, cy - 1.5}, {cx, cy + 0.5}, {cx, cy + 3.5}};
            look::Polyline(dc, hook, 8, white, 3.0);
            look::Circle(dc, cx, cy + 8.5, 1.9, white, look::kNoColour);
            break;
        }
        case MB_ICONASTERISK: {
            look::Circle(dc, cx, cy, radius, look::kPrimary, look::kNoColour);
            look::Circle(dc, cx, cy - 8, 2.0, white, look::kNoColour);
            const look::PointF bar[] = {{cx, cy - 2.5}, {cx, cy + 9}};
            look::Polyline(dc, bar, 2, white, 3.2);
            break;
        }
        // OnPaint calls this for a box without an icon too, and then nothing may be drawn.
        default:
            break;
    }
}

DialogTemplate MessageBoxTemplate(const std::string& caption, UINT type) {
    DialogTemplate t;
    t.caption = caption.empty() ? "Error" : caption;
    t.cx = 200;
    t.cy = 80;
    t.style |= DS_CENTER;
    if (const ButtonSet* set = ButtonsOf(type)) {
        size_t index = 0;
        // The default button's number sits in bits 8 and up: 0x100 means index 1. An index past
        // the end falls back to the last button, so index 2 with two buttons selects the second.
        const size_t defaultIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, set->buttons.size() - 1);
        for (const auto& [id, label] : set->buttons) {
            const DWORD kind = index++ == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            // The 50 by 14 size at 0,0 is only provisional; Layout moves each control into place.
            t.items.push_back({"Button", label, id, 0, 0, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind});
        }
    }
    if ((type & MB_DONOTASKAGAIN) != 0)
        t.items.push_back({"Button", kDoNotAskAgainText, kDoNotAskAgainId, 0, 0, 50, 14,
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX});
    return t;
}

}  // namespace

void DrawMessageIcon(CDC& dc, const RECT& r, UINT icon) { DrawIcon(dc, r, icon); }

CMessageBox::CMessageBox(std::string text, std::string caption, UINT type)
    : CDialog(MessageBoxTemplate(caption, type)),
      m_text(std::move(text)),
      m_type(type),
      m_valid(ButtonsOf(type) != nullptr) {}

BOOL CMessageBox::OnInitDialog() {
    CDialog::OnInitDialog();
    Layout();
    // The default button has the focus, so that Enter presses it.
    if (const HWND button = GetDlgItem(GetDefID())) SetFocus(button);
    // Zero reports that the focus has been set here, so the dialog's own choice does not replace
    // it.
    return 0;
}

void CMessageBox::Layout() {
    // Measuring needs a device context with the body font but no window; a one-pixel bitmap is
    // enough. It is declared before the context so that it outlives it.
    gdi::BitmapPtr scratch(gdi::CreateBitmap(1, 1));
    CDC dc;
    dc.AttachToBitmap(scratch.get());
    gdi::CFont* old = dc.SelectObject(look::BodyFont());
    m_lines = WrapText(dc, m_text, kTextMaxWidth);
    int textWidth = 0;
    for (const std::string& line : m_lines) textWidth = std::max(textWidth, TextWidth(dc, line));
    const int lineHeight = dc.GetTextExtent("Ag").cy + 3;
    // Buttons: one width for all, wide enough for the longest label.
    std::vector<HWND> buttons;
    int buttonWidth = kButtonMinWidth;
    for (const DialogItem& item : Template().items) {
        if (item.id == kDoNotAskAgainId) continue;
        buttons.push_back(GetDlgItem(item.id));
        // Labels are measured without their mnemonic marks. A label 60 wide asks for 60 + 32 = 92,
        // which beats the minimum of 80.
        buttonWidth = std::max(buttonWidth, TextWidth(dc, gdi::StripPrefixes(item.text)) + 2 * kBoxPadding);
    }
    const HWND check = GetDlgItem(kDoNotAskAgainId);
    const int checkWidth = check != nullptr ? kCheckBoxGlyph + TextWidth(dc, kDoNotAskAgainText) + 4 : 0;
    dc.SelectObject(old);
    // Each button brings a gap, and the one after the last is taken off again: two buttons of 80
    // take 160 plus one gap.
    const int buttonsWidth = static_cast<int>(buttons.size()) * (buttonWidth + look::kRelatedGap) - look::kRelatedGap;
    const int footerWidth = buttonsWidth + (check != nullptr ? checkWidth + look::kMargin : 0);

    const UINT icon = m_type & MB_ICONMASK;
    // These must be the icons DrawIcon can draw, or space would be reserved for nothing.
    const bool hasIcon =
        icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION || icon == MB_ICONASTERISK;
    const int textLeft = kBoxPadding + (hasIcon ? kIconSize + look::kMargin : 0);
    const int textHeight = static_cast<int>(m_lines.size()) * lineHeight;
    const int contentHeight = std::max(hasIcon ? kIconSize : 0, textHeight);
    // The widest of three needs wins. Text 380 wide without an icon gives 16 + 380 + 16 + 8 = 420;
    // the extra 8 leaves the text rectangle slightly wider than the measured line.
    const int width = std::max({kBoxMinWidth, textLeft + textWidth + kBoxPadding + 8, footerWidth + 2 * look::kMargin});
    const int height = kBoxPadding + contentHeight + kBoxPadding + kFooterHeight;
    m_iconRect = RECT{kBoxPadding, kBoxPadding, kBoxPadding + kIconSize, kBoxPadding + kIconSize};
    // Text shorter than the icon is centred beside it: 20 high against 32 starts 6 below the
    // padding.
    const int textTop = kBoxPadding + (contentHeight - textHeight) / 2;
    m_textRect = RECT{textLeft, textTop, width - kBoxPadding, textTop + textHeight};
    m_footerTop = height - kFooterHeight;

    // The same centre as the template's placement.
    RECT placed;
    GetWindowRect(m_hWnd, &placed);
    const int x = (placed.left + placed.right - width) / 2;
    const int y = (placed.top + placed.bottom - height) / 2;
    // A box larger than its surroundings is held at 0, so its top left corner is not placed at
    // negative coordinates.
    MoveWindow(m_hWnd, std::max(0, x), std::max(0, y), width, height, 1);
    if (check != nullptr)
        MoveWindow(check, look::kMargin, m_footerTop + look::kMargin, checkWidth, look::kButtonHeight, 1);
    // Buttons are aligned right and the check box left; footerWidth already counted both plus a
    // margin, so they cannot overlap.
    int left = width - look::kMargin - buttonsWidth;
    for (const HWND button : buttons) {
        MoveWindow(button, left, m_footerTop + look::kMargin, buttonWidth, look::kButtonHeight, 1);
        left += buttonWidth + look::kRelatedGap;
    }
}

bool CMessageBox::OnCommand(WPARAM wParam, LPARAM) {
    if (CommandCode(wParam) != BN_CLICKED) return false;
    const int id = CommandId(wParam);
    // Ticking the check box is handled but must not close the dialog.
    if (id == kDoNotAskAgainId) return true;
    // Read while the control still exists; the value is needed after the dialog has ended.
    m_doNotAskAgain = IsDlgButtonChecked(m_hWnd, kDoNotAskAgainId) == static_cast<UINT>(BST_CHECKED);
    if (id == IDCANCEL && GetDlgItem(IDCANCEL) == nullptr) {
        // Escape or the close box: OK when it is the only button.
        if ((m_type & MB_TYPEMASK) == MB_OK) EndDialog(IDOK);
        // With other sets that lack Cancel, such as Yes/No, the request is swallowed and the box
        // stays open until a button is chosen.
        return true;
    }
    // An id without a control, such as IDOK in a Yes/No box, closes nothing.
    if (GetDlgItem(id) != nullptr) EndDialog(id);
    return true;
}

void CMessageBox::OnPaint(CDC& dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    dc.FillSolidRect(RECT{0, 0, client.right, m_footerTop}, look::kField);
    dc.FillSolidRect(RECT{0, m_footerTop, client.right, client.bottom}, look::kWindowBackground);
    dc.FillSolidRect(RECT{0, m_footerTop, client.right, m_footerTop + 1}, look::kBorder);
    DrawIcon(dc, m_iconRect, m_type & MB_ICONMASK);
    // Guards the division below against an empty list.
    if (m_lines.empty()) return;
    // Layout made the rectangle exactly the line count times the line height, so this division
    // gives that height back without a remainder.
    const int lineHeight = (m_textRect.bottom - m_textRect.top) / static_cast<int>(m_lines.size());
    int top = m_textRect.top;
    for (const std::string& line : m_lines) {
        look::Text(dc, line, RECT{m_textRect.left, top, m_textRect.right, top + lineHeight}, look::kText,
                   look::BodyFont(), (m_type & MB_RIGHT) ? gdi::DT_RIGHT : gdi::DT_LEFT);
        top += lineHeight;
    }
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    return MessageBox(owner, text, caption, type, nullptr);
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type, bool* doNotAskAgain) {
    // Cleared first, so the caller's flag is defined even when the type is refused.
    if (doNotAskAgain != nullptr) *doNotAskAgain = false;
    CMessageBox box(text, caption, type);
    if (!box.IsValid()) return 0;
    const int result = box.DoModal(owner);
    // The tick counts with whichever button closed the box, Cancel included, but not when the
    // dialog failed.
    if (doNotAskAgain != nullptr) *doNotAskAgain = result > 0 && box.DoNotAskAgain();
    // A negative result from DoModal reaches the caller as 0, the same value as for an unknown
    // type.
    return result < 0 ? 0 : result;
}

}  // namespace platform::win

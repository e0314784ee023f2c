/*
 * Turns text with a few HTML tags and bare links into formatted parts, lays them out with word
 * wrap on a device context, and answers which link lies under a point. Parse builds the part list;
 * Draw measures each part, splits it where a line is full and remembers its rectangle. A later
 * Draw with the same text and rectangle reuses that layout. Hit testing reads the same rectangles,
 * so it finds links only after a drawing pass, not after a mere measurement. Link clicks end in
 * OpenLink, which passes on only certain schemes.
 */
#include "ui/skin/HtmlDraw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/win/WindowDisplay.h"
#include "ui/skin/ShellOpen.h"

namespace ui::controls {

using namespace platform::gdi;

namespace {

// Changes ASCII letters only and keeps the byte count, so an offset found in the result fits the
// original text too. Parse relies on this when it matches tags in the upper-case copy and takes
// the characters from the original.
std::string Upper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string TrimLeft(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    return text.substr(at);
}

// The offset must not exceed the text's size: the subtraction is unsigned and would wrap to a huge
// length.
bool StartsWith(const std::string& text, size_t at, const char* what) {
    const size_t n = std::strlen(what);
    return text.size() - at >= n && text.compare(at, n, what) == 0;
}

// Byte offsets of the ends of the first 1, 2, ... characters.
std::vector<size_t> CharacterEnds(const std::string& text) {
    std::vector<size_t> ends;
    size_t at = 0;
    while (at < text.size()) {
        // Stepping at least one byte keeps the loop moving whatever the length helper returns, and
        // the clamp below keeps a truncated last character inside the text. A one-byte character
        // followed by a two-byte one gives the ends 1 and 3.
        at += std::max<size_t>(platform::text::Utf8Length(text, at), 1);
        ends.push_back(std::min(at, text.size()));
    }
    return ends;
}

// DT_CALCRECT draws nothing and grows the empty rectangle to the text's extent, so right and
// bottom come back in the coordinates of x and y. The font selected at the time decides the size,
// so a part's own font must be selected first.
CRect MeasureAt(CDC* dc, const std::string& text, int x, int y) {
    CRect r(x, y, x, y);
    dc->DrawText(text, &r, DT_CALCRECT | DT_NOPREFIX);
    return r;
}

}  // namespace

// Carries over the formatting and the link target, but neither text nor line break nor position.
// Parse uses it to go on after a closing tag with one attribute switched off.
std::unique_ptr<CHtmlDraw::TPart> CHtmlDraw::TPart::CloneFormat() const {
    auto p = std::make_unique<TPart>();
    p->link = link;
    p->bold = bold;
    p->colorSet = colorSet;
    p->sizeSet = sizeSet;
    p->italic = italic;
    p->underline = underline;
    p->href = href;
    p->colorText = colorText;
    p->sizeText = sizeText;
    return p;
}

// Copies the text and formatting but drops the layout state, so that Draw places the piece as a
// new one. The line-break mark is cleared because the original part has already begun its line,
// and the split-off piece must not begin another.
std::unique_ptr<CHtmlDraw::TPart> CHtmlDraw::TPart::Clone() const {
    auto p = std::make_unique<TPart>(*this);
    p->rect = CRect();
    p->placed = false;
    p->newLine = false;
    p->visible = true;
    return p;
}

CHtmlDraw::~CHtmlDraw() = default;

// A null font, or one whose description can't be read, doesn't mark a font as set.
void CHtmlDraw::SetFont(CFont* font) {
    if (font != nullptr && font->GetLogFont(&m_logFont)) m_fontSet = true;
}

void CHtmlDraw::SetLogFont(const LOGFONT* logFont) {
    if (logFont == nullptr) return;
    m_logFont = *logFont;
    m_fontSet = true;
}

// Also forgets the text and rectangle that Draw compares against, so the next text is parsed
// afresh. The font and the link colour are kept.
void CHtmlDraw::Clear() {
    m_parts.clear();
    m_layoutRect = CRect();
    m_text.clear();
    m_laidOut = false;
}

namespace {

// The target of an anchor's href value: a quoted value without its quotes
// (what follows the closing quote is another attribute), an unquoted one up
// to the first space.
std::string LinkTarget(const std::string& value) {
    // For the value "page" class=x, the quotes stand at 0 and 5, so four characters from offset 1
    // are taken: page. Without a closing quote the rest of the value is the target; a blank value
    // gives an empty one.
    const size_t start = value.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    const char quote = value[start];
    if (quote == '"' || quote == '\'') {
        const size_t end = value.find(quote, start + 1);
        return value.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    const size_t end = value.find_first_of(" \t", start);
    return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// Stores the colour as RRGGBB digits, the form ParseColor reads back: red 0, green 102, blue 204
// becomes 0066CC. The eight bytes hold the six digits and the terminator.
void CHtmlDraw::SetLinkColour(COLORREF colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(GetRValue(colour)),
                  static_cast<unsigned>(GetGValue(colour)), static_cast<unsigned>(GetBValue(colour)));
    // An unchanged colour keeps the finished layout. A changed one must drop it, because each link
    // part holds its own copy of the colour text.
    if (m_linkColour == text) return;
    m_linkColour = text;
    Clear();  // laid out again with the new colour
}

void CHtmlDraw::Parse(const std::string& text) {
    const std::string upper = Upper(text);
    auto current = std::make_unique<TPart>();
    bool readingHref = false;   // an anchor's href
    bool inAnchorText = false;  // an anchor's text
    bool inBareLink = false;
    bool inFont = false;
    bool fontTagEnded = false;
    bool readingColor = false;
    bool readingSize = false;

    // Makes `next` the current part; the old one is kept when it has text
    // or begins a line.
    auto settle = [&](std::unique_ptr<TPart> next) {
        if (!current->text.empty() || current->newLine) m_parts.push_back(std::move(current));
        current = std::move(next);
    };
    // The part that takes a new attribute: the current one when it is
    // formatted already, else a new one.
    auto formatted = [&]() -> TPart& {
        if (!current->HasFormatting()) settle(std::make_unique<TPart>());
        return *current;
    };

    // The first matching branch wins, and what no branch takes is added byte by byte to the field
    // being read. A closing tag without its opening one, such as a lone </b>, therefore shows up
    // as plain text.
    size_t at = 0;
    while (at < text.size()) {
        if (StartsWith(upper, at, "HTTP://") && !readingHref && !inAnchorText) {
            // A bare link. Text already gathered in a formatted part stays
            // that part's; the link starts a part of its own.
            if (current->HasFormatting() && !current->text.empty()) settle(current->CloneFormat());
            TPart& p = formatted();
            p.link = p.underline = p.colorSet = true;
            p.colorText = m_linkColour;
            p.text = text.substr(at, 7);
            inBareLink = true;
            at += 7;
        } else if (text[at] == ' ' && inBareLink) {
            // The address of a bare link is its own visible text. The space that ends it goes to
            // the following part, so that it is neither underlined nor clickable.
            current->href = current->text;
            auto next = current->CloneFormat();
            next->link = next->underline = next->colorSet = false;
            next->text = " ";
            settle(std::move(next));
            inBareLink = false;
            at += 1;
        } else if (StartsWith(upper, at, "<A HREF=")) {
            TPart& p = formatted();
            p.link = p.underline = p.colorSet = true;
            p.colorText = m_linkColour;
            readingHref = true;
            at += 8;
        } else if (text[at] == '>' && readingHref) {
            // Until the closing bracket, href gathers the raw rest of the tag, with quotes and
            // further attributes; only here is it cut down to the target.
            current->href = LinkTarget(current->href);
            readingHref = false;
            inAnchorText = true;
            at += 1;
        } else if (StartsWith(upper, at, "</A>") && inAnchorText) {
            // The clone has to be taken before settle, which gives the old part away to the list.
            // The same order holds for the other closing tags.
            auto next = current->CloneFormat();
            next->link = next->colorSet = next->underline = false;
            settle(std::move(next));
            inAnchorText = false;
            at += 4;
        } else if (StartsWith(upper, at, "<FONT ")) {
            // For <font color="#FF0000" size=12> the branches below run in turn: FF0000 is
            // gathered as the colour, the quote and space end it, 12 is gathered as the size, and
            // the bracket ends the tag. Only then is </font> recognised.
            inFont = true;
            fontTagEnded = false;
            formatted();
            at += 6;
        } else if (inFont && !fontTagEnded && StartsWith(upper, at, "COLOR=\"#")) {
            formatted().colorSet = true;
            readingColor = true;
            at += 8;
        } else if (inFont && !fontTagEnded && StartsWith(upper, at, "SIZE=")) {
            formatted().sizeSet = true;
            readingSize = true;
            at += 5;
        } else if (inFont && readingColor && StartsWith(text, at, "\" ")) {
            readingColor = false;
            at += 2;
        } else if (inFont && readingSize && text[at] == ' ') {
            readingSize = false;
            at += 1;
        } else if (inFont && readingColor && StartsWith(text, at, "\">")) {
            readingColor = false;
            fontTagEnded = true;
            at += 2;
        } else if (inFont && readingSize && text[at] == '>') {
            readingSize = false;
            fontTagEnded = true;
            at += 1;
        } else if (inFont && fontTagEnded && StartsWith(upper, at, "</FONT>")) {
            auto next = current->CloneFormat();
            next->colorSet = next->sizeSet = false;
            settle(std::move(next));
            inFont = false;
            at += 7;
        } else if (StartsWith(upper, at, "<I>")) {
            formatted().italic = true;
            at += 3;
        } else if (StartsWith(upper, at, "</I>") && current->italic) {
            auto next = current->CloneFormat();
            next->italic = false;
            settle(std::move(next));
            at += 4;
        } else if (StartsWith(upper, at, "<B>")) {
            formatted().bold = true;
            at += 3;
        } else if (StartsWith(upper, at, "</B>") && current->bold) {
            auto next = current->CloneFormat();
            next->bold = false;
            settle(std::move(next));
            at += 4;
        } else if (StartsWith(upper, at, "<U>")) {
            formatted().underline = true;
            at += 3;
        } else if (StartsWith(upper, at, "</U>") && current->underline) {
            auto next = current->CloneFormat();
            next->underline = false;
            settle(std::move(next));
            at += 4;
        } else if (StartsWith(upper, at, "<BR>") || StartsWith(text, at, "\r\n") || text[at] == '\r' ||
                   text[at] == '\n') {
            auto next = current->CloneFormat();
            // Settle keeps a part that begins a line even when it is empty, so two breaks in a row
            // leave a blank line.
            next->newLine = true;
            settle(std::move(next));
            at += StartsWith(upper, at, "<BR>") ? 4 : StartsWith(text, at, "\r\n") ? 2 : 1;
        } else {
            std::string& into = readingHref    ? current->href
                                : readingColor ? current->colorText
                                : readingSize  ? current->sizeText
                                               : current->text;
            into += text[at];
            at += 1;
        }
    }
    // A bare link at the very end has no space to close it, so its target is set here.
    if (inBareLink) current->href = current->text;
    // Unlike settle, this drops an empty part even if it begins a line, so a trailing break adds
    // no line.
    if (!current->text.empty()) m_parts.push_back(std::move(current));
}

void CHtmlDraw::Draw(CDC* dc, const std::string& text, CRect* rect, unsigned flags) {
    if (dc == nullptr || rect == nullptr) return;
    const bool measuring = (flags & kMeasure) != 0;
    const bool single = (flags & kSingleLine) != 0;
    CFont base;
    if (m_fontSet)
        base.CreateFontIndirect(&m_logFont);
    else
        base.CreatePointFont(80, "Arial");
    // Read back from the font so that the default font, too, has a description from which the
    // parts' variants and the measuring renderer can start.
    LOGFONT baseLog;
    base.GetLogFont(&baseLog);
    CFont* oldFont = dc->SelectObject(&base);
    const int oldMode = dc->SetBkMode(TRANSPARENT);

    if (!measuring && (flags & (kVCentre | kCentre | kBottom))) {
        // Measured on a renderer of its own, so that the layout remembered
        // here for repaints stays that of the drawing rectangle.
        CHtmlDraw measurer;
        measurer.SetLogFont(&baseLog);
        CRect measured = *rect;
        // The measuring flag keeps this inner call out of the alignment branch, so it goes no
        // deeper than one level.
        measurer.Draw(dc, text, &measured, flags | kMeasure);
        // Only one alignment applies, vertical centring first. In a rectangle from 0 to 100 with
        // text 40 high, centring moves the top to 30, while bottom alignment moves it to 60.
        if (flags & kVCentre)
            rect->top += (rect->Height() - measured.Height()) / 2;
        else if (flags & kCentre)
            rect->left = rect->Width() / 2 - measured.Width() / 2;
        else
            rect->top = rect->bottom - measured.Height();
    }
    // Compared after the alignment above has moved the rectangle, so the remembered layout belongs
    // to the place where the text is really drawn.
    if (*rect != m_layoutRect || text != m_text) {
        Clear();
        Parse(text);
        // A measuring pass doesn't store its rectangle, since nothing was drawn there that could
        // be clicked.
        if (!measuring) m_layoutRect = *rect;
        m_text = text;
    }
    // Measured in the base font, before any part selects its own. Line breaks advance by this
    // height, and the width of one W is the extra room given to slanted text.
    const CRect w = MeasureAt(dc, "W", 0, 0);
    const int lineHeight = w.Height();
    const int italicAllowance = w.Width();
    // Both are offsets from the rectangle's left and top, not device coordinates.
    int x = 0;
    int y = 0;
    int widest = 0;
    bool stop = false;
    constexpr UINT kPartFormat = 0x8824;  // vcentre, single line, no prefix, end ellipsis

    for (size_t i = 0; i < m_parts.size(); ++i) {
        // The pointer survives the insertions below: they move the owning pointers in the list,
        // not the parts themselves.
        TPart* part = m_parts[i].get();
        if (stop) {
            part->visible = false;
            continue;
        }
        const COLORREF oldColour = dc->GetTextColor();
        if (part->newLine) {
            x = 0;
            y += lineHeight;
        }
        // Each part starts from the base description, so no formatting leaks in from the part
        // before it.
        LOGFONT lf = baseLog;
        bool changed = false;
        if (part->bold) lf.lfWeight = FW_BOLD, changed = true;
        // A negative height asks for the character height rather than the cell height: size 12
        // becomes -12.
        if (part->sizeSet && !part->sizeText.empty()) lf.lfHeight = -std::atoi(part->sizeText.c_str()), changed = true;
        if (part->italic) lf.lfItalic = 1, changed = true;
        if (part->underline) lf.lfUnderline = 1, changed = true;
        CFont partFont;
        if (changed && partFont.CreateFontIndirect(&lf)) dc->SelectObject(&partFont);
        if (part->colorSet && !part->colorText.empty()) dc->SetTextColor(ParseColor(part->colorText));
        // Must run on every way out of the loop body: the part's font is destroyed at the end of
        // the pass and must no longer be selected then.
        auto restore = [&] {
            dc->SetTextColor(oldColour);
            dc->SelectObject(&base);
        };
        // Placed by an earlier pass over the same text and rectangle: it is drawn again where it
        // was, without measuring.
        if (part->placed) {
            if (part->visible && !measuring) {
                RECT r = part->rect;
                dc->DrawText(part->text, &r, kPartFormat);
            }
            restore();
            continue;
        }
        // In single-line mode y rises above 0 after a line break or once a part was cut at the
        // right edge; everything after that is hidden.
        if (single && y > 0) {
            part->visible = false;
            restore();
            continue;
        }
        bool endsLine = false;
        bool again = true;
        bool retryInserted = false;
        CRect m;
        while (again) {
            again = false;
            m = MeasureAt(dc, part->text, rect->left + x, rect->top + y);
            // Taken before any splitting, so a part that has to wrap already counts here with its
            // full width.
            widest = std::max(widest, static_cast<int>(m.right));
            if (single || m.right <= rect->right) break;
            // 1. Split at a space so that the first words fit.
            const std::string whole = part->text;
            std::string candidate;
            size_t candidateCut = std::string::npos;
            CRect last = m;
            size_t cut = whole.rfind(' ');
            bool split = false;
            // Tries the spaces from right to left, so the longest head that fits wins. With room
            // for "one two" in "one two three", the cut at 7 leaves "one two" here and moves
            // "three" to a new part. A space at offset 0 is no cut, as it would leave an empty
            // head.
            while (cut != std::string::npos && cut > 0) {
                const std::string head = whole.substr(0, cut);
                const CRect hm = MeasureAt(dc, head, rect->left + x, rect->top + y);
                last = hm;
                if (hm.right < rect->right) {
                    part->text = head;
                    auto rest = part->Clone();
                    rest->text = TrimLeft(whole.substr(cut));
                    // Inserted right after the current part, so the loop lays out the rest next,
                    // at the start of a new line.
                    m_parts.insert(m_parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(rest));
                    endsLine = true;
                    m = hm;
                    split = true;
                    break;
                }
                // Remembers only the first, and so longest, head that would fit if it had the full
                // width to itself. It is used when no head fits into what is left of the current
                // line.
                if (candidateCut == std::string::npos) {
                    const std::string trimmed = TrimLeft(head);
                    const CRect tm = MeasureAt(dc, trimmed, rect->left + x, rect->top + y);
                    last = tm;
                    if (tm.Width() <= rect->Width()) {
                        candidate = trimmed;
                        candidateCut = cut;
                    }
                }
                cut = cut == 0 ? std::string::npos : whole.rfind(' ', cut - 1);
            }
            if (split) break;
            // 2. The first words fit on a line of their own.
            if (candidateCut != std::string::npos) {
                auto first = part->Clone();
                first->text = candidate;
                // The rest keeps its space: it may follow on the same line.
                part->text = whole.substr(candidateCut);
                m_parts.insert(m_parts.begin() + static_cast<std::ptrdiff_t>(i), std::move(first));
                y += last.Height();
                x = 0;
                retryInserted = true;
                break;
            }
            // 3. The whole part fits on the next line.
            const CRect fresh = MeasureAt(dc, whole, rect->left, rect->top + y);
            // Reached when no cut at a space helped, as with a single long word that fits a whole
            // line but not the rest of this one. It is measured again below because its rectangle
            // must lie on the new line.
            if (fresh.Width() < rect->Width()) {
                y += fresh.Height();
                x = 0;
                m = MeasureAt(dc, whole, rect->left, rect->top + y);
                break;
            }
            // 4. Cut between characters.
            const std::vector<size_t> ends = CharacterEnds(whole);
            bool fitted = false;
            // Goes from the longest head down to one character and cuts only at character ends, so
            // no UTF-8 sequence is torn apart.
            for (size_t n = ends.size(); n >= 1; --n) {
                const std::string head = whole.substr(0, ends[n - 1]);
                const CRect hm = MeasureAt(dc, head, rect->left + x, rect->top + y);
                if (hm.right < rect->right) {
                    part->text = head;
                    auto rest = part->Clone();
                    rest->text = TrimLeft(whole.substr(ends[n - 1]));
                    m_parts.insert(m_parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(rest));
                    endsLine = true;
                    m = hm;
                    fitted = true;
                    break;
                }
            }
            if (fitted) break;
            if (x == 0) {
                // Not even one character fits on an empty line: the
                // rectangle is too narrow, and the layout ends here.
                stop = true;
                break;
            }
            // Something already stands on this line, so the part gets another try on an empty one.
            // There x is 0, so that try ends in a placement or in the stop above, and the loop
            // can't run on forever.
            x = 0;
            y += lineHeight;
            part->text = TrimLeft(part->text);
            again = true;
        }
        if (retryInserted) {
            restore();
            // At index 0 this wraps around, and the loop's increment brings it back to 0, which is
            // well defined for an unsigned index.
            --i;  // the pass goes on with the inserted part
            continue;
        }
        if (stop) {
            part->visible = false;
            restore();
            continue;
        }
        // The clamped rectangle lets the end-ellipsis format shorten the text when it is drawn.
        // Raising y in single-line mode hides the parts that follow.
        if (m.right > rect->right) {
            m.right = rect->right;
            if (single) y += lineHeight;
        }
        if (!measuring && m.bottom > rect->bottom) m.bottom = rect->bottom;
        if (!measuring && part->visible) {
            RECT r = m;
            // Widens only the drawing rectangle, so that slanted letters aren't clipped; the
            // rectangle kept for hit testing stays as measured.
            if (part->italic) r.right += italicAllowance;
            dc->DrawText(part->text, &r, kPartFormat);
        }
        part->rect = m;
        part->placed = true;
        x += m.Width();
        if (single) {
            if (x >= rect->right) part->visible = false;
        } else if (endsLine) {
            x = 0;
            y += m.Height();
        }
        if (!measuring && y > rect->bottom) part->visible = false;
        restore();
    }
    m_laidOut = true;
    if (measuring) {
        // The width can shrink but not grow: with a right edge of 200, a widest part ending at 120
        // gives 122, while one ending at 260 leaves 200. For the height, y is the top of the last
        // line, so three lines of 16 give 32 + 16 = 48.
        if (widest + 2 < rect->right) rect->right = widest + 2;
        rect->bottom = single ? rect->top + lineHeight : rect->top + y + lineHeight;
    }
    // The base font is destroyed on return, so the caller's font has to be back in place first.
    dc->SelectObject(oldFont);
    dc->SetBkMode(oldMode);
}

bool CHtmlDraw::HitTestLink(CPoint point, std::string* href) const {
    // The point must be in the coordinates of the rectangle last drawn into.
    if (!m_layoutRect.PtInRect(point)) return false;
    for (const auto& part : m_parts) {
        if (part->link && part->rect.PtInRect(point)) {
            if (href != nullptr) *href = part->href;
            return true;
        }
    }
    return false;
}

bool CHtmlDraw::HitTestCursor(platform::win::HWND window, std::string* href) const {
    POINT p;
    // The cursor comes in screen coordinates, so the hit test works when the text was drawn in
    // this window's client coordinates.
    if (!platform::win::GetCursorPos(&p) || !platform::win::ScreenToClient(window, &p)) return false;
    return HitTestLink(CPoint(p.x, p.y), href);
}

// The result tells whether a link with a target was hit, not whether it opened. With open false
// this is a pure query.
bool CHtmlDraw::ClickLink(CPoint point, bool open) {
    std::string href;
    if (!HitTestLink(point, &href) || href.empty()) return false;
    if (open) OpenLink(href);
    return true;
}

bool CHtmlDraw::ClickLinkAtCursor(platform::win::HWND window) {
    POINT p;
    if (!platform::win::GetCursorPos(&p) || !platform::win::ScreenToClient(window, &p)) return false;
    return ClickLink(CPoint(p.x, p.y), true);
}

// Counts from 0 over link parts, not over anchors: a link wrapped onto two lines takes two
// indexes. When the index isn't found, href is left as it was.
bool CHtmlDraw::GetLinkHref(int index, std::string& href) const {
    int n = 0;
    for (const auto& part : m_parts) {
        if (!part->link) continue;
        if (n++ == index) {
            href = part->href;
            return true;
        }
    }
    return false;
}

bool CHtmlDraw::ClickLinkAt(int index) {
    std::string href;
    if (!GetLinkHref(index, href) || href.empty()) return false;
    OpenLink(href);
    return true;
}

bool CHtmlDraw::OpenLink(const std::string& url) {
    // Each size test asks for at least one character after the prefix, so a bare scheme is
    // refused. The comparison ignores case.
    const bool allowed = (url.size() > 7 && platform::text::EqualsNoCase(url.substr(0, 7), "http://")) ||
                         (url.size() > 8 && platform::text::EqualsNoCase(url.substr(0, 8), "https://")) ||
                         (url.size() > 7 && platform::text::EqualsNoCase(url.substr(0, 7), "mailto:"));
    bool clean = true;
    // Read as unsigned, because where char is signed the bytes of non-ASCII characters would be
    // negative and count as control characters.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) clean = false;
    if (!allowed || !clean) {
        // The log gets at most 200 bytes, with control characters replaced, so that a refused
        // address can't break up the log line.
        std::string shown = url.substr(0, 200);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
            "Link not opened: only http, https and mailto links are (%s)", shown.c_str());
        return false;
    }
    return OpenWithDesktopHandler(url);
}

// Takes six hex digits with or without a leading #: #FF8000 gives red 255, green 128, blue 0. Any
// other length gives 0, which is black, and a pair that doesn't start with a hex digit counts as
// 0.
COLORREF CHtmlDraw::ParseColor(const std::string& input) {
    std::string text;
    if (input.size() == 7 && input[0] == '#')
        text = input.substr(1);
    else if (input.size() == 6)
        text = input;
    else
        return 0;
    unsigned value[3];
    for (int i = 0; i < 3; ++i) {
        const std::string pair = text.substr(static_cast<size_t>(i) * 2, 2);
        char* end = nullptr;
        value[i] = static_cast<unsigned>(std::strtoul(pair.c_str(), &end, 16));
    }
    return RGB(value[0], value[1], value[2]);
}

}  // namespace ui::controls

#include "ui/combos/SkinEditW.h"

#include <algorithm>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/Edit.h"

namespace ui::combos {

using namespace platform::win;

namespace {

std::u16string ToUtf16(const std::u32string& text) {
    std::u16string out;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::u32string FromUtf16(const std::u16string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            out.push_back(U'\uFFFD');
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

// The edit counts characters; the limit counts UTF-16 units.
int UnitsToCharacters(const std::u16string& text, int units) {
    units = std::clamp(units, 0, static_cast<int>(text.size()));
    return static_cast<int>(FromUtf16(text.substr(0, static_cast<size_t>(units))).size());
}

int CharactersToUnits(const std::u16string& text, int characters) {
    return static_cast<int>(ToUtf16(FromUtf16(text).substr(0, static_cast<size_t>(std::max(characters, 0)))).size());
}

std::string Utf8(const std::u16string& text) { return EncodeText(FromUtf16(text)); }

}  // namespace

bool IsGsmEscapeCharacter(char16_t unit) {
    return std::u16string_view(u"^{}\\[~]|\u20AC").find(unit) != std::u16string_view::npos;
}

int CountEscapes(const std::u16string& text, int limit) {
    int count = 0;
    for (size_t position = 0; position < text.size(); ++position) {
        if (!IsGsmEscapeCharacter(text[position])) continue;
        // The character, taking two units after the earlier ones, still ends
        // within the limit.
        if (static_cast<int>(position) + 1 <= limit - (count + 1)) ++count;
    }
    return count;
}

CSkinEditW::CSkinEditW(HWND dialog) {
    Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE, RECT{100, 50, 350, 130},
           dialog, 0);
    m_limit = static_cast<int>(CEdit::kDefaultLimit);
}

CSkinEditW::~CSkinEditW() {
    if (m_hWnd != nullptr) DestroyWindow();
}

std::u16string CSkinEditW::GetWindowTextW() const {
    if (m_hWnd == nullptr) return {};
    const LRESULT length = SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) * 4 + 1, '\0');
    const LRESULT copied = SendMessage(m_hWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(copied, 0)));
    return ToUtf16(DecodeText(text));
}

void CSkinEditW::SetWindowTextW(const std::u16string& text) {
    const std::string utf8 = Utf8(text);
    SendMessage(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(utf8.c_str()));
}

int CSkinEditW::GetTextLength() const { return static_cast<int>(GetWindowTextW().size()); }

void CSkinEditW::SetLimitText(int count) {
    m_limit = count;
    SendMessage(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(std::max(count, 0)), 0);
}

void CSkinEditW::SaveState() {
    m_savedText = GetWindowTextW();
    DWORD start = 0, end = 0;
    SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    m_savedSelStart = CharactersToUnits(m_savedText, static_cast<int>(start));
    m_savedSelEnd = CharactersToUnits(m_savedText, static_cast<int>(end));
}

void CSkinEditW::Restore() {
    SetWindowTextW(m_savedText);
    SendMessage(m_hWnd, EM_SETSEL, static_cast<WPARAM>(UnitsToCharacters(m_savedText, m_savedSelStart)),
                UnitsToCharacters(m_savedText, m_savedSelEnd));
}

void CSkinEditW::OnTextChange() {
    if (m_limit < static_cast<int>(m_savedText.size())) {
        Restore();
        return;
    }
    const std::u16string text = GetWindowTextW();
    const int length = static_cast<int>(text.size());
    // A typed character is refused when every escape character, at two
    // units each, would take the text beyond the limit (also the one that
    // was just typed, which CountEscapes leaves out because it does not fit).
    const int allEscapes = static_cast<int>(std::count_if(text.begin(), text.end(), IsGsmEscapeCharacter));
    if (length + allEscapes > m_limit && length == static_cast<int>(m_savedText.size()) + 1) {
        Restore();
        return;
    }
    const int count = allEscapes > 0 ? CountEscapes(text, m_limit) : 0;
    const int keep = std::clamp(m_limit - count, 0, length);
    const std::u16string kept = text.substr(0, static_cast<size_t>(keep));
    SetWindowTextW(kept);
    const auto caret = static_cast<WPARAM>(UnitsToCharacters(kept, m_limit));
    SendMessage(m_hWnd, EM_SETSEL, caret, static_cast<LPARAM>(caret));
}

}  // namespace ui::combos

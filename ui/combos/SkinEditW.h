#pragma once
// The multi-line text box of the skins that holds its text in UTF-16 (the
// SMS page types its message into it): the flat look and read-only state of
// the skinned edit, and a length limit in which the characters the GSM
// 7-bit alphabet sends with an escape code count twice.
#include <cstdint>
#include <string>

#include "ui/controls/SkinEdit.h"

namespace ui::combos {

// ^ { } \ [ ~ ] | and the euro sign.
bool IsGsmEscapeCharacter(char16_t unit);

// How many escape characters of `text` still end within `limit` units, each
// taking two units after the ones counted before it.
int CountEscapes(const std::u16string& text, int limit);

class CSkinEditW : public ui::controls::CSkinEdit {
public:
    // Makes the window as a child of `dialog`: multi-line, scrolling down,
    // taking Enter, at (100, 50), 250 x 80, no id (the skin places it).
    explicit CSkinEditW(platform::win::HWND dialog);
    ~CSkinEditW() override;

    void SetEnabled(bool enabled) { SetEditable(enabled); }
    std::u16string GetWindowTextW() const;
    void SetWindowTextW(const std::u16string& text);
    bool IsEmpty() const { return GetTextLength() == 0; }
    // In UTF-16 units.
    int GetTextLength() const;
    void SetLimitText(int count);
    int GetLimitText() const { return m_limit; }
    // The text differs from the one SaveState kept.
    bool IsChanged() const { return GetWindowTextW() != m_savedText; }
    void SaveState();
    // Brings a text that went beyond the limit back within it: a single
    // typed character is refused (text and caret as saved), a longer change
    // is cut.
    void OnTextChange();

private:
    void Restore();

    std::u16string m_savedText;
    int32_t m_savedSelStart = 0;
    int32_t m_savedSelEnd = 0;
    int m_limit = 0;
};

}  // namespace ui::combos

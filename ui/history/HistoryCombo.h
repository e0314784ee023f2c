#pragma once
// A combo box that remembers the texts last entered in it: newest first,
// at most ten, kept in the application profile under a section and a value
// prefix its owner chooses ("Count", then one value per entry named
// "<prefix>00", "<prefix>01" ...). Entries added before LoadEntries gave it
// a section live only in the list.
#include <string>
#include <vector>

#include "platform/win/controls/ComboBox.h"

namespace ui::history {

class CHistoryCombo : public platform::win::CComboBox {
public:
    static constexpr int kMaxEntries = 10;

    // Reads "Count" (0 when missing) and that many entries from `section`;
    // a text listed already (letter case aside) is not listed again.
    void LoadEntries(const std::string& section, const std::string& prefix);
    // Writes "Count" and every entry; nothing without a section.
    void SaveEntries();
    // Puts `text` at the top (removing the entry equal to it, letter case
    // aside), drops what lies beyond ten, selects it and saves.
    void AddEntry(const std::string& text);
    // Removes the entry equal to `text` (letter case aside) and saves.
    void RemoveEntry(const std::string& text);
    // The first entry equal to `text` ignoring letter case, -1 when none.
    int FindExact(const std::string& text) const;
    // The newest entry, empty when there is none.
    std::string GetFirstEntry() const;

    const std::string& GetSection() const { return m_section; }
    const std::string& GetPrefix() const { return m_prefix; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    // For the message loop, before it dispatches `msg`: Delete for the combo
    // or its edit while the list is dropped removes the highlighted entry.
    // True when the message was taken.
    bool PreTranslateMessage(const platform::win::MSG& msg);

private:
    int Count() const;
    std::string EntryAt(int index) const;
    // While the list is dropped: the pointer's item becomes the selection.
    void FollowPointer();
    // While the list is dropped: Delete removes the highlighted entry.
    bool OnDeleteKey();

    std::string m_section;
    std::string m_prefix;
};

// The profile value name of entry `index` ("%s%02d").
std::string HistoryValueName(const std::string& prefix, int index);

}  // namespace ui::history

namespace ui::history {

// The stored history of a section: "Count" values named "<prefix>00" ...
// (a missing value reads as an empty text).
std::vector<std::string> ReadHistory(const std::string& section, const std::string& prefix);
// Writes "Count" and every entry; nothing without a section.
void WriteHistory(const std::string& section, const std::string& prefix, const std::vector<std::string>& entries);
// Puts `text` at the top of `entries` (removing the one equal to it, letter
// case aside) and keeps at most ten; an empty text changes nothing.
void AddToHistory(std::vector<std::string>& entries, const std::string& text);

}  // namespace ui::history

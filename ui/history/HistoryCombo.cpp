/*
 * Keeps a most-recent-first history of texts in the application profile, in two forms:
 * CHistoryCombo, where the combo box itself holds the entries, and free functions that work on a
 * plain vector. Both use HistoryValueName for the value names, so they can read each other's data.
 * The combo must go through LoadEntries before its changes are stored, since that sets the
 * section; from then on each change made through its methods is written at once.
 */
#include "ui/history/HistoryCombo.h"

#include <cstdio>

#include "platform/text/Case.h"
#include "platform/win/WindowDisplay.h"
#include "ui/shell/RegistryHelpers.h"

namespace ui::history {

using namespace platform::win;

std::string HistoryValueName(const std::string& prefix, int index) {
    char digits[16];
    // Two digits at least: prefix "Num" and index 7 give "Num07".
    std::snprintf(digits, sizeof digits, "%02d", index);
    return prefix + digits;
}

int CHistoryCombo::Count() const {
    return m_hWnd != nullptr ? static_cast<int>(SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)) : 0;
}

std::string CHistoryCombo::EntryAt(int index) const {
    const LRESULT length = SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    // One character more than the text, because CB_GETLBTEXT also writes the terminating null; the
    // resize below cuts it off again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied =
        SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied < 0 ? 0 : static_cast<size_t>(copied));
    return text;
}

void CHistoryCombo::LoadEntries(const std::string& section, const std::string& prefix) {
    m_section = section;
    m_prefix = prefix;
    const uint32_t count = ui::shell::AppProfileReadDword(section, "Count", 0);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string text =
            ui::shell::AppProfileReadString(section, HistoryValueName(prefix, static_cast<int>(i)), "");
        // Stored duplicates are skipped, so the list can end up shorter than "Count". Missing
        // values read as empty texts, of which at most one is listed. The stored values stay as
        // they are until the next save.
        if (FindExact(text) < 0) SendMessage(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void CHistoryCombo::SaveEntries() {
    // An empty section means that LoadEntries has not named a place to store the entries.
    if (m_section.empty()) return;
    const int count = Count();
    // Failures to write are not the user's concern here: the list stays.
    ui::shell::AppProfileWriteDword(m_section, "Count", static_cast<uint32_t>(count));
    // Values left from a longer history are not deleted, but readers stop at "Count" and never
    // reach them.
    for (int i = 0; i < count; ++i)
        ui::shell::AppProfileWriteString(m_section, HistoryValueName(m_prefix, i), EntryAt(i));
}

void CHistoryCombo::AddEntry(const std::string& text) {
    if (text.empty()) return;
    // Removing first keeps the text from appearing twice and lets a new spelling replace the old:
    // with "abc" listed, adding "ABC" leaves only "ABC", at the top.
    RemoveEntry(text);
    // CB_INSERTSTRING puts the text at index 0 even in a sorted combo. With eleven entries, the
    // loop below deletes index 10, the oldest.
    SendMessage(m_hWnd, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    while (Count() > kMaxEntries) SendMessage(m_hWnd, CB_DELETESTRING, kMaxEntries, 0);
    SendMessage(m_hWnd, CB_SETCURSEL, 0, 0);
    SaveEntries();
}

void CHistoryCombo::RemoveEntry(const std::string& text) {
    const int index = FindExact(text);
    if (index >= 0) SendMessage(m_hWnd, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SaveEntries();
}

int CHistoryCombo::FindExact(const std::string& text) const {
    const int count = Count();
    for (int i = 0; i < count; ++i)
        if (platform::text::CompareNoCase(EntryAt(i), text) == 0) return i;
    return -1;
}

std::string CHistoryCombo::GetFirstEntry() const { return Count() > 0 ? EntryAt(0) : std::string(); }

// Reads the cursor position rather than the message's coordinates, which are relative to the
// combo, and converts it to the list's client area for the hit test.
void CHistoryCombo::FollowPointer() {
    HWND list = GetListHwnd();
    if (list == nullptr || SendMessage(m_hWnd, CB_GETDROPPEDSTATE, 0, 0) == 0) return;
    POINT at;
    GetCursorPos(&at);
    ScreenToClient(list, &at);
    const LRESULT hit = SendMessage(list, LB_ITEMFROMPOINT, 0, MakeLParam(at.x, at.y));
    // A nonzero high word means the pointer is outside the list, and the selection then stays.
    if (HiWord(static_cast<uintptr_t>(hit)) == 0)
        SendMessage(m_hWnd, CB_SETCURSEL, LoWord(static_cast<uintptr_t>(hit)), 0);
}

// Returns false while the list is closed, so that Delete keeps its usual meaning in the edit.
// While it is dropped the key counts as taken even with nothing selected.
bool CHistoryCombo::OnDeleteKey() {
    if (SendMessage(m_hWnd, CB_GETDROPPEDSTATE, 0, 0) == 0) return false;
    const LRESULT selected = SendMessage(m_hWnd, CB_GETCURSEL, 0, 0);
    if (selected >= 0) {
        SendMessage(m_hWnd, CB_DELETESTRING, static_cast<WPARAM>(selected), 0);
        SaveEntries();
    }
    return true;
}

bool CHistoryCombo::PreTranslateMessage(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_DELETE) return false;
    // The edit is a separate window that receives its own key messages, so WindowProc would not
    // see them. The null test keeps a message without a window from matching a combo that has no
    // edit.
    if (msg.hwnd != m_hWnd && (msg.hwnd == nullptr || msg.hwnd != GetEditHwnd())) return false;
    return OnDeleteKey();
}

LRESULT CHistoryCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEMOVE) FollowPointer();
    // Handles Delete when the combo itself receives the key; when the list is closed it goes on to
    // the base class.
    if (message == WM_KEYDOWN && wParam == VK_DELETE && OnDeleteKey()) return 0;
    return CComboBox::WindowProc(message, wParam, lParam);
}

}  // namespace ui::history

namespace ui::history {

// Unlike LoadEntries this keeps duplicates and empty texts, so the result has exactly "Count"
// elements.
std::vector<std::string> ReadHistory(const std::string& section, const std::string& prefix) {
    std::vector<std::string> entries;
    const uint32_t count = ui::shell::AppProfileReadDword(section, "Count", 0);
    for (uint32_t i = 0; i < count; ++i)
        entries.push_back(ui::shell::AppProfileReadString(section, HistoryValueName(prefix, static_cast<int>(i)), ""));
    return entries;
}

void WriteHistory(const std::string& section, const std::string& prefix, const std::vector<std::string>& entries) {
    if (section.empty()) return;
    ui::shell::AppProfileWriteDword(section, "Count", static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        ui::shell::AppProfileWriteString(section, HistoryValueName(prefix, static_cast<int>(i)), entries[i]);
}

// Same order of steps as AddEntry, but nothing is stored; the caller passes the result to
// WriteHistory. Adding "b" to "a", "B" gives "b", "a".
void AddToHistory(std::vector<std::string>& entries, const std::string& text) {
    if (text.empty()) return;
    std::erase_if(entries, [&](const std::string& entry) { return platform::text::CompareNoCase(entry, text) == 0; });
    entries.insert(entries.begin(), text);
    // The newest entry is in front, so the cut takes the oldest ones off the end.
    if (entries.size() > static_cast<size_t>(CHistoryCombo::kMaxEntries)) entries.resize(CHistoryCombo::kMaxEntries);
}

}  // namespace ui::history

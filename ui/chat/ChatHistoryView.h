#pragma once
// The chat history viewer's content: a history file transformed by the
// style sheet it names (libxslt), the resulting HTML table read back into
// rows, and the table drawn cell by cell with the mini-HTML renderer, the
// texts shown as typed.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace ui::chat {

struct TChatHistoryTable {
    struct TRow {
        std::vector<std::string> cells;  // Date, Time, From, To, Message
        bool striped = false;
    };
    std::string title;
    std::vector<std::string> headers;
    std::vector<TRow> rows;
};

// Applies the style sheet at `styleSheetPath` to the history file: no
// network, no files written, no entities or external DTDs loaded.
bool TransformChatHistory(const std::string& historyPath, const std::string& styleSheetPath, std::string& html,
                          std::string* error = nullptr);
// The title, the header cells and the rows of the transformed page.
bool ReadChatHistoryTable(const std::string& html, TChatHistoryTable& table);
// A cell's text for the mini-HTML renderer: its tags are shown, not obeyed.
std::string PlainCellText(const std::string& text);
// Draws the table into `rect`: header row, zebra stripes, column widths in
// the style sheet's proportions once date and time have their room.
void DrawChatHistory(platform::gdi::CDC& dc, const platform::gdi::CRect& rect, const TChatHistoryTable& table);
// How many of the rows fit whole under the header in `rect`.
size_t ChatHistoryRowsShown(platform::gdi::CDC& dc, const platform::gdi::CRect& rect, const TChatHistoryTable& table);

}  // namespace ui::chat

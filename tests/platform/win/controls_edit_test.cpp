/*
 * Sends keys, clipboard commands and edit messages to edit controls and checks the text,
 * selection, notifications and rendered pictures that result. Text goes in and out as UTF-8, while
 * selections, limits and caret positions count characters. Several tests run as one long sequence
 * on a single edit, each step starting from the text, selection and undo state the last one left.
 * The clipboard is shared by all windows, so a test sets it before it relies on its content.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls/Edit.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

// Sends one WM_CHAR for each decoded character, not for each byte: "Grüße" is 7 bytes but 5
// messages.
void Type(HWND edit, const std::string& text) {
    for (char32_t c : DecodeText(text)) SendMessage(edit, WM_CHAR, static_cast<WPARAM>(c), 0);
}

// Builds the notes expected for count changes, each of them EN_UPDATE followed by EN_CHANGE. Tests
// compare the whole list, so a missing, extra or swapped note fails.
std::vector<Note> Changes(int id, int count) {
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i) {
        notes.push_back(Command(id, EN_UPDATE));
        notes.push_back(Command(id, EN_CHANGE));
    }
    return notes;
}

std::pair<DWORD, DWORD> Selection(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    // The positions come back through the two pointers as full DWORDs. The message's packed return
    // value has only 16 bits for each.
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

TEST(ControlsLook, EditsInTheirStates) {
    Sheet sheet(2 * look::kMargin + 3 * 200 + 2 * 12, 230);
    auto cell = [](int column, int row) {
        const int left = look::kMargin + column * 212;
        const int top = look::kMargin + row * 36;
        return RECT{left, top, left + 200, top + look::kEditHeight};
    };
    HWND normal = sheet.Add("Edit", 0, cell(0, 0), 1, "Normal text");
    (void)normal;
    HWND hover = sheet.Add("Edit", 0, cell(1, 0), 2, "Hover");
    Hover(hover);
    HWND focused = sheet.Add("Edit", 0, cell(2, 0), 3, "Focused, part selected");
    // Several edits in this picture are drawn as focused, though only one window at a time can
    // hold the real keyboard focus.
    ShowFocus(focused);
    // Characters 9 up to but not including 13 are the word "part".
    SendMessage(focused, EM_SETSEL, 9, 13);
    HWND disabled = sheet.Add("Edit", 0, cell(0, 1), 4, "Disabled");
    Disable(disabled);
    sheet.Add("Edit", ES_READONLY, cell(1, 1), 5, "Read-only");
    HWND password = sheet.Add("Edit", ES_PASSWORD, cell(2, 1), 6, "secret");
    ShowFocus(password);
    // An empty selection at 6 puts the caret behind the last of the six masked characters.
    SendMessage(password, EM_SETSEL, 6, 6);
    HWND cue = sheet.Add("Edit", 0, cell(0, 2), 7);
    SendText(cue, EM_SETCUEBANNER, 0, "Search contacts");
    HWND longText = sheet.Add("Edit", ES_AUTOHSCROLL, cell(1, 2), 8);
    ShowFocus(longText);
    // Typed rather than given at creation, so the caret moves along with the text and the field
    // has to scroll after it.
    Type(longText, "A longer text that scrolls to keep the caret in view");
    sheet.Add("Edit", ES_RIGHT | ES_NUMBER, cell(2, 2), 9, "0031000");
    HWND multi = sheet.Add("Edit", ES_MULTILINE | WS_VSCROLL, RECT{12, 120, 412, 218}, 10,
                           "Multi-line text wraps at word boundaries so that each line fits the field.\r\n"
                           "A second paragraph: Grüße Ωμέγα Привет.");
    ShowFocus(multi);
    // The selection runs from the start of "boundaries" to just after the "f" of "fits".
    SendMessage(multi, EM_SETSEL, 30, 60);
    EXPECT_TRUE(sheet.Matches("edits"));
}

// WM_SETFONT: the text, the caret, the selection and the cue banner in the
// font given; WM_GETFONT gives it back; none given again: the body font.
TEST(ControlsLook, EditsInTheFontTheyAreGiven) {
    Sheet sheet(2 * look::kMargin + 2 * 200 + 12, 2 * look::kMargin + 2 * 32 + 12);
    auto cell = [](int column, int row) {
        const int left = look::kMargin + column * 212;
        const int top = look::kMargin + row * 44;
        return RECT{left, top, left + 200, top + 32};
    };
    platform::gdi::LOGFONT large{};
    // A negative height asks for the height of the characters themselves, without the internal
    // leading.
    large.lfHeight = -19;
    platform::gdi::CFont largeFont;
    ASSERT_TRUE(largeFont.CreateFontIndirect(&large));
    platform::gdi::LOGFONT bold{};
    bold.lfHeight = -13;
    bold.lfWeight = 700;
    platform::gdi::CFont boldFont;
    ASSERT_TRUE(boldFont.CreateFontIndirect(&bold));
    auto give = [](HWND edit, const platform::gdi::CFont* font) {
        // A null font sends a zero handle, which brings back the body font. The last argument asks
        // for a redraw at once.
        SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr), 1);
    };
    HWND number = sheet.Add("Edit", 0, cell(0, 0), 1, "+31 20 123 4567");
    give(number, &largeFont);
    HWND selected = sheet.Add("Edit", 0, cell(1, 0), 2, "Selected part");
    give(selected, &largeFont);
    ShowFocus(selected);
    SendMessage(selected, EM_SETSEL, 0, 8);
    HWND cue = sheet.Add("Edit", 0, cell(0, 1), 3);
    give(cue, &boldFont);
    SendText(cue, EM_SETCUEBANNER, 0, "Name or number");
    HWND back = sheet.Add("Edit", 0, cell(1, 1), 4, "Body font again");
    give(back, &largeFont);
    give(back, nullptr);
    // Zero here means that no font is set, so the body font is not reported as a handle.
    EXPECT_EQ(SendMessage(back, WM_GETFONT, 0, 0), 0);
    platform::gdi::LOGFONT kept{};
    // Reads the font through the handle the edit answers with and compares its height, since that
    // handle belongs to the edit's own copy and need not equal the one given.
    ASSERT_TRUE(platform::gdi::GetFontLogFont(
        reinterpret_cast<platform::gdi::HFONT>(SendMessage(number, WM_GETFONT, 0, 0)), &kept));
    EXPECT_EQ(kept.lfHeight, -19);
    // The field keeps its own copy: the font given may go.
    largeFont.DeleteObject();
    EXPECT_TRUE(sheet.Matches("edits-fonts"));
}

TEST(EditMessages, EveryChangeNotifiesOnce) {
    Sheet sheet(300, 100);
    HWND edit = sheet.Add("Edit", 0, RECT{0, 0, 200, 24}, 4);
    Type(edit, "Grüße");
    EXPECT_EQ(TextOf(edit), "Grüße");
    // Five characters typed make five pairs of notes, although two of the letters take two bytes
    // each.
    EXPECT_EQ(sheet.host.notes, Changes(4, 5));
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{5}, DWORD{5}));  // characters, not bytes
    sheet.host.notes.clear();
    SendMessage(edit, WM_CHAR, 0x08, 0);  // Backspace
    EXPECT_EQ(TextOf(edit), "Grüß");
    SendMessage(edit, EM_SETSEL, 0, 2);
    SendMessage(edit, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(TextOf(edit), "üß");
    SendMessage(edit, EM_SETSEL, 0, 0);
    SendMessage(edit, WM_CHAR, 0x08, 0);  // nothing before the caret: no change
    // An end of -1 selects up to the end of the text, here 0 to 2.
    SendMessage(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{2}));
    SendText(edit, EM_REPLACESEL, 1, "Ωμέγα");
    EXPECT_EQ(TextOf(edit), "Ωμέγα");
    // The three changes are the first Backspace, the Delete and the replacement. Replacing a
    // selection counts as one change, not as a deletion and an insertion, and the Backspace at the
    // start counts as none.
    EXPECT_EQ(sheet.host.notes, Changes(4, 3));
    sheet.host.notes.clear();
    SendText(edit, WM_SETTEXT, 0, "new");  // single line: WM_SETTEXT notifies too
    EXPECT_EQ(sheet.host.notes, Changes(4, 1));
    // WM_SETTEXT also clears the modified flag and the undo step, both of which the edits above
    // had set.
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), 0);
    EXPECT_EQ(SendMessage(edit, EM_CANUNDO, 0, 0), 0);
}

TEST(EditMessages, MultiLineSetTextIsQuietAndComesBackWithCrLf) {
    Sheet sheet(300, 200);
    HWND edit = sheet.Add("Edit", ES_MULTILINE | ES_AUTOHSCROLL, RECT{0, 0, 200, 100}, 4);
    // Mixes a lone line feed with a full CR LF. Both count as one line break and both are read
    // back as CR LF.
    SendText(edit, WM_SETTEXT, 0, "one\ntwo\r\nthree");
    EXPECT_TRUE(sheet.host.notes.empty());
    EXPECT_EQ(TextOf(edit), "one\r\ntwo\r\nthree");
    EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 3);
    // A line break counts as one character in positions: "one" is 0 to 2, its break 3, "two" 4 to
    // 6, its break 7, so "three" starts at 8. Counting CR and LF apart would give 10.
    EXPECT_EQ(SendMessage(edit, EM_LINEINDEX, 2, 0), 8);
    // EM_LINELENGTH takes a character position, not a line number. Position 8 lies in "three",
    // which has 5 characters.
    EXPECT_EQ(SendMessage(edit, EM_LINELENGTH, 8, 0), 5);
    EXPECT_EQ(SendMessage(edit, EM_LINEFROMCHAR, 5, 0), 1);
    // Position 3 is behind "one" and before its break, so Enter adds an empty line there.
    SendMessage(edit, EM_SETSEL, 3, 3);
    SendMessage(edit, WM_CHAR, 0x0D, 0);
    EXPECT_EQ(TextOf(edit), "one\r\n\r\ntwo\r\nthree");
}

// A single line given a text with line breaks keeps the text as it was
// given and shows the breaks as nothing: it looks as the text without them.
TEST(EditMessages, ASingleLineShowsTheLineBreaksItIsGivenAsNothing) {
    Sheet sheet(300, 100);
    HWND broken = sheet.Add("Edit", 0, RECT{0, 0, 200, 24}, 4, "Call\r\nended");
    HWND joined = sheet.Add("Edit", 0, RECT{0, 40, 200, 64}, 5, "Callended");
    SendText(broken, WM_SETTEXT, 0, "Call\r\nended\n");
    EXPECT_EQ(TextOf(broken), "Call\r\nended\n");
    Sheet::Pump();
    // Both edits are 200 by 24, so the two pictures can be compared pixel by pixel even though the
    // edits stand at different places on the sheet.
    platform::gdi::HBITMAP a = RenderWindow(broken);
    platform::gdi::HBITMAP b = RenderWindow(joined);
    EXPECT_EQ(goldentest::CountDifferentPixels(a, b, 0), 0);
    platform::gdi::DeleteObject(a);
    platform::gdi::DeleteObject(b);
}

TEST(EditMessages, LimitCutsTypingPasteAndReplacement) {
    Sheet sheet(300, 100);
    HWND edit = sheet.Add("Edit", 0, RECT{0, 0, 200, 24}, 4);
    SendMessage(edit, EM_LIMITTEXT, 5, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 5);
    Type(edit, "abcdefg");
    EXPECT_EQ(TextOf(edit), "abcde");
    std::vector<Note> expected = Changes(4, 5);
    // The first five letters fit and notify as changes. "f" and "g" are refused, each with an
    // EN_MAXTEXT and no change notes.
    expected.push_back(Command(4, EN_MAXTEXT));
    expected.push_back(Command(4, EN_MAXTEXT));
    EXPECT_EQ(sheet.host.notes, expected);
    // Replacing two characters by four: what stays plus what comes keeps
    // the limit, so two of them fit.
    SendMessage(edit, EM_SETSEL, 1, 3);
    SetClipboardText("WXYZ");
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(edit), "aWXde");
    SendMessage(edit, EM_SETSEL, 0, -1);
    // The program's own replacement is held to the limit as well. With everything selected nothing
    // stays, so five of the nine digits fit.
    SendText(edit, EM_REPLACESEL, 1, "123456789");
    EXPECT_EQ(TextOf(edit), "12345");
    // A lower limit keeps the text already there; WM_SETTEXT is not limited.
    SendMessage(edit, EM_LIMITTEXT, 2, 0);
    EXPECT_EQ(TextOf(edit), "12345");
    SendText(edit, WM_SETTEXT, 0, "longer than two");
    EXPECT_EQ(TextOf(edit), "longer than two");
    // Zero does not forbid text: it sets the largest limit the edit supports.
    SendMessage(edit, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), static_cast<LRESULT>(CEdit::kMaxLimit));
}

TEST(EditMessages, UndoTakesBackATypingRunAndRedoes) {
    Sheet sheet(300, 100);
    HWND edit = sheet.Add("Edit", 0, RECT{0, 0, 200, 24}, 4, "call ");
    // Text given at creation is no step that could be undone.
    EXPECT_EQ(SendMessage(edit, EM_CANUNDO, 0, 0), 0);
    // Puts the caret behind the space, so that the typed name follows "call ".
    SendMessage(edit, EM_SETSEL, 5, 5);
    Type(edit, "alice");
    EXPECT_EQ(SendMessage(edit, EM_CANUNDO, 0, 0), 1);
    sheet.host.notes.clear();
    EXPECT_EQ(SendMessage(edit, EM_UNDO, 0, 0), 1);
    EXPECT_EQ(TextOf(edit), "call ");
    // The five letters are one typing run, so one undo removes them together and reports a single
    // change.
    EXPECT_EQ(sheet.host.notes, Changes(4, 1));
    // There is a single undo step that swaps back and forth, so undoing the undo brings the typed
    // run back.
    SendMessage(edit, WM_CHAR, 0x1A, 0);  // Ctrl+Z again: redo
    EXPECT_EQ(TextOf(edit), "call alice");
    // Moving the caret ends a run: only the second run is undone.
    SendMessage(edit, EM_SETSEL, 0, 0);
    Type(edit, "Do ");
    SendMessage(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(TextOf(edit), "call alice");
    SendMessage(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_EQ(SendMessage(edit, EM_UNDO, 0, 0), 0);
    // EM_REPLACESEL that may not be undone empties the undo step.
    SendText(edit, EM_REPLACESEL, 0, "x");
    EXPECT_EQ(SendMessage(edit, EM_CANUNDO, 0, 0), 0);
}

TEST(EditMessages, ClipboardCutCopyPasteAndPasswords) {
    Sheet sheet(300, 100);
    HWND edit = sheet.Add("Edit", 0, RECT{0, 0, 200, 24}, 4, "Grüße Ωμέγα 你好");
    SendMessage(edit, EM_SETSEL, 6, 11);
    SendMessage(edit, WM_COPY, 0, 0);
    std::string clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, "Ωμέγα");
    // Positions 6 to 11 are still selected after the copy. Cutting them leaves the spaces from
    // both sides, hence the two spaces in the text below.
    SendMessage(edit, WM_CHAR, 0x18, 0);  // Ctrl+X
    EXPECT_EQ(TextOf(edit), "Grüße  你好");
    SendMessage(edit, EM_SETSEL, 0, 0);
    SendMessage(edit, WM_CHAR, 0x16, 0);  // Ctrl+V
    EXPECT_EQ(TextOf(edit), "ΩμέγαGrüße  你好");
    // A single line takes the first line of what is pasted.
    SetClipboardText("first\r\nsecond");
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(edit), "first");
    // Bytes that are no UTF-8 come in as U+FFFD, never as raw bytes.
    SetClipboardText(std::string("a\xFF\xC3", 3));
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(edit), "a\xEF\xBF\xBD\xEF\xBF\xBD");

    HWND password = sheet.Add("Edit", ES_PASSWORD, RECT{0, 30, 200, 54}, 5, "secret");
    // With ES_PASSWORD and no other setting, the mask is the bullet, U+2022.
    EXPECT_EQ(SendMessage(password, EM_GETPASSWORDCHAR, 0, 0), 0x2022);
    SetClipboardText("unchanged");
    // Selects the whole password first, so that a copy or cut would have something to take. The
    // clipboard and the field must both stay as they were.
    SendMessage(password, EM_SETSEL, 0, -1);
    SendMessage(password, WM_COPY, 0, 0);
    SendMessage(password, WM_CHAR, 0x03, 0);
    SendMessage(password, WM_KEYDOWN, VK_INSERT, 0);
    SendMessage(password, WM_CUT, 0, 0);
    SendMessage(password, WM_CHAR, 0x18, 0);
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, "unchanged");
    EXPECT_EQ(TextOf(password), "secret");
    SendMessage(password, WM_PASTE, 0, 0);  // pasting into it is fine
    EXPECT_EQ(TextOf(password), "unchanged");
}

TEST(EditMessages, ReadOnlyAndNumberEditsRefuseWhatTheyMayNotTake) {
    Sheet sheet(300, 100);
    HWND edit = sheet.Add("Edit", ES_READONLY, RECT{0, 0, 200, 24}, 4, "fixed");
    SetClipboardText("pasted");
    // With the whole text selected, any of the four attempts below would visibly change it if it
    // were let through.
    SendMessage(edit, EM_SETSEL, 0, -1);
    Type(edit, "x");
    SendMessage(edit, WM_PASTE, 0, 0);
    SendMessage(edit, WM_CUT, 0, 0);
    SendMessage(edit, WM_CHAR, 0x08, 0);
    EXPECT_EQ(TextOf(edit), "fixed");
    EXPECT_TRUE(sheet.host.notes.empty());
    // Replaces the selected "fixed" and leaves the caret behind "program", which is where the "!"
    // lands once the edit is writable again.
    SendText(edit, EM_REPLACESEL, 0, "program");  // the program may change it
    EXPECT_EQ(TextOf(edit), "program");
    SendMessage(edit, EM_SETREADONLY, 0, 0);
    Type(edit, "!");
    EXPECT_EQ(TextOf(edit), "program!");

    HWND number = sheet.Add("Edit", ES_NUMBER, RECT{0, 30, 200, 54}, 5);
    // Letters, the dash and the space are dropped one by one, and the digits around them still
    // arrive.
    Type(number, "0a3-1 9");
    EXPECT_EQ(TextOf(number), "0319");
    SetClipboardText("+49 (30) 12");
    // Pasted text is filtered, not refused as a whole: the digits 493012 are added at the caret.
    SendMessage(number, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(number), "0319493012");
}

TEST(EditMessages, OutsideBuffersAreNeverOverrun) {
    Sheet sheet(300, 200);
    HWND edit = sheet.Add("Edit", ES_MULTILINE | ES_AUTOHSCROLL, RECT{0, 0, 200, 100}, 4, "Grüße\nsecond line");
    char buffer[16];
    // EM_GETLINE: the buffer's first two bytes say its size.
    struct Case {
        // The size is given in bytes and copied is the number of bytes expected back, which can be
        // less than the size.
        WPARAM line;
        uint16_t size;
        LRESULT copied;
        std::string text;
    };
    const Case cases[] = {{0, 16, 7, "Grüße"}, {0, 3, 2, "Gr"}, {0, 5, 4, "Grü"}, {1, 6, 6, "second"}, {5, 16, 0, ""}};
    for (const Case& c : cases) {
        std::memset(buffer, 'x', sizeof buffer);
        // Writes the size over the first two bytes, after the fill, because the edit reads it from
        // there before it copies the line.
        std::memcpy(buffer, &c.size, sizeof c.size);
        const LRESULT n = SendMessage(edit, EM_GETLINE, c.line, reinterpret_cast<LPARAM>(buffer));
        EXPECT_EQ(n, c.copied) << c.size;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.text);
        // Everything from the given size on must still hold the fill. The loop never starts below
        // 2, since the first two bytes held the size.
        for (size_t i = std::max<size_t>(c.size, 2); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'x') << c.size;
    }
    EXPECT_EQ(SendMessage(edit, EM_GETLINE, 0, 0), 0);
    // A clipboard far beyond the limit fills the edit up to it.
    SendMessage(edit, EM_LIMITTEXT, 1000, 0);
    // About a million characters against a limit of 1000. The old text is selected and so makes
    // room, and all 1000 come from the clipboard.
    SetClipboardText(std::string(1 << 20, 'z'));
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 1000);
    // Odd sizes: a zero-size edit lays out and paints.
    HWND tiny = sheet.Add("Edit", ES_MULTILINE, RECT{0, 110, 0, 110}, 5, "text in no room");
    SendMessage(tiny, EM_SETSEL, 0, -1);
    Type(tiny, "typed");
    UpdateWindow(tiny);
    EXPECT_EQ(TextOf(tiny), "typed");
}

TEST(EditMessages, KeysMoveTheCaretByCharacters) {
    Sheet sheet(300, 100);
    HWND edit = sheet.Add("Edit", 0, RECT{0, 0, 200, 24}, 4, "añb 你好");
    SendMessage(edit, EM_SETSEL, 0, 0);
    // The text has six characters in eleven bytes. The second step right passes the two-byte "ñ"
    // at once, End lands on 6, and a step left passes a three-byte character. Left at position 0
    // stays there.
    const std::pair<int, DWORD> steps[] = {{VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_END, 6},
                                           {VK_LEFT, 5},  {VK_HOME, 0},  {VK_LEFT, 0}};
    for (const auto& [key, caret] : steps) {
        SendMessage(edit, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
        EXPECT_EQ(Selection(edit), std::make_pair(caret, caret)) << key;
    }
    SendMessage(edit, WM_CHAR, 0x01, 0);  // Ctrl+A
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{6}));
    // A click puts the caret at the nearest boundary.
    SendMessage(edit, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(2, 12));
    SendMessage(edit, WM_LBUTTONUP, 0, MakeLParam(2, 12));
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{0}));
    EXPECT_EQ(GetFocus(), edit);
    SetFocus(nullptr);
}

}  // namespace

namespace {

using namespace controltest;

TEST(ControlsLook, MultiLineEditScrolledByTheWheel) {
    Sheet sheet(240, 100);
    std::string text;
    // The last line gets no break, as one more break would add an empty thirteenth line and move
    // the end of the scroll range.
    for (int i = 1; i <= 12; ++i) text += "Line " + std::to_string(i) + (i < 12 ? "\r\n" : "");
    HWND edit = sheet.Add("Edit", ES_MULTILINE | WS_VSCROLL, RECT{12, 12, 228, 88}, 1, text);
    // The wheel distance is the signed high word, and -120 is one notch towards the user, which
    // scrolls three lines here.
    SendMessage(edit, WM_MOUSEWHEEL, MakeWParam(0, static_cast<unsigned>(-120)), 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
    // Further notches go from 3 to 6 and then stop at 8, where the last four of the twelve lines
    // fill the view. The remaining ones change nothing.
    for (int i = 0; i < 5; ++i) SendMessage(edit, WM_MOUSEWHEEL, MakeWParam(0, static_cast<unsigned>(-120)), 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 12 - 4);  // the last line at the bottom
    EXPECT_TRUE(sheet.Matches("edit-scrolled"));
}

}  // namespace

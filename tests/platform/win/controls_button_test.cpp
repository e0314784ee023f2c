#include <gtest/gtest.h>
#include <cstring>

#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/controls/Button.h"
#include "platform/win/controls/ListView.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

constexpr int kColumn = 112;

RECT Cell(int column, int top, int height, int width = kColumn - 12) {
    const int left = look::kMargin + column * kColumn;
    return RECT{left, top, left + width, top + height};
}

TEST(ControlsLook, ButtonsInTheirStates) {
    Sheet sheet(look::kMargin * 2 + 7 * kColumn - 12, 300);
    int id = 100;
    // Push buttons: normal, hover, pressed, disabled, focused, default, default hover.
    std::vector<HWND> push;
    const char* names[] = {"Normal", "Hover", "Pressed", "Disabled", "Focused", "Default", "Default hover"};
    for (int i = 0; i < 7; ++i)
        push.push_back(sheet.Add("Button", i >= 5 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                                 Cell(i, look::kMargin, look::kButtonHeight), ++id, names[i]));
    Hover(push[1]);
    SendMessage(push[2], BM_SETSTATE, 1, 0);
    Disable(push[3]);
    ShowFocus(push[4]);
    Hover(push[6]);
    // Check boxes: unchecked, hover, checked, mixed, disabled, disabled checked, focused.
    std::vector<HWND> checks;
    const char* checkNames[] = {"Unchecked", "Hover", "Checked", "Mixed", "Disabled", "Disabled on", "Focused"};
    for (int i = 0; i < 7; ++i)
        checks.push_back(sheet.Add("Button", BS_AUTO3STATE, Cell(i, 52, look::kCheckHeight), ++id, checkNames[i]));
    Hover(checks[1]);
    SendMessage(checks[2], BM_SETCHECK, BST_CHECKED, 0);
    SendMessage(checks[3], BM_SETCHECK, BST_INDETERMINATE, 0);
    Disable(checks[4]);
    SendMessage(checks[5], BM_SETCHECK, BST_CHECKED, 0);
    Disable(checks[5]);
    ShowFocus(checks[6]);
    // Radio buttons in the same states (no mixed one: pressed instead).
    std::vector<HWND> radios;
    const char* radioNames[] = {"Off", "Hover", "On", "Pressed", "Disabled", "Disabled on", "Focused"};
    for (int i = 0; i < 7; ++i)
        radios.push_back(sheet.Add("Button", BS_RADIOBUTTON, Cell(i, 82, look::kCheckHeight), ++id, radioNames[i]));
    Hover(radios[1]);
    SendMessage(radios[2], BM_SETCHECK, BST_CHECKED, 0);
    SendMessage(radios[3], BM_SETSTATE, 1, 0);
    Disable(radios[4]);
    SendMessage(radios[5], BM_SETCHECK, BST_CHECKED, 0);
    Disable(radios[5]);
    ShowFocus(radios[6]);
    // A group box holding a main action, and a push-like check box; a
    // label that is too long is elided.
    sheet.Add("Button", BS_GROUPBOX, RECT{12, 116, 356, 224}, ++id, "Connection");
    sheet.Add("Button", BS_AUTORADIOBUTTON | WS_GROUP, RECT{24, 140, 200, 158}, ++id, "Automatic");
    HWND manual = sheet.Add("Button", BS_AUTORADIOBUTTON, RECT{24, 164, 200, 182}, ++id, "Manual");
    SendMessage(manual, BM_CLICK, 0, 0);
    sheet.Add("Button", BS_DEFPUSHBUTTON, RECT{220, 180, 344, 180 + look::kMainActionHeight}, ++id, "Call");
    HWND like = sheet.Add("Button", BS_AUTOCHECKBOX | BS_PUSHLIKE, RECT{368, 124, 468, 148}, ++id, "Mute");
    SendMessage(like, BM_CLICK, 0, 0);
    sheet.Add("Button", BS_PUSHBUTTON, RECT{480, 124, 560, 148}, ++id, "A label far too long to fit");
    sheet.Add("Static", SS_LEFT, RECT{368, 164, 600, 200}, ++id,
              "Static text wraps at word boundaries when it is longer than its control.");
    sheet.Add("Static", SS_RIGHT, RECT{608, 124, 770, 142}, ++id, "Right aligned");
    sheet.Add("Static", SS_CENTER, RECT{608, 148, 770, 166}, ++id, "Centred");
    HWND off = sheet.Add("Static", SS_LEFT, RECT{608, 172, 770, 190}, ++id, "Disabled label");
    Disable(off);
    sheet.Add("Static", SS_ETCHEDHORZ, RECT{12, 240, 770, 241}, ++id);
    sheet.Add("Static", SS_GRAYFRAME, RECT{12, 252, 112, 288}, ++id);
    sheet.Add("Static", SS_GRAYRECT, RECT{124, 252, 224, 288}, ++id);
    HWND picture = sheet.Add("Static", SS_BITMAP | SS_CENTERIMAGE, RECT{236, 252, 336, 288}, ++id);
    std::vector<uint32_t> pixels(24 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) pixels[y * 24 + x] = ((x / 6 + y / 6) % 2) ? 0xFF2E9E5B : 0xFFF2C14E;
    platform::gdi::HBITMAP bitmap = platform::gdi::CreateBitmapFromPixels(24, 24, pixels.data());
    SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    EXPECT_TRUE(sheet.Matches("buttons"));
    sheet.host.DestroyWindow();
    platform::gdi::DeleteObject(bitmap);
}

}  // namespace

namespace {

using namespace controltest;

// What the parent hears, and the check afterwards, for each way of pressing
// a button.
TEST(ButtonMessages, ClickedOnlyOnReleaseInsideOrByKeyOrMessage) {
    struct Case {
        const char* name;
        DWORD style;
        std::vector<std::pair<UINT, LPARAM>> input;  // message, lParam (a point) or wParam for keys
        std::vector<Note> notes;
        LRESULT check;
    };
    const LPARAM inside = MakeLParam(10, 10);
    const LPARAM outside = MakeLParam(300, 10);
    const Case cases[] = {
        {"press and release inside",
         BS_PUSHBUTTON,
         {{WM_LBUTTONDOWN, inside}, {WM_LBUTTONUP, inside}},
         {Command(7, BN_CLICKED)},
         0},
        {"press inside, release outside",
         BS_PUSHBUTTON,
         {{WM_LBUTTONDOWN, inside}, {WM_MOUSEMOVE, outside}, {WM_LBUTTONUP, outside}},
         {},
         0},
        {"out and back in before release",
         BS_PUSHBUTTON,
         {{WM_LBUTTONDOWN, inside}, {WM_MOUSEMOVE, outside}, {WM_MOUSEMOVE, inside}, {WM_LBUTTONUP, inside}},
         {Command(7, BN_CLICKED)},
         0},
        {"release without a press", BS_PUSHBUTTON, {{WM_LBUTTONUP, inside}}, {}, 0},
        {"space down and up",
         BS_PUSHBUTTON,
         {{WM_KEYDOWN, VK_SPACE}, {WM_KEYUP, VK_SPACE}},
         {Command(7, BN_CLICKED)},
         0},
        {"space up alone", BS_PUSHBUTTON, {{WM_KEYUP, VK_SPACE}}, {}, 0},
        {"BM_CLICK", BS_DEFPUSHBUTTON, {{BM_CLICK, 0}}, {Command(7, BN_CLICKED)}, 0},
        {"auto check box toggles", BS_AUTOCHECKBOX, {{BM_CLICK, 0}}, {Command(7, BN_CLICKED)}, BST_CHECKED},
        {"auto check box twice",
         BS_AUTOCHECKBOX,
         {{BM_CLICK, 0}, {BM_CLICK, 0}},
         {Command(7, BN_CLICKED), Command(7, BN_CLICKED)},
         BST_UNCHECKED},
        {"plain check box leaves the check to the parent",
         BS_CHECKBOX,
         {{BM_CLICK, 0}},
         {Command(7, BN_CLICKED)},
         BST_UNCHECKED},
        {"three states in turn",
         BS_AUTO3STATE,
         {{BM_CLICK, 0}, {BM_CLICK, 0}},
         {Command(7, BN_CLICKED), Command(7, BN_CLICKED)},
         BST_INDETERMINATE},
        {"check box released outside stays",
         BS_AUTOCHECKBOX,
         {{WM_LBUTTONDOWN, inside}, {WM_LBUTTONUP, outside}},
         {},
         BST_UNCHECKED},
        {"group box ignores clicks",
         BS_GROUPBOX,
         {{WM_LBUTTONDOWN, inside}, {WM_LBUTTONUP, inside}},
         {},
         BST_UNCHECKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet(400, 100);
        HWND button = sheet.Add("Button", c.style, RECT{0, 0, 100, 24}, 7, "OK");
        for (const auto& [message, arg] : c.input) {
            const bool key = message == WM_KEYDOWN || message == WM_KEYUP;
            SendMessage(button, message, key ? static_cast<WPARAM>(arg) : 0, key ? 0 : arg);
        }
        EXPECT_EQ(sheet.host.notes, c.notes);
        EXPECT_EQ(SendMessage(button, BM_GETCHECK, 0, 0), c.check);
        EXPECT_EQ(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST(ButtonMessages, DisabledButtonsSendNothing) {
    Sheet sheet(200, 100);
    HWND button = sheet.Add("Button", BS_PUSHBUTTON | WS_DISABLED, RECT{0, 0, 100, 24}, 7, "OK");
    Click(button, 10, 10);
    SendMessage(button, WM_KEYDOWN, VK_SPACE, 0);
    SendMessage(button, WM_KEYUP, VK_SPACE, 0);
    SendMessage(button, BM_CLICK, 0, 0);
    EXPECT_TRUE(sheet.host.notes.empty());
}

TEST(ButtonMessages, AutomaticRadioButtonsKeepOneCheckedPerGroup) {
    Sheet sheet(200, 200);
    HWND a = sheet.Add("Button", BS_AUTORADIOBUTTON | WS_GROUP, RECT{0, 0, 100, 18}, 1, "A");
    HWND b = sheet.Add("Button", BS_AUTORADIOBUTTON, RECT{0, 20, 100, 38}, 2, "B");
    HWND c = sheet.Add("Button", BS_AUTORADIOBUTTON, RECT{0, 40, 100, 58}, 3, "C");
    HWND d = sheet.Add("Button", BS_AUTORADIOBUTTON | WS_GROUP, RECT{0, 60, 100, 78}, 4, "D");
    HWND e = sheet.Add("Button", BS_AUTORADIOBUTTON, RECT{0, 80, 100, 98}, 5, "E");
    auto checks = [&] {
        std::string s;
        for (HWND h : {a, b, c, d, e}) s += SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? '1' : '0';
        return s;
    };
    Click(b, 5, 5);
    EXPECT_EQ(checks(), "01000");
    Click(e, 5, 5);
    EXPECT_EQ(checks(), "01001");
    Click(a, 5, 5);
    EXPECT_EQ(checks(), "10001");
    Click(d, 5, 5);
    EXPECT_EQ(checks(), "10010");
    Click(c, 5, 5);
    EXPECT_EQ(checks(), "00110");
    const std::vector<Note> expected = {Command(2, BN_CLICKED), Command(5, BN_CLICKED), Command(1, BN_CLICKED),
                                        Command(4, BN_CLICKED), Command(3, BN_CLICKED)};
    EXPECT_EQ(sheet.host.notes, expected);
}

TEST(ButtonMessages, StateAndStyleMessages) {
    Sheet sheet(200, 100);
    HWND button = sheet.Add("Button", BS_CHECKBOX, RECT{0, 0, 100, 18}, 1, "A");
    SendMessage(button, BM_SETCHECK, BST_INDETERMINATE, 0);  // two-state: taken as checked
    EXPECT_EQ(SendMessage(button, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessage(button, BM_SETSTATE, 1, 0);
    EXPECT_EQ(SendMessage(button, BM_GETSTATE, 0, 0), BST_CHECKED | BST_PUSHED);
    HWND push = sheet.Add("Button", BS_PUSHBUTTON, RECT{0, 30, 100, 54}, 2, "B");
    EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    SendMessage(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    SendMessage(push, BM_SETCHECK, BST_CHECKED, 0);  // push buttons have no check
    EXPECT_EQ(SendMessage(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST(ControlText, TextComesOutCutToTheCallersBuffer) {
    Sheet sheet(200, 100);
    HWND label = sheet.Add("Static", SS_LEFT, RECT{0, 0, 100, 18}, 1, "Grüße");  // 7 bytes
    char buffer[16];
    struct Case {
        size_t size;
        LRESULT copied;
        const char* text;
    };
    // Never past the size given, never half a character, always terminated.
    const Case cases[] = {{16, 7, "Grüße"}, {8, 7, "Grüße"}, {7, 6, "Grüß"}, {5, 4, "Grü"}, {4, 2, "Gr"}, {1, 0, ""}};
    for (const Case& c : cases) {
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(SendMessage(label, WM_GETTEXT, c.size, reinterpret_cast<LPARAM>(buffer)), c.copied) << c.size;
        EXPECT_STREQ(buffer, c.text);
        for (size_t i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'x') << "written past " << c.size;
    }
    EXPECT_EQ(SendMessage(label, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_EQ(SendMessage(label, WM_GETTEXT, 10, 0), 0);
    EXPECT_EQ(SendMessage(label, WM_GETTEXTLENGTH, 0, 0), 7);
    SendText(label, WM_SETTEXT, 0, "Ωμέγα");
    EXPECT_EQ(TextOf(label), "Ωμέγα");
    SendMessage(label, WM_SETTEXT, 0, MakePayload(std::make_unique<std::string>("你好")));
    EXPECT_EQ(GetWindowText(label), "你好");
    EXPECT_EQ(GetControlId(label), 1);
    EXPECT_EQ(GetControlClassName(label), "Static");
    EXPECT_EQ(CreateControl("NoSuchClass", WS_CHILD, 0, RECT{0, 0, 1, 1}, sheet.host.m_hWnd, 3), nullptr);
    EXPECT_NE(CreateControl("button", WS_CHILD, 0, RECT{0, 0, 1, 1}, sheet.host.m_hWnd, 3), nullptr);
}

TEST(ControlText, StaticNotifiesClicksOnlyWhenAsked) {
    Sheet sheet(200, 100);
    HWND quiet = sheet.Add("Static", SS_LEFT, RECT{0, 0, 100, 18}, 1, "quiet");
    HWND notify = sheet.Add("Static", SS_LEFT | SS_NOTIFY, RECT{0, 20, 100, 38}, 2, "notify");
    Click(quiet, 2, 2);
    Click(notify, 2, 2);
    EXPECT_EQ(sheet.host.notes, std::vector<Note>{Command(2, STN_CLICKED)});
}

}  // namespace

namespace {

using namespace controltest;

// The parent's WM_CTLCOLOR* answer is the control's background; enabling
// and disabling repaint a control without more ado.
class CTintedHost : public CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(panel.GetSafeHandle());
        return CHost::WindowProc(message, wParam, lParam);
    }
    platform::gdi::CBrush panel{look::kPanel};
};

TEST(ControlColours, ParentChoosesTheBackgroundAndEnablingRepaints) {
    CTintedHost host;
    ASSERT_TRUE(CreateWindowEx(&host, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    HWND label = CreateControl("Static", WS_CHILD | WS_VISIBLE, 0, RECT{10, 10, 110, 30}, host.m_hWnd, 1, "x");
    HWND button = CreateControl("Button", WS_CHILD | WS_VISIBLE, 0, RECT{10, 40, 110, 64}, host.m_hWnd, 2, "OK");
    UpdateWindow(label);
    UpdateWindow(button);
    CDC* dc = GetDC(label);
    EXPECT_EQ(dc->GetPixel(99, 1), look::kPanel);
    ReleaseDC(label, dc);
    dc = GetDC(button);
    const platform::gdi::COLORREF enabled = dc->GetPixel(50, 20);
    ReleaseDC(button, dc);
    EnableWindow(button, 0);
    Sheet::Pump();
    dc = GetDC(button);
    EXPECT_EQ(dc->GetPixel(50, 20), look::kDisabledFace);
    EXPECT_NE(enabled, look::kDisabledFace);
    ReleaseDC(button, dc);
    host.DestroyWindow();
}

}  // namespace

namespace {

using namespace controltest;

TEST(ButtonMessages, OwnerDrawnButtonsAreDrawnByTheParentInTheirState) {
    Sheet sheet(200, 100);
    std::vector<UINT> states;
    sheet.host.onDrawItem = [&](const DRAWITEMSTRUCT* d) {
        EXPECT_EQ(d->CtlType, ODT_BUTTON);
        EXPECT_EQ(d->CtlID, 9u);
        EXPECT_EQ(d->rcItem.right, 80);
        states.push_back(d->itemState & (ODS_SELECTED | ODS_FOCUS | ODS_DISABLED));
    };
    HWND button = sheet.Add("Button", BS_OWNERDRAW, RECT{0, 0, 80, 24}, 9, "Own");
    UpdateWindow(button);
    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
    UpdateWindow(button);
    SendMessage(button, WM_LBUTTONUP, 0, MakeLParam(5, 5));
    UpdateWindow(button);
    EnableWindow(button, 0);
    UpdateWindow(button);
    EXPECT_EQ(states, (std::vector<UINT>{0, ODS_SELECTED | ODS_FOCUS, ODS_FOCUS, ODS_FOCUS | ODS_DISABLED}));
    EXPECT_EQ(sheet.host.notes, std::vector<Note>{Command(9, BN_CLICKED)});
    SetFocus(nullptr);
}

}  // namespace

namespace {

using namespace controltest;

std::string TipText(HWND tip) {
    char buffer[128] = {};
    TOOLINFO query;
    query.hwnd = GetParent(tip);
    query.uId = 1;
    query.lpszText = buffer;
    SendMessage(tip, TTM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(&query));
    return buffer;
}

// Text cut with "…" shows whole in a tool tip; text that fits shows none.
TEST(ControlText, ElidedTextShowsWholeInAToolTip) {
    Sheet sheet(300, 200);
    const std::string longText = "Forward calls to voicemail when busy";
    HWND cut = sheet.Add("Button", BS_PUSHBUTTON, RECT{0, 0, 90, 24}, 1, longText);
    HWND fits = sheet.Add("Button", BS_AUTOCHECKBOX, RECT{0, 30, 290, 48}, 2, longText);
    HWND label = sheet.Add("Static", SS_LEFT, RECT{0, 60, 120, 78}, 3, longText);
    for (HWND hwnd : {cut, fits, label}) {
        SetInputPointerWindow(hwnd);
        SendMessage(hwnd, WM_MOUSEMOVE, 0, MakeLParam(5, 5));
    }
    auto control = [](HWND h) { return dynamic_cast<CControl*>(GetWindowObject(h)); };
    ASSERT_NE(control(cut)->GetElisionTip(), nullptr);
    EXPECT_EQ(control(fits)->GetElisionTip(), nullptr);
    ASSERT_NE(control(label)->GetElisionTip(), nullptr);
    const HWND tip = control(cut)->GetElisionTip();
    SendMessage(tip, TTM_POPUP, 0, 0);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(TipText(tip), longText);
    SendMessage(cut, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(tip));
    // Made wide enough, the button needs no tip any more.
    MoveWindow(cut, 0, 0, 290, 24, 1);
    SendMessage(cut, WM_MOUSEMOVE, 0, MakeLParam(5, 5));
    SendMessage(tip, TTM_POPUP, 0, 0);
    EXPECT_FALSE(IsWindowVisible(tip));
}

// A status bar's part that cuts its text gives it whole in a tip; a part
// whose text fits gives none.
TEST(ControlText, AStatusBarPartThatCutsItsTextShowsItWholeInATip) {
    Sheet sheet(300, 200);
    HWND bar = sheet.Add("msctls_statusbar32", 0, RECT{0, 176, 300, 200}, 4);
    const int edges[] = {80, -1};
    SendMessage(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    const std::string longText = "The client is logged on to the service";
    SendMessage(bar, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(longText.c_str()));
    SendMessage(bar, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("Online"));
    auto* control = dynamic_cast<CControl*>(GetWindowObject(bar));
    ASSERT_NE(control, nullptr);
    SetInputPointerWindow(bar);
    SendMessage(bar, WM_MOUSEMOVE, 0, MakeLParam(150, 10));
    EXPECT_EQ(control->GetElisionTip(), nullptr) << "a part whose text fits";
    SendMessage(bar, WM_MOUSEMOVE, 0, MakeLParam(20, 10));
    const HWND tip = control->GetElisionTip();
    ASSERT_NE(tip, nullptr);
    SendMessage(tip, TTM_POPUP, 0, 0);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(TipText(tip), longText);
}

// A report list's cell that cuts its text gives it whole in a tip; a cell
// whose text fits, and the space below the rows, give none.
TEST(ControlText, AReportListCellThatCutsItsTextShowsItWholeInATip) {
    Sheet sheet(300, 200);
    HWND list = sheet.Add("SysListView32", LVS_REPORT, RECT{0, 0, 300, 150}, 5);
    const std::string longText = "Clipboard Dial Hotkey";
    for (const auto& [index, title, width] : {std::tuple{0, "Action", 100}, std::tuple{1, "Hotkey", 180}}) {
        std::string text = title;
        LVCOLUMN column;
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = width;
        column.pszText = text.data();
        SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
    }
    std::string first = longText, second = "CTRL + SHIFT + D";
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = 0;
    item.iSubItem = 0;
    item.pszText = first.data();
    SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = second.data();
    SendMessage(list, LVM_SETITEMTEXT, 0, reinterpret_cast<LPARAM>(&item));
    auto* control = dynamic_cast<CControl*>(GetWindowObject(list));
    ASSERT_NE(control, nullptr);
    SetInputPointerWindow(list);
    const int row = CListView::kHeaderHeight + 5;
    for (const POINT at : {POINT{150, row}, POINT{20, 140}}) {
        SendMessage(list, WM_MOUSEMOVE, 0, MakeLParam(at.x, at.y));
        EXPECT_EQ(control->GetElisionTip(), nullptr) << at.x << "," << at.y;
    }
    SendMessage(list, WM_MOUSEMOVE, 0, MakeLParam(20, row));
    const HWND tip = control->GetElisionTip();
    ASSERT_NE(tip, nullptr);
    SendMessage(tip, TTM_POPUP, 0, 0);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(TipText(tip), longText);
}

}  // namespace

// Menus, headless: the menu objects and templates, pop-up menus run from
// the keyboard and the mouse, the menu bar and accelerators, and the
// picture of a pop-up menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/dialogs/Menu.h"
#include "tests/platform/gdi/GoldenImage.h"

// This file's names, apart from those of the files compiled in its batch.
namespace menu_test {

namespace {

using namespace platform::win;
namespace gdi = platform::gdi;

// A window that owns the menus: it records WM_INITMENUPOPUP and WM_COMMAND
// and runs a script of steps, one per timer tick (after the input the step
// before posted has been handled).
class COwner : public CWindow {
public:
    using Step = std::function<void(COwner&)>;
    COwner() { CreateWindowEx(this, 0, WS_POPUP | WS_VISIBLE, RECT{50, 50, 450, 350}, nullptr); }
    ~COwner() override { DestroyWindow(); }
    void Script(std::vector<Step> steps) {
        m_steps = std::move(steps);
        m_next = 0;
        SetTimer(1, USER_TIMER_MINIMUM);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER && wParam == 1) {
            if (m_next < m_steps.size())
                m_steps[m_next++](*this);
            else
                KillTimer(1);
            return 0;
        }
        if (message == WM_INITMENUPOPUP) m_opened.push_back(reinterpret_cast<HMENU>(wParam));
        if (message == WM_CONTEXTMENU) {
            m_contextMenus.push_back({reinterpret_cast<HWND>(wParam), GetXLParam(lParam), GetYLParam(lParam)});
            return 0;
        }
        if (message == WM_COMMAND) m_commands.push_back(static_cast<int>(wParam));
        return CWindow::WindowProc(message, wParam, lParam);
    }
    void Key(int vk) {
        PostInputMessage(m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
        PostInputMessage(m_hWnd, WM_KEYUP, static_cast<WPARAM>(vk), 0);
    }
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::vector<HMENU> m_opened;
    std::vector<int> m_commands;
    struct ContextMenu {
        HWND from;
        int x, y;
        bool operator==(const ContextMenu&) const = default;
    };
    std::vector<ContextMenu> m_contextMenus;
};

// A window that leaves everything to the defaults.
class CPlain : public CWindow {};

TEST(Menus, ContextMenuRequestsReachTheParent) {
    COwner owner;  // at 50, 50
    CPlain child;
    ASSERT_TRUE(CreateWindowEx(&child, 0, WS_CHILD | WS_VISIBLE, RECT{10, 20, 110, 120}, owner.m_hWnd));
    PostInputMessage(child.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(5, 6));
    PostInputMessage(child.m_hWnd, WM_RBUTTONUP, 0, MakeLParam(5, 6));
    PostInputMessage(child.m_hWnd, WM_KEYDOWN, VK_APPS, 0);
    PostInputMessage(child.m_hWnd, WM_KEYUP, VK_APPS, 0);
    PostInputMessage(child.m_hWnd, WM_KEYDOWN, VK_SHIFT, 0);
    PostInputMessage(child.m_hWnd, WM_KEYDOWN, VK_F1 + 9, 0);
    PostInputMessage(child.m_hWnd, WM_KEYUP, VK_SHIFT, 0);
    PostInputMessage(child.m_hWnd, WM_KEYDOWN, VK_F1 + 9, 0);  // F10 alone: nothing
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    using C = COwner::ContextMenu;
    EXPECT_EQ(owner.m_contextMenus,
              (std::vector<C>{{child.m_hWnd, 65, 76}, {child.m_hWnd, -1, -1}, {child.m_hWnd, -1, -1}}));
    child.DestroyWindow();
}

enum : UINT { kOpen = 100, kSave, kSaveAs, kQuit, kRecent1, kRecent2, kWrap, kAbout };

// File: Open, Save (greyed), Save As, a separator, Recent ▸ (two), Wrap
// (checked), Quit.
HMENU MakeFileMenu() {
    HMENU recent = CreatePopupMenu();
    AppendMenu(recent, MF_STRING, kRecent1, "&1 notes.txt");
    AppendMenu(recent, MF_STRING, kRecent2, "&2 calls.csv");
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, kOpen, "&Open...\tCtrl+O");
    AppendMenu(file, MF_STRING | MF_GRAYED, kSave, "&Save\tCtrl+S");
    AppendMenu(file, MF_STRING, kSaveAs, "Save &As...");
    AppendMenu(file, MF_SEPARATOR, 0);
    AppendMenu(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent");
    AppendMenu(file, MF_STRING | MF_CHECKED, kWrap, "&Wrap lines");
    AppendMenu(file, MF_STRING, kQuit, "&Quit");
    SetMenuDefaultItem(file, kOpen, 0);
    return file;
}

TEST(Menus, ItemsByPositionAndByCommand) {
    HMENU file = MakeFileMenu();
    EXPECT_EQ(GetMenuItemCount(file), 7);
    EXPECT_EQ(GetMenuItemID(file, 0), kOpen);
    EXPECT_EQ(GetMenuItemID(file, 3), 0u);                     // separator
    EXPECT_EQ(GetMenuItemID(file, 4), static_cast<UINT>(-1));  // sub-menu
    EXPECT_EQ(GetMenuItemID(file, 9), static_cast<UINT>(-1));
    HMENU recent = GetSubMenu(file, 4);
    ASSERT_NE(recent, nullptr);
    std::string text;
    // By command, the sub-menus are searched too.
    EXPECT_EQ(GetMenuString(file, kRecent2, &text, MF_BYCOMMAND), 12);
    EXPECT_EQ(text, "&2 calls.csv");
    EXPECT_EQ(GetMenuString(file, 2, &text, MF_BYPOSITION), 11);
    EXPECT_EQ(text, "Save &As...");
    EXPECT_EQ(GetMenuString(file, 999, &text, MF_BYCOMMAND), 0);
    EXPECT_EQ(CheckMenuItem(file, kWrap, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(file, kWrap, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(file, 999, MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(EnableMenuItem(file, kSave, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(file, kSave, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(file, 4, MF_BYPOSITION) & MF_POPUP, MF_POPUP);
    // Insert before a command; remove keeps a sub-menu alive, delete destroys it.
    EXPECT_TRUE(InsertMenu(file, kQuit, MF_BYCOMMAND | MF_STRING, kAbout, "A&bout"));
    EXPECT_EQ(GetMenuItemID(file, 6), kAbout);
    EXPECT_TRUE(ModifyMenu(file, kAbout, MF_BYCOMMAND | MF_STRING, kAbout, "About Talmo"));
    EXPECT_EQ(GetMenuString(file, kAbout, &text, MF_BYCOMMAND), 11);
    EXPECT_TRUE(RemoveMenu(file, 4, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(recent));
    EXPECT_TRUE(InsertMenu(file, 4, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent"));
    EXPECT_TRUE(DeleteMenu(file, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(recent));
    EXPECT_FALSE(DeleteMenu(file, kRecent1, MF_BYCOMMAND));
    // A destroyed menu's handle is refused everywhere.
    EXPECT_TRUE(DestroyMenu(file));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_EQ(GetMenuItemCount(file), -1);
    EXPECT_FALSE(AppendMenu(file, MF_STRING, 1, "x"));
    EXPECT_FALSE(DestroyMenu(file));
    EXPECT_FALSE(AppendMenu(CreatePopupMenu(), MF_POPUP, reinterpret_cast<UINT_PTR>(file), "gone"));

    // Templates.
    auto item = [](const char* text, UINT id, UINT flags = MF_STRING) { return MenuTemplateItem{text, id, flags, {}}; };
    RegisterMenuTemplate(
        214, {{"&File", 0, MF_STRING, {item("&Open", kOpen), item("", 0, MF_SEPARATOR), item("&Quit", kQuit)}},
              {"&Help", 0, MF_STRING, {item("&About", kAbout, MF_DEFAULT)}}});
    HMENU bar = LoadMenu(214);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 3);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 1), 0), kAbout);
    EXPECT_EQ(LoadMenu(215), nullptr);
    DestroyMenu(bar);
}

TEST(Menus, TheDefaultItemStaysWithItsItemWhenOthersComeAndGo) {
    HMENU file = MakeFileMenu();  // "Open" at position 0 is the default
    EXPECT_TRUE(SetMenuDefaultItem(file, kSave, 0));
    EXPECT_EQ(GetMenuDefaultItem(file, 0), kSave);
    // An item put in before it moves it down; the default moves with it.
    EXPECT_TRUE(InsertMenu(file, 0, MF_BYPOSITION | MF_STRING, kAbout, "A&bout"));
    EXPECT_EQ(GetMenuDefaultItem(file, 0), kSave);
    EXPECT_EQ(GetMenuDefaultItem(file, 1), 2u);
    EXPECT_EQ(GetMenuState(file, kOpen, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    // Removed before it: it moves up, still the default.
    EXPECT_TRUE(DeleteMenu(file, kOpen, MF_BYCOMMAND));
    EXPECT_TRUE(DeleteMenu(file, kAbout, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuDefaultItem(file, 1), 0u);
    EXPECT_EQ(GetMenuDefaultItem(file, 0), kSave);
    // The default item itself gone: no default, not its neighbour.
    EXPECT_TRUE(DeleteMenu(file, kSave, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuDefaultItem(file, 0), static_cast<UINT>(-1));
    EXPECT_TRUE(SetMenuDefaultItem(file, kQuit, 0));
    EXPECT_TRUE(SetMenuDefaultItem(file, static_cast<UINT>(-1), 0));
    EXPECT_EQ(GetMenuDefaultItem(file, 1), static_cast<UINT>(-1));
    EXPECT_TRUE(DestroyMenu(file));
}

TEST(Menus, PopupMenusFromTheKeyboard) {
    struct Case {
        const char* name;
        std::vector<int> keys;  // virtual keys; a negative one is a character
        UINT result;
    };
    const Case cases[] = {
        {"first item", {VK_DOWN, VK_RETURN}, kOpen},
        {"past the greyed and the separator", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, kSaveAs},
        {"greyed items are not chosen", {VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, 0},
        {"up wraps to the last", {VK_UP, VK_RETURN}, kQuit},
        {"into the sub-menu", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, kRecent2},
        {"left and escape close one level", {VK_END, VK_UP, VK_UP, VK_RIGHT, VK_LEFT, VK_UP, VK_RETURN}, kSaveAs},
        {"mnemonics", {-'r', -'1'}, kRecent1},
        {"escape", {VK_DOWN, VK_ESCAPE}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COwner owner;
        HMENU file = MakeFileMenu();
        std::vector<COwner::Step> steps;
        for (int key : c.keys)
            steps.push_back([key](COwner& o) {
                if (key < 0)
                    PostInputMessage(o.m_hWnd, WM_CHAR, static_cast<WPARAM>(-key), 0);
                else
                    o.Key(key);
            });
        owner.Script(steps);
        EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD | TPM_LEFTBUTTON, 100, 100, 0, owner.m_hWnd),
                  static_cast<BOOL>(c.result));
        EXPECT_EQ(owner.m_next, c.keys.size());
        ASSERT_FALSE(owner.m_opened.empty());
        EXPECT_EQ(owner.m_opened[0], file);
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyMenu(file);
    }
}

TEST(Menus, PopupMenusWithTheMouseSendTheirCommand) {
    COwner owner;
    HMENU file = MakeFileMenu();
    // Over "Save As" (the third item: 1 + 4 + 26 + 26 + 13 px down), a
    // click; the command arrives as a posted WM_COMMAND.
    owner.Script({[&](COwner&) {
        const HWND menu = GetMenuWindow(file);
        ASSERT_NE(menu, nullptr);
        PostInputMessage(GetCapture(), WM_MOUSEMOVE, 0, MakeLParam(40, 70));
        PostInputMessage(GetCapture(), WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(40, 70));
        PostInputMessage(GetCapture(), WM_LBUTTONUP, 0, MakeLParam(40, 70));
    }});
    EXPECT_TRUE(TrackPopupMenu(file, TPM_LEFTBUTTON, 200, 200, 0, owner.m_hWnd));
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(owner.m_commands, std::vector<int>{kSaveAs});
    // A click outside closes it with nothing chosen.
    owner.Script({[&](COwner&) { PostInputMessage(GetCapture(), WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(-50, -50)); }});
    EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 200, 200, 0, owner.m_hWnd), 0);
    // A menu at the screen's lower right edge opens up and to the left.
    owner.Script({[&](COwner&) {
        RECT r;
        GetWindowRect(GetMenuWindow(file), &r);
        EXPECT_LE(r.right, 1024);
        EXPECT_LE(r.bottom, 768);
        EXPECT_EQ(r.right, 1020);
        EndMenu();
    }});
    EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 1020, 760, 0, owner.m_hWnd), 0);
    DestroyMenu(file);
}

TEST(Menus, PopupMenuLooksAsItShould) {
    COwner owner;
    HMENU file = MakeFileMenu();
    owner.Script(
        {[&](COwner& o) { o.Key(VK_DOWN); },
         [&](COwner&) {
             HBITMAP picture = RenderWindow(GetMenuWindow(file));
             EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/platform/win/dialogs/golden", "popup_menu", 24, 60));
             gdi::DeleteObject(picture);
             EndMenu();
         }});
    TrackPopupMenu(file, TPM_RETURNCMD, 10, 10, 0, owner.m_hWnd);
    DestroyMenu(file);
}

TEST(Menus, AcceleratorsBecomeCommands) {
    COwner owner;
    const ACCEL table[] = {{FVIRTKEY | FCONTROL, 'O', kOpen},
                           {FVIRTKEY | FCONTROL | FSHIFT, 'S', kSaveAs},
                           {FVIRTKEY, VK_F1 + 4, kAbout},
                           {0, '?', kAbout + 1}};
    HACCEL accel = CreateAcceleratorTable(table, 4);
    ASSERT_NE(accel, nullptr);
    struct Press {
        std::vector<int> held;
        WPARAM key;
        UINT message;
    };
    const Press presses[] = {{{VK_CONTROL}, 'O', WM_KEYDOWN},
                             {{}, 'O', WM_KEYDOWN},
                             {{VK_CONTROL, VK_SHIFT}, 'O', WM_KEYDOWN},
                             {{VK_CONTROL, VK_SHIFT}, 'S', WM_KEYDOWN},
                             {{}, VK_F1 + 4, WM_KEYDOWN},
                             {{}, '?', WM_CHAR}};
    for (const Press& p : presses) {
        for (int k : p.held) PostInputMessage(owner.m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(k), 0);
        PostInputMessage(owner.m_hWnd, p.message, p.key, 0);
        for (int k : p.held) PostInputMessage(owner.m_hWnd, WM_KEYUP, static_cast<WPARAM>(k), 0);
    }
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!TranslateAccelerator(owner.m_hWnd, accel, &msg)) DispatchMessage(&msg);
    const auto command = [](UINT id) { return static_cast<int>(MakeWParam(id, 1)); };
    EXPECT_EQ(owner.m_commands,
              (std::vector<int>{command(kOpen), command(kSaveAs), command(kAbout), command(kAbout + 1)}));
    EXPECT_TRUE(DestroyAcceleratorTable(accel));
    EXPECT_FALSE(DestroyAcceleratorTable(accel));
    EXPECT_EQ(TranslateAccelerator(owner.m_hWnd, accel, &msg), 0);
    RegisterAcceleratorTemplate(128, {{FVIRTKEY | FCONTROL, 'Q', kQuit}});
    HACCEL loaded = LoadAccelerators(128);
    EXPECT_NE(loaded, nullptr);
    EXPECT_EQ(LoadAccelerators(129), nullptr);
    DestroyAcceleratorTable(loaded);
}

TEST(Menus, MenuBarOpensFromItsKeysAndLooksAsItShould) {
    COwner owner;
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(MakeFileMenu()), "&File");
    HMENU help = CreatePopupMenu();
    AppendMenu(help, MF_STRING, kAbout, "&About Talmo");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    ASSERT_TRUE(SetMenu(owner.m_hWnd, bar));
    EXPECT_EQ(GetMenu(owner.m_hWnd), bar);
    EXPECT_EQ(GetMenuBarHeight(owner.m_hWnd), 26);
    // Alt+H opens Help; Left wraps round to File; its Open is chosen.
    owner.Script({[&](COwner&) {
                      // The bar with Help open.
                      HBITMAP picture = RenderWindow(ChildWindowFromPoint(owner.m_hWnd, POINT{5, 5}));
                      EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/platform/win/dialogs/golden",
                                                            "menu_bar_open", 24, 60));
                      gdi::DeleteObject(picture);
                      owner.Key(VK_RIGHT);
                  },
                  [&](COwner& o) { o.Key(VK_RETURN); }});
    MSG alt;
    alt.hwnd = owner.m_hWnd;
    alt.message = WM_SYSKEYDOWN;
    alt.wParam = 'H';
    EXPECT_TRUE(TranslateMenuBarKey(owner.m_hWnd, &alt));
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(owner.m_commands, std::vector<int>{kOpen});
    alt.wParam = 'X';
    EXPECT_FALSE(TranslateMenuBarKey(owner.m_hWnd, &alt));
    EXPECT_TRUE(SetMenu(owner.m_hWnd, nullptr));
    EXPECT_EQ(GetMenu(owner.m_hWnd), nullptr);
    DestroyMenu(bar);
}

}  // namespace

}  // namespace menu_test

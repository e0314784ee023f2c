/*
 * Menus, their items and accelerator tables are kept as plain data in one process-wide registry,
 * and the functions at the end look them up by handle and change them. To show a menu, a Tracker
 * opens a window for it, runs a modal loop with itself as the message filter, and stacks a further
 * window for each open sub-menu. A menu bar is a child window at the top of its owner that starts
 * the same kind of run for the item clicked or named by a key. The current run is published in
 * t_tracker, one per thread, and while it is set no second run can start on that thread. The owner
 * hears of a choice through WM_COMMAND, posted once the run has ended, or through the return value
 * with TPM_RETURNCMD.
 */
#include "platform/win/dialogs/Menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "platform/win/dialogs/ResourceLayout.h"

// An accelerator handle is the address of this struct, unlike a menu handle, which is a mere
// number. The registry's set of live tables is therefore asked before the pointer is followed.
struct platform::win::HACCEL__ {
    std::vector<ACCEL> entries;
};

namespace platform::win {

namespace {

// ------------------------------------------------------------ the menus

// A menu's items. Handles are numbers never given out twice, so that the
// handle of a destroyed menu never reaches a menu made later.
struct MenuData {
    struct Item {
        std::string text;
        // All ones for an item that opens a sub-menu, since such an item has no command of its
        // own.
        UINT id = 0;
        // Holds state bits and the separator mark. MF_POPUP is not stored here: a non-null popup
        // says it, and GetMenuState adds the bit back.
        UINT flags = 0;
        // A non-null handle makes this a sub-menu item. The sub-menu then belongs to this menu and
        // is destroyed with it, unless RemoveMenu detaches it first.
        HMENU popup = nullptr;
    };
    std::vector<Item> items;
    bool popup = true;
};

// The maps are shared by all threads and guarded by the mutex. Each MenuData sits behind a
// unique_ptr, so its address stays the same while the map grows, and a pointer from Data holds
// until that menu is destroyed.
struct Registry {
    std::mutex mutex;
    std::map<HMENU, std::unique_ptr<MenuData>> menus;
    // Starts above zero and only counts up, so no handle equals null: the first menu is 0x1000,
    // the next 0x1001.
    uintptr_t nextMenu = 0x1000;
    std::set<HACCEL> accelerators;
    std::map<UINT, std::vector<MenuTemplateItem>> menuTemplates;
    std::map<UINT, std::vector<ACCEL>> acceleratorTemplates;
};
Registry& GetRegistry() {
    static Registry* registry = new Registry;  // used until the process ends
    return *registry;
}

// The menu's items; null for a handle that is no live menu.
MenuData* Data(HMENU menu) {
    // The lock covers the lookup and is not recursive. A caller that already holds it must not
    // call Data, Live or NewMenu, or it would wait for itself.
    Registry& r = GetRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.menus.find(menu);
    return it == r.menus.end() ? nullptr : it->second.get();
}

bool Live(HMENU menu) { return Data(menu) != nullptr; }

HMENU NewMenu(bool popup) {
    auto data = std::make_unique<MenuData>();
    data->popup = popup;
    Registry& r = GetRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    // The handle is the counter's value cast to a pointer type. It points at nothing and must
    // never be dereferenced.
    const HMENU menu = reinterpret_cast<HMENU>(r.nextMenu++);
    r.menus.emplace(menu, std::move(data));
    return menu;
}

// The index of an item by position or by command (searching sub-menus:
// `owner` receives the menu that holds it); -1 when there is none.
int FindItem(HMENU menu, UINT item, UINT flags, HMENU* owner) {
    *owner = menu;
    if (!Live(menu)) return -1;
    // A position counts in this menu alone and never reaches into sub-menus.
    if (flags & MF_BYPOSITION) return item < Data(menu)->items.size() ? static_cast<int>(item) : -1;
    // By command, the menu's own items come before its sub-menus, so an id used at both depths is
    // found at the upper one. Separators and sub-menu items are passed over because their ids are
    // no commands.
    for (size_t i = 0; i < Data(menu)->items.size(); ++i) {
        const MenuData::Item& it = Data(menu)->items[i];
        if (it.popup == nullptr && !(it.flags & MF_SEPARATOR) && it.id == item) return static_cast<int>(i);
    }
    for (const MenuData::Item& it : Data(menu)->items) {
        if (it.popup == nullptr) continue;
        // The recursive call writes its own menu to `owner` even when it finds nothing, which is
        // why `owner` is put back before -1 is returned.
        const int found = FindItem(it.popup, item, flags, owner);
        if (found >= 0) return found;
    }
    *owner = menu;
    return -1;
}

// Fills an item from the arguments of an insert or modify call. It fails for a sub-menu handle
// that is not live, so callers build the item first and touch the menu only after success.
bool MakeItem(UINT flags, UINT_PTR idOrPopup, const std::string& text, MenuData::Item* item) {
    // The mask drops flags that describe the call and not the item, such as MF_BYPOSITION and
    // MF_POPUP.
    item->flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_DEFAULT);
    item->text = (flags & MF_SEPARATOR) ? std::string() : text;
    if (flags & MF_POPUP) {
        item->popup = reinterpret_cast<HMENU>(idOrPopup);
        if (!Live(item->popup)) return false;
        item->id = static_cast<UINT>(-1);
    } else {
        item->id = static_cast<UINT>(idOrPopup);
    }
    return true;
}

// Builds a menu depth first: an entry with children becomes a sub-menu made by the recursive call
// and handed to this menu, and its own id is not used. The caller must not hold the registry's
// lock, since NewMenu takes it.
HMENU FromTemplate(const std::vector<MenuTemplateItem>& items, bool popup) {
    HMENU menu = NewMenu(popup);
    for (const MenuTemplateItem& t : items) {
        if (!t.items.empty())
            AppendMenu(menu, MF_POPUP | t.flags, reinterpret_cast<UINT_PTR>(FromTemplate(t.items, true)), t.text);
        else
            AppendMenu(menu, t.flags, t.id, t.text);
    }
    return menu;
}

// "&Open\tCtrl+O": the label without its marks ("Open"), the accelerator's
// name ("Ctrl+O") and the mnemonic ('o', 0 for none).
struct Label {
    std::string text;
    std::string accelerator;
    char32_t mnemonic = 0;
};
// Splits at the first tab, then strips the marks. "&&" gives a plain "&", the first marked letter
// becomes the mnemonic, and a lone "&" at the very end stays as text. For example "Save && &Close"
// gives the text "Save & Close" and the mnemonic 'c'.
Label ParseLabel(const std::string& raw) {
    Label label;
    const size_t tab = raw.find('\t');
    const std::string text = raw.substr(0, tab);
    if (tab != std::string::npos) label.accelerator = raw.substr(tab + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && label.mnemonic == 0)
                label.mnemonic = static_cast<char32_t>(std::tolower(static_cast<unsigned char>(text[i])));
        }
        label.text += text[i];
    }
    return label;
}

// Grayed items count as selectable: the arrow keys stop on them, but Activate refuses to run them.
bool Selectable(const MenuData::Item& item) { return !(item.flags & MF_SEPARATOR); }
bool Enabled(const MenuData::Item& item) { return !(item.flags & (MF_GRAYED | MF_DISABLED)); }

// ------------------------------------------------------------ drawing

constexpr int kItemHeight = 26;
constexpr int kSeparatorHeight = 9;
constexpr int kPadding = 4;  // inside the border, above and below the items
constexpr int kGutter = 28;  // left of the text: the check mark's place
constexpr int kMinWidth = 160;
// Shared by the bar's window, its item rectangles, the top of its pop-ups and GetMenuBarHeight, so
// these stay in step.
constexpr int kBarHeight = 26;
constexpr int kBarItemPadding = 10;

int ItemHeight(const MenuData::Item& item) { return (item.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight; }

// Both MenuSize and PaintMenu take the font from here, so the bold default item is measured as
// wide as it is drawn. The menu must be live and the index in range.
gdi::CFont* ItemFont(HMENU menu, size_t index) {
    return (Data(menu)->items[index].flags & MF_DEFAULT) ? look::BoldBodyFont() : look::BodyFont();
}

// Text can be measured before any window exists: each thread makes a one-pixel bitmap with a
// device context at its first call and reuses it afterwards.
int MeasureText(const std::string& text, gdi::CFont* font) {
    thread_local gdi::CDC* dc = nullptr;
    thread_local HBITMAP surface = nullptr;
    if (dc == nullptr) {
        surface = gdi::CreateBitmap(1, 1);
        dc = new gdi::CDC;
        dc->AttachToBitmap(surface);
    }
    // The former font is selected back, so the lasting context does not keep hold of the caller's
    // font between calls.
    gdi::CFont* old = dc->SelectObject(font);
    const int width = dc->GetTextExtent(text).cx;
    dc->SelectObject(old);
    return width;
}

// The widest label and the widest accelerator are found separately, so each forms a column. With
// 100 and 50 pixels the width is 28 + 100 + 32 + 50 + 28 + 2 = 240; with no accelerators it would
// be 158, raised to 160. Three items and a separator are 10 + 3 * 26 + 9 = 97 high.
gdi::CSize MenuSize(HMENU menu) {
    int text = 0;
    int accelerator = 0;
    int height = 2 * kPadding + 2;
    for (size_t i = 0; i < Data(menu)->items.size(); ++i) {
        const Label label = ParseLabel(Data(menu)->items[i].text);
        text = std::max(text, MeasureText(label.text, ItemFont(menu, i)));
        if (!label.accelerator.empty())
            accelerator = std::max(accelerator, MeasureText(label.accelerator, look::BodyFont()));
        height += ItemHeight(Data(menu)->items[i]);
    }
    const int width = kGutter + text + (accelerator > 0 ? 32 + accelerator : 0) + kGutter + 2;
    return gdi::CSize{std::max(kMinWidth, width), height};
}

// The item's rectangle in the menu window.
RECT ItemRect(HMENU menu, size_t index, int width) {
    // One pixel of border and the padding come first, so item 0 spans 5 to 31 and item 1 starts at
    // 31 if item 0 is no separator. MenuSize adds up the same heights and must change together
    // with this.
    int top = 1 + kPadding;
    for (size_t i = 0; i < index; ++i) top += ItemHeight(Data(menu)->items[i]);
    return RECT{1, top, width - 1, top + ItemHeight(Data(menu)->items[index])};
}

// Gives -1 for the border, the padding and points outside. A separator's index is returned like
// any other, so callers must test whether the item can be chosen.
int ItemAt(HMENU menu, POINT p, int width) {
    if (p.x < 0 || p.x >= width) return -1;
    for (size_t i = 0; i < Data(menu)->items.size(); ++i) {
        const RECT r = ItemRect(menu, i, width);
        if (p.y >= r.top && p.y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

void PaintMenu(CDC& dc, HMENU menu, int hot, int width, int height) {
    dc.FillSolidRect(RECT{0, 0, width, height}, look::kField);
    if (!Live(menu)) return;  // destroyed while it shows: the loop ends it next
    dc.FillSolidRect(RECT{0, 0, width, 1}, look::kBorder);
    dc.FillSolidRect(RECT{0, height - 1, width, height}, look::kBorder);
    dc.FillSolidRect(RECT{0, 0, 1, height}, look::kBorder);
    dc.FillSolidRect(RECT{width - 1, 0, width, height}, look::kBorder);
    for (size_t i = 0; i < Data(menu)->items.size(); ++i) {
        const MenuData::Item& item = Data(menu)->items[i];
        const RECT r = ItemRect(menu, i, width);
        if (item.flags & MF_SEPARATOR) {
            const int y = (r.top + r.bottom) / 2;
            dc.FillSolidRect(RECT{r.left + 8, y, r.right - 8, y + 1}, look::kBorder);
            continue;
        }
        const bool enabled = Enabled(item);
        // The hot index may rest on a disabled item, which then gets no highlight.
        if (static_cast<int>(i) == hot && enabled)
            look::RoundRect(dc, RECT{r.left + 4, r.top + 1, r.right - 4, r.bottom - 1}, look::kCornerRadius,
                            look::kPanel, look::kNoColour);
        const COLORREF text = enabled ? look::kText : look::kDisabledText;
        const Label label = ParseLabel(item.text);
        if (item.flags & MF_CHECKED) {
            // Centres the 14 pixel mark in the row: (26 - 14) / 2 = 6 below its top.
            const int top = r.top + (kItemHeight - 14) / 2;
            look::CheckMark(dc, RECT{r.left + 8, top, r.left + 22, top + 14}, text);
        }
        // The label and the accelerator share one rectangle, one at its left and the other at its
        // right edge. The 32 pixels that MenuSize adds keep them apart.
        look::Text(dc, label.text, RECT{r.left + kGutter, r.top, r.right - kGutter, r.bottom}, text, ItemFont(menu, i));
        if (!label.accelerator.empty())
            look::Text(dc, label.accelerator, RECT{r.left + kGutter, r.top, r.right - kGutter, r.bottom},
                       enabled ? look::kSecondaryText : look::kDisabledText, look::BodyFont(), gdi::DT_RIGHT);
        if (item.popup != nullptr)
            look::Chevron(dc, RECT{r.right - 22, r.top, r.right - 8, r.bottom}, look::Direction::Right, text);
    }
}

class CMenuBarWindow;

// ------------------------------------------------------------ the menu loop

class CMenuWindow : public CWindow {
public:
    CMenuWindow(HMENU menu, int* hot) : m_menu(menu), m_hot(hot) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            if (CDC* dc = BeginPaint(m_hWnd, &ps)) {
                RECT r;
                GetClientRect(m_hWnd, &r);
                PaintMenu(*dc, m_menu, *m_hot, r.right, r.bottom);
                EndPaint(m_hWnd, &ps);
            }
            return 0;
        }
        // PaintMenu fills the whole client area itself, so erasing it first would only add
        // flicker.
        if (message == WM_ERASEBKGND) return 1;
        return CWindow::WindowProc(message, wParam, lParam);
    }
    HMENU m_menu;
    // Points at the int owned by the Level that also owns this window. The tracker changes it and
    // then invalidates the window to show the change.
    int* m_hot;
};

// One run of a pop-up menu with its open sub-menus. m_levels is a stack: level 0 is the first
// menu, and each later level was opened from the one before it. As the modal loop's filter it sees
// messages before their windows do; keys go to the last level, the mouse to the deepest level
// under the pointer.
class Tracker : public IModalLoopFilter {
public:
    Tracker(HWND owner, UINT flags, CMenuBarWindow* bar) : m_owner(owner), m_flags(flags), m_bar(bar) {}
    // After Run no level is left; this covers a run that ends without reaching it.
    ~Tracker() { CloseFrom(0); }

    bool Open(HMENU menu, POINT at, UINT align, int parentIndex, bool keyboard);
    UINT Run();
    // Records the choice and asks the loop to stop. The windows stay until Run closes them, so a
    // handler that calls this may still use m_levels afterwards.
    void End(UINT command) {
        m_chosen = command;
        m_loop.End(0);
    }
    bool PreTranslate(MSG* msg) override;
    HWND WindowOf(HMENU menu) const {
        for (const Level& l : m_levels)
            if (l.menu == menu) return l.window->m_hWnd;
        return nullptr;
    }
    int BarIndex() const { return m_barIndex; }
    void SetBarIndex(int index) { m_barIndex = index; }

private:
    struct Level {
        HMENU menu;
        std::unique_ptr<CMenuWindow> window;
        // Kept on the heap because the window holds a pointer to it, while the Level itself moves
        // when m_levels grows.
        std::unique_ptr<int> hot;
    };
    void CloseFrom(size_t level);
    void Key(WPARAM vk);
    void Character(char32_t c);
    void Mouse(UINT message, POINT screen);
    void Activate(size_t level, int index, bool keyboard);
    void OpenSub(size_t level, int index, bool keyboard);
    void MoveHot(int step);
    void Redraw(size_t level) { InvalidateRect(m_levels[level].window->m_hWnd, nullptr, 0); }
    bool SwitchBar(int index, bool keyboard);

    HWND m_owner;
    UINT m_flags;
    CMenuBarWindow* m_bar;
    // The bar item whose pop-up is showing; -1 when the run was started by TrackPopupMenu.
    int m_barIndex = -1;
    std::vector<Level> m_levels;
    ModalLoop m_loop;
    // Zero stands for no choice, so a command with id 0 is never posted.
    UINT m_chosen = 0;
};

// Points at a Tracker on the stack of CMenuBarWindow::Open or TrackPopupMenu, so both clear it
// before they return.
thread_local Tracker* t_tracker = nullptr;

// ------------------------------------------------------------ the menu bar

class CMenuBarWindow : public CWindow {
public:
    explicit CMenuBarWindow(HMENU menu) : m_menu(menu) {}
    // Items stand side by side from x = 4. With labels 40 and 30 pixels wide the items are 60 and
    // 50 wide, so item 1 spans 64 to 114. Painting, hit testing and the pop-up's position all rest
    // on this.
    RECT ItemRect(int index) const {
        int left = 4;
        for (int i = 0; i < index; ++i) left += Width(i);
        return RECT{left, 0, left + Width(index), kBarHeight};
    }
    int Width(int index) const {
        return MeasureText(ParseLabel(Data(m_menu)->items[static_cast<size_t>(index)].text).text, look::BodyFont()) +
               2 * kBarItemPadding;
    }
    int ItemAt(POINT p) const {
        if (!Live(m_menu)) return -1;
        for (size_t i = 0; i < Data(m_menu)->items.size(); ++i) {
            const RECT r = ItemRect(static_cast<int>(i));
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<int>(i);
        }
        return -1;
    }
    // A destroyed menu counts as empty, so the bar paints no items and Open refuses each index.
    int Count() const { return Live(m_menu) ? static_cast<int>(Data(m_menu)->items.size()) : 0; }
    // Opens the pop-up of item `index` and runs it.
    void Open(int index, bool keyboard);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HMENU m_menu;
    int m_hot = -1;
    // The item whose pop-up shows. It stays highlighted along with m_hot while the pointer is
    // inside the pop-up.
    int m_open = -1;
};

// Bars by owner window. The map owns them and is separate for each thread, so SetMenu, GetMenu and
// the rest find a bar only on the thread that set it.
std::map<HWND, std::unique_ptr<CMenuBarWindow>>& Bars() {
    thread_local std::map<HWND, std::unique_ptr<CMenuBarWindow>> bars;
    return bars;
}

CMenuBarWindow* BarOf(HWND hwnd) {
    auto it = Bars().find(hwnd);
    return it == Bars().end() ? nullptr : it->second.get();
}

// Returns only when the pop-up has closed. The arrow keys and the mouse may move to other bar
// items meanwhile; SwitchBar does that within the same Tracker.
void CMenuBarWindow::Open(int index, bool keyboard) {
    if (t_tracker != nullptr || index < 0 || index >= Count()) return;
    const HWND owner = GetParent(m_hWnd);
    Tracker tracker(owner, TPM_LEFTBUTTON, this);
    // Set before the owner is told, so that a handler of WM_ENTERMENULOOP cannot start a second
    // run.
    t_tracker = &tracker;
    SendMessage(owner, WM_ENTERMENULOOP, 0, 0);
    m_open = index;
    tracker.SetBarIndex(index);
    POINT at{ItemRect(index).left, kBarHeight};
    ClientToScreen(m_hWnd, &at);
    InvalidateRect(m_hWnd, nullptr, 0);
    const MenuData::Item& item = Data(m_menu)->items[static_cast<size_t>(index)];
    UINT chosen = 0;
    if (item.popup != nullptr && tracker.Open(item.popup, at, TPM_LEFTALIGN, index, keyboard)) chosen = tracker.Run();
    // Cleared before WM_EXITMENULOOP is sent, so a handler of that message may open a menu again.
    t_tracker = nullptr;
    m_open = -1;
    m_hot = -1;
    if (IsWindow(m_hWnd)) InvalidateRect(m_hWnd, nullptr, 0);
    SendMessage(owner, WM_EXITMENULOOP, 0, 0);
    // Posted, not sent: the command runs from the message queue after this call has unwound.
    if (chosen != 0) PostMessage(owner, WM_COMMAND, MakeWParam(chosen, 0), 0);
}

LRESULT CMenuBarWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (CDC* dc = BeginPaint(m_hWnd, &ps)) {
                RECT client;
                GetClientRect(m_hWnd, &client);
                dc->FillSolidRect(client, look::kWindowBackground);
                dc->FillSolidRect(RECT{0, client.bottom - 1, client.right, client.bottom}, look::kBorder);
                for (int i = 0; i < Count(); ++i) {
                    const MenuData::Item& item = Data(m_menu)->items[static_cast<size_t>(i)];
                    const RECT r = ItemRect(i);
                    if ((i == m_hot || i == m_open) && Enabled(item))
                        look::RoundRect(*dc, RECT{r.left, r.top + 2, r.right, r.bottom - 3}, look::kCornerRadius,
                                        look::kPanel, look::kNoColour);
                    look::Text(*dc, ParseLabel(item.text).text, r, Enabled(item) ? look::kText : look::kDisabledText,
                               look::BodyFont(), gdi::DT_CENTER);
                }
                EndPaint(m_hWnd, &ps);
            }
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE: {
            const int hot = ItemAt(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            if (hot != m_hot) {
                m_hot = hot;
                InvalidateRect(m_hWnd, nullptr, 0);
                // A leave request is used up once WM_MOUSELEAVE arrives, so it is made again
                // whenever the hot item changes. Without that message the highlight would stay
                // after the pointer has left the bar.
                TRACKMOUSEEVENT track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = m_hWnd;
                TrackMouseEvent(&track);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            m_hot = -1;
            InvalidateRect(m_hWnd, nullptr, 0);
            return 0;
        case WM_LBUTTONDOWN: {
            const int index = ItemAt(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            if (index >= 0 && Enabled(Data(m_menu)->items[static_cast<size_t>(index)])) Open(index, false);
            return 0;
        }
        default:
            return CWindow::WindowProc(message, wParam, lParam);
    }
}

// ------------------------------------------------------------ tracking

bool Tracker::Open(HMENU menu, POINT at, UINT align, int parentIndex, bool keyboard) {
    // False means that no level was added: the menu is dead or empty, or its window could not be
    // created.
    if (!Live(menu) || Data(menu)->items.empty()) return false;
    // The owner can fill, gray or check the items here, just before they show. That is why the
    // size is measured only afterwards.
    if (!(m_flags & TPM_NONOTIFY))
        SendMessage(m_owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), parentIndex & 0xFFFF);
    if (!Live(menu) || Data(menu)->items.empty()) return false;  // the owner may change it
    const gdi::CSize size = MenuSize(menu);
    int x = at.x;
    int y = at.y;
    if (align & TPM_RIGHTALIGN) x -= size.cx;
    if (align & TPM_CENTERALIGN) x -= size.cx / 2;
    if (align & TPM_BOTTOMALIGN) y -= size.cy;
    if (align & TPM_VCENTERALIGN) y -= size.cy / 2;
    // On the monitor's work area: flipped to the other side where it does
    // not fit.
    MONITORINFO monitor;
    if (GetMonitorInfo(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& w = monitor.rcWork;
        // A first menu that would cross the right edge ends at the pointer instead: at x 1900 with
        // width 200 and an edge at 1920, it moves to 1700.
        if (x + size.cx > w.right) x = std::max(w.left, (m_levels.empty() ? at.x : x - size.cx) - size.cx);
        // Downwards the menu is pushed up just far enough: y 1000 with height 200 and a bottom of
        // 1080 gives 880.
        if (y + size.cy > w.bottom) y = std::max(w.top, w.bottom - size.cy);
        // These come last, so a menu larger than the work area keeps its left and top edges
        // visible, as does one that its alignment moved off the screen.
        x = std::max(x, w.left);
        y = std::max(y, w.top);
    }
    Level level{menu, nullptr, std::make_unique<int>(-1)};
    // Opened by key, the menu starts on its first item that is no separator, so Enter and the
    // arrows have a place to begin. Opened by mouse, nothing is hot until the pointer moves.
    if (keyboard) {
        for (size_t i = 0; i < Data(menu)->items.size(); ++i)
            if (Selectable(Data(menu)->items[i])) {
                *level.hot = static_cast<int>(i);
                break;
            }
    }
    level.window = std::make_unique<CMenuWindow>(menu, level.hot.get());
    if (!CreateWindowEx(level.window.get(), WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE,
                        RECT{x, y, x + size.cx, y + size.cy}, m_owner, "talmo-menu"))
        return false;
    // Added only once the window exists, so a failed creation leaves the stack as it was.
    m_levels.push_back(std::move(level));
    // The first menu alone holds the mouse capture for the whole run. Clicks outside then reach
    // the filter too, and Mouse finds the level from screen coordinates.
    if (m_levels.size() == 1) SetCapture(m_levels[0].window->m_hWnd);
    return true;
}

UINT Tracker::Run() {
    if (m_levels.empty()) return 0;
    m_loop.Run(nullptr, this);
    // The windows are gone before the result is returned, and so before the owner hears of the
    // command.
    CloseFrom(0);
    return m_chosen;
}

// Closes the deepest window first until `level` windows are left: 0 closes the whole run, 1 keeps
// the first menu.
void Tracker::CloseFrom(size_t level) {
    while (m_levels.size() > level) {
        Level& top = m_levels.back();
        if (GetCapture() == top.window->m_hWnd) ReleaseCapture();
        top.window->DestroyWindow();
        m_levels.pop_back();
    }
}

// True swallows the message, so the focused window receives no typing or clicks while a menu is
// open.
bool Tracker::PreTranslate(MSG* msg) {
    // A menu destroyed while it shows (by the owner's handlers) ends the run.
    for (const Level& l : m_levels) {
        // Tested before anything is dispatched, because the handlers below use Data's result
        // without a null check.
        if (!Live(l.menu)) {
            End(0);
            return false;
        }
    }
    switch (msg->message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            Key(msg->wParam);
            return true;
        case WM_CHAR:
            Character(static_cast<char32_t>(msg->wParam));
            return true;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return true;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK: {
            POINT p{GetXLParam(msg->lParam), GetYLParam(msg->lParam)};
            // The position is relative to whichever window got the message, often the capturing
            // first menu, while Mouse compares against the screen rectangles of all levels.
            ClientToScreen(msg->hwnd, &p);
            Mouse(msg->message, p);
            return true;
        }
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the menu closes.
            if (!m_levels.empty() && msg->hwnd == m_levels[0].window->m_hWnd) End(0);
            return false;
        default:
            return false;
    }
}

// Steps through the last level with wrap-around, passing over separators. With four items of which
// item 2 is a separator, down from 1 gives 3, and up from 0 gives (0 - 1 + 4) % 4 = 3. From -1,
// down begins at the first item and up at the last. The loop stops after `count` steps, so a menu
// of nothing but separators cannot hang it.
void Tracker::MoveHot(int step) {
    Level& top = m_levels.back();
    const int count = static_cast<int>(Data(top.menu)->items.size());
    int at = *top.hot;
    for (int n = 0; n < count; ++n) {
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        if (Selectable(Data(top.menu)->items[static_cast<size_t>(at)])) break;
    }
    *top.hot = at;
    Redraw(m_levels.size() - 1);
}

void Tracker::Key(WPARAM vk) {
    const size_t last = m_levels.size() - 1;
    switch (vk) {
        case VK_ESCAPE:
            // Escape goes back one level and ends the run only at the first menu.
            if (last > 0)
                CloseFrom(last);
            else
                End(0);
            return;
        case VK_UP:
            MoveHot(-1);
            return;
        case VK_DOWN:
            MoveHot(1);
            return;
        case VK_HOME:
            *m_levels.back().hot = -1;
            MoveHot(1);
            return;
        case VK_END:
            *m_levels.back().hot = -1;
            MoveHot(-1);
            return;
        case VK_RIGHT: {
            // Right opens the hot item's sub-menu; on any other item it moves to the next item of
            // the bar, if the run came from one.
            const int hot = *m_levels.back().hot;
            if (hot >= 0 && Data(m_levels.back().menu)->items[static_cast<size_t>(hot)].popup != nullptr)
                OpenSub(last, hot, true);
            else if (m_bar != nullptr)
                SwitchBar(m_barIndex + 1, true);
            return;
        }
        case VK_LEFT:
            if (last > 0)
                CloseFrom(last);
            else if (m_bar != nullptr)
                SwitchBar(m_barIndex - 1, true);
            return;
        case VK_RETURN:
        case VK_SPACE:
            // With nothing hot this passes -1, which Activate ignores.
            Activate(last, *m_levels.back().hot, true);
            return;
        case VK_MENU:
        // F10, nine keys after F1. It closes the menu just as it opens the bar in
        // TranslateMenuBarKey.
        case VK_F1 + 9:
            End(0);
            return;
        default:
            return;
    }
}

// Compares in lower case, as ParseLabel stores mnemonics. The first match wins even when it is
// grayed: it becomes hot, Activate refuses it, and later items with the same letter are not tried.
void Tracker::Character(char32_t c) {
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    const size_t last = m_levels.size() - 1;
    const HMENU menu = m_levels.back().menu;
    for (size_t i = 0; i < Data(menu)->items.size(); ++i) {
        if (Selectable(Data(menu)->items[i]) && ParseLabel(Data(menu)->items[i].text).mnemonic == c) {
            *m_levels.back().hot = static_cast<int>(i);
            Redraw(last);
            Activate(last, static_cast<int>(i), true);
            return;
        }
    }
}

void Tracker::Mouse(UINT message, POINT screen) {
    // The deepest menu under the pointer, then the menu bar.
    for (size_t l = m_levels.size(); l-- > 0;) {
        RECT r;
        GetWindowRect(m_levels[l].window->m_hWnd, &r);
        if (screen.x < r.left || screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom) continue;
        const int index = ItemAt(m_levels[l].menu, POINT{screen.x - r.left, screen.y - r.top}, r.right - r.left);
        if (message == WM_MOUSEMOVE) {
            // Work is done only when the item under the pointer changes. Sub-menus of the former
            // item close before the new one's opens, and there is no delay. Over an open sub-menu
            // the deeper level is met first, so its parent item stays hot.
            if (index != *m_levels[l].hot) {
                *m_levels[l].hot = index;
                Redraw(l);
                if (m_levels.size() > l + 1) CloseFrom(l + 1);
                if (index >= 0 && Data(m_levels[l].menu)->items[static_cast<size_t>(index)].popup != nullptr)
                    OpenSub(l, index, false);
            }
        } else if (message == WM_LBUTTONUP || (message == WM_RBUTTONUP && (m_flags & TPM_RIGHTBUTTON))) {
            // Items act on release, so a press on the bar, a drag and a release over an item
            // choose it in one movement.
            if (index >= 0) Activate(l, index, false);
        }
        // Reached for borders and separators too, so a click there is not taken for one outside
        // the menu.
        return;
    }
    if (m_bar != nullptr) {
        POINT p = screen;
        ScreenToClient(m_bar->m_hWnd, &p);
        const int index = m_bar->ItemAt(p);
        if (index >= 0) {
            // With a pop-up open, merely moving along the bar switches menus, while a press on the
            // title of the open one closes it.
            if (message == WM_MOUSEMOVE && index != m_barIndex) SwitchBar(index, false);
            if (message == WM_LBUTTONDOWN && index == m_barIndex) End(0);
            return;
        }
    }
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) End(0);  // a click outside
}

// Shared by keys, mnemonics and the mouse. A separator, a disabled item or -1 leaves the menu open
// as it is.
void Tracker::Activate(size_t level, int index, bool keyboard) {
    if (index < 0) return;
    const MenuData::Item& item = Data(m_levels[level].menu)->items[static_cast<size_t>(index)];
    if (!Selectable(item) || !Enabled(item)) return;
    if (item.popup != nullptr)
        OpenSub(level, index, keyboard);
    else
        End(item.id);
}

void Tracker::OpenSub(size_t level, int index, bool keyboard) {
    const MenuData::Item& item = Data(m_levels[level].menu)->items[static_cast<size_t>(index)];
    if (!Enabled(item) || item.popup == nullptr) return;
    // A sub-menu already open beside this one goes first, so the new window always becomes level +
    // 1.
    CloseFrom(level + 1);
    RECT parent;
    GetWindowRect(m_levels[level].window->m_hWnd, &parent);
    const RECT r = ItemRect(m_levels[level].menu, static_cast<size_t>(index), parent.right - parent.left);
    // The window overlaps its parent by 4 pixels and is raised by padding and border, so its first
    // item lines up with the item that opened it. With the parent's top at 100 and the item at 31,
    // the window starts at 126 and its first item at 126 + 5 = 131.
    Open(item.popup, POINT{parent.right - 4, parent.top + r.top - kPadding - 1}, TPM_LEFTALIGN, index, keyboard);
}

// Moves a running bar menu to another item. Callers must have checked m_bar.
bool Tracker::SwitchBar(int index, bool keyboard) {
    const int count = m_bar->Count();
    if (count == 0) return false;
    // Wraps at both ends: with three items, -1 becomes 2 and 3 becomes 0.
    index = (index + count) % count;
    const MenuData::Item& item = Data(m_bar->m_menu)->items[static_cast<size_t>(index)];
    // The current pop-up stays when the target is disabled or has no pop-up; the items beyond it
    // are not tried.
    if (item.popup == nullptr || !Enabled(item)) return false;
    // The old levels must go first, so that the new pop-up becomes level 0 and takes the capture.
    CloseFrom(0);
    m_barIndex = index;
    m_bar->m_open = index;
    InvalidateRect(m_bar->m_hWnd, nullptr, 0);
    POINT at{m_bar->ItemRect(index).left, kBarHeight};
    ClientToScreen(m_bar->m_hWnd, &at);
    // No level is left when opening fails, so there is nothing for keys to act on and the run has
    // to end.
    if (!Open(item.popup, at, TPM_LEFTALIGN, index, keyboard)) End(0);
    return true;
}

}  // namespace

// ------------------------------------------------------------ menu objects

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL IsMenu(HMENU menu) { return Live(menu) ? 1 : 0; }

BOOL DestroyMenu(HMENU menu) {
    if (!Live(menu)) return 0;
    // Sub-menus are destroyed first, while the lock is free, because each recursive call takes it.
    // A sub-menu that is already gone just returns 0.
    for (const MenuData::Item& item : Data(menu)->items)
        if (item.popup != nullptr) DestroyMenu(item.popup);
    Registry& r = GetRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.menus.erase(menu);
    return 1;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, const std::string& text) {
    // The position of all ones makes InsertMenu skip the search and add at the end.
    return InsertMenu(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, const std::string& text) {
    if (!Live(menu)) return 0;
    MenuData::Item item;
    if (!MakeItem(flags, idOrPopup, text, &item)) return 0;
    HMENU owner = menu;
    int at = static_cast<int>(Data(menu)->items.size());
    // The new item goes before the one found. By command that may be inside a sub-menu, and the
    // item is then inserted there. A position past the end finds nothing and adds at the end.
    if (position != static_cast<UINT>(-1)) {
        const int found = FindItem(menu, position, flags, &owner);
        if (found >= 0)
            at = found;
        else if (!(flags & MF_BYPOSITION))
            owner = menu;  // an unknown command: at the end
    }
    Data(owner)->items.insert(
        Data(owner)->items.begin() + std::min<int>(at, static_cast<int>(Data(owner)->items.size())), item);
    return 1;
}

// Replaces the item as a whole: a check mark or gray state not given again in `flags` is lost.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, const std::string& text) {
    HMENU owner = nullptr;
    const int index = FindItem(menu, position, flags, &owner);
    if (index < 0) return 0;
    MenuData::Item item;
    if (!MakeItem(flags, idOrPopup, text, &item)) return 0;
    MenuData::Item& old = Data(owner)->items[static_cast<size_t>(index)];
    // The replaced sub-menu is destroyed, unless the same handle is being set again, which would
    // otherwise leave the new item with a dead menu.
    if (old.popup != nullptr && old.popup != item.popup) DestroyMenu(old.popup);
    old = item;
    return 1;
}

// A sub-menu taken out here stays alive, and the caller must destroy it or attach it elsewhere.
// DeleteMenu destroys it instead.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    HMENU owner = nullptr;
    const int index = FindItem(menu, position, flags, &owner);
    if (index < 0) return 0;
    Data(owner)->items.erase(Data(owner)->items.begin() + index);
    return 1;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    HMENU owner = nullptr;
    const int index = FindItem(menu, position, flags, &owner);
    if (index < 0) return 0;
    // Read before the erase, after which the item is gone.
    const HMENU popup = Data(owner)->items[static_cast<size_t>(index)].popup;
    Data(owner)->items.erase(Data(owner)->items.begin() + index);
    if (popup != nullptr) DestroyMenu(popup);
    return 1;
}

int GetMenuItemCount(HMENU menu) { return Live(menu) ? static_cast<int>(Data(menu)->items.size()) : -1; }

// All ones means a dead menu, a position out of range or a sub-menu item; a separator gives 0.
UINT GetMenuItemID(HMENU menu, int position) {
    if (!Live(menu) || position < 0 || static_cast<size_t>(position) >= Data(menu)->items.size())
        return static_cast<UINT>(-1);
    const MenuData::Item& item = Data(menu)->items[static_cast<size_t>(position)];
    if (item.popup != nullptr) return static_cast<UINT>(-1);
    return (item.flags & MF_SEPARATOR) ? 0 : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    if (!Live(menu) || position < 0 || static_cast<size_t>(position) >= Data(menu)->items.size()) return nullptr;
    return Data(menu)->items[static_cast<size_t>(position)].popup;
}

// Gives the raw text with its "&" marks and tab, and returns its length in bytes. A null `text`
// asks for the length alone. Zero stands for an empty text as well as for an item not found.
int GetMenuString(HMENU menu, UINT item, std::string* text, UINT flags) {
    HMENU owner = nullptr;
    const int index = FindItem(menu, item, flags, &owner);
    if (index < 0) return 0;
    if (text != nullptr) *text = Data(owner)->items[static_cast<size_t>(index)].text;
    return static_cast<int>(Data(owner)->items[static_cast<size_t>(index)].text.size());
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    HMENU owner = nullptr;
    const int index = FindItem(menu, item, flags, &owner);
    if (index < 0) return static_cast<DWORD>(-1);
    UINT& state = Data(owner)->items[static_cast<size_t>(index)].flags;
    const DWORD old = state & MF_CHECKED;
    // Touches the check bit alone, so graying and the default mark survive.
    state = (state & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    HMENU owner = nullptr;
    const int index = FindItem(menu, item, flags, &owner);
    if (index < 0) return -1;
    UINT& state = Data(owner)->items[static_cast<size_t>(index)].flags;
    const BOOL old = static_cast<BOOL>(state & (MF_GRAYED | MF_DISABLED));
    // The two bits are replaced together: passing neither enables the item. The former bits are
    // returned, so a caller can restore them.
    state = (state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    HMENU owner = nullptr;
    const int index = FindItem(menu, item, flags, &owner);
    if (index < 0) return static_cast<UINT>(-1);
    const MenuData::Item& it = Data(owner)->items[static_cast<size_t>(index)];
    return it.flags | (it.popup != nullptr ? MF_POPUP : 0);
}

// The default is a state of the item itself, so that it stays with the
// item when others are inserted or removed before it.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
    if (!Live(menu)) return 0;
    int index = -1;
    // All ones leaves index at -1, so the loop below clears the default and sets none.
    if (item != static_cast<UINT>(-1)) {
        HMENU owner = nullptr;
        index = FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner);
        // A command found in a sub-menu is refused, since the default belongs to this menu's own
        // items.
        if (index < 0 || owner != menu) return 0;
    }
    std::vector<MenuData::Item>& items = Data(menu)->items;
    for (size_t i = 0; i < items.size(); ++i)
        items[i].flags = static_cast<int>(i) == index ? items[i].flags | MF_DEFAULT : items[i].flags & ~MF_DEFAULT;
    return 1;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT /*flags*/) {
    if (!Live(menu)) return static_cast<UINT>(-1);
    const std::vector<MenuData::Item>& items = Data(menu)->items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].flags & MF_DEFAULT) return byPosition ? static_cast<UINT>(i) : items[i].id;
    return static_cast<UINT>(-1);
}

void RegisterMenuTemplate(UINT id, std::vector<MenuTemplateItem> items) {
    // Also in the resource layout, where the program's texts are read from.
    RegisterMenuResource(id, items);
    Registry& r = GetRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    // The move comes last because the call above still reads the items. Registering an id again
    // replaces its template; menus already loaded keep their own copies.
    r.menuTemplates[id] = std::move(items);
}

HMENU LoadMenu(UINT id) {
    std::vector<MenuTemplateItem> items;
    {
        Registry& r = GetRegistry();
        const std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.menuTemplates.find(id);
        if (it == r.menuTemplates.end()) return nullptr;
        // Copied so that the lock is released before FromTemplate, which takes it again for each
        // menu it creates. Each call builds a new menu, which its caller must destroy.
        items = it->second;
    }
    return FromTemplate(items, false);
}

// ------------------------------------------------------------ tracking

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    // A menu cannot be tracked while another run is active on this thread, for instance from a
    // handler that the run itself has called.
    if (!Live(menu) || t_tracker != nullptr || !IsWindow(owner)) return 0;
    Tracker tracker(owner, flags, nullptr);
    t_tracker = &tracker;
    if (!(flags & TPM_NONOTIFY)) SendMessage(owner, WM_ENTERMENULOOP, 1, 0);
    const bool shown = tracker.Open(menu, POINT{x, y}, flags, 0, false);
    const UINT chosen = shown ? tracker.Run() : 0;
    t_tracker = nullptr;
    if (!(flags & TPM_NONOTIFY)) SendMessage(owner, WM_EXITMENULOOP, 1, 0);
    // The command goes to the caller and nothing is posted; 0 covers a cancelled menu as well as
    // one that never opened.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen != 0) PostMessage(owner, WM_COMMAND, MakeWParam(chosen, 0), 0);
    // Here 1 says that the menu was shown, even if the user chose nothing.
    return shown ? 1 : 0;
}

HWND GetMenuWindow(HMENU menu) { return t_tracker != nullptr ? t_tracker->WindowOf(menu) : nullptr; }

BOOL EndMenu() {
    if (t_tracker == nullptr) return 0;
    // Only asks the loop to stop. The windows close when control is back in Run.
    t_tracker->End(0);
    return 1;
}

// ------------------------------------------------------------ menu bar

BOOL SetMenu(HWND hwnd, HMENU menu) {
    if (!IsWindow(hwnd) || (menu != nullptr && !Live(menu))) return 0;
    auto& bars = Bars();
    if (auto it = bars.find(hwnd); it != bars.end()) {
        // The window is destroyed while its object still exists; erasing the entry then frees the
        // object. The menu it showed is not destroyed and remains the caller's.
        it->second->DestroyWindow();
        bars.erase(it);
    }
    if (menu == nullptr) return 1;
    RECT client;
    GetClientRect(hwnd, &client);
    auto bar = std::make_unique<CMenuBarWindow>(menu);
    // On failure the new bar object is freed, but the former bar is already gone, so the window is
    // left without one.
    if (!CreateWindowEx(bar.get(), 0, WS_CHILD | WS_VISIBLE, RECT{0, 0, client.right, kBarHeight}, hwnd)) return 0;
    bars[hwnd] = std::move(bar);
    return 1;
}

HMENU GetMenu(HWND hwnd) {
    CMenuBarWindow* bar = BarOf(hwnd);
    // The map entry can outlast the bar's window, for instance when the owner is destroyed, so the
    // window is tested too.
    return bar != nullptr && IsWindow(bar->m_hWnd) ? bar->m_menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    CMenuBarWindow* bar = BarOf(hwnd);
    if (bar == nullptr || !IsWindow(bar->m_hWnd)) return 0;
    RECT client;
    GetClientRect(hwnd, &client);
    // Fits the bar to the owner's present client width. Callers need this after a resize, and
    // after changing bar items, since the functions that change items repaint nothing.
    MoveWindow(bar->m_hWnd, 0, 0, client.right, kBarHeight, 1);
    return InvalidateRect(bar->m_hWnd, nullptr, 0);
}

int GetMenuBarHeight(HWND hwnd) { return GetMenu(hwnd) != nullptr ? kBarHeight : 0; }

BOOL TranslateMenuBarKey(HWND hwnd, MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr || t_tracker != nullptr) return 0;
    if (msg->message != WM_SYSKEYDOWN && msg->message != WM_KEYDOWN) return 0;
    CMenuBarWindow* bar = BarOf(hwnd);
    // The key may be meant for any child, but it must belong to the same top-level window as the
    // bar.
    if (bar == nullptr || !IsWindow(bar->m_hWnd) || GetAncestorRoot(msg->hwnd) != GetAncestorRoot(hwnd)) return 0;
    const auto vk = static_cast<int>(msg->wParam);
    // A negative key state means held, so F10 counts only without Shift and Ctrl.
    if (vk == VK_F1 + 9 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0) {
        bar->Open(0, true);
        return 1;
    }
    if (msg->message != WM_SYSKEYDOWN) return 0;
    const bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
    if (!letter) return 0;
    // Virtual key codes of letters are their upper-case ASCII values, while mnemonics are in lower
    // case: Alt+F arrives as 'F' and matches 'f'. Digits need no change.
    const auto c = static_cast<char32_t>(vk >= 'A' && vk <= 'Z' ? vk - 'A' + 'a' : vk);
    for (int i = 0; i < bar->Count(); ++i) {
        const MenuData::Item& item = Data(bar->m_menu)->items[static_cast<size_t>(i)];
        if (Enabled(item) && ParseLabel(item.text).mnemonic == c) {
            bar->Open(i, true);
            return 1;
        }
    }
    return 0;
}

// ------------------------------------------------------------ accelerators

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (entries == nullptr || count <= 0) return nullptr;
    auto* table = new HACCEL__;
    // The entries are copied, so the caller's array may go away afterwards.
    table->entries.assign(entries, entries + count);
    Registry& r = GetRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.accelerators.insert(table);
    return table;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    {
        Registry& r = GetRegistry();
        const std::lock_guard<std::mutex> lock(r.mutex);
        // The erase decides who may delete: a second call with the same handle finds nothing in
        // the set and returns 0 without following the pointer.
        if (r.accelerators.erase(table) == 0) return 0;
    }
    delete table;
    return 1;
}

void RegisterAcceleratorTemplate(UINT id, std::vector<ACCEL> entries) {
    Registry& r = GetRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.acceleratorTemplates[id] = std::move(entries);
}

HACCEL LoadAccelerators(UINT id) {
    std::vector<ACCEL> entries;
    {
        Registry& r = GetRegistry();
        const std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.acceleratorTemplates.find(id);
        if (it == r.acceleratorTemplates.end()) return nullptr;
        entries = it->second;
    }
    // Called after the lock is released, since it locks as well. A template without entries gives
    // null, because a count of 0 is refused.
    return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
    if (msg == nullptr || !IsWindow(hwnd)) return 0;
    std::vector<ACCEL> entries;
    {
        Registry& r = GetRegistry();
        const std::lock_guard<std::mutex> lock(r.mutex);
        if (r.accelerators.count(table) == 0) return 0;
        // Copied under the lock so that it is not held during SendMessage below, whose handler may
        // destroy this table or call menu functions that lock.
        entries = table->entries;
    }
    // Entries with FVIRTKEY are matched against key-down messages, the others against the
    // characters of WM_CHAR.
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    if (!key && msg->message != WM_CHAR) return 0;
    uint8_t held = 0;
    if (GetKeyState(VK_SHIFT) < 0) held |= FSHIFT;
    if (GetKeyState(VK_CONTROL) < 0) held |= FCONTROL;
    if (GetKeyState(VK_MENU) < 0) held |= FALT;
    for (const ACCEL& a : entries) {
        const bool virtualKey = (a.fVirt & FVIRTKEY) != 0;
        if (virtualKey != key || a.key != msg->wParam) continue;
        // Modifiers must match exactly: an entry for Ctrl+S does not fire while Shift is held too,
        // as FSHIFT | FCONTROL differs from FCONTROL. Character entries skip this test, since the
        // character already reflects Shift.
        if (virtualKey && (a.fVirt & (FSHIFT | FCONTROL | FALT)) != held) continue;
        // Sent, so the command has run by the time this returns. The 1 marks it as coming from an
        // accelerator, where menu choices pass 0.
        SendMessage(hwnd, WM_COMMAND, MakeWParam(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

}  // namespace platform::win

#pragma once
// The notification popups at the bottom right of the screen: they slide up
// from below the screen's bottom edge into the corner of the work area,
// show a mini-HTML title (and, for CTaskbarWnd, a text and up to three
// buttons), stay about 5.5 s (up to about 60 s while the pointer rests on
// them) and slide back down. Several CTaskbarWnd popups stack: each takes
// the lowest free slot and stands that many popup heights above the corner.
// CTaskbarWndV2 shows a title only, never stacks and tells one window of a
// click on its body or its close box.
//
// The popups fade in while they slide in and fade out while they slide
// out. Links open only on a click on the link itself, and only web and
// mail links (the mini-HTML renderer's opener); a click on the body opens
// nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"

namespace ui::skin {
class CSkinXml;
}

namespace ui::controls {

class CHtmlDraw;
class CSkinButton2;

// The look every popup of the process shares (set by the main window from
// the skin's "TaskBarWnd" element before it makes popups). Without a
// bitmap the popups are 200 x 200 and filled with the colour.
void SetTaskbarWndLook(platform::gdi::HBITMAP bitmap, platform::gdi::COLORREF colour);
platform::gdi::HBITMAP GetTaskbarWndBitmap();
platform::gdi::COLORREF GetTaskbarWndColour();
// The size of that bitmap (false without one); it does not make the
// installed look's pixels.
bool GetTaskbarWndSize(platform::gdi::SIZE& size);

// The faces of the popups' Answer, Hang up and Call buttons: a button given
// no picture of its own shows the face its caption names ("A", "H", "C")
// instead of the caption. Null faces leave such buttons plain.
struct TTaskbarWndFaces {
    platform::gdi::HBITMAP answer = nullptr;
    platform::gdi::HBITMAP hangUp = nullptr;
    platform::gdi::HBITMAP call = nullptr;
};
void SetTaskbarWndFaces(const TTaskbarWndFaces& faces);
TTaskbarWndFaces GetTaskbarWndFaces();

// Installs the look of the loaded skin's "TaskBarWnd" elements for every
// popup made from now on: the background picture and colour of
// "TaskBarWnd" and the pictures of "TaskBarWnd.Answer", "TaskBarWnd.Hangup"
// and "TaskBarWnd.Call". The pictures stay here until the next install.
// False when the skin has no "TaskBarWnd" (the default look is installed).
bool InstallTaskbarWndLook(ui::skin::CSkinXml& skin);

// The slots in use by stacking popups (process-wide, locked).
class CTaskbarSlots {
public:
    static int Take();
    static void Release(int slot);
    static std::vector<int> InUse();

private:
    static std::mutex s_lock;
    static std::vector<int> s_slots;
};

// What both popups share: the slide, the display time, the title and the
// close box.
class CTaskbarWndBase : public platform::win::CWindow {
public:
    enum Timer : platform::win::UINT_PTR { kSlideIn = 4, kDisplay = 5, kSlideOut = 6 };
    static constexpr platform::win::UINT kSlidePeriod = 25;
    static constexpr platform::win::UINT kDisplayPeriod = 500;
    static constexpr int kSlideSteps = 20;
    static constexpr int kShownTicks = 11;     // about 5.5 s
    static constexpr int kHoveredTicks = 121;  // about 60.5 s
    static constexpr int kMargin = 10;
    static constexpr int kCloseBoxSize = 15;

    CTaskbarWndBase();
    ~CTaskbarWndBase() override;

    void SetCentreTitle(bool centre);
    void SetCloseBox(bool closeBox);
    void SetAutoHide(bool autoHide) { m_autoHide = autoHide; }

    bool IsVisible() const;
    const std::string& GetTitle() const { return m_title; }
    int GetCounter() const { return m_counter; }
    // The opacity the slide asks for (0 opaque .. 100 invisible), shown as
    // the window's.
    int GetTransparency() const { return m_transparency; }
    const platform::gdi::RECT& GetStartRect() const { return m_startRect; }
    const platform::gdi::RECT& GetEndRect() const { return m_endRect; }
    const platform::gdi::RECT& GetCloseRect() const { return m_closeRect; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    bool CreatePopup(platform::win::HWND owner);
    void StartSlideIn();
    // Hides at once (stops the timers); the caller releases what it holds.
    bool HideNow();
    void SetTransparency(int transparency);
    // The slot the end rectangle is raised by (0 for no stacking).
    virtual int StackSlot() const { return 0; }
    virtual void OnSlideInStarting() {}
    // The slide-out ended with the popup hidden; true: the object is gone.
    virtual bool OnSlidOut() { return false; }
    virtual void PaintContent(platform::gdi::CDC& dc, const platform::gdi::RECT& inside);
    virtual void OnMouseMove(platform::gdi::POINT point);
    virtual void OnLeftDown(platform::gdi::POINT point) = 0;
    virtual void OnLeftUp(platform::gdi::POINT point) = 0;
    virtual void OnRightDown(platform::gdi::POINT) {}
    virtual bool IsOverLink(platform::gdi::POINT point) const;
    virtual bool OnCommand(platform::win::WPARAM, platform::win::LPARAM) { return false; }
    void RepaintCloseBox();
    bool PointerOverWindow() const;
    bool InCloseBox(platform::gdi::POINT point) const;

    std::string m_title;
    std::unique_ptr<CHtmlDraw> m_titleDraw;
    bool m_centreTitle = false;
    bool m_closePressed = false;
    bool m_closeHot = false;
    platform::gdi::RECT m_closeRect{};
    bool m_closeBox = false;
    platform::gdi::RECT m_size{};
    platform::gdi::RECT m_startRect{};
    platform::gdi::RECT m_endRect{};
    int m_counter = 0;
    int m_transparency = 0;
    bool m_autoHide = true;
    platform::gdi::CFont m_font;
    platform::gdi::CFont m_titleFont;

private:
    void Paint();
    void PaintCloseBox(platform::gdi::CDC& dc);
    void OnSlideInStep();
    void OnDisplayTick();
    void OnSlideOutStep();
    // Moves the window by `delta` towards the end (negative) or start.
    void MoveBy(int delta);
    int Progress(const platform::gdi::RECT& current) const;
    int Step() const;
};

class CTaskbarWnd : public CTaskbarWndBase {
public:
    static constexpr int kMaxButtons = 3;
    static constexpr int kButtonSize = 30;
    static constexpr int kButtonGap = 10;
    static constexpr int kFirstButtonId = 1001;
    static constexpr platform::win::UINT kChatWithCaller = 33202;

    struct TButtonInfo {
        int command = -1;
        char caption[10] = {};
        int callId = 0;
        std::string data;
        platform::gdi::HBITMAP image = nullptr;
        int extra = 0;
    };
    struct TPopupInfo {
        platform::win::HWND notifyWnd = nullptr;
        platform::win::UINT notifyMsg = 0;
        int buttonCount = 0;
        const TButtonInfo* buttons = nullptr;
        std::string title;
        bool autoHide = true;
    };

    CTaskbarWnd();
    ~CTaskbarWnd() override;

    // Throws "Too many buttons requested" for more than three buttons.
    bool Create(platform::win::HWND owner);
    void SetText(const std::string& title, const std::string& text);
    void SetTitle(const std::string& title);
    // Hides at once; a self-deleting popup is deleted (true).
    bool Close();
    // A self-deleting popup with `info`'s buttons and title.
    static CTaskbarWnd* Popup(const TPopupInfo& info);

    void SetButtons(int count, const TButtonInfo* buttons);
    void SetNotify(platform::win::HWND window, platform::win::UINT message);
    void SetContextMenu(int menuId, int subMenu);
    void SetNoStacking(bool noStacking) { m_noStacking = noStacking; }

    // What the owner does when the user clicks the body of a kept popup
    // (shows the next queued message), asks for the context menu (at a
    // screen point) or picks "Chat with caller..." (the first button's call
    // id).
    void SetOnBodyClick(std::function<void()> handler) { m_onBodyClick = std::move(handler); }
    void SetOnContextMenu(std::function<void(int menuId, int subMenu, platform::gdi::POINT screen)> handler) {
        m_onContextMenu = std::move(handler);
    }
    void SetOnChatWithCaller(std::function<void(int callId)> handler) { m_onChatWithCaller = std::move(handler); }

    const std::string& GetText() const { return m_text; }
    int GetSlot() const { return m_slot; }
    int GetButtonCount() const { return m_buttonCount; }
    const TButtonInfo& GetButton(int index) const { return m_buttons[index]; }
    platform::win::HWND GetButtonWindow(int index) const;
    // Popups made by Popup that are alive (for tests).
    static int LiveSelfDeleting();

protected:
    int StackSlot() const override { return m_noStacking ? 0 : m_slot; }
    void OnSlideInStarting() override;
    bool OnSlidOut() override;
    void PaintContent(platform::gdi::CDC& dc, const platform::gdi::RECT& inside) override;
    void OnLeftDown(platform::gdi::POINT point) override;
    void OnLeftUp(platform::gdi::POINT point) override;
    void OnRightDown(platform::gdi::POINT point) override;
    bool IsOverLink(platform::gdi::POINT point) const override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    void CreateButtons();
    void ReleaseSlot();
    void OnBodyClick();

    std::string m_text;
    std::unique_ptr<CHtmlDraw> m_textDraw;
    TButtonInfo m_buttons[kMaxButtons];
    bool m_menuEnabled = false;
    int m_menuId = 0;
    int m_subMenu = 0;
    int m_slot = -1;
    bool m_selfDelete = false;
    bool m_deleting = false;
    std::unique_ptr<CSkinButton2> m_buttonCtrls[kMaxButtons];
    int m_buttonCount = 0;
    platform::win::HWND m_notifyWnd = nullptr;
    platform::win::UINT m_notifyMsg = 0;
    bool m_noStacking = false;
    platform::win::HWND m_owner = nullptr;
    bool m_linkClicked = false;
    std::function<void()> m_onBodyClick;
    std::function<void(int, int, platform::gdi::POINT)> m_onContextMenu;
    std::function<void(int)> m_onChatWithCaller;
};

class CTaskbarWndV2 : public CTaskbarWndBase {
public:
    // wParam of the notification.
    static constexpr platform::win::WPARAM kBodyClicked = 0;
    static constexpr platform::win::WPARAM kCloseClicked = 1;

    bool Create(platform::win::HWND owner, platform::win::HWND notifyWnd, platform::win::UINT notifyMsg);
    void SetText(const std::string& title);
    bool Hide();

protected:
    void OnLeftDown(platform::gdi::POINT point) override;
    void OnLeftUp(platform::gdi::POINT point) override;

private:
    platform::win::HWND m_notifyWnd = nullptr;
    platform::win::UINT m_notifyMsg = 0;
};

}  // namespace ui::controls

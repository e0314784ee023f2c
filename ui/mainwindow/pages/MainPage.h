#pragma once
// A page of the main window and what a page asks of the window it sits in.
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::contacts {
class CContactDialogs;
}  // namespace ui::contacts

namespace ui::mainwindow {

// What the pages ask of the main window: the dial-pad page's keys, the
// number entry they fill, the contact dialogs the call list's "Add to
// contacts" opens.
class IMainPageWindow {
public:
    // A dial-pad key ('0' ... '9', '*', '#'): its tone, and DTMF to a connected call.
    virtual void PressDialPadKey(char key) = 0;
    // A character added at the end of the number entry.
    virtual void AppendDialChar(char c) = 0;
    // The window's contact dialogs; null before the window is made.
    virtual ui::contacts::CContactDialogs* GetContactDialogs() = 0;

protected:
    ~IMainPageWindow() = default;
};

// A page of the main window: a skinned child view, named by its view in
// the skin, whose key-downs go to the main window's key map first, and
// which never closes itself.
class CMainPage : public ui::skin::CSkinDialog {
public:
    CMainPage(IMainPageWindow& main, const char* viewId) : CSkinDialog(false), m_main(main), m_viewId(viewId) {}
    const char* GetPageViewId() const { return m_viewId; }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    IMainPageWindow& Main() const { return m_main; }

private:
    IMainPageWindow& m_main;
    const char* m_viewId;
};

}  // namespace ui::mainwindow

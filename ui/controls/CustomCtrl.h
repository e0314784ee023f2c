#pragma once
// What the program's own controls build on: a custom-painted window of a
// registered class, the status bar of the skinned dialogs with the
// call-quality indicator in its first part, and a tree with a pre-order walk.
#include <functional>
#include <memory>
#include <string>

#include "platform/win/controls/TabControl.h"
#include "platform/win/controls/TreeView.h"

namespace ui::controls {

class CQualityCtrl;

// Owns only the window class; derived controls paint and take input.
class CCustomCtrl : public platform::win::CWindow {
public:
    explicit CCustomCtrl(std::string className);
    const std::string& GetClassName() const { return m_className; }

protected:
    // Makes the window with the class (its style applies).
    bool CreateCustomWindow(platform::win::DWORD exStyle, platform::win::DWORD style, const platform::gdi::RECT& rect,
                            platform::win::HWND parent, const std::string& title = {});
    // Answers WM_PAINT by drawing the client area into an off-screen picture
    // first, so that nothing flickers.
    void PaintBuffered(const std::function<void(platform::gdi::CDC&, const platform::gdi::RECT&)>& draw);

    std::string m_className;
};

class CCustomStatusBarCtrl : public platform::win::CStatusBar {
public:
    static constexpr int kQualityCtrlId = 1001;

    CCustomStatusBarCtrl();
    ~CCustomStatusBarCtrl() override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    // Lays the indicator over the first part, 2 px in on the left, right
    // and bottom and 4 px at the top.
    void RepositionQualityCtrl();
    CQualityCtrl* GetQualityCtrl() const { return m_pQualityCtrl.get(); }

private:
    std::unique_ptr<CQualityCtrl> m_pQualityCtrl;
};

class CCustomTreeCtrl : public platform::win::CTreeView {
public:
    platform::win::HTREEITEM GetFirstItem();
    // Depth first, parents before children; null at the end.
    platform::win::HTREEITEM GetNextItemPreOrder(platform::win::HTREEITEM item, bool descend);

private:
    platform::win::HTREEITEM Next(platform::win::WPARAM code, platform::win::HTREEITEM item);
};

}  // namespace ui::controls

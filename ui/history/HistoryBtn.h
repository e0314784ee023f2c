#pragma once
// A small transparent button with a drop-down arrow that opens a list of
// earlier texts below itself; choosing a line keeps its text and tells the
// parent (WM_COMMAND, code 256). The number entry with country flag opens
// its history with it.
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Window.h"
#include "ui/controls/ComboList.h"
#include "ui/skin/PaintBackground.h"

namespace ui::history {

class CHistoryBtn : public platform::win::CWindow, public ui::skin::CPaintBackground {
public:
    static constexpr const char* kClassName = "HistoryBtn";
    static constexpr platform::win::UINT kChosenNotification = 256;

    CHistoryBtn();
    ~CHistoryBtn() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);
    // Makes the popup list, once.
    void InitList();
    ui::controls::CComboList* GetList() { return m_list.get(); }
    // The text of the line chosen last.
    const std::string& GetText() const { return m_chosen; }
    const std::string& GetChosenText() const { return m_chosen; }
    // Replaces the lines of the list.
    void SetLines(const std::vector<std::string>& lines);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    void Paint(platform::gdi::CDC*) override {}

private:
    void OnPaint();
    void OnMouseMove(platform::gdi::POINT point);
    void OnLButtonUp();
    void OpenList();
    platform::win::LRESULT OnLineChosen();

    std::unique_ptr<ui::controls::CComboList> m_list;
    std::string m_chosen;
    bool m_created = false;
    bool m_hot = false;
    bool m_pressed = false;
};

}  // namespace ui::history

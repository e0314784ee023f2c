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
#include "ui/controls/DropButton.h"

namespace ui::history {

class CHistoryBtn : public ui::controls::CDropButton {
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

private:
    void PaintFace(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;
    void Drop() override;
    platform::win::LRESULT OnChosen() override;

    std::unique_ptr<ui::controls::CComboList> m_list;
    std::string m_chosen;
    bool m_created = false;
};

}  // namespace ui::history

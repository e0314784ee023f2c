#pragma once
// Settings shown on a start page that may be made read-only: a bare check
// mark box and an edit that stays enabled (selectable) while refusing input.
#include "platform/win/controls/Button.h"
#include "platform/win/controls/Edit.h"

namespace ui::controls {

class CStartPageCheckbox : public platform::win::CButton {
public:
    void SetEditable(bool editable);
    bool IsEditable() const { return m_editable; }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    // Only the box, over the whole control; greyed while read-only.
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    bool m_editable = true;
};

class CStartPageEdit : public platform::win::CEdit {
public:
    void SetEditable(bool editable);
    bool IsEditable() const { return m_editable; }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    bool m_editable = true;
};

}  // namespace ui::controls

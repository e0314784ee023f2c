#pragma once
// The base of the program's own controls that show a tool tip: a window of
// a class named by the derived control, with a tip that follows the mouse
// over the whole control once it has been given a text and activated.
#include <cstdint>
#include <string>

#include "platform/win/WindowDisplay.h"

namespace ui::controls {

class CControlBase : public platform::win::CWindow {
public:
    // Registers the class unless it exists; throws CResourceException when
    // it cannot.
    explicit CControlBase(std::string className);
    ~CControlBase() override;

    static void RegisterWindowClass(const std::string& className);
    bool Create(platform::win::HWND parent, const platform::gdi::RECT& rect, int id, platform::win::DWORD style);

    // Nothing for a null text; an empty one still makes or updates the tool.
    void SetToolTipText(const char* text, bool activate);
    // The string-table text `stringId`; nothing when it is empty or missing.
    void SetToolTip(uint32_t stringId, bool activate);
    void ActivateToolTip(bool activate);
    // Hands a message taken from the queue for this control to its tip;
    // false: the caller dispatches it as usual.
    virtual bool PreTranslateMessage(platform::win::MSG* msg);

    // The mouse's messages go to the tip first (it shows and hides with
    // them), then every message to the derived control's ControlProc.
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) final;

    int GetId() const { return m_id; }
    const std::string& GetClassName() const { return m_className; }
    platform::win::HWND GetToolTip() const { return m_toolTip; }

protected:
    virtual platform::win::LRESULT ControlProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                               platform::win::LPARAM lParam);

private:
    void EnsureToolTip();

    platform::win::HWND m_toolTip = nullptr;
    std::string m_className;
    int m_id = 0;
};

}  // namespace ui::controls

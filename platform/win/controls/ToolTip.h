#pragma once
// "tooltips_class32": a small pop-up with a text for a tool (a rectangle of
// a window, or a whole window with TTF_IDISHWND). Mouse messages handed in
// with TTM_RELAYEVENT show it after the initial delay below the pointer and
// hide it on a click, when the pointer leaves the tool, or after the
// automatic delay; TTM_POPUP shows it at once, TTM_TRACKACTIVATE and
// TTM_TRACKPOSITION place it where the program says. TTN_SHOW and TTN_POP
// go to the tool's window, and TTN_GETDISPINFO for a tool whose text is
// LPSTR_TEXTCALLBACK.
#include <string>
#include <vector>

#include "platform/win/controls/Control.h"

namespace platform::win {

class CToolTip : public CControl {
public:
    const char* ClassName() const override { return "tooltips_class32"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    static constexpr UINT kDefaultInitialDelay = 500;

protected:
    void Paint(CDC& dc, const RECT& client) override;

private:
    struct Tool {
        UINT flags = 0;
        HWND hwnd = nullptr;
        UINT_PTR id = 0;
        RECT rect;
        std::string text;
        bool callback = false;  // the text is asked for with TTN_GETDISPINFO
        LPARAM param = 0;
    };
    void AskForText(Tool& tool);
    static void SetToolText(Tool& tool, const char* text);
    Tool* FindTool(const TOOLINFO* info);
    Tool* ToolAt(HWND hwnd, POINT client);
    void Relay(const MSG* msg);
    void Show(size_t tool, POINT screen);
    void Hide();
    std::vector<std::string> Lines(CDC& dc) const;
    UINT Delay(WPARAM which) const;

    std::vector<Tool> m_tools;
    intptr_t m_shown = -1;
    intptr_t m_pending = -1;
    POINT m_pendingAt;
    bool m_active = true;
    bool m_tracking = false;
    POINT m_trackAt;
    int m_maxWidth = -1;
    int m_initialDelay = -1;
    int m_autoPopDelay = -1;
};

}  // namespace platform::win

#pragma once
// "Static": a label (left, centred or right, wrapped at word boundaries
// unless SS_LEFTNOWORDWRAP or SS_SIMPLE, elided with "…" when
// SS_ENDELLIPSIS), a picture (SS_BITMAP, SS_ICON: STM_SETIMAGE), a frame,
// a filled rectangle or an etched line. With SS_NOTIFY a click sends
// STN_CLICKED.
#include <vector>

#include "platform/win/controls/Control.h"

namespace platform::win {

class CStatic : public CControl {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, int id, const std::string& text) {
        return CreateControlWindow(style, 0, rect, parent, id, text);
    }
    const char* ClassName() const override { return "Static"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(CDC& dc, const RECT& client) override;
    std::string ElidedTextAt(POINT point) override;

private:
    void PaintText(CDC& dc, const RECT& client);
    void PaintImage(CDC& dc, const RECT& client);
    HBITMAP m_image = nullptr;
};

// The text broken into lines that fit `width` pixels with the context's
// font: at spaces where it can, inside a word only when the word alone is
// too wide; line breaks in the text are kept.
std::vector<std::string> WrapText(CDC& dc, const std::string& text, int width);

}  // namespace platform::win

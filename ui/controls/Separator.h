#pragma once
// A static turned into an etched separator line: horizontal with an
// optional caption that interrupts the line (left, SS_CENTER or SS_RIGHT),
// or vertical when the static is at least as high as it is wide.
#include "platform/win/controls/Static.h"

namespace ui::controls {

class CSeparator : public platform::win::CStatic {
public:
    CSeparator();
    ~CSeparator() override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    void PaintCaption(platform::gdi::CDC& dc, const platform::gdi::RECT& client, platform::gdi::COLORREF face);

    platform::gdi::CFont m_font;
};

// The etched line: the shadow colour on top (or left), the highlight below
// (or right).
void DrawEtchedLine(platform::gdi::CDC& dc, const platform::gdi::RECT& client, bool vertical);

}  // namespace ui::controls

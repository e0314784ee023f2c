#pragma once
// Text drawing that the popups and labels share beyond the context's own
// DrawText: word-wrapped text (DT_WORDBREAK) and text turned by an angle.
#include <string>

#include "platform/gdi/Gdi.h"

namespace ui::controls {

inline constexpr platform::gdi::UINT DT_WORDBREAK = 0x0010;
inline constexpr platform::gdi::UINT DT_EXPANDTABS = 0x0040;
inline constexpr platform::gdi::UINT DT_EDITCONTROL = 0x2000;
inline constexpr platform::gdi::UINT DT_PATH_ELLIPSIS = 0x4000;
inline constexpr platform::gdi::UINT DT_WORD_ELLIPSIS = 0x40000;

// DrawText, with DT_WORDBREAK breaking lines at spaces to fit the
// rectangle's width (DT_CALCRECT measures the wrapped text: the rectangle's
// right edge becomes its widest line, its bottom its last line). Returns
// the height of the text.
int DrawTextWrapped(platform::gdi::CDC& dc, const std::string& text, platform::gdi::RECT* rect,
                    platform::gdi::UINT format);

// One line of text in the context's font and text colour, turned by
// `degrees` anticlockwise about `origin`, where its baseline starts.
void DrawRotatedText(platform::gdi::CDC& dc, const std::string& text, platform::gdi::POINT origin, double degrees);

}  // namespace ui::controls

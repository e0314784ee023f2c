#pragma once
// The pictures of the options sheet's page list: 24 x 24 line icons on a
// light tile, drawn here (anti-aliased by the distance of each pixel to the
// icon's strokes), so that they read on a plain and on a selected row.
#include "platform/gdi/Gdi.h"

namespace ui::settings {

// The icons by page: general, privacy, notifications, sound devices, hot
// keys, connection, advanced, call settings.
inline constexpr int kOptionsPictureCount = 8;
inline constexpr int kOptionsPictureSize = 24;

// A new bitmap (the caller deletes it) of picture `index`; null for an
// index outside 0 to kOptionsPictureCount - 1.
platform::gdi::HBITMAP MakeOptionsPicture(int index);

// A gauge's dial for the dashboards, `width` by `height`: a face with a
// band and eleven ticks over the needle's 270 degrees from the lower left,
// clockwise; transparent around it.
platform::gdi::HBITMAP MakeDialPicture(int width, int height);

}  // namespace ui::settings

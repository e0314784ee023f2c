#pragma once
// The call texts of the main window by their string-table ids: the
// program's own text goes into the table the first time, and the
// translation of the current language comes back.
#include <cstdint>
#include <string>

namespace ui::mainwindow {

std::string CallUiText(uint32_t id, const char* text);

}  // namespace ui::mainwindow

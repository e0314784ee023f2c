#include "ui/mainwindow/CallUiTexts.h"

#include "ui/shell/Helpers.h"

namespace ui::mainwindow {

std::string CallUiText(uint32_t id, const char* text) {
    if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
    return ui::shell::LoadTranslatedString(id);
}

}  // namespace ui::mainwindow

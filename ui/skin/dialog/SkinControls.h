#pragma once
// The control types a skinned dialog makes for its template controls: one
// row per element type, with the control it makes in the template
// control's place and the styling and placing the skin gives it. A type
// whose control comes with another library is one more row.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/WindowDisplay.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::skin {

// The template control a skinned control takes the place of.
struct TTemplateControl {
    platform::win::DWORD style = 0;
    platform::win::DWORD exStyle = 0;
    platform::gdi::RECT rect{};  // in the dialog's client coordinates
    platform::win::HWND parent = nullptr;
    int id = 0;
    std::string text;
};

struct TSkinControlType {
    int32_t type;
    // Makes the control as a child of the template's parent; null when it
    // cannot be made.
    std::unique_ptr<platform::win::CWindow> (*make)(const TTemplateControl& control);
    // Styles and places the control of a configured record; p is where
    // the skin puts it.
    void (*style)(CSkinDialog& dialog, CSkinDialog::TSkinElement& record, const TPlacement& p);
    // The control makes a window of its own and takes the template's id;
    // it needs no template control.
    bool ownWindow = false;
};

// The row of a type; null for the types the dialog makes no control for.
const TSkinControlType* FindSkinControlType(int32_t type);

// Lists: every column of a placed list gets an equal share of its width,
// remembered as the widths a resize scales.
void ShareListColumns(platform::win::CWindow* list);
void ScaleListColumns(platform::win::CWindow* list, double factor);

}  // namespace ui::skin

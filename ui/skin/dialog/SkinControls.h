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

// A control of `type` that the skin names and the dialog's code did not
// register, made as a child of `parent` with the type's plain style and the
// control id; null for the types the skin never makes (the pages' own
// lists, plain records, views).
std::unique_ptr<platform::win::CWindow> MakeSkinNamedControl(int32_t type, platform::win::HWND parent, int controlId);
// What the skin's element gives a control the skin made beyond what a
// registered one takes: its text, a link's address, and the look that text
// and HTML windows read from the skin under `viewPath` (e.g. "skin/view").
void ApplySkinNamedText(const CSkinDialog::TSkinElement& record, const std::string& viewPath);

// Lists: every column of a placed list gets an equal share of its width,
// remembered as the widths a resize scales.
void ShareListColumns(platform::win::CWindow* list);
void ScaleListColumns(platform::win::CWindow* list, double factor);

}  // namespace ui::skin

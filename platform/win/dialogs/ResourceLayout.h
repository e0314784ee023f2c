#pragma once
// The Windows resource layouts of the program's own dialogs, menus and
// string tables: an extended dialog template (DLGTEMPLATEEX with its
// DLGITEMTEMPLATEEX items), a standard menu template and a string-table
// block of 16 counted UTF-16 entries. The program registers its templates
// in these layouts (platform/win/Resources.h) so that what reads resources
// sees them as a compiled program's would be.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win/dialogs/Dialog.h"
#include "platform/win/dialogs/Menu.h"

namespace platform::win {

// The resource types the layouts are registered under.
inline constexpr const char* kDialogResourceType = "DIALOG";
inline constexpr const char* kMenuResourceType = "MENU";
inline constexpr const char* kStringResourceType = "STRING";

std::string EncodeDialogTemplate(const DialogTemplate& dialogTemplate);
std::string EncodeMenuTemplate(const std::vector<MenuTemplateItem>& items);
// Entry i of the block holds the text of `texts`[i]; missing ones are empty.
std::string EncodeStringTableBlock(const std::map<uint32_t, std::string>& texts);

// Registers the layouts under their resource types (replacing what was there).
void RegisterDialogResource(UINT id, const DialogTemplate& dialogTemplate);
void RegisterMenuResource(UINT id, const std::vector<MenuTemplateItem>& items);
// A string table by string id: block n holds the ids 16 (n - 1) to 16 n - 1.
void RegisterStringTableResources(const std::map<uint32_t, std::string>& strings);

}  // namespace platform::win

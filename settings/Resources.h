#pragma once
// Collects every user-interface text of the program's compiled-in dialog
// templates, menus and string tables into one list, for the translation
// editor to offer for translation.
//
// The resources are those the program registered (platform/win/Resources.h)
// under the types "DIALOG", "MENU" and "STRING", in the Windows layouts:
// extended dialog templates (a classic template adds nothing), standard
// menu templates, and string-table blocks of 16 counted UTF-16 entries.
// Texts are turned into UTF-8. Nothing is ever loaded from disk or run: the
// only module there is, is the program itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CResources {
public:
    CResources() = default;
    virtual ~CResources();
    CResources(const CResources&) = delete;
    CResources& operator=(const CResources&) = delete;

    // Appends the texts of the module's resources (by type, then by id);
    // non-zero when they were read. The module is the running program
    // (an empty path, or the program's own path); any other module is
    // refused with 0 and nothing is collected.
    int32_t Load(const std::string& modulePath);
    void Unload();

    // Collected texts in order; appended, never removed.
    std::vector<std::string> m_texts;

private:
    int32_t m_bLoaded = 0;
};

// The texts of one resource of each layout, appended to `texts`; a damaged
// resource adds the texts read before its damage.
void CollectDialogTexts(std::string_view resource, std::vector<std::string>& texts);
void CollectMenuTexts(std::string_view resource, std::vector<std::string>& texts);
void CollectStringTableTexts(std::string_view resource, std::vector<std::string>& texts);

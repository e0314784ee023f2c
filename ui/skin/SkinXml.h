#pragma once
// The process-wide skin document: the active skin's "skin.xml" in lower
// case, queried by element path, id and attribute, and the place its images
// come from (an open skin package or a skin folder).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/sync/Sync.h"
#include "ui/skin/SkinArchive.h"

namespace pugi {
class xml_document;
}
namespace ui::controls {
class CGdiImage;
}

namespace ui::skin {

// The folder of "skin.xml" inside the open skin package ("" at the root,
// else with a trailing "/"); package image names are relative to it.
extern std::string g_skinPackageFolder;

// The resource that holds the built-in skin package.
inline constexpr uint32_t kBuiltinSkinResourceId = 871;
inline constexpr const char* kSkinResourceType = "SKIN";

// Where the active skin comes from (the "ActiveSkin" profile values; they
// count only in skin-edit mode).
struct TActiveSkinChoice {
    bool skinEdit = false;
    int32_t source = 0;  // 0 built-in package, 1 package file, 2 skin folder
    std::string path;
};

class CSkinXml {
public:
    static CSkinXml& GetInstance();

    bool LoadActiveSkin(const TActiveSkinChoice& choice);
    bool LoadFromArchive(const std::string& text, const CSkinArchive& package);
    bool LoadFromFolder(const std::string& folder, const std::string& text);
    void Unload();
    bool IsLoaded() const;
    // Frees the parsed document while no query needs it: it is kept as its
    // text and parsed again at the next query. False when nothing was freed.
    bool ReleaseParsed();
    int32_t GetVersion() const { return m_version; }

    bool GetAttribute(const std::string& path, const std::string& attribute, std::string& value) const;
    bool GetAttributeById(const std::string& path, const std::string& id, const std::string& attribute,
                          std::string& value) const;
    bool GetColor(const std::string& path, const std::string& id, const std::string& attribute,
                  platform::gdi::COLORREF& colour) const;
    bool GetInt(const std::string& path, const std::string& id, const std::string& attribute, int& value) const;
    bool GetBool(const std::string& path, const std::string& id, const std::string& attribute, bool& value) const;
    bool GetChildIds(const std::string& path, const std::string& id, const std::string& child,
                     std::vector<std::string>& ids) const;
    static bool ParseColor(const std::string& text, platform::gdi::COLORREF& colour);

    // A skin image from the open package or the skin folder: into `image`
    // and/or as a bitmap the caller then owns.
    bool LoadImage(const std::string& name, ui::controls::CGdiImage* image, platform::gdi::HBITMAP* bitmap);
    bool LoadImageFromFile(const std::string& path, ui::controls::CGdiImage* image, platform::gdi::HBITMAP* bitmap);
    // The bytes of a skin file (package item or file in the skin folder).
    bool ReadSkinFile(const std::string& name, std::string& bytes);

    // Why the last parse failed (empty after success).
    const std::string& GetLastError() const { return m_lastError; }
    const std::string& GetSkinFolder() const { return m_skinFolder; }
    bool HasPackage() const { return m_package.IsOpen(); }

    ~CSkinXml();

private:
    CSkinXml();
    bool ParseXml(const std::string& text);
    bool LoadPackage(CSkinArchive& package);
    // The document parsed, parsed again from its text if it was freed; null
    // when no skin is loaded.
    const pugi::xml_document* Parsed() const REQUIRES(m_documentLock);

    int32_t m_version = 0;
    mutable platform::Mutex m_documentLock;
    mutable std::unique_ptr<pugi::xml_document> m_document GUARDED_BY(m_documentLock);
    // The lower-case text of the document last parsed whole (empty when
    // that parse failed), and whether its parsed form has been freed.
    std::string m_text GUARDED_BY(m_documentLock);
    mutable bool m_released GUARDED_BY(m_documentLock) = false;
    std::string m_skinFolder;
    CSkinArchive m_package;
    std::string m_lastError;
};

// Decodes the skin picture `name` from its bytes within the skin's limits,
// as CSkinXml::LoadImage does: into `image` and/or as a bitmap the caller
// then owns; a refusal names the file and the reason in `error`.
bool DecodeSkinPicture(const std::string& name, const std::string& bytes, ui::controls::CGdiImage* image,
                       platform::gdi::HBITMAP* bitmap, std::string& error);

// Reads "skin.xml" of an open package into `text` and sets
// g_skinPackageFolder to its folder.
bool ReadPackageSkinText(CSkinArchive& package, std::string& text);

// The built-in skin package embedded in the program.
const void* BuiltinSkinPackage(uint32_t* size);
// The skin package resource with the id: a registered one, else for
// kBuiltinSkinResourceId the embedded built-in package.
bool FindSkinResource(uint32_t id, std::string_view* bytes);
// Registers the built-in package as the program's resource "SKIN" 871.
void RegisterBuiltinSkin();

}  // namespace ui::skin

#include "ui/skin/SkinXml.h"

#include "platform/win/Resources.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/MsXmlDocument.h"
#include "ui/skin/SkinBitmap.h"
#include "ui/skin/SkinFiles.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/XmlLimits.h"

namespace ui::skin {

std::string g_skinPackageFolder;

namespace {

constexpr const char* kSkinFileName = "skin.xml";

bool EndsWithBmp(const std::string& name) {
    return name.size() >= 4 && SkinLower(name.substr(name.size() - 4)) == ".bmp";
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    return ReadSkinFile(path, CSkinArchive::kMaxItemSize, text);
}

}  // namespace

bool DecodeSkinPicture(const std::string& name, const std::string& bytes, ui::controls::CGdiImage* image,
                       platform::gdi::HBITMAP* bitmap, std::string& error) {
    platform::gdi::DecodedImage decoded;
    if (!DecodeSkinImage(name, bytes, &decoded, &error)) return false;
    if (EndsWithBmp(name)) {
        platform::gdi::HBITMAP loaded = PictureFromDecoded(decoded);
        if (loaded == nullptr) return false;
        if (image != nullptr) image->LoadFromHBitmap(loaded);
        if (bitmap != nullptr)
            *bitmap = loaded;
        else
            platform::gdi::DeleteObject(loaded);
        return true;
    }
    ui::controls::CGdiImage temporary;
    if (!temporary.LoadFromDecoded(std::move(decoded))) return false;
    if (bitmap != nullptr) *bitmap = temporary.GetHBitmap();
    if (image != nullptr) image->CopyFrom(temporary);
    return true;
}

bool ReadPackageSkinText(CSkinArchive& package, std::string& text) {
    std::string folder;
    if (!package.FindFolder(kSkinFileName, folder)) return false;
    g_skinPackageFolder = folder;
    return package.ReadItem(g_skinPackageFolder + kSkinFileName, text);
}

CSkinXml& CSkinXml::GetInstance() {
    static CSkinXml instance;
    return instance;
}

CSkinXml::CSkinXml() = default;
CSkinXml::~CSkinXml() = default;

bool CSkinXml::LoadActiveSkin(const TActiveSkinChoice& choice) {
    {
        const platform::MutexLock lock(m_documentLock);
        m_document = std::make_unique<pugi::xml_document>();
        m_text.clear();
        m_released = false;
    }
    const int32_t source = choice.skinEdit ? choice.source : 0;
    const std::string path = choice.skinEdit ? choice.path : std::string();
    CSkinArchive package;
    switch (source) {
        case 1:
            if (package.OpenFile(path)) LoadPackage(package);
            break;
        case 2: {
            std::string text;
            if (!path.empty() && ReadWholeFile(path + "/" + kSkinFileName, text)) LoadFromFolder(path, text);
            break;
        }
        case 0: {
            std::string_view bytes;
            if (FindSkinResource(kBuiltinSkinResourceId, &bytes) &&
                package.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())))
                LoadPackage(package);
            break;
        }
        default:
            break;
    }
    return true;
}

bool CSkinXml::LoadPackage(CSkinArchive& package) {
    std::string text;
    if (!ReadPackageSkinText(package, text)) return false;
    return LoadFromArchive(text, package);
}

bool CSkinXml::LoadFromArchive(const std::string& text, const CSkinArchive& package) {
    if (!ParseXml(text)) return false;
    m_package.CopyFrom(package);
    return true;
}

bool CSkinXml::LoadFromFolder(const std::string& folder, const std::string& text) {
    if (!ParseXml(text)) return false;
    m_skinFolder = folder;
    m_package.Close();
    return true;
}

void CSkinXml::Unload() {
    {
        const platform::MutexLock lock(m_documentLock);
        m_document.reset();
        m_text.clear();
        m_released = false;
    }
    m_skinFolder.clear();
    m_package.Close();
}

bool CSkinXml::IsLoaded() const {
    const platform::MutexLock lock(m_documentLock);
    return m_document != nullptr || m_released;
}

bool CSkinXml::ReleaseParsed() {
    const platform::MutexLock lock(m_documentLock);
    if (m_document == nullptr || m_text.empty()) return false;
    m_document.reset();
    m_released = true;
    return true;
}

const pugi::xml_document* CSkinXml::Parsed() const {
    if (m_released) {
        // The text parsed whole before, so it does again.
        auto document = std::make_unique<pugi::xml_document>();
        std::string error;
        if (!LoadSkinText(*document, m_text, error)) return nullptr;
        m_document = std::move(document);
        m_released = false;
    }
    return m_document.get();
}

bool CSkinXml::ParseXml(const std::string& text) {
    m_lastError.clear();
    const platform::MutexLock lock(m_documentLock);
    if (m_released) {
        m_document = std::make_unique<pugi::xml_document>();
        m_released = false;
    }
    if (!m_document) return false;
    m_text.clear();
    std::string lower = SkinLower(text);
    if (!LoadSkinText(*m_document, lower, m_lastError)) return false;
    m_text = std::move(lower);
    const pugi::xml_attribute version = m_document->child("skin").attribute("version");
    if (version) m_version = SkinAtoi(version.value());
    return true;
}

namespace {

// Nodes of `xpath`, where the id of a query is handed over as the variable
// $id instead of being pasted into the expression, so that no id can change
// what the query selects.
pugi::xpath_node_set Select(const pugi::xml_document& document, const std::string& xpath, const std::string* id) {
    try {
        pugi::xpath_variable_set variables;
        if (id != nullptr) variables.set("id", SkinLower(*id).c_str());
        const pugi::xpath_query query(SkinLower(xpath).c_str(), id != nullptr ? &variables : nullptr);
        return query.evaluate_node_set(document);
    } catch (const std::exception&) {
        return {};
    }
}

// The attribute of the first node selected.
bool FirstAttribute(const pugi::xpath_node_set& nodes, const std::string& attribute, std::string& value) {
    if (nodes.empty()) return false;
    const pugi::xml_attribute a = nodes.first().node().attribute(SkinLower(attribute).c_str());
    if (!a) return false;
    value = a.value();
    return true;
}

}  // namespace

bool CSkinXml::GetAttribute(const std::string& path, const std::string& attribute, std::string& value) const {
    const platform::MutexLock lock(m_documentLock);
    const pugi::xml_document* document = Parsed();
    return document != nullptr && FirstAttribute(Select(*document, path, nullptr), attribute, value);
}

bool CSkinXml::GetAttributeById(const std::string& path, const std::string& id, const std::string& attribute,
                                std::string& value) const {
    const platform::MutexLock lock(m_documentLock);
    const pugi::xml_document* document = Parsed();
    return document != nullptr && FirstAttribute(Select(*document, path + "[@id=$id]", &id), attribute, value);
}

bool CSkinXml::GetColor(const std::string& path, const std::string& id, const std::string& attribute,
                        platform::gdi::COLORREF& colour) const {
    std::string text;
    return GetAttributeById(path, id, attribute, text) && ParseColor(text, colour);
}

bool CSkinXml::GetInt(const std::string& path, const std::string& id, const std::string& attribute, int& value) const {
    std::string text;
    if (!GetAttributeById(path, id, attribute, text)) return false;
    value = SkinAtoi(text);
    return true;
}

bool CSkinXml::GetBool(const std::string& path, const std::string& id, const std::string& attribute,
                       bool& value) const {
    std::string text;
    if (!GetAttributeById(path, id, attribute, text)) return false;
    const std::string lower = SkinLower(text);
    value = lower == "true" || lower == "yes";
    return true;
}

bool CSkinXml::GetChildIds(const std::string& path, const std::string& id, const std::string& child,
                           std::vector<std::string>& ids) const {
    const platform::MutexLock lock(m_documentLock);
    const pugi::xml_document* document = Parsed();
    if (document == nullptr) return false;
    const pugi::xpath_node_set nodes = Select(*document, path + "[@id=$id]/" + child, &id);
    bool any = false;
    for (const pugi::xpath_node& n : nodes) {
        const pugi::xml_attribute a = n.node().attribute("id");
        if (!a) continue;
        ids.emplace_back(a.value());
        any = true;
    }
    return any;
}

bool CSkinXml::ParseColor(const std::string& text, platform::gdi::COLORREF& colour) {
    return ParseSkinColor(text, colour);
}

bool CSkinXml::ReadSkinFile(const std::string& name, std::string& bytes) {
    if (m_package.IsOpen()) return m_package.ReadItem(name, bytes);
    std::string path;
    if (!m_skinFolder.empty() && ResolveSkinFile(m_skinFolder, name, path)) return ReadWholeFile(path, bytes);
    return false;
}

bool CSkinXml::LoadImage(const std::string& name, ui::controls::CGdiImage* image, platform::gdi::HBITMAP* bitmap) {
    if (m_package.IsOpen()) {
        std::string bytes;
        if (!m_package.ReadItem(name, bytes)) return false;
        return DecodeSkinPicture(name, bytes, image, bitmap, m_lastError);
    }
    std::string path;
    if (!m_skinFolder.empty())
        return ResolveSkinFile(m_skinFolder, name, path) && LoadImageFromFile(path, image, bitmap);
    return false;
}

bool CSkinXml::LoadImageFromFile(const std::string& path, ui::controls::CGdiImage* image,
                                 platform::gdi::HBITMAP* bitmap) {
    std::string bytes;
    if (path.empty() || !ReadWholeFile(path, bytes)) return false;
    return DecodeSkinPicture(path, bytes, image, bitmap, m_lastError);
}

}  // namespace ui::skin

namespace ui::skin {

bool FindSkinResource(uint32_t id, std::string_view* bytes) {
    if (platform::win::FindResourceBytes(id, kSkinResourceType, bytes)) return true;
    if (id != kBuiltinSkinResourceId) return false;
    uint32_t size = 0;
    const void* data = BuiltinSkinPackage(&size);
    *bytes = std::string_view(static_cast<const char*>(data), size);
    return true;
}

void RegisterBuiltinSkin() {
    uint32_t size = 0;
    const void* bytes = BuiltinSkinPackage(&size);
    platform::win::RegisterResource(kBuiltinSkinResourceId, kSkinResourceType,
                                    std::string_view(static_cast<const char*>(bytes), size));
}

}  // namespace ui::skin

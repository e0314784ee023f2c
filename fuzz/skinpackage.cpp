// Fuzzes the skin readers: the bytes as a skin package (its directory, the
// folder of "skin.xml", items extracted whole) and the text of "skin.xml"
// through the skin document's queries, the XML walker and a skinned
// dialog's view loading. A package item must come out exactly as large as
// the package says it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/skin/MsXmlDocument.h"
#include "ui/skin/SkinArchive.h"
#include "ui/skin/SkinXml.h"
#include "ui/skin/dialog/SkinDialog.h"

using namespace ui::skin;

namespace {

void ReadSkinText(const std::string& text, CSkinArchive* package) {
    CSkinXml& skin = CSkinXml::GetInstance();
    const bool loaded =
        package != nullptr ? skin.LoadFromArchive(text, *package) : skin.LoadFromFolder("/nonexistent", text);
    if (loaded) {
        std::vector<std::string> ids;
        skin.GetChildIds("skin/view", "mainview", "image", ids);
        for (const std::string& id : ids) {
            std::string value;
            skin.GetAttributeById("skin/view/image", id, "bitmap", value);
            platform::gdi::HBITMAP bitmap = nullptr;
            ui::controls::CGdiImage* none = nullptr;
            if (skin.LoadImage(g_skinPackageFolder + value, none, &bitmap)) platform::gdi::DeleteObject(bitmap);
        }
        platform::gdi::COLORREF colour = 0;
        skin.GetColor("//skin/view/view/list", "contactlist", "bkcolor", colour);
    }
    CMsXmlDocument document;
    if (!document.LoadXml(text)) return;
    CSkinDialog dialog(false);
    CSkinDialog child(false);
    dialog.SetViewId("mainview");
    dialog.AddChildView("start", &child);
    dialog.BuildFromXml(document);
}

// The skin document keeps a handle on the package it loaded, which lies in
// this run's input: each run starts from an empty document.
struct FreshDocument {
    // (an unknown source: the document is made, no skin loaded)
    FreshDocument() { CSkinXml::GetInstance().LoadActiveSkin({true, -1, {}}); }
    ~FreshDocument() { CSkinXml::GetInstance().Unload(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const FreshDocument fresh;
    CSkinArchive package;
    if (package.OpenMemory(data, static_cast<uint32_t>(size))) {
        std::string text;
        if (ReadPackageSkinText(package, text)) {
            uint32_t declared = 0;
            if (!package.GetItemSize(g_skinPackageFolder + "skin.xml", declared) || declared != text.size())
                __builtin_trap();
            ReadSkinText(text, &package);
        }
        return 0;
    }
    ReadSkinText(std::string(reinterpret_cast<const char*>(data), size), nullptr);
    return 0;
}

#include "ui/settings/WebPages.h"

#include <array>
#include <system_error>

#include "platform/text/Case.h"
#include "protocol/crypto/ProductInfo.h"
#include "settings/Translator.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::settings {

namespace win = platform::win;
namespace fs = std::filesystem;

namespace {

constexpr int kVersionSitePage = 5;
constexpr std::array<const char*, 12> kPaths = {
    "/qualityrating",    "/directcall", "/help",           "/faq",        "/feedback", "",
    "/retrievepassword", "/rates",      "/callforwarding", "/directcall", "/areacode", "/voipin"};

}  // namespace

std::string LanguageFileName(const CTranslator& translator) {
    std::string name = translator.GetFileName();
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    name = platform::text::FoldCase(name);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lang") == 0) name.erase(name.size() - 5);
    return name.empty() || !translator.IsLoaded() ? "english" : name;
}

std::string CWebPages::GetUrl(int page, const std::string& site, const std::string& versionSite,
                              const CTranslator& translator) {
    if (page == kVersionSitePage) return versionSite;
    std::string url = site;
    if (page >= 0 && page < static_cast<int>(kPaths.size())) url += kPaths[static_cast<size_t>(page)];
    return url + "?lang=" + LanguageFileName(translator);
}

std::string CWebPages::GetUrl(int page) {
    return GetUrl(page, GetWebsiteUrl(), GetProductDomainWithPrefix(), theTranslator());
}

void CWebPages::Open(int page) { ui::controls::CHtmlDraw::OpenLink(GetUrl(page)); }

// ------------------------------------------------------------- folder chooser

class CBrowseForFolder::CDialog final : public win::CFolderDialog {
public:
    CDialog(CBrowseForFolder& owner, win::HWND parent, const std::string& title, win::UINT flags)
        : CFolderDialog(parent, title, flags), m_owner(owner) {}

protected:
    void OnInit() override { m_owner.OnInit(); }
    void OnSelChanged(const fs::path& folder) override { m_owner.OnSelChanged(folder.string()); }

private:
    CBrowseForFolder& m_owner;
};

CBrowseForFolder::CBrowseForFolder(win::HWND owner, const std::string& title) : m_owner(owner), m_title(title) {}

CBrowseForFolder::CBrowseForFolder(win::HWND owner, uint32_t titleId) : m_owner(owner) { SetTitle(titleId); }

CBrowseForFolder::~CBrowseForFolder() = default;

void CBrowseForFolder::SetOwner(win::HWND owner) {
    if (m_dialog == nullptr) m_owner = owner;
}

void CBrowseForFolder::SetTitle(const std::string& title) {
    if (m_dialog == nullptr) m_title = title;
}

bool CBrowseForFolder::SetTitle(uint32_t titleId) {
    if (titleId < 1) return false;
    const std::string text = ui::shell::LoadTranslatedString(titleId);
    if (text.empty()) return false;
    SetTitle(text);
    return true;
}

void CBrowseForFolder::SetFlags(win::UINT flags) {
    if (m_dialog == nullptr) m_flags = flags;
}

bool CBrowseForFolder::SelectFolder() {
    CDialog dialog(*this, m_owner, m_title, m_flags);
    m_dialog = &dialog;
    const bool chosen = dialog.SelectFolder();
    m_dialog = nullptr;
    if (!chosen) return false;
    std::error_code error;
    const fs::path folder = dialog.GetFolder();
    // An item without a path of the file system counts as not chosen.
    if (folder.empty() || !fs::is_directory(folder, error)) return false;
    m_path = folder.string();
    return true;
}

void CBrowseForFolder::SetSelection(const std::string& path) {
    if (m_dialog != nullptr) m_dialog->SetSelection(path);
}

void CBrowseForFolder::SetStatusText(const std::string& text) {
    if (m_dialog != nullptr) m_dialog->SetStatusText(text);
}

void CBrowseForFolder::EnableOK(bool enable) {
    if (m_dialog != nullptr) m_dialog->EnableOK(enable);
}

void CBrowseForFolderWrapper::OnInit() {
    SetSelection(m_initialFolder);
    SetStatusText(m_initialFolder);
}

}  // namespace ui::settings

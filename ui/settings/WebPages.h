#pragma once
// Numbered pages of the service's web site, in the user's language, and the
// folder chooser of the skin selection.
#include <memory>
#include <string>

#include "platform/win/dialogs/FileDialog.h"

class CTranslator;

namespace ui::settings {

class CWebPages {
public:
    // The page for a forgotten password.
    static constexpr int kPasswordPage = 6;
    // The site's address with the page's path and "?lang=" and the name of
    // the current language file ("english" without one); page 5 is the
    // version site alone, a page above 11 the site with the language.
    static std::string GetUrl(int page);
    static std::string GetUrl(int page, const std::string& site, const std::string& versionSite,
                              const CTranslator& translator);
    // Opens the page in the user's browser (http and https only); a browser
    // that cannot be started is told through the desktop handler's notice.
    static void Open(int page);
};

// The base name of the translator's language file, lower case, without
// folder and ".lang"; "english" when none is loaded.
std::string LanguageFileName(const CTranslator& translator);

// A folder chosen by the user: set up, run once with SelectFolder, read
// with GetSelectedFolder after it returned true.
class CBrowseForFolder {
public:
    CBrowseForFolder(platform::win::HWND owner, const std::string& title);
    CBrowseForFolder(platform::win::HWND owner, uint32_t titleId);
    virtual ~CBrowseForFolder();

    void SetOwner(platform::win::HWND owner);
    void SetTitle(const std::string& title);
    // False for an id below 1 or one without a text (the title stays).
    bool SetTitle(uint32_t titleId);
    void SetFlags(platform::win::UINT flags);
    const std::string& GetTitle() const { return m_title; }
    // Runs the chooser modal: true when the user chose a folder with a path.
    bool SelectFolder();
    const std::string& GetSelectedFolder() const { return m_path; }
    // While the chooser is open.
    void SetSelection(const std::string& path);
    void SetStatusText(const std::string& text);
    void EnableOK(bool enable);
    bool IsOpen() const { return m_dialog != nullptr; }

protected:
    virtual void OnInit() {}
    virtual void OnSelChanged(const std::string& /*path*/) {}

private:
    class CDialog;
    platform::win::HWND m_owner = nullptr;
    std::string m_title;
    platform::win::UINT m_flags = platform::win::BIF_RETURNONLYFSDIRS | platform::win::BIF_NEWDIALOGSTYLE;
    std::string m_path;
    CDialog* m_dialog = nullptr;
};

// The chooser that opens on a folder and shows the selected folder's path
// as its status.
class CBrowseForFolderWrapper : public CBrowseForFolder {
public:
    CBrowseForFolderWrapper(platform::win::HWND owner, uint32_t titleId) : CBrowseForFolder(owner, titleId) {}
    void SetInitialFolder(const std::string& path) { m_initialFolder = path; }

protected:
    void OnInit() override;
    void OnSelChanged(const std::string& path) override { SetStatusText(path); }

private:
    std::string m_initialFolder;
};

}  // namespace ui::settings

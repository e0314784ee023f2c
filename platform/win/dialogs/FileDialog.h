#pragma once
// The open and save file dialogs and the folder chooser: small dialogs of
// our own over the file system, with the user's folders (home and the XDG
// user folders: desktop, documents, downloads, music, pictures, videos) as
// places to start from.
//
// The list shows the folder's folders (with a trailing "/") and then its
// files that match the chosen filter; hidden entries (a leading dot) are
// left out. A double click or Enter on a folder opens it; a name typed into
// the name field may be a path, absolute or relative to the folder shown.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/dialogs/Dialog.h"

namespace platform::win {

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_STATUSTEXT = 0x0004;
inline constexpr UINT BIF_EDITBOX = 0x0010;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
inline constexpr UINT BIF_NONEWFOLDERBUTTON = 0x0200;
inline constexpr UINT BIF_BROWSEINCLUDEFILES = 0x4000;
inline constexpr UINT BIF_SHAREABLE = 0x8000;

// A place: its name and folder.
struct FilePlace {
    std::string name;
    std::filesystem::path folder;
};
// Home, the XDG user folders that exist ($XDG_CONFIG_HOME/user-dirs.dirs,
// else ~/.config/user-dirs.dirs) and the file system's root.
std::vector<FilePlace> GetFilePlaces();

// Filters as "Name|*.a;*.b|Other|*.c||": pairs of a name and patterns.
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};
std::vector<FileFilter> ParseFileFilter(const std::string& filter);
// Whether a file name matches one of the patterns (case-insensitively).
bool MatchesFileFilter(const std::string& name, const FileFilter& filter);

class CFileDialog : public CDialog {
public:
    // `open` true: a file to open; false: a name to save under.
    // `defaultExtension` (without the dot) is added to a name typed without
    // one when saving.
    CFileDialog(bool open, std::string defaultExtension = {}, std::string fileName = {},
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, std::string filter = {}, HWND parent = nullptr);

    int DoModal();
    void SetTitle(std::string title) { m_title = std::move(title); }
    void SetInitialFolder(std::filesystem::path folder) { m_folder = std::move(folder); }
    // After IDOK: the whole path, the name, the name without its extension,
    // the extension (without the dot), the folder.
    std::string GetPathName() const { return m_result.string(); }
    std::string GetFileName() const { return m_result.filename().string(); }
    std::string GetFileTitle() const { return m_result.stem().string(); }
    std::string GetFileExt() const;
    std::string GetFolderPath() const { return m_result.parent_path().string(); }
    // The folder shown now.
    const std::filesystem::path& CurrentFolder() const { return m_folder; }
    // Opens a folder (false when it cannot be read: the one shown stays).
    bool ShowFolder(const std::filesystem::path& folder);

    BOOL OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    enum class Kind { Open, Save, Folder };
    CFileDialog(Kind kind, std::string title, UINT browseFlags, std::filesystem::path folder, HWND parent);
    virtual void OnFolderSelected(const std::filesystem::path&) {}
    void SetStatus(const std::string& text);
    void EnableOK(bool enable);

    Kind m_kind;
    std::filesystem::path m_result;

private:
    struct Entry {
        std::string name;
        bool folder = false;
    };
    void FillPlaces();
    void FillFilters();
    void EntryChosen(bool open);
    // The typed name as a path: absolute, or relative to the folder shown.
    std::filesystem::path TypedPath() const;
    bool Accept(const std::filesystem::path& path);

    std::string m_defaultExtension;
    std::string m_fileName;
    DWORD m_flags = 0;
    UINT m_browseFlags = 0;
    std::vector<FileFilter> m_filters;
    size_t m_filter = 0;
    std::string m_title;
    HWND m_parent = nullptr;
    std::filesystem::path m_folder;
    std::vector<Entry> m_entries;
    std::vector<FilePlace> m_places;
};

// The folder chooser: a folder of the file system (or a file too, with
// BIF_BROWSEINCLUDEFILES), starting at the initial folder.
class CFolderDialog : public CFileDialog {
public:
    CFolderDialog(HWND parent, std::string title, UINT flags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE,
                  std::filesystem::path initialFolder = {});
    // True when the user chose a folder (then GetFolder gives it).
    bool SelectFolder() { return DoModal() == IDOK; }
    std::string GetFolder() const { return m_result.string(); }
    // While it runs: select a folder, show a status text, enable OK.
    void SetSelection(const std::filesystem::path& folder) { ShowFolder(folder); }
    void SetStatusText(const std::string& text) { SetStatus(text); }
    using CFileDialog::EnableOK;

protected:
    // The dialog has opened; a folder was selected.
    virtual void OnInit() {}
    virtual void OnSelChanged(const std::filesystem::path&) {}
    BOOL OnInitDialog() override;
    void OnFolderSelected(const std::filesystem::path& folder) override { OnSelChanged(folder); }
};

}  // namespace platform::win

#pragma once
// Shortcuts as freedesktop.org desktop files ("<name>.desktop") in the
// user's special folders, named by the CSIDL numbers the program uses:
//
//   kCsidlDesktop, kCsidlDesktopDirectory   the desktop folder (platform/paths:
//                                           ~/Desktop as TALMO_HOME and
//                                           XDG_DESKTOP_DIR move it)
//   kCsidlPrograms, kCsidlStartMenu         <data>/applications
//   kCsidlStartup                           <config>/autostart
//
// (<data> and <config> as DesktopIntegration.h says.) A shortcut's name
// must be a plain file name; texts are written escaped as desktop files
// require, so no text can add a line or a key of its own.
#include <cstdint>
#include <string>
#include <string_view>

namespace ui::shell {

inline constexpr int kCsidlDesktop = 0x0000;
inline constexpr int kCsidlPrograms = 0x0002;
inline constexpr int kCsidlStartup = 0x0007;
inline constexpr int kCsidlStartMenu = 0x000b;
inline constexpr int kCsidlDesktopDirectory = 0x0010;

// Results of ResolveShortcut.
inline constexpr int32_t kShortcutOk = 0;
inline constexpr int32_t kShortcutUnknownFolder = 1;             // S_FALSE
inline constexpr int32_t kShortcutFailed = int32_t(0x80004005);  // E_FAIL: no such file, or no program in it

class CShortcut {
public:
    virtual ~CShortcut() = default;

    // `target` "_this" is the running program. False when the folder is
    // unknown, the name is not a plain file name, a text holds a line break
    // or the file could not be written. `iconIndex` has no meaning here.
    bool CreateShortcut(const std::string& target, const std::string& name, const std::string& arguments, int folder,
                        const std::string& description, const std::string& iconFile, int iconIndex);
    bool RemoveShortcut(const std::string& name, int folder);
    bool ShortcutExists(const std::string& name, int folder);
    // The program the shortcut starts (its real path when it exists) and
    // its description. `owner` has no meaning here.
    int32_t ResolveShortcut(const std::string& name, int folder, void* owner, std::string& target,
                            std::string& description);
    // The folder with a trailing '/'; false for a number without a folder.
    static bool GetSpecialFolder(int folder, std::string& path);
    // The path with every link and "." or ".." resolved; its length, or 0
    // when the path is empty or does not exist.
    static size_t GetLongPath(const std::string& path, std::string& longPath);
    void SetText(const std::string& text) { m_text = text; }

    // The file of a shortcut; false for an unknown folder or a name that is
    // not a plain file name.
    static bool GetShortcutPath(const std::string& name, int folder, std::string& path);

private:
    std::string m_text;
};

}  // namespace ui::shell

#pragma once
// Starting with the desktop session and handling `callto:` links, through
// freedesktop.org files:
//   autostart   <config>/autostart/talmo.desktop
//   links       <data>/applications/talmo-callto.desktop, made the default
//               handler of x-scheme-handler/callto in <config>/mimeapps.list
// <config> and <data> are the user's configuration and data folders
// (platform/paths: ~/.config and ~/.local/share as TALMO_HOME and the XDG
// variables move them; under /tmp when no home folder is known).
#include <string>
#include <string_view>

namespace ui::shell {

std::string XdgConfigHome();
std::string XdgDataHome();
std::string AutostartFilePath();
std::string CalltoDesktopFilePath();
inline constexpr const char* kCalltoDesktopFileName = "talmo-callto.desktop";
inline constexpr const char* kCalltoMimeType = "x-scheme-handler/callto";

// One argument of a desktop file's Exec line, quoted as the freedesktop.org
// rules ask (and '%' doubled).
std::string QuoteExecArgument(std::string_view argument);

// A desktop file read or replaced as a whole (0600); the value of a key of
// its [Desktop Entry] group as written (empty when absent).
bool ReadDesktopFile(const std::string& path, std::string& text);
bool WriteDesktopFile(const std::string& path, const std::string& text);
std::string GetDesktopEntryValue(const std::string& text, std::string_view key);

// The program this installs (the running executable unless set, for tests).
void SetDesktopProgramPath(std::string_view path);
std::string DesktopProgramPath();

// Enabled: makes the session start this program with "-nosplash
// -minimized", unless the autostart file already starts this program (its
// Exec line, whatever follows). Disabled: removes the file.
void SetAutostart(bool enable);
// Registers (or removes) this program as the handler of callto: links; the
// link is its only argument. True when every step succeeded.
bool RegisterCalltoProtocol(bool enable);
// True when the default handler of callto: links is our file and that file
// starts this program.
bool IsCalltoProtocolRegistered();

}  // namespace ui::shell

#pragma once
// The user's folders, one rule for every layer:
//
//   configuration  $TALMO_HOME/.config        $XDG_CONFIG_HOME   ~/.config
//   data           $TALMO_HOME/.local/share   $XDG_DATA_HOME     ~/.local/share
//   state          $TALMO_HOME/.local/state   $XDG_STATE_HOME    ~/.local/state
//   desktop        $TALMO_HOME/Desktop        $XDG_DESKTOP_DIR   ~/Desktop
//   runtime        $TALMO_HOME/.runtime       $XDG_RUNTIME_DIR   /tmp/talmo-<uid> (the program's own)
//
// TALMO_HOME, when set and not empty, moves all per-user state (tests set
// it); it is read here and nowhere else, at each call, so a test may change
// it. An XDG variable counts only when it holds an absolute path. The home
// folder is $HOME when that is absolute, else the one the password database
// gives. No path ends in a slash; a path is empty when no home folder is
// known. Nothing here creates a folder: the modes are the callers'.
#include <string>

namespace platform::paths {

// TALMO_HOME, or empty when it is not set.
std::string TalmoHome();
// The user's home folder; empty when none is known.
std::string HomeFolder();

// The base folders of the table above.
std::string ConfigHome();
std::string DataHome();
std::string StateHome();
std::string DesktopFolder();

// The program's own folders: "talmo" in the configuration and state folders.
std::string ConfigFolder();
std::string StateFolder();
// The program's runtime folder: $TALMO_HOME/.runtime/talmo,
// $XDG_RUNTIME_DIR/talmo, else /tmp/talmo-<effective uid>.
std::string RuntimeFolder();

}  // namespace platform::paths

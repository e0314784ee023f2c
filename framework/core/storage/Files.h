#pragma once
// File helpers shared by the log and trace writers: the user's state folder
// (the home of log and trace files when no folder is configured), the
// program's own name, directory creation and the private way every log or
// trace file is opened.
#include <cstdint>
#include <string>

namespace Tav::Ng::Storage {

// The user's state folder (platform::paths::StateFolder: ~/.local/state/talmo
// as TALMO_HOME and XDG_STATE_HOME move it). No trailing slash; empty when
// no home folder is known.
std::string GetUserStateDirectory();

// The file name of the running program without folder and extension
// ("Unknown" when it cannot be read).
std::string GetProgramName();

// Creates the folders named by every '/' of `path` after its first
// character (mode 0700); errors are ignored. A path that begins with a '/'
// creates nothing for that first one.
void CreateDirectoriesOf(const std::string& path);

// Creates `directory` and its parents (mode 0700); errors are ignored.
void CreateDirectory(const std::string& directory);

// `directory` and `name` joined by one '/' (none when the directory is empty
// or already ends in one).
std::string JoinPath(const std::string& directory, const std::string& name);

// Opens `path` for appending, creating it with mode 0600 when missing. A
// symbolic link in its last component is not followed (the open fails).
// Returns the descriptor, or -1 with errno set.
int OpenForAppend(const std::string& path);

// Writes all of `data` to `fd`; false when a write fails.
bool WriteAll(int fd, const char* data, size_t size);

// Renames `from` to `to` unless `to` exists already; false when the rename
// did not happen.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace Tav::Ng::Storage

#pragma once
// Where language files live and how one is read from disk.
//
// A language file is read whole, at most kMaxLanguageFileSize bytes, and
// split into lines without their ends (CR LF, LF or a lone CR). A file that
// is well-formed UTF-8 is taken as it is (a leading byte-order mark
// dropped); any other file is read in the Windows-1252 code page, which
// older language files were written in, and turned into UTF-8.
#include <cstddef>
#include <string>
#include <vector>

namespace settings {

inline constexpr size_t kMaxLanguageFileSize = 8 * 1024 * 1024;

// The folder of the shipped language files; the running program's folder
// until one is set. Ends with '/'.
void SetLanguageFolder(std::string folder);
std::string GetLanguageFolder();

// The file a language path names: a bare file name ("German.lang") is a
// file of the language folder; any other path must be absolute. False for
// an empty path, a relative path with a folder in it, or the names "." and
// "..".
bool ResolveLanguagePath(const std::string& path, std::string& resolved);

// Reads a regular file of at most kMaxLanguageFileSize bytes as above.
bool ReadLanguageFileLines(const std::string& path, std::vector<std::string>& lines);

// Writes the lines, each ended with CR LF, into a new file in place of the
// old one (created 0600 beside it, then renamed); false on any failure,
// the old file then untouched.
bool WriteLanguageFileLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace settings

#pragma once
// Shows a log or trace file to the user: a viewer window whose title already
// holds the file's name is brought to the front; otherwise the desktop's
// viewer is started with `xdg-open <file>` (no shell), and only for a
// regular file that lies inside the log folder.
#include <cstdint>
#include <string>

namespace Tav::Ng::LogTrace {

// The search for a window whose title holds a text, in any letter case.
class CWindowTitleSearch {
public:
    explicit CWindowTitleSearch(const std::string& text);
    bool Matches(const std::string& title) const;

    std::string m_searched;  // lower case
    uintptr_t m_found = 0;
};

bool OpenFileOrActivateWindow(const std::string& file);

// The file's real path when it is a regular file inside `folder` (both with
// symbolic links resolved); empty otherwise.
std::string ResolveInsideFolder(const std::string& file, const std::string& folder);

}  // namespace Tav::Ng::LogTrace

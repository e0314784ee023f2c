#include "ui/shell/StartupChecks.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ui::shell {

bool DeleteOversizedFile(const std::string& path, uint64_t limit) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (static_cast<uint64_t>(st.st_size) <= limit) return false;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace ui::shell

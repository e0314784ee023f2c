#include "ui/shell/VersionNumber.h"

#include <cstdio>

#include "platform/text/Case.h"

namespace ui::shell {

bool CVersionNumber::Parse(std::string_view text) {
    const std::string lower = platform::text::FoldCase(text);
    int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(lower.c_str(), "%d.%d build %d", &a, &b, &c) == 3) {
        m_major = a;
        m_minor = b;
        m_build = c;
        return true;
    }
    if (std::sscanf(lower.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) == 4) {
        Set(a, b, c, d);
        return true;
    }
    return false;
}

std::string CVersionNumber::ToString() const {
    char text[64];
    if (m_revision == -1) {
        std::snprintf(text, sizeof text, "%d.%02d build %03d", m_major, m_minor, m_build);
    } else {
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", m_major, m_minor, m_build, m_revision);
    }
    return text;
}

}  // namespace ui::shell

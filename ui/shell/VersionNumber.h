#pragma once
// A program version as four numbers (major, minor, build, revision), read
// from and written as "5.01 build 012" or "1.2.3.4"; -1 marks an absent part.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace ui::shell {

class CVersionNumber {
public:
    CVersionNumber() = default;
    explicit CVersionNumber(std::string_view text) { Parse(text); }
    CVersionNumber(int32_t major, int32_t minor, int32_t build, int32_t revision) {
        Set(major, minor, build, revision);
    }

    void Clear() { m_major = m_minor = m_build = m_revision = -1; }
    void Set(int32_t major, int32_t minor, int32_t build, int32_t revision) {
        m_major = major;
        m_minor = minor;
        m_build = build;
        m_revision = revision;
    }
    // Reads "%d.%d build %d" (any letter case; the revision is left as it
    // was) or else "%d.%d.%d.%d". False, leaving the parts as they were,
    // when the text is neither.
    bool Parse(std::string_view text);
    // "%d.%02d build %03d" without a revision, else "%d.%d.%d.%d".
    std::string ToString() const;

    int32_t Major() const { return m_major; }
    int32_t Minor() const { return m_minor; }
    int32_t Build() const { return m_build; }
    int32_t Revision() const { return m_revision; }

    // Part by part from the major number on; an absent part (-1) is below 0.
    friend auto operator<=>(const CVersionNumber&, const CVersionNumber&) = default;

private:
    int32_t m_major = -1;
    int32_t m_minor = -1;
    int32_t m_build = -1;
    int32_t m_revision = -1;
};

}  // namespace ui::shell

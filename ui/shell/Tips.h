#pragma once
// Short tips for the start page, each shown until the signed-on user has
// read it. Read marks are kept per user in the application profile's
// section "<user>\Tips\Read": a DWORD named by the tip's id ("%u") that
// holds the id.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ui::shell {

std::string TipsSection(std::string_view userName);

class CTip {
public:
    // `read` comes from the user's marks.
    CTip(uint32_t id, std::string text, std::string_view userName);
    void MarkRead(bool persist);

    uint32_t Id() const { return m_id; }
    const std::string& Text() const { return m_text; }
    bool IsRead() const { return m_read; }

private:
    uint32_t m_id;
    std::string m_text;
    std::string m_user;
    bool m_read;
};

class CTipList {
public:
    static CTipList& GetInstance();

    // The signed-on user whose marks the tips added from now on read.
    void SetUserName(std::string_view userName);
    void Add(uint32_t id, std::string text);
    // Copies, so that the list may change meanwhile; false when none.
    bool GetFirstUnread(CTip& tip) const;
    bool Find(uint32_t id, CTip& tip) const;
    void MarkRead(uint32_t id, bool persist);
    void RemoveAll();
    size_t Count() const;

private:
    mutable std::mutex m_mutex;
    std::string m_user;        // guarded by m_mutex
    std::vector<CTip> m_tips;  // guarded by m_mutex
};

}  // namespace ui::shell

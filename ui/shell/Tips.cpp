#include "ui/shell/Tips.h"

#include "ui/shell/RegistryHelpers.h"

namespace ui::shell {

std::string TipsSection(std::string_view userName) { return std::string(userName) + "\\Tips\\Read"; }

CTip::CTip(uint32_t id, std::string text, std::string_view userName)
    : m_id(id),
      m_text(std::move(text)),
      m_user(userName),
      m_read(AppProfileReadDword(TipsSection(userName), std::to_string(id), 0) == id) {}

void CTip::MarkRead(bool persist) {
    m_read = true;
    if (persist) AppProfileWriteDword(TipsSection(m_user), std::to_string(m_id), m_id);
}

CTipList& CTipList::GetInstance() {
    static CTipList list;
    return list;
}

void CTipList::SetUserName(std::string_view userName) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_user = userName;
}

void CTipList::Add(uint32_t id, std::string text) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_tips.emplace_back(id, std::move(text), m_user);
}

bool CTipList::GetFirstUnread(CTip& tip) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const CTip& each : m_tips) {
        if (!each.IsRead()) {
            tip = each;
            return true;
        }
    }
    return false;
}

bool CTipList::Find(uint32_t id, CTip& tip) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const CTip& each : m_tips) {
        if (each.Id() == id) {
            tip = each;
            return true;
        }
    }
    return false;
}

void CTipList::MarkRead(uint32_t id, bool persist) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (CTip& each : m_tips) {
        if (each.Id() == id) {
            each.MarkRead(persist);
            return;
        }
    }
}

void CTipList::RemoveAll() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_tips.clear();
}

size_t CTipList::Count() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_tips.size();
}

}  // namespace ui::shell

#include "platform/win/Resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace platform::win {

namespace {
struct Table {
    std::mutex mutex;
    // Entries are never freed while the process runs: callers keep views.
    std::map<std::pair<uint32_t, std::string>, std::unique_ptr<const std::string>> entries;
    std::vector<std::unique_ptr<const std::string>> replaced;
};
Table& GetTable() {
    static Table* table = new Table;
    return *table;
}
}  // namespace

void RegisterResource(uint32_t id, const std::string& type, std::string_view bytes) {
    Table& t = GetTable();
    const std::lock_guard<std::mutex> lock(t.mutex);
    auto& slot = t.entries[{id, type}];
    if (slot) t.replaced.push_back(std::move(slot));
    slot = std::make_unique<const std::string>(bytes);
}

bool FindResourceBytes(uint32_t id, const std::string& type, std::string_view* bytes) {
    Table& t = GetTable();
    const std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find({id, type});
    if (it == t.entries.end()) return false;
    if (bytes != nullptr) *bytes = *it->second;
    return true;
}

std::vector<std::pair<uint32_t, std::string>> ListResources() {
    std::vector<std::pair<uint32_t, std::string>> list;
    {
        Table& t = GetTable();
        const std::lock_guard<std::mutex> lock(t.mutex);
        for (const auto& entry : t.entries) list.push_back(entry.first);
    }
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    return list;
}

}  // namespace platform::win

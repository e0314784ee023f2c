#include "ui/shell/RegistryHelpers.h"

#include <cstring>
#include <mutex>

#include "TalmoVersion.h"
#include "platform/registry/Store.h"
#include "platform/registry/Tree.h"

namespace ui::shell {

namespace {

using reg::Error;
using reg::ValueType;

bool IsText(ValueType type) {
    return type == ValueType::String || type == ValueType::ExpandString || type == ValueType::MultiString;
}

// The text of a text value: up to its first zero.
std::string TextOf(const std::string& data) {
    const size_t end = data.find('\0');
    return end == std::string::npos ? data : data.substr(0, end);
}

std::string StripBothEnds(std::string_view path) {
    std::string s = StripLeadingBackslashes(path);
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
}

bool OpenKey(const RegistryRoot& root, std::string_view path, bool create, reg::Key& out) {
    if (!root.IsOpen()) return false;
    const std::string stripped = StripLeadingBackslashes(path);
    const Error e = create ? root.CreateSubKey(stripped, out) : root.OpenSubKey(stripped, out);
    return e == Error::Ok;
}

std::mutex g_appMutex;
std::string g_appPath = "Software\\" TALMO_COMPANY_NAME "\\" TALMO_PRODUCT_NAME;  // guarded by g_appMutex

bool OpenAppKey(std::string_view section, bool create, reg::Key& out) {
    reg::Key app;
    if (reg::Key::Create(reg::Hive::CurrentUser, ApplicationRegistryPath(), app) != Error::Ok) return false;
    return (create ? app.CreateSubKey(section, out) : app.OpenSubKey(section, out)) == Error::Ok;
}

// A whole key tree read into memory, already in the types of the copy.
struct Snapshot {
    std::string name;
    std::vector<std::pair<std::string, reg::Value>> values;
    std::vector<Snapshot> children;
};

bool TakeSnapshot(const reg::Key& key, Snapshot& out, size_t depth) {
    if (depth > reg::detail::kMaxDepth) return false;
    std::vector<std::string> names;
    if (key.GetSubKeyNames(names) != Error::Ok) return false;
    for (const std::string& name : names) {
        reg::Key child;
        if (key.OpenSubKey(name, child) != Error::Ok) return false;
        Snapshot sub;
        sub.name = name;
        if (!TakeSnapshot(child, sub, depth + 1)) return false;
        out.children.push_back(std::move(sub));
    }
    for (size_t i = 0;; ++i) {
        std::string name;
        reg::Value value;
        const Error e = key.EnumValue(i, name, &value);
        if (e == Error::NotFound) break;
        if (e != Error::Ok) return false;
        switch (value.type) {
            case ValueType::String:
            case ValueType::ExpandString:
            case ValueType::MultiString:
                value = reg::Value{ValueType::String, TextOf(value.data)};
                break;
            case ValueType::Dword:
            case ValueType::DwordBigEndian:
                if (value.data.size() != 4) return false;
                value.type = ValueType::Dword;
                break;
            case ValueType::Qword:
                if (value.data.size() != 8) return false;
                break;
            case ValueType::Binary:
                break;
            default:
                return false;
        }
        out.values.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

void Merge(const Snapshot& from, reg::detail::Node& into) {
    for (const auto& [name, value] : from.values) into.SetValue(name, reg::detail::FoldName(name), value);
    for (const Snapshot& child : from.children) {
        std::string folded = reg::detail::FoldName(child.name);
        reg::detail::Node* node = into.FindChild(folded);
        if (!node) node = &into.AddChild(child.name, std::move(folded));
        Merge(child, *node);
    }
}

}  // namespace

RegistryRoot CurrentUserRoot() {
    reg::Key key;
    reg::Key::Open(reg::Hive::CurrentUser, "", key);
    return key;
}

RegistryRoot LocalMachineRoot() {
    reg::Key key;
    reg::Key::Open(reg::Hive::LocalMachine, "", key);
    return key;
}

std::string StripLeadingBackslashes(std::string_view path) {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    return std::string(path);
}

// --- CRegistryKey ----------------------------------------------------------

bool CRegistryKey::Open(const RegistryRoot& root, std::string_view path, bool create) {
    reg::Key opened;
    const bool ok = OpenKey(root, path, create, opened);
    m_key.Close();
    if (ok) m_key = opened;
    return ok;
}

bool CRegistryKey::OpenAppSubKey(std::string_view path, bool create) {
    reg::Key opened;
    const bool ok = OpenAppKey(path, create, opened);
    m_key.Close();
    if (ok) m_key = opened;
    return ok;
}

bool CRegistryKey::CreateSubKey(std::string_view path) {
    reg::Key created;
    return OpenKey(m_key, path, true, created);
}

uint32_t CRegistryKey::GetSubKeyCount() const {
    std::vector<std::string> names;
    if (!IsOpen() || m_key.GetSubKeyNames(names) != Error::Ok) return 0;
    return static_cast<uint32_t>(names.size());
}

bool CRegistryKey::GetSubKeyName(uint32_t index, std::string& name) const {
    return IsOpen() && m_key.EnumSubKey(index, name) == Error::Ok;
}

uint32_t CRegistryKey::GetValueCount() const {
    std::vector<std::string> names;
    if (!IsOpen() || m_key.GetValueNames(names) != Error::Ok) return 0;
    return static_cast<uint32_t>(names.size());
}

bool CRegistryKey::GetValueName(uint32_t index, std::string& name) const {
    return IsOpen() && m_key.EnumValue(index, name) == Error::Ok;
}

bool CRegistryKey::GetValueType(std::string_view name, uint32_t& type) const {
    reg::Value value;
    if (!IsOpen() || m_key.QueryValue(name, value) != Error::Ok) return false;
    type = static_cast<uint32_t>(value.type);
    return true;
}

bool CRegistryKey::GetValueSize(std::string_view name, uint32_t& size) const {
    reg::Value value;
    if (!IsOpen() || m_key.QueryValue(name, value) != Error::Ok) return false;
    size = static_cast<uint32_t>(value.data.size());
    return true;
}

bool CRegistryKey::QueryStringValue(std::string_view name, std::string& text) const {
    reg::Value value;
    if (!IsOpen() || m_key.QueryValue(name, value) != Error::Ok || !IsText(value.type)) return false;
    text = TextOf(value.data);
    return true;
}

bool CRegistryKey::QueryDwordValue(std::string_view name, uint32_t& out) const {
    reg::Value value;
    if (!IsOpen() || m_key.QueryValue(name, value) != Error::Ok) return false;
    if (value.type != ValueType::Dword && value.type != ValueType::DwordBigEndian) return false;
    if (value.data.size() != 4) return false;
    uint8_t b[4];
    std::memcpy(b, value.data.data(), 4);
    out = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

bool CRegistryKey::QueryQwordValue(std::string_view name, uint64_t& value) const {
    return IsOpen() && m_key.QueryQword(name, value) == Error::Ok;
}

bool CRegistryKey::QueryBinaryValue(std::string_view name, std::string& bytes) const {
    return IsOpen() && m_key.QueryBinary(name, bytes) == Error::Ok;
}

std::string CRegistryKey::GetStringValue(std::string_view name, std::string_view fallback) const {
    std::string text;
    return QueryStringValue(name, text) ? text : std::string(fallback);
}

uint32_t CRegistryKey::GetDwordValue(std::string_view name, uint32_t fallback) const {
    uint32_t value = fallback;
    return QueryDwordValue(name, value) ? value : fallback;
}

bool CRegistryKey::SetStringValue(std::string_view name, std::string_view text) const {
    if (text.find('\0') != std::string_view::npos) return false;
    return IsOpen() && m_key.SetValue(name, ValueType::String, text) == Error::Ok;
}

bool CRegistryKey::SetDefaultStringValue(std::string_view text) const {
    return IsOpen() && m_key.SetString("", text) == Error::Ok;
}

bool CRegistryKey::SetDwordValue(std::string_view name, uint32_t value) const {
    return IsOpen() && m_key.SetDword(name, value) == Error::Ok;
}

bool CRegistryKey::SetQwordValue(std::string_view name, uint64_t value) const {
    return IsOpen() && m_key.SetQword(name, value) == Error::Ok;
}

bool CRegistryKey::SetBinaryValue(std::string_view name, std::string_view bytes) const {
    return IsOpen() && m_key.SetBinary(name, bytes) == Error::Ok;
}

bool CRegistryKey::DeleteValue(std::string_view name) const { return IsOpen() && m_key.DeleteValue(name) == Error::Ok; }

bool CRegistryKey::DeleteAllValues() const {
    if (!IsOpen()) return false;
    std::string name;
    while (GetValueName(0, name)) {
        if (!DeleteValue(name)) break;
    }
    return GetValueCount() == 0;
}

bool CRegistryKey::DeleteSubKeyTree(std::string_view name) const {
    return IsOpen() && RegistryDeleteKeyTree(m_key, name);
}

bool CRegistryKey::DeleteAllSubKeys() const {
    if (!IsOpen()) return false;
    std::string name;
    while (GetSubKeyName(0, name)) {
        if (!DeleteSubKeyTree(name)) break;
    }
    return GetSubKeyCount() == 0;
}

bool CRegistryKey::CopyKeyTree(const CRegistryKey& source, const CRegistryKey& destination) {
    if (!source.IsOpen() || !destination.IsOpen()) return false;
    Snapshot snapshot;
    if (!TakeSnapshot(source.m_key, snapshot, 0)) return false;

    std::vector<std::string> names;
    if (reg::detail::SplitPath(destination.m_key.Path(), names) != Error::Ok) return false;
    std::vector<std::string> folded;
    for (const std::string& name : names) folded.push_back(reg::detail::FoldName(name));
    Error error = Error::Ok;
    const std::shared_ptr<reg::Store> store = reg::StoreFor(destination.m_key.GetHive(), error);
    if (!store) return false;
    // All of it in one write of the hive: whole or not at all.
    return store->Write([&](reg::detail::Node& root, bool& changed) {
        reg::detail::Node* target = root.Find(folded);
        if (!target) return Error::NotFound;
        reg::detail::Node merged = *target;
        Merge(snapshot, merged);
        *target = std::move(merged);
        changed = true;
        return Error::Ok;
    }) == Error::Ok;
}

bool CRegistryKey::CopyKeyTreeThenDeleteSubKeys(const CRegistryKey& source, const CRegistryKey& destination) {
    return CopyKeyTree(source, destination) && source.DeleteAllSubKeys();
}

// --- root-key functions ----------------------------------------------------

bool RegistryWriteDword(const RegistryRoot& root, std::string_view path, std::string_view name, uint32_t value) {
    reg::Key key;
    return OpenKey(root, path, true, key) && key.SetDword(name, value) == Error::Ok;
}

bool RegistryWriteQword(const RegistryRoot& root, std::string_view path, std::string_view name, uint64_t value) {
    reg::Key key;
    return OpenKey(root, path, true, key) && key.SetQword(name, value) == Error::Ok;
}

bool RegistryWriteString(const RegistryRoot& root, std::string_view path, std::string_view name,
                         std::string_view text) {
    reg::Key key;
    return OpenKey(root, path, true, key) && key.SetString(name, text) == Error::Ok;
}

bool RegistryWriteStringBytes(const RegistryRoot& root, std::string_view path, std::string_view name,
                              std::string_view bytes) {
    reg::Key key;
    return OpenKey(root, path, true, key) && key.SetValue(name, ValueType::String, bytes) == Error::Ok;
}

bool RegistryQueryDword(const RegistryRoot& root, std::string_view path, std::string_view name, uint32_t& value) {
    reg::Key key;
    return OpenKey(root, path, false, key) && key.QueryDword(name, value) == Error::Ok;
}

bool RegistryQueryString(const RegistryRoot& root, std::string_view path, std::string_view name, std::string& text) {
    reg::Key key;
    return OpenKey(root, path, false, key) && key.QueryString(name, text) == Error::Ok;
}

uint32_t RegistryReadDword(const RegistryRoot& root, std::string_view path, std::string_view name, uint32_t fallback) {
    uint32_t value = fallback;
    return RegistryQueryDword(root, path, name, value) ? value : fallback;
}

uint64_t RegistryReadQword(const RegistryRoot& root, std::string_view path, std::string_view name, uint64_t fallback) {
    reg::Key key;
    uint64_t value = fallback;
    return OpenKey(root, path, false, key) && key.QueryQword(name, value) == Error::Ok ? value : fallback;
}

std::string RegistryReadString(const RegistryRoot& root, std::string_view path, std::string_view name,
                               std::string_view fallback) {
    std::string text;
    return RegistryQueryString(root, path, name, text) ? text : std::string(fallback);
}

std::string RegistryReadDefaultString(const RegistryRoot& root, std::string_view path, std::string_view fallback) {
    return RegistryReadString(root, path, "", fallback);
}

bool RegistryDeleteValue(const RegistryRoot& root, std::string_view path, std::string_view name) {
    reg::Key key;
    return OpenKey(root, path, false, key) && key.DeleteValue(name) == Error::Ok;
}

bool RegistryDeleteKeyTree(const RegistryRoot& root, std::string_view path) {
    const std::string stripped = StripLeadingBackslashes(path);
    if (!root.IsOpen() || stripped.empty()) return false;
    return root.DeleteTree(stripped) == Error::Ok;
}

std::vector<std::string> RegistryGetSubKeyNames(const RegistryRoot& root, std::string_view path) {
    reg::Key key;
    std::vector<std::string> names;
    if (OpenKey(root, StripBothEnds(path), false, key)) key.GetSubKeyNames(names);
    return names;
}

std::vector<std::string> RegistryGetValueNames(const RegistryRoot& root, std::string_view path) {
    reg::Key key;
    std::vector<std::string> names;
    if (OpenKey(root, StripBothEnds(path), false, key)) key.GetValueNames(names);
    return names;
}

// --- application profile ---------------------------------------------------

void SetApplicationRegistryKey(std::string_view company, std::string_view product) {
    const std::lock_guard<std::mutex> lock(g_appMutex);
    g_appPath = "Software\\" + std::string(company) + "\\" + std::string(product);
}

std::string ApplicationRegistryPath() {
    const std::lock_guard<std::mutex> lock(g_appMutex);
    return g_appPath;
}

bool AppProfileQueryDword(std::string_view section, std::string_view name, uint32_t& value) {
    reg::Key key;
    return OpenAppKey(section, false, key) && key.QueryDword(name, value) == Error::Ok;
}

bool AppProfileQueryString(std::string_view section, std::string_view name, std::string& text) {
    reg::Key key;
    return OpenAppKey(section, false, key) && key.QueryString(name, text) == Error::Ok;
}

uint32_t AppProfileReadDword(std::string_view section, std::string_view name, uint32_t fallback) {
    uint32_t value = fallback;
    return AppProfileQueryDword(section, name, value) ? value : fallback;
}

uint64_t AppProfileReadQword(std::string_view section, std::string_view name, uint64_t fallback) {
    reg::Key key;
    uint64_t value = fallback;
    return OpenAppKey(section, false, key) && key.QueryQword(name, value) == Error::Ok ? value : fallback;
}

std::string AppProfileReadString(std::string_view section, std::string_view name, std::string_view fallback) {
    std::string text;
    return AppProfileQueryString(section, name, text) ? text : std::string(fallback);
}

bool AppProfileWriteDword(std::string_view section, std::string_view name, uint32_t value) {
    reg::Key key;
    return OpenAppKey(StripLeadingBackslashes(section), true, key) && key.SetDword(name, value) == Error::Ok;
}

bool AppProfileWriteQword(std::string_view section, std::string_view name, uint64_t value) {
    reg::Key key;
    return OpenAppKey(StripLeadingBackslashes(section), true, key) && key.SetQword(name, value) == Error::Ok;
}

bool AppProfileWriteString(std::string_view section, std::string_view name, std::string_view text) {
    reg::Key key;
    return OpenAppKey(StripLeadingBackslashes(section), true, key) && key.SetString(name, text) == Error::Ok;
}

}  // namespace ui::shell

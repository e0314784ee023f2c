/*
 * Forwards registry calls to the platform's key handles and turns their error codes into a bool,
 * handing out the code itself where the caller passes a pointer. Opening a key and writing or
 * deleting a value go through Check, which also keeps the text of the latest failure; enumerating,
 * reading, creating a sub-key and deleting a tree leave that text alone. Reads address a value by
 * index, writes by name. The error text is the one piece of shared state and is guarded by a
 * mutex.
 */
#include "framework/configuration/registry/RegistryAccess.h"

#include <cstring>

namespace Tav::Ng {

namespace reg = platform::registry;

CRegistryAccess& CRegistryAccess::GetInstance() {
    static CRegistryAccess instance;
    return instance;
}

// Success returns before the lock is taken and leaves the earlier text in place, so the text says
// nothing about whether the latest call worked. Another thread's failure may replace it at any
// time; the error pointer belongs to this call alone.
bool CRegistryAccess::Check(Error result, Error* error) {
    if (error) *error = result;
    if (result == Error::Ok) return true;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lastErrorText = reg::ErrorName(result);
    return false;
}

bool CRegistryAccess::OpenKey(Key& out, Hive root, std::string_view path, bool create, Error* error) {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    const Error result = create ? Key::Create(root, path, out) : Key::Open(root, path, out);
    return Check(result, error);
}

void CRegistryAccess::CloseKey(Key& key) { key.Close(); }

// Probes indexes from 0 until a call is not Ok: with three sub-keys, 0 to 2 succeed, 3 ends the
// loop and the count is 3. An error ends it in the same way.
uint32_t CRegistryAccess::CountSubKeys(const Key& key) {
    uint32_t count = 0;
    std::string name;
    while (key.EnumSubKey(count, name) == Error::Ok) ++count;
    return count;
}

uint32_t CRegistryAccess::CountValues(const Key& key) {
    uint32_t count = 0;
    std::string name;
    while (key.EnumValue(count, name) == Error::Ok) ++count;
    return count;
}

// Bypasses Check because running past the last index is the normal end of a loop and would
// otherwise overwrite the last error text.
bool CRegistryAccess::EnumSubKey(const Key& key, uint32_t index, std::string& name, Error* error) {
    const Error result = key.EnumSubKey(index, name);
    if (error) *error = result;
    return result == Error::Ok;
}

bool CRegistryAccess::EnumValueName(const Key& key, uint32_t index, std::string& name, Error* error) {
    const Error result = key.EnumValue(index, name);
    if (error) *error = result;
    return result == Error::Ok;
}

bool CRegistryAccess::GetValueType(const Key& key, uint32_t index, uint32_t& type) {
    std::string name;
    reg::Value value;
    if (key.EnumValue(index, name, &value) != Error::Ok) return false;
    type = static_cast<uint32_t>(value.type);
    return true;
}

bool CRegistryAccess::ReadString(const Key& key, uint32_t index, std::string& text) {
    std::string name;
    reg::Value value;
    if (key.EnumValue(index, name, &value) != Error::Ok) return false;
    if (value.type != reg::ValueType::String && value.type != reg::ValueType::ExpandString &&
        value.type != reg::ValueType::MultiString) {
        return false;
    }
    // Without a NUL, find gives npos and substr takes the whole data; a multi-string holding
    // "one", NUL, "two" gives "one".
    text = value.data.substr(0, value.data.find('\0'));
    return true;
}

bool CRegistryAccess::ReadDword(const Key& key, uint32_t index, uint32_t& out) {
    std::string name;
    reg::Value value;
    if (key.EnumValue(index, name, &value) != Error::Ok) return false;
    if ((value.type != reg::ValueType::Dword && value.type != reg::ValueType::DwordBigEndian) ||
        value.data.size() != 4) {
        return false;
    }
    // Exactly four bytes were checked above, so the copy stays in bounds. No byte swap is done:
    // big-endian data 00 00 00 01 reads as 0x01000000 on a little-endian machine.
    std::memcpy(&out, value.data.data(), 4);
    return true;
}

bool CRegistryAccess::WriteString(const Key& key, const std::string& valueName, const std::string& text, Error* error) {
    return Check(key.SetString(valueName, text), error);
}

bool CRegistryAccess::WriteDword(const Key& key, const std::string& valueName, uint32_t value, Error* error) {
    return Check(key.SetDword(valueName, value), error);
}

bool CRegistryAccess::DeleteValue(const Key& key, const std::string& valueName, Error* error) {
    return Check(key.DeleteValue(valueName), error);
}

bool CRegistryAccess::DeleteKeyTree(const Key& key, std::string_view subKey) {
    return key.DeleteTree(subKey) == Error::Ok;
}

bool CRegistryAccess::CreateKey(const Key& key, std::string_view path) {
    Key created;
    if (key.CreateSubKey(path, created) != Error::Ok) return false;
    created.Close();
    return true;
}

std::string CRegistryAccess::GetLastErrorText() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lastErrorText;
}

}  // namespace Tav::Ng

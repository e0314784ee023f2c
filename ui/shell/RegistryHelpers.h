#pragma once
// The application's small toolkit over the registry: one holder of an open
// key with typed reads and writes, and free functions that open a key, do one
// read, write or delete and close it again.
//
// Every operation reports a bool (or a default): a missing key, a missing
// value and a value of another type are all the same failure. Nothing is
// cached; every call goes to the registry. Sub-key paths may begin with
// backslashes, which are stripped, except where noted.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace ui::shell {

namespace reg = platform::registry;

// A root for the path arguments: a hive's root key or any open key.
using RegistryRoot = reg::Key;
RegistryRoot CurrentUserRoot();
RegistryRoot LocalMachineRoot();

std::string StripLeadingBackslashes(std::string_view path);

class CRegistryKey {
public:
    CRegistryKey() = default;
    ~CRegistryKey() { Close(); }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Closes any held key, then opens root\path (creating every missing
    // level when `create` is set). A failed open leaves the object closed.
    bool Open(const RegistryRoot& root, std::string_view path, bool create = false);
    bool OpenSubKey(std::string_view path, bool create = false) { return Open(m_key, path, create); }
    bool OpenForRead(const RegistryRoot& root, std::string_view path) { return Open(root, path, false); }
    // Opens application key\path; the path is used as given.
    bool OpenAppSubKey(std::string_view path, bool create = false);
    // Creates held key\path (an existing key is fine) without holding it.
    bool CreateSubKey(std::string_view path);
    void Close() { m_key.Close(); }
    bool IsOpen() const { return m_key.IsOpen(); }
    const reg::Key& Handle() const { return m_key; }

    uint32_t GetSubKeyCount() const;
    bool GetSubKeyName(uint32_t index, std::string& name) const;
    uint32_t GetValueCount() const;
    bool GetValueName(uint32_t index, std::string& name) const;
    bool GetValueType(std::string_view name, uint32_t& type) const;
    bool GetValueSize(std::string_view name, uint32_t& size) const;

    // REG_SZ, REG_EXPAND_SZ (unexpanded) and REG_MULTI_SZ (its first string).
    bool QueryStringValue(std::string_view name, std::string& text) const;
    bool QueryDefaultStringValue(std::string& text) const { return QueryStringValue("", text); }
    // REG_DWORD and REG_DWORD_BIG_ENDIAN (bytes as stored) of 4 bytes.
    bool QueryDwordValue(std::string_view name, uint32_t& value) const;
    // REG_QWORD of 8 bytes.
    bool QueryQwordValue(std::string_view name, uint64_t& value) const;
    // REG_BINARY.
    bool QueryBinaryValue(std::string_view name, std::string& bytes) const;
    std::string GetStringValue(std::string_view name, std::string_view fallback) const;
    uint32_t GetDwordValue(std::string_view name, uint32_t fallback) const;
    // Outputs are untouched when a read fails.

    // REG_SZ holding exactly the text's bytes (no terminating zero).
    bool SetStringValue(std::string_view name, std::string_view text) const;
    // The default value as REG_SZ with its terminating zero.
    bool SetDefaultStringValue(std::string_view text) const;
    bool SetDwordValue(std::string_view name, uint32_t value) const;
    bool SetQwordValue(std::string_view name, uint64_t value) const;
    bool SetBinaryValue(std::string_view name, std::string_view bytes) const;
    bool DeleteValue(std::string_view name) const;
    bool DeleteAllValues() const;
    bool DeleteSubKeyTree(std::string_view name) const;
    bool DeleteAllSubKeys() const;

    // Copies every sub-key (recursively) and value of `source` into
    // `destination` (created when missing): texts of every text type become
    // REG_SZ, both DWORD types REG_DWORD, binaries and QWORDs stay as they
    // are. Any other type fails the copy. The copy is written in one step,
    // so a failure leaves the destination as it was.
    static bool CopyKeyTree(const CRegistryKey& source, const CRegistryKey& destination);
    // The copy, and when it succeeded the removal of the source's sub-keys
    // (its own values stay).
    static bool CopyKeyTreeThenDeleteSubKeys(const CRegistryKey& source, const CRegistryKey& destination);

private:
    reg::Key m_key;
};

// Root-key functions.
bool RegistryWriteDword(const RegistryRoot& root, std::string_view path, std::string_view name, uint32_t value);
bool RegistryWriteQword(const RegistryRoot& root, std::string_view path, std::string_view name, uint64_t value);
// REG_SZ with a terminating zero.
bool RegistryWriteString(const RegistryRoot& root, std::string_view path, std::string_view name, std::string_view text);
// REG_SZ of exactly these bytes.
bool RegistryWriteStringBytes(const RegistryRoot& root, std::string_view path, std::string_view name,
                              std::string_view bytes);
uint32_t RegistryReadDword(const RegistryRoot& root, std::string_view path, std::string_view name, uint32_t fallback);
uint64_t RegistryReadQword(const RegistryRoot& root, std::string_view path, std::string_view name, uint64_t fallback);
// Only REG_SZ is read; every other type gives the fallback.
std::string RegistryReadString(const RegistryRoot& root, std::string_view path, std::string_view name,
                               std::string_view fallback);
std::string RegistryReadDefaultString(const RegistryRoot& root, std::string_view path, std::string_view fallback);
bool RegistryQueryDword(const RegistryRoot& root, std::string_view path, std::string_view name, uint32_t& value);
bool RegistryQueryString(const RegistryRoot& root, std::string_view path, std::string_view name, std::string& text);
bool RegistryDeleteValue(const RegistryRoot& root, std::string_view path, std::string_view name);
bool RegistryDeleteKeyTree(const RegistryRoot& root, std::string_view path);
// Names of the sub-keys or values of root\path (backslashes stripped at both
// ends); empty when the key can't be opened or has none.
std::vector<std::string> RegistryGetSubKeyNames(const RegistryRoot& root, std::string_view path);
std::vector<std::string> RegistryGetValueNames(const RegistryRoot& root, std::string_view path);

// The application's own key below HKEY_CURRENT_USER\Software (company and
// product); the build's company and product names until set.
void SetApplicationRegistryKey(std::string_view company, std::string_view product);
std::string ApplicationRegistryPath();

// Application-profile functions: `section` is a path below the application
// key, used as given by the reads and stripped by the writes.
uint32_t AppProfileReadDword(std::string_view section, std::string_view name, uint32_t fallback);
uint64_t AppProfileReadQword(std::string_view section, std::string_view name, uint64_t fallback);
std::string AppProfileReadString(std::string_view section, std::string_view name, std::string_view fallback);
bool AppProfileQueryDword(std::string_view section, std::string_view name, uint32_t& value);
bool AppProfileQueryString(std::string_view section, std::string_view name, std::string& text);
bool AppProfileWriteDword(std::string_view section, std::string_view name, uint32_t value);
bool AppProfileWriteQword(std::string_view section, std::string_view name, uint64_t value);
bool AppProfileWriteString(std::string_view section, std::string_view name, std::string_view text);

}  // namespace ui::shell

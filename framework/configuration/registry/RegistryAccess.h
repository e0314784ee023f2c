#pragma once
// The framework's registry access: the calls that the registry store makes,
// over the registry of our own (platform/registry). Failing operations keep
// the error's text as the last error text, and tell the error to a caller
// who asks for it.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

namespace Tav::Ng {

class CRegistryAccess {
public:
    using Key = platform::registry::Key;
    using Hive = platform::registry::Hive;
    using Error = platform::registry::Error;

    // The framework's instance, built on first use and destroyed at exit.
    static CRegistryAccess& GetInstance();

    // Opens root\path (leading backslashes removed); with `create` a
    // missing key is created with every key above it.
    bool OpenKey(Key& out, Hive root, std::string_view path, bool create, Error* error = nullptr);
    // Closes an open handle.
    void CloseKey(Key& key);

    uint32_t CountSubKeys(const Key& key);
    uint32_t CountValues(const Key& key);
    // False past the end (error NotFound) or on a failure of the hive.
    bool EnumSubKey(const Key& key, uint32_t index, std::string& name, Error* error = nullptr);
    bool EnumValueName(const Key& key, uint32_t index, std::string& name, Error* error = nullptr);
    // The type number of the value at the index (REG_SZ 1, REG_DWORD 4, ...).
    bool GetValueType(const Key& key, uint32_t index, uint32_t& type);
    // The value at the index: a REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ up to
    // its first NUL (of a multi-string its first string) ...
    bool ReadString(const Key& key, uint32_t index, std::string& text);
    // ... or the four bytes of a REG_DWORD or REG_DWORD_BIG_ENDIAN as stored.
    bool ReadDword(const Key& key, uint32_t index, uint32_t& value);

    bool WriteString(const Key& key, const std::string& valueName, const std::string& text, Error* error = nullptr);
    bool WriteDword(const Key& key, const std::string& valueName, uint32_t value, Error* error = nullptr);
    bool DeleteValue(const Key& key, const std::string& valueName, Error* error = nullptr);
    // Deletes the sub-key with everything below it; "" deletes the key itself.
    bool DeleteKeyTree(const Key& key, std::string_view subKey);
    // Creates a key below `key` and closes it again.
    bool CreateKey(const Key& key, std::string_view path);

    std::string GetLastErrorText() const;

private:
    bool Check(Error result, Error* error);

    mutable std::mutex m_mutex;
    std::string m_lastErrorText;
};

}  // namespace Tav::Ng

#pragma once
// One value of the configuration tree: nothing, an integer or a string, with
// two flags carried along. The accessors return the fields as stored, with
// no conversion between integer and text.
#include <cstdint>
#include <string>

namespace Tav::Ng::Configuration {

class CConfigurationValue {
public:
    enum EType : uint32_t { vtNone = 0, vtInteger = 1, vtString = 2 };

    CConfigurationValue() = default;
    explicit CConfigurationValue(const std::string& text);

    // Back to the empty value (type 0, both flags clear).
    void Clear();
    // Each setter clears everything else, the flags included.
    void SetString(const std::string& text);
    void SetString(const char* text);  // null counts as empty
    void SetInteger(int32_t value);

    std::string GetString() const { return m_text; }
    const std::string& GetText() const { return m_text; }
    int32_t GetInteger() const { return m_integer; }
    uint32_t GetType() const { return m_type; }

    // The text is the encrypted form of the value (lower-case hexadecimal).
    bool IsEncrypted() const { return m_encrypted; }
    void SetEncrypted(bool encrypted) { m_encrypted = encrypted; }
    // Carried with the value; the store does not interpret it.
    bool IsHiddenFromTrace() const { return m_hideFromTrace; }
    void SetHideFromTrace(bool hide) { m_hideFromTrace = hide; }

    // Equal when the types are equal, so are the integers (type 1) or the
    // texts (type 2; values of another type are never equal), and so are
    // the encrypted flags. The hide-from-trace flag is not compared.
    bool operator==(const CConfigurationValue& other) const;
    bool operator!=(const CConfigurationValue& other) const { return !(*this == other); }

private:
    uint32_t m_type = vtNone;
    std::string m_text;
    int32_t m_integer = 0;
    bool m_hideFromTrace = false;
    bool m_encrypted = false;
};

}  // namespace Tav::Ng::Configuration

#include "framework/configuration/ConfigurationValue.h"

namespace Tav::Ng::Configuration {

CConfigurationValue::CConfigurationValue(const std::string& text) { SetString(text); }

void CConfigurationValue::Clear() { *this = CConfigurationValue(); }

void CConfigurationValue::SetString(const std::string& text) {
    Clear();
    m_type = vtString;
    m_text = text;
}

void CConfigurationValue::SetString(const char* text) { SetString(std::string(text ? text : "")); }

void CConfigurationValue::SetInteger(int32_t value) {
    Clear();
    m_type = vtInteger;
    m_integer = value;
}

bool CConfigurationValue::operator==(const CConfigurationValue& other) const {
    if (m_type != other.m_type || m_encrypted != other.m_encrypted) return false;
    if (m_type == vtInteger) return m_integer == other.m_integer;
    if (m_type == vtString) return m_text == other.m_text;
    return false;
}

}  // namespace Tav::Ng::Configuration

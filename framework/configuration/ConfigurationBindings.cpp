#include "framework/configuration/ConfigurationBindings.h"

#include "framework/configuration/KeyPath.h"

namespace Tav::Ng::Configuration {

void CConfigurationBindings::BindBool(int32_t& variable, const std::string& valueName) {
    CBinding binding;
    binding.name = valueName;
    binding.integer = &variable;
    m_bindings.push_back(std::move(binding));
}

void CConfigurationBindings::BindInteger(int32_t& variable, const std::string& valueName, int32_t defaultValue) {
    CBinding binding;
    binding.name = valueName;
    binding.integer = &variable;
    binding.hasDefault = true;
    binding.defaultInteger = defaultValue;
    m_bindings.push_back(std::move(binding));
}

void CConfigurationBindings::BindString(std::string& variable, const std::string& valueName) {
    CBinding binding;
    binding.name = valueName;
    binding.text = &variable;
    m_bindings.push_back(std::move(binding));
}

void CConfigurationBindings::BindString(std::string& variable, const std::string& valueName,
                                        const std::string& defaultValue) {
    CBinding binding;
    binding.name = valueName;
    binding.text = &variable;
    binding.hasDefault = true;
    binding.defaultText = defaultValue;
    m_bindings.push_back(std::move(binding));
}

void CConfigurationBindings::Reset() {
    m_key.clear();
    for (CBinding& binding : m_bindings) binding.filled = false;
    m_filled = 0;
}

CConfigurationBindings::CBinding* CConfigurationBindings::Find(const std::string& valueName) {
    const std::string lower = LowerCase(valueName);
    for (CBinding& binding : m_bindings) {
        if (LowerCase(binding.name) == lower) return &binding;
    }
    return nullptr;
}

void CConfigurationBindings::SetInteger(const std::string& valueName, int32_t value) {
    CBinding* binding = Find(valueName);
    if (binding == nullptr || binding->integer == nullptr) return;
    *binding->integer = value;
    if (!binding->filled) {
        binding->filled = true;
        ++m_filled;
    }
}

void CConfigurationBindings::SetString(const std::string& valueName, const std::string& value) {
    CBinding* binding = Find(valueName);
    if (binding == nullptr || binding->text == nullptr) return;
    *binding->text = value;
    if (!binding->filled) {
        binding->filled = true;
        ++m_filled;
    }
}

void CConfigurationBindings::GetUnfilled(std::vector<std::string>& names, std::vector<bool>& hasDefault) const {
    names.clear();
    hasDefault.clear();
    for (const CBinding& binding : m_bindings) {
        if (binding.filled) continue;
        names.push_back(binding.name);
        hasDefault.push_back(binding.hasDefault);
    }
}

bool CConfigurationBindings::Finish(const std::string& key) {
    for (CBinding& binding : m_bindings) {
        if (binding.filled || !binding.hasDefault) continue;
        if (binding.integer) *binding.integer = binding.defaultInteger;
        if (binding.text) *binding.text = binding.defaultText;
        binding.filled = true;
        ++m_filled;
    }
    m_key = key;
    return m_filled == m_bindings.size();
}

bool CConfigurationBindings::Differs(const CConfigurationBindings& other) const {
    if (m_bindings.size() != other.m_bindings.size()) return true;
    for (size_t i = 0; i < m_bindings.size(); ++i) {
        const CBinding& a = m_bindings[i];
        const CBinding& b = other.m_bindings[i];
        if (a.name != b.name || a.filled != b.filled || a.hasDefault != b.hasDefault) return true;
        if ((a.integer == nullptr) != (b.integer == nullptr) || (a.text == nullptr) != (b.text == nullptr)) return true;
        if (a.integer && a.defaultInteger != b.defaultInteger) return true;
        if (a.text && a.defaultText != b.defaultText) return true;
        // The variable of an unfilled binding holds nothing to compare.
        if (a.filled && a.integer && *a.integer != *b.integer) return true;
        if (a.filled && a.text && *a.text != *b.text) return true;
    }
    return false;
}

}  // namespace Tav::Ng::Configuration

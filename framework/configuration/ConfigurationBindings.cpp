#include "framework/configuration/ConfigurationBindings.h"

#include "framework/configuration/KeyPath.h"

namespace Tav::Ng::Configuration {

bool CConfigurationBindings::TBinding::operator==(const TBinding& other) const {
    if (valueName != other.valueName || assigned != other.assigned || hasDefault != other.hasDefault) return false;
    const bool integers = integer != nullptr && other.integer != nullptr;
    const bool texts = text != nullptr && other.text != nullptr;
    // A variable that was not assigned may not even be initialised: only
    // assigned ones are read.
    if (assigned && integers && *integer != *other.integer) return false;
    if (assigned && texts && *text != *other.text) return false;
    if (hasDefault && integers && defaultInteger != other.defaultInteger) return false;
    if (hasDefault && texts && defaultText != other.defaultText) return false;
    return true;
}

void CConfigurationBindings::Add(TBinding binding) {
    binding.assigned = true;
    m_bindings.push_back(std::move(binding));
    ++m_assigned;
}

void CConfigurationBindings::BindBool(int32_t& variable, const std::string& valueName) {
    TBinding binding;
    binding.valueName = valueName;
    binding.integer = &variable;
    Add(std::move(binding));
}

void CConfigurationBindings::BindInteger(int32_t& variable, const std::string& valueName, int32_t defaultValue) {
    TBinding binding;
    binding.valueName = valueName;
    binding.integer = &variable;
    binding.hasDefault = true;
    binding.defaultInteger = defaultValue;
    Add(std::move(binding));
}

void CConfigurationBindings::BindString(std::string& variable, const std::string& valueName) {
    TBinding binding;
    binding.valueName = valueName;
    binding.text = &variable;
    Add(std::move(binding));
}

void CConfigurationBindings::BindString(std::string& variable, const std::string& valueName,
                                        const std::string& defaultValue) {
    TBinding binding;
    binding.valueName = valueName;
    binding.text = &variable;
    binding.hasDefault = true;
    binding.defaultText = defaultValue;
    Add(std::move(binding));
}

void CConfigurationBindings::BeginAssign() {
    m_key.clear();
    m_assigned = 0;
    for (TBinding& binding : m_bindings) binding.assigned = false;
}

CConfigurationBindings::TBinding* CConfigurationBindings::Find(const std::string& valueName) {
    const std::string lower = LowerCase(valueName);
    for (TBinding& binding : m_bindings) {
        if (LowerCase(binding.valueName) == lower) return &binding;
    }
    return nullptr;
}

bool CConfigurationBindings::AssignInteger(const std::string& valueName, int32_t value) {
    TBinding* binding = Find(valueName);
    if (binding == nullptr || binding->integer == nullptr) return false;
    *binding->integer = value;
    if (!binding->assigned) {
        binding->assigned = true;
        ++m_assigned;
    }
    return true;
}

bool CConfigurationBindings::AssignString(const std::string& valueName, const std::string& value) {
    TBinding* binding = Find(valueName);
    if (binding == nullptr || binding->text == nullptr) return false;
    *binding->text = value;
    if (!binding->assigned) {
        binding->assigned = true;
        ++m_assigned;
    }
    return true;
}

bool CConfigurationBindings::EndAssign(const std::string& key) {
    for (TBinding& binding : m_bindings) {
        if (binding.assigned || !binding.hasDefault) continue;
        if (binding.integer) *binding.integer = binding.defaultInteger;
        if (binding.text) *binding.text = binding.defaultText;
        binding.assigned = true;
        ++m_assigned;
    }
    m_key = key;
    return m_assigned == m_bindings.size();
}

void CConfigurationBindings::GetMissingValues(std::vector<std::string>& valueNames,
                                              std::vector<uint8_t>& hasDefault) const {
    valueNames.clear();
    hasDefault.clear();
    valueNames.reserve(m_bindings.size() - m_assigned);
    hasDefault.reserve(m_bindings.size() - m_assigned);
    for (const TBinding& binding : m_bindings) {
        if (binding.assigned) continue;
        valueNames.push_back(binding.valueName);
        hasDefault.push_back(binding.hasDefault ? 1 : 0);
    }
}

bool CConfigurationBindings::operator==(const CConfigurationBindings& other) const {
    return m_bindings == other.m_bindings;
}

}  // namespace Tav::Ng::Configuration

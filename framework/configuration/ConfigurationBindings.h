#pragma once
// The element base of set subscriptions: a list of bindings, each naming one
// value of the element's key and the member variable that receives it, with
// or without a default. An element object derives from it and binds its own
// members in its constructor; it is therefore neither copied nor moved.
#include <cstdint>
#include <string>
#include <vector>

namespace Tav::Ng::Configuration {

class CConfigurationBindings {
public:
    // One binding: the value's name and the variable that receives it.
    struct TBinding {
        std::string valueName;
        int32_t* integer = nullptr;  // exactly one of the two is set
        std::string* text = nullptr;
        bool assigned = false;
        bool hasDefault = false;
        int32_t defaultInteger = 0;
        std::string defaultText;

        // Names, flags, defaults and the values of the variables; the
        // variables' addresses are not compared, nor the value of a variable
        // that was not assigned (it may hold nothing yet).
        bool operator==(const TBinding& other) const;
    };

    CConfigurationBindings() = default;
    virtual ~CConfigurationBindings() = default;
    CConfigurationBindings(const CConfigurationBindings&) = delete;
    CConfigurationBindings& operator=(const CConfigurationBindings&) = delete;

    // The Bind operations add a binding that counts as assigned until the
    // first assignment round begins.
    // An integer binding without default: the value is required.
    void BindBool(int32_t& variable, const std::string& valueName);
    // An integer binding with a default.
    void BindInteger(int32_t& variable, const std::string& valueName, int32_t defaultValue);
    // A string binding without, and one with a default.
    void BindString(std::string& variable, const std::string& valueName);
    void BindString(std::string& variable, const std::string& valueName, const std::string& defaultValue);

    // An assignment round: BeginAssign, an Assign for every value found
    // under the element's key, EndAssign with the key.
    // Empties the key, marks every binding unassigned, sets the count to 0.
    void BeginAssign();
    // Assigns the value to the first binding of that name (compared without
    // regard to case); false when there is none or its variable is of the
    // other type.
    bool AssignInteger(const std::string& valueName, int32_t value);
    bool AssignString(const std::string& valueName, const std::string& value);
    // Gives every unassigned binding that has a default its default, records
    // the key and answers whether every binding is assigned.
    bool EndAssign(const std::string& key);
    // The unassigned bindings in declaration order, with their default
    // flags (1 or 0).
    void GetMissingValues(std::vector<std::string>& valueNames, std::vector<uint8_t>& hasDefault) const;

    // Equal when both lists have the same length and their bindings are
    // equal position by position (TBinding::operator==).
    bool operator==(const CConfigurationBindings& other) const;
    bool operator!=(const CConfigurationBindings& other) const { return !(*this == other); }

    const std::string& GetKey() const { return m_key; }
    size_t GetAssignedCount() const { return m_assigned; }

private:
    TBinding* Find(const std::string& valueName);
    void Add(TBinding binding);

    size_t m_assigned = 0;
    std::string m_key;
    std::vector<TBinding> m_bindings;
};

}  // namespace Tav::Ng::Configuration

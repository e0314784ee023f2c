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
    struct CBinding {
        std::string name;
        int32_t* integer = nullptr;  // one of the two is set
        std::string* text = nullptr;
        bool filled = false;
        bool hasDefault = false;
        int32_t defaultInteger = 0;
        std::string defaultText;
    };

    CConfigurationBindings() = default;
    virtual ~CConfigurationBindings() = default;
    CConfigurationBindings(const CConfigurationBindings&) = delete;
    CConfigurationBindings& operator=(const CConfigurationBindings&) = delete;

    // An integer binding without default: the value is required.
    void BindBool(int32_t& variable, const std::string& valueName);
    // An integer binding with a default.
    void BindInteger(int32_t& variable, const std::string& valueName, int32_t defaultValue);
    // A string binding without, and one with a default.
    void BindString(std::string& variable, const std::string& valueName);
    void BindString(std::string& variable, const std::string& valueName, const std::string& defaultValue);

    // Empties the key, marks every binding unfilled, sets the count to 0.
    void Reset();
    // Fill the binding of that name (compared without regard to case) when
    // its variable has that type; the count goes up when it was unfilled.
    void SetInteger(const std::string& valueName, int32_t value);
    void SetString(const std::string& valueName, const std::string& value);
    // The unfilled bindings in declaration order, with their default flags.
    void GetUnfilled(std::vector<std::string>& names, std::vector<bool>& hasDefault) const;
    // Fills every unfilled binding that has a default with it, records the
    // key and answers whether every binding is filled.
    bool Finish(const std::string& key);
    // True unless both binding lists are equal element by element (names,
    // values, flags and defaults).
    bool Differs(const CConfigurationBindings& other) const;

    const std::string& GetKey() const { return m_key; }
    size_t GetFilledCount() const { return m_filled; }
    const std::vector<CBinding>& GetBindings() const { return m_bindings; }

private:
    CBinding* Find(const std::string& valueName);

    std::vector<CBinding> m_bindings;
    std::string m_key;
    size_t m_filled = 0;
};

}  // namespace Tav::Ng::Configuration

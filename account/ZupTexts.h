#pragma once
// The Zup transport's persistent texts: string values of the profile's
// section "Zup".
#include <string>

#include "zup/Interfaces.h"

namespace account {

class CZupTexts final : public Zup::IZupStorage {
public:
    void Store(const std::string& name, const std::string& value) override;
    bool Load(const std::string& name, std::string& value) override;
};

}  // namespace account

#pragma once
// What the log, trace and storage need to know of the running program: its
// name and instance number (which name the files) and its version (which the
// storage's value message carries). The framework's start-up fills them from
// the application information once it exists; until then the name is the
// program's file name without extension, the instance number 0 and the
// version "No versioninfo present".
#include <cstdint>
#include <string>

namespace Tav::Ng::Storage {

struct CApplicationIdentity {
    std::string name;
    int32_t instanceNumber = 0;
    std::string versionText;
};

CApplicationIdentity GetApplicationIdentity();
void SetApplicationIdentity(const CApplicationIdentity& identity);

}  // namespace Tav::Ng::Storage

#pragma once
// What the version check learns through the shell: the installed files'
// versions (the shell's file versions), language-file versions (the
// translator), the computer's address, the program's version and special
// build, the system's up time and the command line's "rv".
#include "account/update/VersionChecker.h"

namespace Talmo::App {

class CShellVersionFacts final : public VersionChecker::IVersionFacts {
public:
    TUrlFacts GetUrlFacts() override;
    std::string GetModuleFolder() override;
    bool ReadProductVersion(const std::string& path, VersionChecker::CVersionNumber& version) override;
    bool ReadLangVersion(const std::string& path, int32_t& version) override;
};

}  // namespace Talmo::App

#include "app/composition/UpdateWiring.h"

#include <cstdio>
#include <cstdlib>

#include "account/MacAddress.h"
#include "account/update/UpdateFile.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "protocol/crypto/ProductInfo.h"
#include "settings/Translator.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/FileVersion.h"
#include "ui/shell/Helpers.h"

namespace Talmo::App {

VersionChecker::IVersionFacts::TUrlFacts CShellVersionFacts::GetUrlFacts() {
    TUrlFacts facts;
    facts.m_csClientUrl = SecureUpdateUrl(GetClientUrl());
    std::string requestVersion;
    if (ui::shell::GetCommandLineSwitchValue("rv", requestVersion) && !requestVersion.empty())
        facts.m_iRequestVersion = std::atoi(requestVersion.c_str());
    facts.m_csIp = ui::shell::GetComputerNameAndIp();
    facts.m_csMac = account::CMacAddress::GetInstance().GetString();
    CKernel& kernel = CKernel::GetInstance();
    if (kernel.IsLoggedOn()) facts.m_csConnectionMethod = ConnectionTypeToString(kernel.GetConnectionMethod());
    ui::shell::CFileVersionST& own = ui::shell::CFileVersionST::GetInstance();
    facts.m_bVersionKnown = own.GetProductVersion(facts.m_aiVersion[0], facts.m_aiVersion[1], facts.m_aiVersion[2]);
    facts.m_csSpecialBuild = own.GetString("SpecialBuild");
    uint64_t seconds = 0;
    if (ui::shell::GetSystemUpTime(seconds)) {
        char text[64];
        std::snprintf(text, sizeof text, "%llu days %02u:%02u:%02u", static_cast<unsigned long long>(seconds / 86400),
                      static_cast<unsigned>(seconds / 3600 % 24), static_cast<unsigned>(seconds / 60 % 60),
                      static_cast<unsigned>(seconds % 60));
        facts.m_csUpTime = text;
    }
    return facts;
}

std::string CShellVersionFacts::GetModuleFolder() { return ui::shell::GetModuleFolder(); }

bool CShellVersionFacts::ReadProductVersion(const std::string& path, VersionChecker::CVersionNumber& version) {
    ui::shell::CFileVersion file(path);
    ui::shell::CVersionNumber number;
    if (!file.IsLoaded() || !file.GetProductVersionNumber(number)) return false;
    version.m_parts = {number.Major(), number.Minor(), number.Build(), number.Revision()};
    return true;
}

bool CShellVersionFacts::ReadLangVersion(const std::string& path, int32_t& version) {
    CTranslator translator;
    return translator.ReadLangVersion(path, version);
}

}  // namespace Talmo::App

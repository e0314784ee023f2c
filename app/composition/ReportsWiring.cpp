#include "app/composition/ReportsWiring.h"

#include <unistd.h>

#include "TalmoVersion.h"
#include "account/MacAddress.h"
#include "account/StoredAccount.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "protocol/crypto/ProductInfo.h"
#include "ui/shell/CrashHandler.h"
#include "ui/shell/ErrorReport.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"

namespace Talmo::App {

namespace {

// The common site, asked over HTTPS whatever scheme its address names.
std::string SecureCommonSite() {
    std::string url = GetCommonUrl();
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos) url.erase(0, scheme + 3);
    return "https://" + url;
}

}  // namespace

ui::shell::ErrorReportFactsSource ErrorReportFacts(bool withSession, account::CMacAddress* mac) {
    if (mac == nullptr) mac = &account::CMacAddress::GetInstance();
    return [withSession, mac](ui::shell::CErrorReportFacts& facts) {
        if (withSession) {
            CKernel& kernel = CKernel::GetInstance();
            facts.heartbeatIntervalMs = static_cast<int32_t>(kernel.GetHeartbeatInterval());
            facts.loggedOn = kernel.IsLoggedOn();
            if (facts.loggedOn) facts.connectionMethod = ConnectionTypeToString(kernel.GetConnectionMethod());
            // The account the session signs on with.
            facts.storedUserName = account::CStoredAccount::GetInstance().GetUsername();
        }
        facts.siteUrl = SecureCommonSite();
        facts.productName = GetProductName();
        facts.productDomain = GetProductDomain();
        facts.versionKnown = true;
        facts.productVersion = TALMO_VERSION_STRING;
        facts.majorVersion = TALMO_VERSION_MAJOR;
        facts.minorVersion = TALMO_VERSION_MINOR;
        facts.buildVersion = TALMO_VERSION_PATCH;
        facts.macAddress = mac->GetString('-');
    };
}

void InstallErrorReportFacts(bool withSession) { ui::shell::SetErrorReportFactsSource(ErrorReportFacts(withSession)); }

std::string CrashReportFolder() {
    std::string folder;
    if (!ui::shell::GetAppDataFolder(folder)) return {};
    return folder + "/crashes";
}

bool CProgramCrashHandler::Install(std::string& errorText) {
    if (m_installed) return true;
    ui::shell::CCrashHandlerSettings settings;
    settings.reportFolder = CrashReportFolder();
    settings.productName = GetProductName();
    settings.productVersion = TALMO_VERSION_STRING;
    const std::string reporter = ui::shell::GetModuleFolder() + "talmo-crashreport";
    if (reporter[0] == '/' && ::access(reporter.c_str(), X_OK) == 0) settings.reporterCommand = {reporter};
    m_installed = ui::shell::InstallCrashHandler(settings);
    // The reports of earlier crashes that nobody sent are offered again.
    if (m_installed && !settings.reporterCommand.empty())
        for (const std::string& report : ui::shell::FindUnsentCrashReports(settings.reportFolder))
            if (ui::shell::StartCrashReporter(settings.reporterCommand, report))
                Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
                    "Shell - the crash report %s of an earlier run is offered", report.c_str());
    if (m_installed) return true;
    errorText = "The crash handler could not open its report file in " + settings.reportFolder;
    return false;
}

void SetCrashReportAccount() { ui::shell::SetCrashUserName(account::CStoredAccount::GetInstance().GetUsername()); }

CProgramCrashHandler::~CProgramCrashHandler() {
    if (m_installed) ui::shell::UninstallCrashHandler();
}

}  // namespace Talmo::App

#include "ui/shell/ErrorReport.h"

#include <arpa/inet.h>
#include <sys/sysinfo.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

#include "framework/connections/web/CurlLibrary.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/sync/Sync.h"
#include "platform/text/Format.h"
#include "platform/text/Url.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"

namespace ui::shell {
namespace {

using platform::text::AppendFormat;
using platform::text::Format;
using Tav::webrequest::CCurlLease;

// Taken when the program's static data is built.
const int64_t g_processStart = static_cast<int64_t>(::time(nullptr));

platform::Mutex g_sourceMutex;
ErrorReportFactsSource g_factsSource GUARDED_BY(g_sourceMutex);

platform::Mutex g_linesMutex;
std::vector<std::string> g_traceLines GUARDED_BY(g_linesMutex);
std::vector<std::string> g_logLines GUARDED_BY(g_linesMutex);

// Reports on threads of their own that have not ended yet.
std::mutex g_runningMutex;
std::condition_variable g_runningEnded;
int g_running = 0;

std::string Join(const std::vector<std::string>& lines, const char* separator) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) out += separator;
        out += lines[i];
    }
    return out;
}

std::string LocalTime(int64_t seconds, const char* format) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    ::localtime_r(&t, &local);
    char buffer[128];
    const size_t n = ::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

std::string SpanText(uint64_t seconds) {
    return Format("%02u:%02u:%02u", static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                  static_cast<unsigned>(seconds % 60));
}

std::string ComputerNameAndIp() {
    std::string text = GetComputerNameText();
    in_addr address{};
    if (GetLocalIpAddress(address)) {
        char ip[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address, ip, sizeof ip) != nullptr) text += Format(" (%s)", ip);
    }
    return text;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// The facts, asked of the source under the framework lock (briefly).
CErrorReportFacts GatherFacts() {
    ErrorReportFactsSource source;
    {
        platform::MutexLock lock(g_sourceMutex);
        source = g_factsSource;
    }
    CErrorReportFacts facts;
    if (source) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        source(facts);
    }
    return facts;
}

void StartReportThread(CErrorReport report) {
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        ++g_running;
    }
    try {
        std::thread([report = std::move(report)]() mutable {
            PostErrorReportMail(std::move(report));
            std::lock_guard<std::mutex> lock(g_runningMutex);
            --g_running;
            g_runningEnded.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the report is dropped, as any failed report is.
        std::lock_guard<std::mutex> lock(g_runningMutex);
        --g_running;
        g_runningEnded.notify_all();
    }
}

}  // namespace

ErrorReportFactsSource SetErrorReportFactsSource(ErrorReportFactsSource source) {
    platform::MutexLock lock(g_sourceMutex);
    return std::exchange(g_factsSource, std::move(source));
}

void AddErrorReportTraceLine(std::string line) {
    platform::MutexLock lock(g_linesMutex);
    g_traceLines.push_back(std::move(line));
}

void AddErrorReportLogLine(std::string line) {
    platform::MutexLock lock(g_linesMutex);
    g_logLines.push_back(std::move(line));
}

std::string PercentEncode(const std::string& value) { return platform::text::PercentEncode(value); }

std::string BuildErrorReportQuery(const CErrorReportFacts& facts, const std::string& address,
                                  const std::string& subject, int64_t now, int64_t processStart) {
    const auto e = [](const std::string& value) { return PercentEncode(value); };
    std::string query = Format("/MailTextV2.aspx?subject=%s&ip=%s&user=%s&cp=%s&time=%s", e(subject).c_str(),
                               e(ComputerNameAndIp()).c_str(), e(GetLoggedOnUserName()).c_str(),
                               e(GetComputerNameText()).c_str(), e(LocalTime(now, "%c")).c_str());
    AppendFormat(query, "&HB=%d", facts.heartbeatIntervalMs);
    if (!address.empty()) AppendFormat(query, "&ADR=%s", e(address).c_str());
    if (facts.versionKnown) {
        AppendFormat(query, "&PV=%s&MAJORV=%d&MINORV=%d&BUILDV=%d", e(facts.productVersion).c_str(), facts.majorVersion,
                     facts.minorVersion, facts.buildVersion);
    }
    uint32_t major = 0, minor = 0, build = 0;
    // The platform id of a Linux kernel is 3 (no Windows family has it).
    if (GetOsVersion(major, minor, build)) AppendFormat(query, "&OS=3_%u.%u.%u", major, minor, build);
    uint64_t upSeconds = 0;
    if (GetSystemUpTime(upSeconds)) {
        const std::string upTime =
            Format("%u days %s", static_cast<unsigned>(upSeconds / 86400), SpanText(upSeconds % 86400).c_str());
        AppendFormat(query, "&UT=%s", e(upTime).c_str());
    }
    if (!facts.storedUserName.empty()) {
        AppendFormat(query, "&VUN=%s", e(facts.storedUserName).c_str());
    } else {
        const std::string previous = AppProfileReadString("Accounts", "Username", "");
        if (!previous.empty()) AppendFormat(query, "&PVUN=%s", e(previous).c_str());
    }
    AppendFormat(query, "&PRODUCT=%s", e(facts.productName).c_str());
    AppendFormat(query, "&DOMAIN=%s", e(facts.productDomain).c_str());
    AppendFormat(query, "&CST=%s", e(LocalTime(processStart, "%Y-%m-%d %H:%M:%S")).c_str());
    const uint64_t clientSeconds = now > processStart ? static_cast<uint64_t>(now - processStart) : 0;
    const std::string clientUpTime =
        Format("%u days %s", static_cast<unsigned>(clientSeconds / 86400), SpanText(clientSeconds % 86400).c_str());
    AppendFormat(query, "&CUT=%s", e(clientUpTime).c_str());
    if (facts.loggedOn) AppendFormat(query, "&CM=%s", e(facts.connectionMethod).c_str());
    if (!facts.macAddress.empty()) AppendFormat(query, "&MAC=%s", e(facts.macAddress).c_str());
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        const double unit = static_cast<double>(info.mem_unit) / (1024.0 * 1024.0);
        AppendFormat(query, "&TVM=%.0f", static_cast<double>(info.totalram + info.totalswap) * unit);
        AppendFormat(query, "&AVM=%.0f", static_cast<double>(info.freeram + info.freeswap) * unit);
    }
    return query;
}

namespace {

size_t KeepBody(char* data, size_t size, size_t count, void* answer) {
    auto* text = static_cast<std::string*>(answer);
    if (text->size() + size * count > (1u << 20)) return 0;  // no page of the site is that long
    text->append(data, size * count);
    return size * count;
}

// A request to `url` with the agent name, TLS checked against the system's
// (or $SSL_CERT_FILE's) authorities; plain http only when the site is.
CURL* NewSiteRequest(const CCurlLease& curlLibrary, const std::string& url, const char* agent) {
    if (!curlLibrary) return nullptr;
    CURL* curl = curlLibrary->easyInit();
    if (curl == nullptr) return nullptr;
    const bool secure = url.rfind("https://", 0) == 0;
    curlLibrary->easySetopt(curl, CURLOPT_URL, url.c_str());
    curlLibrary->easySetopt(curl, CURLOPT_USERAGENT, agent);
    curlLibrary->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    curlLibrary->easySetopt(curl, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    curlLibrary->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curlLibrary->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = std::getenv("SSL_CERT_FILE")) curlLibrary->easySetopt(curl, CURLOPT_CAINFO, file);
    if (const char* folder = std::getenv("SSL_CERT_DIR")) curlLibrary->easySetopt(curl, CURLOPT_CAPATH, folder);
    curlLibrary->easySetopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curlLibrary->easySetopt(curl, CURLOPT_TIMEOUT, 120L);
    return curl;
}

bool PerformSiteRequest(const CCurlLease& curlLibrary, CURL* curl) {
    long status = 0;
    return curlLibrary->easyPerform(curl) == CURLE_OK &&
           curlLibrary->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 &&
           status <= 299;
}

}  // namespace

CErrorReportFacts GetErrorReportFacts() { return GatherFacts(); }

bool FetchReportSitePage(const std::string& pathAndQuery, const char* agent, std::string& answer) {
    answer.clear();
    const CErrorReportFacts facts = GatherFacts();
    if (facts.siteUrl.empty()) return false;
    const CCurlLease curlLibrary;
    CURL* curl = NewSiteRequest(curlLibrary, facts.siteUrl + pathAndQuery, agent);
    if (curl == nullptr) return false;
    curl_slist* headers = curlLibrary->slistAppend(nullptr, "Cache-Control: no-cache");
    curlLibrary->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    curlLibrary->easySetopt(curl, CURLOPT_WRITEFUNCTION, &KeepBody);
    curlLibrary->easySetopt(curl, CURLOPT_WRITEDATA, &answer);
    const bool fetched = PerformSiteRequest(curlLibrary, curl);
    curlLibrary->slistFreeAll(headers);
    curlLibrary->easyCleanup(curl);
    return fetched;
}

bool PostErrorReportMail(CErrorReport report) {
    // The facts are read under the framework lock; the round trip runs
    // without it, so a slow site holds up nobody else.
    const CErrorReportFacts facts = GatherFacts();
    if (facts.siteUrl.empty()) return false;
    const std::string url =
        facts.siteUrl + BuildErrorReportQuery(facts, report.address, report.subject,
                                              static_cast<int64_t>(::time(nullptr)), g_processStart);
    const CCurlLease curlLibrary;
    CURL* curl = NewSiteRequest(curlLibrary, url, "Quennix message");
    if (curl == nullptr) return false;
    curlLibrary->easySetopt(curl, CURLOPT_POST, 1L);
    curlLibrary->easySetopt(curl, CURLOPT_POSTFIELDS, report.text.data());
    curlLibrary->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(report.text.size()));
    curl_slist* headers = curlLibrary->slistAppend(nullptr, "Content-Type: text/plain; charset=utf-8");
    headers = curlLibrary->slistAppend(headers, "Cache-Control: no-cache");
    curlLibrary->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    curlLibrary->easySetopt(curl, CURLOPT_WRITEFUNCTION, &DiscardBody);
    const bool sent = PerformSiteRequest(curlLibrary, curl);
    curlLibrary->slistFreeAll(headers);
    curlLibrary->easyCleanup(curl);
    return sent;
}

void SendErrorReportText(bool inThread, bool withTraceAndLog, const std::string& address, const std::string& subject,
                         std::string text) {
    if (withTraceAndLog) {
        platform::MutexLock lock(g_linesMutex);
        AppendFormat(text, "\r\n\r\nTrace:\r\n%s", Join(g_traceLines, "\r\n").c_str());
        AppendFormat(text, "\r\n\r\nLog:\r\n%s", Join(g_logLines, "\r\n").c_str());
    }
    CErrorReport report{address, subject, std::move(text)};
    if (inThread) {
        StartReportThread(std::move(report));
    } else {
        PostErrorReportMail(std::move(report));
    }
}

void SendErrorReport(bool inThread, bool withTraceAndLog, const std::string& address, const std::string& subject,
                     const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = platform::text::FormatV(format, args);
    va_end(args);
    SendErrorReportText(inThread, withTraceAndLog, address, subject, std::move(text));
}

void WaitForErrorReports() {
    std::unique_lock<std::mutex> lock(g_runningMutex);
    g_runningEnded.wait(lock, [] { return g_running == 0; });
}

}  // namespace ui::shell

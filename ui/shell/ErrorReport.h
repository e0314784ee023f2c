#pragma once
// Error reports: a subject and a text posted over HTTPS to the service's
// common web site with a description of the client, the computer and the
// session, without asking and without showing anything; a failure is
// silent.
//
// The request is a POST of the report text to
//   <site>/MailTextV2.aspx?subject=..&ip=..&user=..&cp=..&time=..&HB=..
// followed by the fields that are known (ADR, PV, MAJORV, MINORV, BUILDV, OS,
// UT, VUN or PVUN, PRODUCT, DOMAIN, CST, CUT, CM while logged on, MAC, TVM,
// AVM). Every value is percent-encoded, so a value never adds a field.
//
// What the shell cannot know itself (the site, the session and the account)
// comes from a source that the composition sets; it is asked under the
// framework lock, which is released again before the network round trip.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui::shell {

struct CErrorReportFacts {
    // Where reports go: "https://host[:port]" (no trailing slash). Nothing
    // is sent while it is empty.
    std::string siteUrl;
    int32_t heartbeatIntervalMs = 0;
    // The product version ("1.2.3.4") and its numbers, when known.
    bool versionKnown = false;
    std::string productVersion;
    int32_t majorVersion = 0, minorVersion = 0, buildVersion = 0;
    // The stored logon account's user name.
    std::string storedUserName;
    std::string productName;
    std::string productDomain;
    bool loggedOn = false;
    // "UDP", "TCP", "ZUP" or "UNKNOWN"; sent only while logged on.
    std::string connectionMethod;
    std::string macAddress;
};
// Fills the facts; runs with the framework lock held.
using ErrorReportFactsSource = std::function<void(CErrorReportFacts&)>;
// Returns the source before.
ErrorReportFactsSource SetErrorReportFactsSource(ErrorReportFactsSource source);

// The lines of the trace and log sections (nothing in the client adds to
// them, so those sections are sent empty).
void AddErrorReportTraceLine(std::string line);
void AddErrorReportLogLine(std::string line);

// One report: owned by whoever sends it.
struct CErrorReport {
    std::string address;
    std::string subject;
    std::string text;
};

// Builds the report text printf-style (with the trace and log sections when
// asked) and sends it, on a thread of its own when asked (the call returns
// at once) or on the calling thread.
void SendErrorReport(bool inThread, bool withTraceAndLog, const std::string& address, const std::string& subject,
                     const char* format, ...) __attribute__((format(printf, 5, 6)));
// The same with a finished text (a '%' in it is sent as it is).
void SendErrorReportText(bool inThread, bool withTraceAndLog, const std::string& address, const std::string& subject,
                         std::string text);

// Sends one report on the calling thread. True when the site answered 2xx.
bool PostErrorReportMail(CErrorReport report);

// The facts of the source, as a report would carry them.
CErrorReportFacts GetErrorReportFacts();
// Fetches a page of the report site (the facts' site address followed by
// `pathAndQuery`) on the calling thread with the agent name. True when the
// site answered 2xx; `answer` holds the page's body.
bool FetchReportSitePage(const std::string& pathAndQuery, const char* agent, std::string& answer);

// The request's path and query for a report ("/MailTextV2.aspx?..."): the
// facts, the address and the subject, each value percent-encoded. `now` and
// `processStart` are seconds since the epoch.
std::string BuildErrorReportQuery(const CErrorReportFacts& facts, const std::string& address,
                                  const std::string& subject, int64_t now, int64_t processStart);

// Percent-encodes everything but letters, digits and "-._~".
std::string PercentEncode(const std::string& value);

// Waits until every report sent on a thread of its own has ended (for
// orderly shut-down and tests).
void WaitForErrorReports();

}  // namespace ui::shell

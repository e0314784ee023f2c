#pragma once
// The problem report: what the crash reporter does with a crash report file
// that the crash handler wrote (CrashHandler.h). It counts the crash, asks
// the user whether the report may be sent and only then uploads the file
// over SFTP, sends an error report about it and deletes it. A declined
// report sends nothing and is deleted.
//
// Before the upload the crash is registered at the service's site
// ("/applicationcrash.aspx"); its answer names the upload server
// ("FTPSVR=") and folder ("FTPDIR="). The upload's credential is a setting
// (the application profile's section "CrashUpload"), nothing is built in:
//   "Port" (22)                         the upload server's SSH port
//   "User", "KeyFile"                   the account and its private key file
//                                       (OpenSSH or PEM form; the public key
//                                       is derived from it)
//   "KnownHostsFile"                    the server's host key, in OpenSSH's
//                                       known_hosts form; a server whose key
//                                       is not there is refused
// Without a server in the answer nothing is uploaded.
#include <cstdint>
#include <functional>
#include <string>

namespace ui::shell {

struct CCrashUploadSettings {
    std::string server;  // from the registration's answer
    uint16_t port = 22;
    std::string folder;
    std::string user;
    std::string keyFile;
    std::string keyPassphrase;  // never stored; for keys given by the caller
    std::string knownHostsFile;
    uint32_t connectTimeoutMs = 5000;
    uint32_t idleTimeoutMs = 10000;
};
// The settings above from the application profile.
CCrashUploadSettings ReadCrashUploadSettings();

// Uploads a local file over SFTP as `remoteName` into the settings' folder
// ("<folder>/<name>", the name alone when the folder is empty). False with
// the reason in `error` on any failure, an unknown or changed host key among
// them.
bool UploadCrashDump(const CCrashUploadSettings& settings, const std::string& localPath, const std::string& remoteName,
                     std::string& error);

// What a crash report file holds.
struct CCrashReportFile {
    std::string product, version, user, computer, process, signal;
    std::string program;    // the crashed executable's path
    std::string arguments;  // its command line after the path
    int64_t time = 0;       // seconds since the epoch; 0 when not written
    std::string text;       // the whole file
    // The interrupted instruction's frame ("talmo(Function+0x12)[0x...]").
    std::string crashingFrame;
};
bool ReadCrashReportFile(const std::string& path, CCrashReportFile& report);

// The name the report is uploaded as:
// "<product>(<version>) <user>@<computer>(<ip>) (<yyyy>-<mm>-<dd> <hh>.<mm>).dmp", with any '/' made '_'.
std::string CrashReportShortName(const CCrashReportFile& report, const std::string& ip);

struct CErrorReportFacts;
// The registration's path and query: "/applicationcrash.aspx?v=2&error=
// <short name>&info=<description>&dump=yes|no&major=..&minor=..&build=.."
// (the version numbers when the facts know them), every value
// percent-encoded.
std::string BuildCrashRegistrationQuery(const std::string& shortName, const std::string& description, bool dumpWritten,
                                        const CErrorReportFacts& facts);
// The upload server and folder that a registration's answer names: the
// rest of its first line beginning "FTPSVR=" and of its first "FTPDIR="
// line (prefixes in any case); the folder is "." when none is named, and
// the server empty.
void ReadCrashRegistrationAnswer(const std::string& answer, std::string& server, std::string& folder);

// The user's answer to the problem-report question.
struct CProblemReportAnswer {
    bool send = false;
    std::string description;
    bool restart = false;  // start the program again afterwards
};
using ProblemReportQuestion = std::function<CProblemReportAnswer(const CCrashReportFile&)>;

enum class EProblemReportResult {
    NotACrash,  // no report file, or an empty one (removed)
    Declined,   // nothing sent, the file removed
    Sent,       // uploaded (or no server set) and reported, the file removed
};
// Handles one report file: counts the crash in the statistics, asks, and
// when the user agrees registers the crash, uploads the file to the server
// the registration named, sends the error report (subject
// "ApplicationCrash", or "ApplicationCrash with info" with a description)
// with a line on what happened to the upload, and removes the file.
EProblemReportResult RunProblemReport(const std::string& reportPath, const CCrashUploadSettings& upload,
                                      const ProblemReportQuestion& ask);

// Starts the crashed program of the report again, visible and signing on,
// with the switches of its command line that a restart carries over and
// "-pid:<crashed process>", so that it waits for the old one to be gone. False with the errno in `error` when it could
// not be started.
bool RestartCrashedProgram(const CCrashReportFile& report, int& error);

}  // namespace ui::shell

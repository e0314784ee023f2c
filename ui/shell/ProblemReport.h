#pragma once
// The problem report: what the crash reporter does with a crash report file
// that the crash handler wrote (CrashHandler.h). It counts the crash, asks
// the user whether the report may be sent and only then uploads the file
// over SFTP, sends an error report about it and deletes it. A declined
// report sends nothing and is deleted.
//
// The upload target and its credential are settings (the application
// profile's section "CrashUpload"), nothing is built in:
//   "Server", "Port" (22), "Folder"     where the report goes
//   "User", "KeyFile"                   the account and its private key file
//                                       (OpenSSH or PEM form; the public key
//                                       is derived from it)
//   "KnownHostsFile"                    the server's host key, in OpenSSH's
//                                       known_hosts form; a server whose key
//                                       is not there is refused
// Without a server nothing is uploaded.
#include <cstdint>
#include <functional>
#include <string>

namespace ui::shell {

struct CCrashUploadSettings {
    std::string server;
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
    int64_t time = 0;  // seconds since the epoch; 0 when not written
    std::string text;  // the whole file
    // The interrupted instruction's frame ("talmo(Function+0x12)[0x...]").
    std::string crashingFrame;
};
bool ReadCrashReportFile(const std::string& path, CCrashReportFile& report);

// The name the report is uploaded as:
// "<product>(<version>) <user>@<computer>(<ip>) (<yyyy>-<mm>-<dd> <hh>.<mm>).dmp", with any '/' made '_'.
std::string CrashReportShortName(const CCrashReportFile& report, const std::string& ip);

// The user's answer to the problem-report question.
struct CProblemReportAnswer {
    bool send = false;
    std::string description;
};
using ProblemReportQuestion = std::function<CProblemReportAnswer(const CCrashReportFile&)>;

enum class EProblemReportResult {
    NotACrash,  // no report file, or an empty one (removed)
    Declined,   // nothing sent, the file removed
    Sent,       // uploaded (or no server set) and reported, the file removed
};
// Handles one report file: counts the crash in the statistics, asks, and
// when the user agrees uploads the file, sends the error report (subject
// "ApplicationCrash", or "ApplicationCrash with info" with a description)
// with a line on what happened to the upload, and removes the file.
EProblemReportResult RunProblemReport(const std::string& reportPath, const CCrashUploadSettings& upload,
                                      const ProblemReportQuestion& ask);

}  // namespace ui::shell

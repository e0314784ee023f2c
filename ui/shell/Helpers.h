#pragma once
// Helper functions of the user interface that need no window: string-table
// texts through the translation, the program's folders, currency and date
// texts, checks of e-mail addresses and new passwords, facts about the
// computer, and two process-wide flags.
#include <netinet/in.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace ui::shell {

// --- texts -----------------------------------------------------------------

// Puts a text into the string table (the program's own texts).
void SetResourceString(uint32_t id, std::string text);
// Registers the whole string table as the program's string-table resources
// (platform/win/dialogs/ResourceLayout.h), where a translator's tools read it.
void RegisterStringResources();
// Gives the translation of a text in the current language, or false.
using TranslateFunction = std::function<bool(const std::string& original, std::string& translated)>;
void SetTranslator(TranslateFunction translator);

// The entry's first 511 bytes, without translation; empty when no such id.
std::string LoadResourceString(uint32_t id);
// The entry's first 511 bytes, replaced by their translation when there is one.
std::string LoadTranslatedString(uint32_t id);
// The whole entry, translated, used as a printf format. A translation whose
// conversions differ from the original's (another count, order or type, or
// any %n) is not used: the original format is.
std::string FormatTranslatedString(uint32_t id, ...);

// The printf conversions of a format, one entry per argument it takes; false
// for a format that is not well formed or holds %n.
bool GetFormatConversions(std::string_view format, std::string& conversions);

// --- folders and files -------------------------------------------------------

// The program's data folder (<XDG data home>/talmo), created 0700 when
// missing; false when it can't be, or a file is in its place.
bool GetAppDataFolder(std::string& folder);
// <data folder>/<user name with '*' made '@'>, created when missing. A user
// name that is empty, "." or "..", or holds '/' or NUL, names no folder.
bool GetUserDataFolder(std::string_view userName, std::string& folder);
// <user folder>/<sub-folder without '/' at its ends>, with every missing
// folder created; a sub-folder with a ".." part names no folder.
bool GetUserDataSubFolder(std::string_view userName, std::string_view subFolder, std::string& folder);
// True when the folder exists or was created with all its parents (0700).
bool CreateFolderPath(const std::string& path);
// Deletes everything below the folder (links are removed, not followed);
// the folder stays. Failures are ignored.
void DeleteFolderContents(const std::string& folder);
// The sum of the file's bytes (0 to 255 each) in 32 bits that wrap; false
// (and 0) for an empty or unreadable file.
bool ComputeFileByteSum(const std::string& path, uint32_t& sum);
// The running executable's folder, ending with '/'.
std::string GetModuleFolder();

// --- numbers, dates and texts ------------------------------------------------

// The user locale's decimal separator ('.' when it can't be read).
std::string GetDecimalSeparator();
// An amount in millionths of the currency unit, with the currency's symbol
// ("EUR" the euro sign, "GBP" the pound sign, "USD" "$", any other code as
// it is), 2 to 6 decimals as the amount needs and `decimalSeparator`.
std::string FormatCurrencyAmount(int64_t millionths, std::string_view currencyCode, std::string_view decimalSeparator);
// "Today", "Yesterday" or the weekday name, or the weekday name and the
// date when `when` is in another month than `now`; then the date and time
// (", %d-%m-%Y %H:%M:%S"), all in local time.
std::string FormatRelativeDateTime(time_t when, time_t now);
bool IsValidEmailAddress(std::string_view text);
// False with the translated reason when the new password can't be used.
bool ValidateNewPassword(std::string_view password, std::string_view repeated, std::string& error);

// --- facts about the computer ---------------------------------------------------

// The host name up to its first '.', empty when unknown.
std::string GetComputerNameText();
// The IPv4 address the computer's name resolves to, as "%d.%d.%d.%d";
// "Unresolved" when the name is unknown or does not resolve. The first
// failure in the process is sent as an error report ("Unable to get
// computername", on a thread of its own).
std::string GetComputerNameAndIp();
// The user's login name, "Unknown" when unknown.
std::string GetLoggedOnUserName();
// The computer's IPv4 address (platform::net::ReadLocalIpAddress, no server
// known: the interface of the default route).
bool GetLocalIpAddress(in_addr& address);
// The running kernel's release numbers (uname).
bool GetOsVersion(uint32_t& major, uint32_t& minor, uint32_t& build);
// Seconds since the system started (/proc/uptime).
bool GetSystemUpTime(uint64_t& seconds);

// --- process-wide flags ----------------------------------------------------------

bool IsAutoPhonebookEnabled();
void SetAutoPhonebookEnabled(bool enabled);
bool IsCommandLineHandedOver();
void SetCommandLineHandedOver();

}  // namespace ui::shell

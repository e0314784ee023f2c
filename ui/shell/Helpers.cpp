/*
 * Gives the user interface its texts, folders, formatted values and facts about the computer as
 * free functions. Texts come from one table by id, pass through an optional translator and, where
 * they take arguments, through a check that the translation still fits them; date texts and
 * password errors are built on this path. The folder functions build on each other, from the data
 * folder to the user's folder to a sub-folder, creating what is missing on the way. Table and
 * translator share one mutex, which is released before outside code is called. Results mostly come
 * back through a reference, with a bool that tells whether it was filled.
 */
#include "ui/shell/Helpers.h"

#include <arpa/inet.h>
#include <langinfo.h>
#include <locale.h>
#include <netdb.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/net/Interfaces.h"
#include "platform/text/Format.h"
#include "platform/win/dialogs/ResourceLayout.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/DesktopIntegration.h"
#include "ui/shell/ErrorReport.h"

namespace ui::shell {

using platform::text::Format;
using platform::text::FormatV;

namespace {

// In bytes, not characters. It applies to the two plain loading functions; FormatTranslatedString
// uses the whole entry.
constexpr size_t kLoadLimit = 511;

// Guards the table and the translator. It is not recursive, so no function may call another one
// that locks it while holding it.
std::mutex g_textMutex;
// Guarded by g_textMutex.
std::map<uint32_t, std::string> g_strings = {
    {153, "The old password you used is incorrect.\r\nPlease enter it correctly and try again."},
    {191, "Today"},
    {192, "Yesterday"},
    {200, "Male"},
    {201, "Female"},
    {211, "The client is not logged on"},
    {212, "Existing user"},
    {213, "New user"},
    {215, "The username is too long, it should not exceed %d characters."},
    {216, "The username is too short, it should be at least %d characters."},
    {217, "The password is too short, it should be at least 4 characters."},
    {218, "The password is too long, it should not exceed 39 characters."},
    {219, "The typed passwords differ, please retype the passwords"},
    {220, "An unsupported character '%c' was used in the username, please choose a different name."},
    {221, "A username must at least contain one letter instead of only digits"},
    {222, "An unsupported character '%c' was used in the password, please choose a different password."},
    {223, "The email address is mandatory"},
    {224, "The email address you supplied is not a valid address"},
    {254, "The password has been changed successfully"},
    {255, "The password could not be changed, please try again later"},
    {282, "Sunday"},
    {283, "Monday"},
    {284, "Tuesday"},
    {285, "Wednesday"},
    {286, "Thursday"},
    {287, "Friday"},
    {288, "Saturday"},
    {456, "private number"},
    {597, "duration"},
    {617, "Phone-to-phone (%s to %s)"},
    {669, "All your calls are finished.\r\n\r\nThe computer will suspend in %d seconds."},
    {681, "more info"},
    {297, "Sorry, due to an unknown error your registration request was denied."},
    {298, "Sorry, your registration was denied.\r\nAdditional info: %s"},
    {306, "Sign me up for the %s newsletter!"},
    {311,
     "Username %s was successfully registered for %s.\r\n\r\nYour username and password have been sent to you via "
     "email.\r\nPlease click the link in the email to verify your registration!"},
    {340, "Too many registration attempts, please restart the client and try again."},
    {370,
     "Sorry, this email address has already been registered for %s.\r\nPlease login with the appropriate account."},
    {371, "Sorry, we could not register you."},
    {400, "Cancel"},
    {372, "Sorry, due to a technical problem we could not process your request.\r\nPlease try again later."},
    {373, "Sorry, %s is not yet globally available, please check the website for supported regions."},
    {374, "Sorry, this version of the client is invalid.\r\nPlease download a new version or perform a LiveUpdate."},
    {389, "Sorry, the username you have chosen is invalid.\r\nPlease choose a different name."},
    {390, "Sorry, the password you have chosen is invalid.\r\nPlease choose a different password."},
    {392,
     "Sorry, we could not register you due to a connection failure.\r\nPlease check your internet connection and "
     "verify that no firewall is blocking the connection."},
    {439, "The username and password are mandatory and should be at least 4 characters long"},
    {440, "The username is mandatory and should be at least 4 characters long"},
    {441, "The password is mandatory and should be at least 4 characters long"},
    {442, "%s - Logon"},
    {637, "Suggestions"},
    {678, "The new password is not strong enough.\r\nPlease choose a different password."},
    {775, "January"},
    {776, "February"},
    {777, "March"},
    {778, "April"},
    {779, "May"},
    {780, "June"},
    {781, "July"},
    {782, "August"},
    {783, "September"},
    {784, "October"},
    {785, "November"},
    {786, "December"},
    {855, "for password retrieval..."},
    {862, "(disclaimer)"},
    {876, "You did not enter the correct text from the image. Please retry.\r\nA new image will be created."},
    {926, "Resend"},
    {927, "I've already received a code"},
    {947, "Help"},
};
// Guarded by g_textMutex. While it is empty, texts stay as they are in the table.
TranslateFunction g_translator;

std::atomic<bool> g_autoPhonebook{false};
// Goes from false to true once and has no way back.
std::atomic<bool> g_handedOver{false};

// Copies the entry under the lock, so the caller's text stays valid when SetResourceString
// replaces the entry later. `text` is left alone for an unknown id.
bool Lookup(uint32_t id, std::string& text) {
    const std::lock_guard<std::mutex> lock(g_textMutex);
    const auto it = g_strings.find(id);
    if (it == g_strings.end()) return false;
    text = it->second;
    return true;
}

std::string Translate(const std::string& text) {
    TranslateFunction translator;
    {
        // The translator is copied and then called without the lock, so it may itself load strings
        // without a deadlock, and a slow one doesn't block other threads.
        const std::lock_guard<std::mutex> lock(g_textMutex);
        translator = g_translator;
    }
    std::string translated;
    return translator && translator(text, translated) ? translated : text;
}

// Creates one level only; the parent must exist. CreateFolderPath calls it level by level for a
// whole path.
bool EnsureFolder(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder, while a file of that name
    // makes the result false.
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // The second stat covers another thread or process that creates the folder between the first
    // stat and mkdir: mkdir then fails although the folder is there.
    return ::mkdir(path.c_str(), 0700) == 0 || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// Accepts a name only as a single path component. A NUL is refused because c_str() would end the
// path there and name another folder.
bool IsSafeName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

// --- texts -------------------------------------------------------------------

void SetResourceString(uint32_t id, std::string text) {
    const std::lock_guard<std::mutex> lock(g_textMutex);
    g_strings[id] = std::move(text);
}

void RegisterStringResources() {
    std::map<uint32_t, std::string> strings;
    {
        // Copies the table so that the registration runs without the lock.
        const std::lock_guard<std::mutex> lock(g_textMutex);
        strings = g_strings;
    }
    platform::win::RegisterStringTableResources(strings);
}

void SetTranslator(TranslateFunction translator) {
    const std::lock_guard<std::mutex> lock(g_textMutex);
    g_translator = std::move(translator);
}

std::string LoadResourceString(uint32_t id) {
    std::string text;
    if (!Lookup(id, text)) return {};
    // Counts from the start of the entry; a shorter text comes back whole.
    return text.substr(0, kLoadLimit);
}

std::string LoadTranslatedString(uint32_t id) {
    std::string text;
    if (!Lookup(id, text)) return {};
    // The cut comes before the translation: the translator sees at most 511 bytes, and its result
    // may be longer.
    return Translate(text.substr(0, kLoadLimit));
}

// Walks the format and writes one entry with a comma for each argument, so two formats that read
// the same arguments give equal strings. "%s: %5.2f" gives "s,f,", "%-*d" gives "*,d," and "100%%"
// gives an empty string. A numbered argument such as "%1$s" returns false, because '$' is no
// conversion.
bool GetFormatConversions(std::string_view format, std::string& conversions) {
    conversions.clear();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // A single '%' at the end has no conversion.
        if (++i >= format.size()) return false;
        if (format[i] == '%') continue;
        while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos) ++i;
        // A '*' width reads an int argument of its own, so it gets an entry; a width in digits
        // reads nothing and is skipped.
        if (i < format.size() && format[i] == '*') {
            conversions += "*,";
            ++i;
        } else {
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        }
        // The precision follows the same rule as the width.
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                conversions += "*,";
                ++i;
            } else {
                while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
            }
        }
        // The length letters stay in the entry because they change the argument's size: "%ld"
        // gives "ld," and doesn't match "%d".
        std::string length;
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) {
            length += format[i++];
        }
        if (i >= format.size()) return false;
        const char conversion = format[i];
        // 'n' is missing from this list, which is what refuses "%n", a conversion that writes to
        // memory.
        if (std::string_view("diouxXeEfFgGaAcsp").find(conversion) == std::string_view::npos) return false;
        // One class per argument type that printf reads.
        char kind = conversion;
        // Conversions that read the same type share a letter, so a translation may use "%i" for
        // "%d" or "%X" for "%u". 'c', 's' and 'p' stand for themselves.
        if (std::string_view("di").find(conversion) != std::string_view::npos) kind = 'd';
        if (std::string_view("ouxX").find(conversion) != std::string_view::npos) kind = 'u';
        if (std::string_view("eEfFgGaA").find(conversion) != std::string_view::npos) kind = 'f';
        conversions += length + kind + ",";
    }
    return true;
}

// The caller's arguments must fit the original entry, since the translation is measured against
// that. An unknown id gives an empty text.
std::string FormatTranslatedString(uint32_t id, ...) {
    std::string original;
    if (!Lookup(id, original)) return {};
    std::string format = Translate(original);
    std::string expected, found;
    if (!GetFormatConversions(original, expected)) return original;  // never used as a format
    // For "Phone-to-phone (%s to %s)" the expected string is "s,s,". A translation with one "%s"
    // gives "s," and is dropped, as it no longer matches what the caller passed.
    if (!GetFormatConversions(format, found) || found != expected) format = original;
    va_list args;
    va_start(args, id);
    std::string text = FormatV(format.c_str(), args);
    va_end(args);
    return text;
}

// --- folders and files -------------------------------------------------------

bool GetAppDataFolder(std::string& folder) {
    const std::string base = XdgDataHome();
    // On a new account the XDG folder may itself be missing, so its whole path is created first.
    if (!CreateFolderPath(base)) return false;
    const std::string path = base + "/talmo";
    if (!EnsureFolder(path)) return false;
    // Written only on success; the other folder functions also leave `folder` unchanged when they
    // fail.
    folder = path;
    return true;
}

bool GetUserDataFolder(std::string_view userName, std::string& folder) {
    std::string name(userName);
    for (char& c : name) {
        // Comes before the name check, so the name that is checked is the one that becomes the
        // folder.
        if (c == '*') c = '@';
    }
    std::string base;
    // The name is tested first, so a bad one returns before any folder is created.
    if (!IsSafeName(name) || !GetAppDataFolder(base)) return false;
    const std::string path = base + "/" + name;
    if (!EnsureFolder(path)) return false;
    folder = path;
    return true;
}

bool GetUserDataSubFolder(std::string_view userName, std::string_view subFolder, std::string& folder) {
    while (!subFolder.empty() && subFolder.front() == '/') subFolder.remove_prefix(1);
    while (!subFolder.empty() && subFolder.back() == '/') subFolder.remove_suffix(1);
    // Compares whole parts: "a/../b" is refused, "a..b" is not. It runs before the user folder is
    // created, so a refused sub-folder leaves nothing behind.
    for (const auto& part : std::filesystem::path(std::string(subFolder))) {
        if (part == "..") return false;
    }
    std::string base;
    if (!GetUserDataFolder(userName, base)) return false;
    // A sub-folder that was empty or only slashes gives the user folder itself.
    const std::string path = subFolder.empty() ? base : base + "/" + std::string(subFolder);
    if (!CreateFolderPath(path)) return false;
    folder = path;
    return true;
}

bool CreateFolderPath(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    // A relative path is completed from the current folder, so the walk below starts at the root.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return false;
    std::filesystem::path current;
    for (const auto& part : absolute) {
        // For "/a/b" the steps are "/", "/a" and "/a/b". Existing levels only pass the check; at
        // the first failure the walk stops, and levels created before it stay.
        current /= part;
        if (!EnsureFolder(current.string())) return false;
    }
    return true;
}

void DeleteFolderContents(const std::string& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    // The entries are collected first, so nothing is deleted while the folder is being listed. A
    // folder that can't be opened gives an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) entries.push_back(entry.path());
    for (const auto& entry : entries) std::filesystem::remove_all(entry, error);
}

bool ComputeFileByteSum(const std::string& path, uint32_t& sum) {
    sum = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bool any = false;
    char block[1024];
    // The last, shorter block makes read() fail but still leaves its size in gcount(). A file of
    // 1500 bytes gives 1024, then 476, then 0, which ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        // Without the cast, bytes from 128 up would count as negative where char is signed.
        for (std::streamsize i = 0; i < in.gcount(); ++i) sum += static_cast<unsigned char>(block[i]);
        any = true;
    }
    if (!any) sum = 0;
    return any;
}

std::string GetModuleFolder() {
    const std::string path = GetModuleFilePath();
    const size_t slash = path.rfind('/');
    // The slash is kept so that a file name can be appended directly; a path without one gives an
    // empty text.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// --- numbers, dates and texts ------------------------------------------------

std::string GetDecimalSeparator() {
    // Reads only the number settings of the user's locale into a separate object, so the
    // process-wide locale, and with it printf and strtod elsewhere, stays unchanged.
    const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (!user) return ".";
    const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
    // Copied before freelocale, because the pointer belongs to the locale object.
    std::string separator = radix && *radix ? radix : ".";
    ::freelocale(user);
    return separator;
}

std::string FormatCurrencyAmount(int64_t millionths, std::string_view currencyCode, std::string_view decimalSeparator) {
    std::string symbol(currencyCode);
    if (currencyCode == "EUR") symbol = "\xE2\x82\xAC";
    if (currencyCode == "GBP") symbol = "\xC2\xA3";
    if (currencyCode == "USD") symbol = "$";
    int decimals = 2;
    // Finds the fewest decimals, from 2 to 6, that show the amount without rounding. 1250000
    // divides by 10000 and gives 1.25; 1234000 leaves 4000 in the last test and gives 1.234; 12345
    // leaves 5 in the first and gives 0.012345.
    if (millionths % 10) {
        decimals = 6;
    } else if (millionths % 100) {
        decimals = 5;
    } else if (millionths % 1000) {
        decimals = 4;
    } else if (millionths % 10000) {
        decimals = 3;
    }
    char number[64];
    std::snprintf(number, sizeof number, "%03.*f", decimals, static_cast<double>(millionths) / 1000000.0);
    std::string text = symbol;
    for (const char* p = number; *p; ++p) {
        // snprintf writes the decimal sign of the process locale, so both signs are replaced. No
        // thousands separators are requested, so there is just one to replace, and the new one may
        // be longer than one byte.
        if (*p == '.' || *p == ',') {
            text += decimalSeparator;
        } else {
            text += *p;
        }
    }
    return text;
}

std::string FormatRelativeDateTime(time_t when, time_t now) {
    struct tm t {
    }, n{};
    ::localtime_r(&when, &t);
    ::localtime_r(&now, &n);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, ", %d-%m-%Y %H:%M:%S", &t);
    // Ids 282 to 288 run from Sunday to Saturday, in step with tm_wday from 0 to 6; a Wednesday is
    // 282 + 3 = 285.
    std::string day = LoadTranslatedString(282 + static_cast<uint32_t>(t.tm_wday));
    // Days are compared by their number in the month, which is meaningful only within the same
    // month and year. With `now` on the 15th, the 14th gives "Yesterday" and the 13th keeps its
    // weekday.
    if (t.tm_year == n.tm_year && t.tm_mon == n.tm_mon) {
        if (n.tm_mday - t.tm_mday == 0) day = LoadTranslatedString(191);
        if (n.tm_mday - t.tm_mday == 1) day = LoadTranslatedString(192);
    }
    return day + stamp;
}

bool IsValidEmailAddress(std::string_view input) {
    std::string text(input);
    for (char& c : text) {
        // Lower case is made in a local copy, so the tests below need only one range of letters.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Splits at the first '@'; a second one lands in the domain, where it is not an allowed
    // character.
    const size_t at = text.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == text.size()) return false;
    if (text.find("..") != std::string::npos) return false;
    const std::string local = text.substr(0, at), domain = text.substr(at + 1);
    // The last dot separates the top-level part, which must have at least two letters and no
    // digits; the dot may not be the domain's first or last character.
    const size_t dot = domain.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == domain.size()) return false;
    const std::string top = domain.substr(dot + 1);
    if (top.size() < 2) return false;
    for (char c : top) {
        if (c < 'a' || c > 'z') return false;
    }
    // `extra` holds the signs allowed besides letters and digits; the part before the '@' may also
    // have '_', the domain may not.
    auto allowed = [](char c, std::string_view extra) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || extra.find(c) != std::string_view::npos;
    };
    for (char c : domain) {
        if (!allowed(c, ".-")) return false;
    }
    for (char c : local) {
        if (!allowed(c, "._-")) return false;
    }
    return true;
}

// Checks length, then repetition, then characters, and reports the first failure only. `error` is
// not touched when the password is accepted.
bool ValidateNewPassword(std::string_view password, std::string_view repeated, std::string& error) {
    if (password.size() < 4) {
        error = LoadTranslatedString(217);
        return false;
    }
    // The longest accepted password has 39 bytes, the number that text 218 names.
    if (password.size() >= 40) {
        error = LoadTranslatedString(218);
        return false;
    }
    if (password != repeated) {
        error = LoadTranslatedString(219);
        return false;
    }
    for (char c : password) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        std::string_view("-_@.").find(c) != std::string_view::npos;
        if (!ok) {
            // The char is passed as an int, which is what "%c" reads. A translation of text 222
            // must keep that one conversion to be used.
            error = FormatTranslatedString(222, c);
            return false;
        }
    }
    return true;
}

// --- facts about the computer ---------------------------------------------------

std::string GetComputerNameText() {
    char name[256] = {};
    // The last byte stays zero, because a name that gethostname cuts off may come without its end
    // mark.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    std::string text = name;
    // Without a dot, find gives npos and the whole name is returned.
    return text.substr(0, text.find('.'));
}

std::string GetComputerNameAndIp() {
    std::string error;
    std::string result = "Unresolved";
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        error = Format("gethostname failed with error %d", errno);
    } else {
        addrinfo hints{};
        // Restricts the answer to IPv4, which makes the cast to sockaddr_in below valid.
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        const int status = ::getaddrinfo(name, nullptr, &hints, &found);
        if (status != 0 || found == nullptr) {
            // `status` is getaddrinfo's own code, not an errno value.
            error = Format("getaddrinfo failed with error %d", status);
        } else {
            const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
            // The address is in network byte order, so its bytes in memory are already in the
            // order they are written. Only the first address found is used.
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&in->sin_addr.s_addr);
            result = Format("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        }
        if (found != nullptr) ::freeaddrinfo(found);
    }
    // exchange lets one thread send the report even when several fail together. The error is
    // tested first, so a success doesn't use up the one report.
    static std::atomic<bool> reported{false};
    if (!error.empty() && !reported.exchange(true))
        SendErrorReportText(true, true, std::string(), "Unable to get computername", error);
    return result;
}

std::string GetLoggedOnUserName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r puts the entry's strings into this buffer, so the name must be copied into the
    // returned string before the function ends.
    std::vector<char> buffer(16384);
    // A user without an entry gives status 0 with `found` null, so both are tested.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
        return found->pw_name;
    }
    return "Unknown";
}

bool GetLocalIpAddress(in_addr& address) {
    // A separate variable keeps `address` unchanged when the lookup fails.
    uint32_t found = 0;
    if (!platform::net::ReadLocalIpAddress(found)) return false;
    address.s_addr = found;
    return true;
}

bool GetOsVersion(uint32_t& major, uint32_t& minor, uint32_t& build) {
    struct utsname name {};
    if (::uname(&name) != 0) return false;
    unsigned a = 0, b = 0, c = 0;
    // Two numbers are enough: "5.15.0-91" gives 5, 15 and 0, and "6.1-rc3" gives 6 and 1 with the
    // build left at 0.
    if (std::sscanf(name.release, "%u.%u.%u", &a, &b, &c) < 2) return false;
    major = a;
    minor = b;
    build = c;
    return true;
}

bool GetSystemUpTime(uint64_t& seconds) {
    std::ifstream in("/proc/uptime");
    double up = 0;
    // The file's first number is the uptime with a fraction, which the cast drops: 350.75 becomes
    // 350.
    if (!(in >> up) || up < 0) return false;
    seconds = static_cast<uint64_t>(up);
    return true;
}

// --- process-wide flags ----------------------------------------------------------

bool IsAutoPhonebookEnabled() { return g_autoPhonebook.load(); }
// Flag reads and writes are atomic, so they may come from different threads without g_textMutex.
void SetAutoPhonebookEnabled(bool enabled) { g_autoPhonebook.store(enabled); }
bool IsCommandLineHandedOver() { return g_handedOver.load(); }
void SetCommandLineHandedOver() { g_handedOver.store(true); }

}  // namespace ui::shell

// talmo-tool session: the client's main road without windows. Logs on
// through the program's own composition (the session kernel, the calls and
// the voice engine), optionally places a call on wave-file devices or waits
// for one and answers it, sends an SMS, sends a chat text to another user or
// waits for one, prints each step and ends with 0 only when every step
// succeeded.
//
// The stored account of the profile (TALMO_HOME, or a fresh folder when it
// is not set) is replaced by the one given. The web configuration is
// answered here with an empty page (the defaults): the driver asks no web
// server.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Command.h"
#include "TalmoVersion.h"
#include "account/profile/DisplayPictureSessions.h"
#include "account/profile/PhoneInfoList.h"
#include "account/profile/ProfileRequests.h"
#include "app/composition/Composition.h"
#include "audio/codecs/WaveFile.h"
#include "audio/devices/AudioStageMeter.h"
#include "audio/devices/FileAudioSystem.h"
#include "audio/devices/WmAudioPlay.h"
#include "audio/engine/VoipTransport.h"
#include "audio/jitter/JitterBuffer.h"
#include "calls/Call.h"
#include "chat/SmsRecord.h"
#include "contacts/ContactTable.h"
#include "framework/connections/dns/DnsSettings.h"
#include "framework/connections/dns/WebRequest.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerService.h"
#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"
#include "p2p/P2PSession.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Sync.h"
#include "platform/text/Format.h"
#include "platform/text/Utf16.h"
#include "platform/win/ThreadWindow.h"
#include "platform/win/WindowDisplay.h"
#include "protocol/crypto/KeyBlobs.h"
#include "protocol/crypto/StoredSecrets.h"
#include "settings/SettingsStore.h"
#include "ui/account/EditProfileDlg.h"
#include "ui/account/ProfileEditor.h"
#include "ui/mainwindow/KernelNotifyWindow.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/Helpers.h"

namespace {

namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;
using Tav::Ng::Synchronization::CFrameworkLock;

constexpr platform::win::UINT kStateMessage = platform::win::WM_APP + 0x301;
// The kernel's notifications (the composition's kernel observer).
constexpr platform::win::UINT kKernelMessage = platform::win::WM_APP + 0x302;
// Bounds of the real waits: only a broken client or server waits them out.
constexpr auto kLogonWait = std::chrono::seconds(60);
constexpr auto kStepWait = std::chrono::seconds(20);
// How long an answering session waits for its call to ring.
constexpr auto kRingWait = std::chrono::seconds(90);

int Usage() {
    std::fprintf(
        stderr,
        "usage: talmo-tool session --server HOST:PORT [--method udp|tls|zup] --user USER --password-file FILE\n"
        "                          [--proxy HOST:PORT] [--dns ADDRESS[:PORT]]\n"
        "                          [--call NUMBER|USER [--p2p-proxy] [--give-up SECONDS] --wav IN.wav --record "
        "OUT.wav]\n"
        "                          [--answer --wav IN.wav --record OUT.wav] [--sms NUMBER TEXT] [--measure]\n"
        "                          [--call NUMBER|USER --wav IN.wav --system-audio [--speaker NAME]\n"
        "                           [--microphone NAME]]\n"
        "                          [--sms-at \"YYYY-MM-DD HH:MM\"] [--chat USER TEXT | --wait-chat] [--wait-presence "
        "USER]\n"
        "                          [--stay-until PATH]\n"
        "                          [--add USER]\n"
        "                          [--send-file USER FILE | --wait-file PATH]\n"
        "                          [--profile OUT.png] [--picture FILE [--serve-picture COUNT]]\n"
        "  --method    the connection method (none: the client's own rotation, UDP, TLS, Zup)\n"
        "  --proxy     the Zup proxy (default for --method zup: the server)\n"
        "  --dns       the DNS server of the internet test (default: the system's)\n"
        "  --p2p-proxy a call to a user asks for its media through the service's relay\n"
        "  --give-up   a call not connected after SECONDS (1 to 100; default 20) is given up\n"
        "  --answer    wait for a call, answer it and stay until the other side hangs up\n"
        "  --system-audio  the call on the sound server's microphone and speaker (those named\n"
        "              by --microphone and --speaker, else the first ones)\n"
        "              instead of wave files; IN.wav only gives how long it lasts (what\n"
        "              plays into the microphone and what the speaker plays is measured\n"
        "              outside, as bench/mouth_to_ear_pulse.sh does)\n"
        "  --chat      open a chat session to USER, send TEXT and close the session\n"
        "  --wait-chat wait for another user's chat text and print it\n"
        "  --stay-until  stay signed on, after everything else, until the file PATH exists\n"
        "              (at most 90 s)\n"
        "  --send-file open a session to USER, send FILE over it (directly when the two\n"
        "              sides reach each other) and close the session\n"
        "  --wait-file wait for another user's file and store it at PATH\n"
        "  --wait-presence  wait until the contact USER comes online\n"
        "  --add       ask the service to add the user USER as a contact (before --wait-presence)\n"
        "  --sms-at    schedule the SMS for \"YYYY-MM-DD HH:MM\"\n"
        "  --profile   draw the profile editor, once the service listed the verified numbers\n"
        "  --picture   tell the service the byte sum of FILE as the display picture's\n"
        "  --serve-picture  make FILE the own display picture and serve it to COUNT\n"
        "              display-picture sessions of contacts\n"
        "  --password-file  a regular file of this user, mode 0600 or narrower\n"
        "  The account is stored in the profile of TALMO_HOME (a fresh folder when unset).\n");
    return 2;
}

// A count from 1 to 100.
bool ParseCount(const std::string& text, size_t& count) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    count = std::stoul(text);
    return count >= 1 && count <= 100;
}

struct TOptions {
    std::string host;
    std::string port;
    std::string method;  // "", "udp", "tls" or "zup"
    std::string proxy;
    std::string dns;
    std::string user;
    std::string passwordFile;
    std::string callNumber;
    bool p2pProxy = false;     // the call to a user asks for the service's relay
    size_t giveUpSeconds = 0;  // 0: the step's wait
    bool answer = false;
    std::string wavIn;
    std::string recordOut;
    std::string smsNumber;
    std::string smsText;
    bool measure = false;
    bool systemAudio = false;  // the sound server's devices instead of wave files
    // The devices of the call by name (the sound server's first ones when
    // no device has the name).
    std::string speaker = "Session speaker";
    std::string microphone = "Session microphone";
    std::string chatUser;
    std::string chatText;
    bool waitChat = false;
    std::string stayUntil;  // signed on until this file exists
    std::string fileUser;
    std::string filePath;
    std::string waitFilePath;
    std::string presenceUser;
    std::string addUser;
    std::string smsSchedule;     // "YYYY-MM-DD HH:MM"
    std::string profilePicture;  // the profile editor drawn into this PNG
    std::string pictureFile;     // its byte sum sent as the display picture's checksum
    size_t servePictures = 0;    // the picture served to this many display-picture sessions
};

// HOST:PORT with a port from 1 to 65535.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::stoul(port);
    return value >= 1 && value <= 65535;
}

bool ParseOptions(const std::vector<std::string>& args, TOptions& options) {
    std::string server;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string count;
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--server")
            ok = value(server);
        else if (arg == "--method")
            ok = value(options.method) &&
                 (options.method == "udp" || options.method == "tls" || options.method == "zup");
        else if (arg == "--proxy")
            ok = value(options.proxy);
        else if (arg == "--dns")
            ok = value(options.dns);
        else if (arg == "--user")
            ok = value(options.user) && !options.user.empty();
        else if (arg == "--password-file")
            ok = value(options.passwordFile);
        else if (arg == "--call")
            ok = value(options.callNumber) && !options.callNumber.empty();
        else if (arg == "--p2p-proxy")
            options.p2pProxy = true;
        else if (arg == "--give-up") {
            std::string seconds;
            ok = value(seconds) && ParseCount(seconds, options.giveUpSeconds);
        } else if (arg == "--answer")
            options.answer = true;
        else if (arg == "--wav")
            ok = value(options.wavIn);
        else if (arg == "--record")
            ok = value(options.recordOut);
        else if (arg == "--sms")
            ok = value(options.smsNumber) && value(options.smsText) && !options.smsNumber.empty() &&
                 !options.smsText.empty();
        else if (arg == "--measure")
            options.measure = true;
        else if (arg == "--system-audio")
            options.systemAudio = true;
        else if (arg == "--speaker")
            ok = value(options.speaker) && !options.speaker.empty();
        else if (arg == "--microphone")
            ok = value(options.microphone) && !options.microphone.empty();
        else if (arg == "--chat")
            ok = value(options.chatUser) && value(options.chatText) && !options.chatUser.empty() &&
                 !options.chatText.empty();
        else if (arg == "--wait-chat")
            options.waitChat = true;
        else if (arg == "--stay-until")
            ok = value(options.stayUntil);
        else if (arg == "--send-file")
            ok = value(options.fileUser) && value(options.filePath) && !options.fileUser.empty() &&
                 !options.filePath.empty();
        else if (arg == "--wait-file")
            ok = value(options.waitFilePath) && !options.waitFilePath.empty();
        else if (arg == "--sms-at")
            ok = value(options.smsSchedule) && !options.smsSchedule.empty();
        else if (arg == "--wait-presence")
            ok = value(options.presenceUser) && !options.presenceUser.empty();
        else if (arg == "--add")
            ok = value(options.addUser) && !options.addUser.empty();
        else if (arg == "--profile")
            ok = value(options.profilePicture) && !options.profilePicture.empty();
        else if (arg == "--picture")
            ok = value(options.pictureFile) && !options.pictureFile.empty();
        else if (arg == "--serve-picture")
            ok = value(count) && ParseCount(count, options.servePictures);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "talmo-tool session: bad or incomplete argument %s\n", talmo_tool::Shown(arg).c_str());
            return false;
        }
    }
    if (server.empty() || options.user.empty() || options.passwordFile.empty()) return false;
    if (!SplitHostPort(server, options.host, options.port)) {
        std::fprintf(stderr, "talmo-tool session: --server must be HOST:PORT\n");
        return false;
    }
    std::string host, port;
    if (!options.proxy.empty() && !SplitHostPort(options.proxy, host, port)) {
        std::fprintf(stderr, "talmo-tool session: --proxy must be HOST:PORT\n");
        return false;
    }
    sockaddr_in dns{};
    if (!options.dns.empty() && !Tav::Ng::Dns::ParseServerAddress(options.dns, dns)) {
        std::fprintf(stderr, "talmo-tool session: --dns must be an IPv4 address, optionally with :PORT\n");
        return false;
    }
    if (options.proxy.empty() && options.method == "zup") options.proxy = server;
    if (!options.callNumber.empty() && options.answer) {
        std::fprintf(stderr, "talmo-tool session: --call and --answer exclude each other\n");
        return false;
    }
    if (options.p2pProxy &&
        (options.callNumber.empty() || options.callNumber.find_first_not_of("+0123456789") == std::string::npos)) {
        std::fprintf(stderr, "talmo-tool session: --p2p-proxy goes with --call USER\n");
        return false;
    }
    if (!options.chatUser.empty() && options.waitChat) {
        std::fprintf(stderr, "talmo-tool session: --chat and --wait-chat exclude each other\n");
        return false;
    }
    if (!options.fileUser.empty() && !options.waitFilePath.empty()) {
        std::fprintf(stderr, "talmo-tool session: --send-file and --wait-file exclude each other\n");
        return false;
    }
    const bool call = !options.callNumber.empty() || options.answer;
    if (!options.systemAudio && (options.speaker != "Session speaker" || options.microphone != "Session microphone")) {
        std::fprintf(stderr, "talmo-tool session: --speaker and --microphone go with --system-audio\n");
        return false;
    }
    if (options.systemAudio && (!call || !options.recordOut.empty())) {
        std::fprintf(stderr,
                     "talmo-tool session: --system-audio goes with --call or --answer and --wav, not --record\n");
        return false;
    }
    if (call != !options.wavIn.empty() || call != (options.systemAudio || !options.recordOut.empty())) {
        std::fprintf(stderr, "talmo-tool session: --call or --answer, --wav and --record go together\n");
        return false;
    }
    return true;
}

// The password from a regular file of this user that nobody else may read
// or write (no link followed); the trailing line break is not part of it.
bool ReadPasswordFile(const std::string& path, std::string& password) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "talmo-tool session: cannot open the password file %s: %s\n",
                     talmo_tool::Shown(path).c_str(), std::strerror(errno));
        return false;
    }
    struct stat status {};
    const char* refusal = nullptr;
    if (::fstat(fd, &status) != 0)
        refusal = "cannot be examined";
    else if (!S_ISREG(status.st_mode))
        refusal = "is not a regular file";
    else if (status.st_uid != ::geteuid())
        refusal = "belongs to another user";
    else if ((status.st_mode & 077) != 0)
        refusal = "may be read or written by others (its mode must be 0600 or narrower)";
    else if (status.st_size > 4096)
        refusal = "is too large for a password";
    if (refusal != nullptr) {
        ::close(fd);
        std::fprintf(stderr, "talmo-tool session: the password file %s %s\n", talmo_tool::Shown(path).c_str(), refusal);
        return false;
    }
    char buffer[4097];
    size_t length = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer + length, sizeof buffer - 1 - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<size_t>(got);
        if (length == sizeof buffer - 1) break;
    }
    ::close(fd);
    password.assign(buffer, length);
    volatile char* wipe = buffer;
    for (size_t i = 0; i < sizeof buffer; ++i) wipe[i] = 0;
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    if (password.empty() || password.find('\n') != std::string::npos) {
        std::fprintf(stderr, "talmo-tool session: the password file %s must hold one line, the password\n",
                     talmo_tool::Shown(path).c_str());
        return false;
    }
    return true;
}

void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

std::string ProfileKey(const char* section) {
    return std::string("Software\\") + TALMO_COMPANY_NAME + "\\" + TALMO_PRODUCT_NAME + "\\" + section;
}

// The account as the account dialog keeps it, the password in key-pair form.
bool StoreAccount(const std::string& user, const std::string& password) {
    reg::Key key;
    CStoredSecrets secrets;
    std::string stored;
    const bool ok = reg::Key::Create(reg::Hive::CurrentUser, ProfileKey("Accounts"), key) == reg::Error::Ok &&
                    key.SetString("Username", user) == reg::Error::Ok && secrets.Protect(password, stored) &&
                    key.SetBinary("Password", stored) == reg::Error::Ok;
    Wipe(stored);
    return ok;
}

// The Zup transport's proxy, as its texts keep it.
bool StoreZupProxy(const std::string& proxy) {
    reg::Key key;
    return reg::Key::Create(reg::Hive::CurrentUser, ProfileKey("Zup"), key) == reg::Error::Ok &&
           key.SetString("EnforcedProxies", proxy) == reg::Error::Ok;
}

// The web configuration, answered with an empty page (every value at its
// default) a moment after it is asked, on the timer service's thread with
// the framework lock held, as the request layer answers.
class CEmptyConfigPage final : public Tav::Ng::Dns::IWebTextRequester, public Tav::ITimerItf {
public:
    bool RequestText(const std::string&, Tav::IWebRequestText* callback, void* context, uintptr_t& request) override {
        m_callback = callback;
        m_context = context;
        request = m_pending = ++m_next;
        Tav::CTimerService::GetInstance().SetTimer(this, &m_timer, 1, false);
        return true;
    }
    void Cancel(uintptr_t request) override {
        if (request != m_pending) return;
        Tav::CTimerService::GetInstance().KillTimer(&m_timer);
        m_pending = 0;
    }
    void OnTimer(void*) override {
        if (m_pending == 0) return;
        const uintptr_t request = m_pending;
        m_pending = 0;
        m_callback->OnTextComplete(m_context, request);
    }

private:
    Tav::IWebRequestText* m_callback = nullptr;
    void* m_context = nullptr;
    uintptr_t m_pending = 0;
    uintptr_t m_next = 0;
    int m_timer = 0;
};

// Takes the kernel's connection states and the call's notices on a thread
// of its own.
class CListener final : public platform::win::CThreadWindow {
public:
    CListener() : CThreadWindow("session listen") {}
    ~CListener() override { Stop(); }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        if (message == kStateMessage) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_states.insert(static_cast<int32_t>(wParam));
            return 0;
        }
        if (message == kKernelMessage) {
            // Only the code counts here; what it carries is freed after.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_kernelCodes.insert(static_cast<int32_t>(wParam));
            return 0;
        }
        if (message == WM_P2PSESSION_NOTIFY) {
            auto record = platform::win::TakeMessagePayload<CP2PSessionNotification>(lParam);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sessionCodes.insert(static_cast<int32_t>(wParam));
            return 0;
        }
        if (message != WM_CALL_NOTIFY) return CWindow::WindowProc(message, wParam, lParam);
        platform::win::TakeMessagePayload<std::string>(lParam);
        platform::win::TakeMessagePayload<CCall>(lParam);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.insert(static_cast<int32_t>(wParam));
        return 0;
    }
    bool Reached(int32_t state) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states.count(state) != 0;
    }
    bool Heard(int32_t notice) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices.count(notice) != 0;
    }
    bool KernelHeard(int32_t code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_kernelCodes.count(code) != 0;
    }
    bool SessionHeard(int32_t code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sessionCodes.count(code) != 0;
    }
    // A chat text that reached the program (the composition's receiver).
    void OnChat(const std::string& peer, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chats.emplace_back(peer, text);
    }
    bool TakeChat(std::string& peer, std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_chats.empty()) return false;
        peer = m_chats.front().first;
        text = m_chats.front().second;
        m_chats.erase(m_chats.begin());
        return true;
    }

private:
    std::mutex m_mutex;
    std::set<int32_t> m_states;
    std::set<int32_t> m_notices;
    std::set<int32_t> m_sessionCodes;
    std::set<int32_t> m_kernelCodes;
    std::vector<std::pair<std::string, std::string>> m_chats;
};

template <typename Predicate>
bool WaitFor(Predicate done, Clock::duration bound) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Step(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Step(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool Fail(const std::string& what) {
    std::fprintf(stderr, "talmo-tool session: FAILED: %s\n", what.c_str());
    return false;
}

// What each stage of the voice engine adds between the microphone and the
// speaker. The first frame waits in the jitter buffer for its successor
// (one frame of look-ahead) and then plays after the start-up silence, which
// ends at the jitter buffer's target: the speaker's latency and a margin. The
// speaker's own buffer is part of that target, not added to it. Once the
// start-up silence has been worked off, the jitter buffer leaves its level
// alone up to a frame above the target and a fifth of a frame more, and its
// thread, woken by an arrival while the writer still holds the pipeline's
// lock, takes the lock on its next try: the most a settled call adds.
void ShowMouthToEarBudget() {
    using VoiceEngine::CJitterBuffer;
    const int capture = int(VoiceEngine::CVoipTransport::kCaptureFrameMs);
    const int encoder = 0;  // each frame is encoded and sent as it comes
    const int playout = int(VoiceEngine::CWmAudio_Play::kMinLatencyMs);
    const int target = playout + VoiceEngine::CVoipTransport::kPlayoutMarginMs;
    const int lookAhead = CJitterBuffer::kPrimingHeldMs;
    const int budget = capture + encoder + lookAhead + target;
    const int restsBelow = target + capture + int(std::lround(2 * (1 - CJitterBuffer::kKeepBelow) * capture));
    const int lock = int(CJitterBuffer::kLockRetryMs);
    Step(
        "measure: mouth to ear budget %d ms: capture period %d ms, encoder %d ms, jitter buffer target %d ms "
        "(+ %d ms look-ahead), playout buffer %d ms (within the target); at most %d ms once settled: the jitter "
        "buffer plays frames unchanged while its level is below %d ms, and its thread takes the pipeline's lock on "
        "a second try %d ms after an arrival",
        budget, capture, encoder, target, lookAhead, playout, budget + (restsBelow - target) + lock, restsBelow, lock);
}

// What each stage held the call's audio, as the engine and its devices
// noted it during the call: the lowest, median and highest figure. Their
// medians add up to a mouth-to-ear figure: a sound waits for the end of its
// packet, is handed over and encoded, waits for its successor in the jitter
// buffer and for its way out, and plays after what the speaker held before
// its frame was written (the speaker's figure is taken after the write, one
// frame less). The server's share of the speaker stream is within that
// buffer; the microphone stream's is added. Wave files write what the
// speaker is given as it is given: their buffer is no delay, and no sum is
// shown for them.
void ShowMouthToEarStages(bool heardAsPlayed) {
    using VoiceEngine::CAudioStageMeter;
    using VoiceEngine::EAudioStage;
    const CAudioStageMeter& meter = CAudioStageMeter::Instance();
    double medians[size_t(EAudioStage::Count)] = {};
    for (int i = 0; i < int(EAudioStage::Count); ++i) {
        const auto stage = EAudioStage(i);
        CAudioStageMeter::Figures figures;
        if (!meter.Read(stage, figures)) continue;
        medians[i] = figures.medianMs;
        Step("measure: stage %s: median %.1f ms, lowest %.1f ms, highest %.1f ms (%zu figures)",
             CAudioStageMeter::Name(stage), figures.medianMs, figures.lowMs, figures.highMs, figures.count);
    }
    if (!heardAsPlayed) return;
    auto median = [&](EAudioStage stage) { return medians[size_t(stage)]; };
    const double frame = double(VoiceEngine::CVoipTransport::kCaptureFrameMs);
    const double lookAhead = double(VoiceEngine::CJitterBuffer::kPrimingHeldMs);
    const double beforeWrite = std::max(0.0, median(EAudioStage::SpeakerBuffer) - frame);
    const double total = frame + median(EAudioStage::MicrophoneServer) + median(EAudioStage::CaptureHandover) +
                         median(EAudioStage::Encode) + lookAhead + median(EAudioStage::JitterOut) + beforeWrite;
    Step(
        "measure: stages add up to %.0f ms: packet %.0f, microphone stream %.1f, hand-over %.1f, encoder %.1f, "
        "look-ahead %.0f, jitter buffer out %.1f, speaker buffer before the write %.1f ms",
        total, frame, median(EAudioStage::MicrophoneServer), median(EAudioStage::CaptureHandover),
        median(EAudioStage::Encode), lookAhead, median(EAudioStage::JitterOut), beforeWrite);
}

// Over UDP the router learns the public address before the connect
// message: either it has one or the detection timed out.
void ShowNatResult(int32_t method) {
    if (method != CCallRouter::methodUdp) return;
    const CCallRouter::CNatInfo nat = CCallRouter::GetInstance().GetNatInfo();
    if (nat.m_address.empty())
        Step("nat detection failed (no STUN answer)");
    else
        Step("nat ok (%s:%u)", nat.m_address.c_str(), static_cast<unsigned>(nat.m_port));
}

const char* MethodName(int32_t method) {
    switch (method) {
        case 0:
            return "udp";
        case 1:
            return "tls";
        case 2:
            return "zup";
        default:
            return "?";
    }
}

// The devices' format: 48 kHz stereo, as sound cards give it.
VoiceEngine::WAVEFORMATEX DeviceFormat() {
    VoiceEngine::WAVEFORMATEX format;
    VoiceEngine::MakePcmWaveFormat(true, 48000, 16, format);
    return format;
}

int32_t StateOf(CCall& call) {
    CFrameworkLock lock;
    return call.GetState();
}

// The call to a number or a user on the session's devices: ringing,
// connected, the input played to its end with audio coming back, hung up.
bool PlaceCall(const TOptions& options, CListener& listener, double playSeconds) {
    std::unique_ptr<CCall> call;
    int32_t id = -1;
    {
        CFrameworkLock lock;
        call = std::make_unique<CCall>(listener.GetSafeHwnd(), WM_CALL_NOTIFY, 0, options.speaker, options.microphone,
                                       false, -1, -1);
        // A telephone number goes out through the service; a user name is
        // called peer to peer.
        const bool number = options.callNumber.find_first_not_of("+0123456789") == std::string::npos;
        const bool started =
            number ? call->StartOutboundPstn(options.callNumber, 0, false, "", id, nullptr, -1, false)
                   : call->StartOutboundP2P(options.callNumber, 0, options.p2pProxy, id, "", nullptr, 1, false);
        if (!started) call.reset();
    }
    if (!call) return Fail("the call could not be started");
    bool ok = true;
    bool ringing = false;
    const auto deadline =
        Clock::now() + (options.giveUpSeconds != 0 ? std::chrono::seconds(options.giveUpSeconds) : kStepWait);
    for (;;) {
        if (!ringing && listener.Heard(msgStartRingback)) {
            ringing = true;
            Step("ringing");
        }
        const int32_t state = StateOf(*call);
        if (state == Connected && listener.Heard(msgConnected)) break;
        if (state == Final || state == Null || Clock::now() >= deadline) {
            std::string text;
            {
                CFrameworkLock lock;
                text = call->GetEndReasonText();
            }
            ok = Fail(std::string("the call did not connect (") + GetCallStateName(state) + ": " +
                      talmo_tool::Shown(text) + ")");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The notices travel through the listener's queue: the ringing may be
    // heard just after the state changed.
    if (ok && !ringing) {
        ringing = WaitFor([&] { return listener.Heard(msgStartRingback); }, kStepWait);
        if (ringing)
            Step("ringing");
        else
            ok = Fail("connected without ringing");
    }
    if (ok) {
        Step("connected");
        // The input plays to its end; at least a second of audio comes back.
        const auto played = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(playSeconds * 1000) + 500);
        // "audio coming back" as soon as that second has come: a driver may
        // then hold or end the call at the other side.
        CKernelCallStatistics statistics;
        bool told = false;
        const bool heard = WaitFor(
            [&] {
                bool enough = false;
                {
                    CFrameworkLock lock;
                    enough = call->GetCallStatistics(statistics) && statistics.m_uiPacketsReceived >= 50;
                }
                if (enough && !told) Step("audio coming back");
                told = told || enough;
                return enough && Clock::now() >= played;
            },
            kStepWait + std::chrono::seconds(static_cast<int64_t>(playSeconds)));
        if (heard) {
            Step("audio ok: %u packets received, %u lost frames, jitter %u", statistics.m_uiPacketsReceived,
                 statistics.m_uiFramesLost, statistics.m_uiJitter);
            if (options.measure) Step("measure: playout delay %u ms", statistics.m_uiPlayoutDelay);
        } else
            ok = Fail("no audio came back (" + std::to_string(statistics.m_uiPacketsReceived) + " packets)");
    }
    // Hung up as the program's Hang up button does (cause 1): the other
    // side reads "The other party ended the call", or, while its call still
    // rang, "You missed this call".
    if (StateOf(*call) != Null && StateOf(*call) != Final) call->LocalEnd("Onhook button pressed", 1, 0);
    if (WaitFor([&] { return StateOf(*call) == Null; }, kStepWait)) {
        if (ok) Step("hang-up");
    } else {
        ok = Fail(std::string("the call did not end (") + GetCallStateName(StateOf(*call)) + ")");
    }
    // The kernel deletes the call and frees its slot, which the logoff
    // would otherwise still find.
    CFrameworkLock lock;
    int32_t emptiedGroup = -1;
    static_cast<void>(call.release());
    CKernel::GetInstance().DeleteCall(id, emptiedGroup);
    return ok;
}

// The call in a slot of the program's call router; used under the
// framework lock.
CCall* SlotCall(int32_t id) {
    if (id < 0 || id >= CCallRouter::kSlots) return nullptr;
    CP2PReference* object = CCallRouter::GetInstance().GetSlotObject(id);
    if (object == nullptr || object->GetSlotKind() != CP2PReference::kindCall) return nullptr;
    return dynamic_cast<CCall*>(object);
}

// The first incoming call that rings here; -1 when there is none.
int32_t FindRingingInboundCall() {
    CKernel& kernel = CKernel::GetInstance();
    CFrameworkLock lock;
    std::vector<int32_t> ids;
    kernel.GetActiveCallIds(&ids);
    for (const int32_t id : ids) {
        int32_t direction = 0;
        if (kernel.IsCallRinging(id, direction) && direction == 1) return id;
    }
    return -1;
}

// The state of the call in slot `id`; Null once it is gone.
int32_t SlotCallState(int32_t id, CKernelCallStatistics* statistics = nullptr) {
    CFrameworkLock lock;
    CCall* call = SlotCall(id);
    if (call == nullptr) return Null;
    if (statistics != nullptr) call->GetCallStatistics(*statistics);
    return call->GetState();
}

// Waits for a call to ring here and answers it through the kernel, as the
// user would: connected, audio received while the input plays, ended by the
// other side (or here, when the other side has not ended it well after the
// input played). The program's composition made the call; its clean-up
// deletes it.
bool AnswerCall(double playSeconds) {
    CKernel& kernel = CKernel::GetInstance();
    Step("waiting for a call");
    int32_t id = -1;
    if (!WaitFor([&] { return (id = FindRingingInboundCall()) != -1; }, kRingWait)) return Fail("no call rang");
    std::string number, name;
    kernel.GetCallNumberAndName(id, number, name, nullptr);
    Step("incoming call from %s", talmo_tool::Shown(name.empty() ? number : name).c_str());
    Step("ringing");
    kernel.AnswerCall(id);
    bool ok = WaitFor([&] { return kernel.IsCallTalking(id) || SlotCallState(id) == Final; }, kStepWait) &&
              kernel.IsCallTalking(id);
    if (!ok) {
        std::string text;
        {
            CFrameworkLock lock;
            if (CCall* call = SlotCall(id)) text = call->GetEndReasonText();
        }
        ok = Fail(std::string("the answered call did not connect (") + GetCallStateName(SlotCallState(id)) + ": " +
                  talmo_tool::Shown(text) + ")");
    }
    bool endedThere = false;
    if (ok) {
        Step("connected");
        // Audio comes in while the input plays; the other side may end the
        // call before all of it played.
        const auto played = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(playSeconds * 1000) + 500);
        CKernelCallStatistics statistics;
        WaitFor(
            [&] {
                const int32_t state = SlotCallState(id, &statistics);
                return state == Final || state == Null ||
                       (statistics.m_uiPacketsReceived >= 50 && Clock::now() >= played);
            },
            kStepWait + std::chrono::seconds(static_cast<int64_t>(playSeconds)));
        if (statistics.m_uiPacketsReceived >= 50)
            Step("audio ok: %u packets received, %u lost frames, jitter %u", statistics.m_uiPacketsReceived,
                 statistics.m_uiFramesLost, statistics.m_uiJitter);
        else
            ok = Fail("no audio came in (" + std::to_string(statistics.m_uiPacketsReceived) + " packets)");
        endedThere = WaitFor(
            [&] {
                const int32_t state = SlotCallState(id);
                return state == Final || state == Null;
            },
            kStepWait);
    }
    if (endedThere) {
        if (ok) Step("hang-up by the other side");
    } else if (const int32_t state = SlotCallState(id); state != Null && state != Final) {
        kernel.EndCall(id, "", 0, 0);
        if (ok) Step("hang-up");
    }
    // The composition deletes the call after its clean-up.
    if (!WaitFor(
            [&] {
                CFrameworkLock lock;
                return SlotCall(id) == nullptr;
            },
            kStepWait))
        ok = Fail(std::string("the call was not cleaned up (") + GetCallStateName(SlotCallState(id)) + ")");
    return ok;
}

// A fresh GUID in its braced text form.
int32_t SessionState(int32_t id);

// Opens a chat session (purpose 3) to the user, as the chat window does,
// sends the text once the peer accepted and ends the session.
bool SendChat(const TOptions& options, CListener& listener) {
    CKernel& kernel = CKernel::GetInstance();
    auto session = std::make_unique<CP2PSession>(
        static_cast<uintptr_t>(platform::win::HwndValue(listener.GetSafeHwnd())), WM_P2PSESSION_NOTIFY);
    int32_t id = -1;
    {
        CFrameworkLock lock;
        if (!session->StartOutbound(3, options.chatUser, std::string(), &id, 0, -1))
            return Fail("the chat session could not be started");
        // A started session belongs to its call-id slot.
        static_cast<void>(session.release());
    }
    Step("chat session to %s requested", talmo_tool::Shown(options.chatUser).c_str());
    const bool answered = WaitFor(
        [&] {
            return listener.SessionHeard(CP2PSession::notifyRelayed) || listener.SessionHeard(CP2PSession::notifyEnded);
        },
        kStepWait);
    if (!answered) {
        kernel.PostP2PSessionEvent(id, 1);
        return Fail("no answer to the chat session");
    }
    if (!listener.SessionHeard(CP2PSession::notifyRelayed)) return Fail("the chat session was refused");
    Step("chat session open");
    CVoipSignalingMessageV2 message;
    message.ChatTextV1Present = true;
    message.ChatTextV1 = options.chatText;
    // The text goes directly once the session's route carried the peer's
    // test message, through the service before.
    bool direct = false, sent = false;
    {
        CFrameworkLock lock;  // the route's test message cannot come in between
        direct = SessionState(id) == CP2PSession::stateDirect;
        sent = kernel.SendP2PSessionMessage(id, message);
    }
    if (sent) Step(direct ? "chat sent directly" : "chat sent through the service");
    kernel.PostP2PSessionEvent(id, 1);
    if (!WaitFor([&] { return listener.SessionHeard(CP2PSession::notifyEnded); }, kStepWait))
        return Fail("the chat session did not end");
    Step("chat session closed");
    return sent || Fail("the chat text could not be sent");
}

// Waits for another user's chat text, which the program's notification
// window accepts and hands on, and prints it.
bool WaitForChat(CListener& listener) {
    Step("waiting for a chat");
    std::string peer, text;
    if (!WaitFor([&] { return listener.TakeChat(peer, text); }, kRingWait)) return Fail("no chat text arrived");
    Step("chat from %s: %s", talmo_tool::Shown(peer).c_str(), talmo_tool::Shown(text).c_str());
    return true;
}

// Signed on, with every session open, until the other side of a run says
// it is done by making the file.
bool StayUntil(const std::string& path) {
    Step("staying until %s exists", talmo_tool::Shown(path).c_str());
    std::error_code error;
    if (!WaitFor([&] { return std::filesystem::exists(path, error); }, kRingWait))
        return Fail("the file to end the stay never came");
    return true;
}

// What a file transfer reported, with the size it last showed.
struct TTransferLog {
    std::mutex mutex;
    std::vector<int32_t> events;
    uint64_t size = 0;
    static void OnEvent(void* context, int32_t event, const void* data) {
        auto* self = static_cast<TTransferLog*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->events.push_back(event);
        if (event == CP2PFileTransfer::evtOffer)
            self->size = static_cast<const CP2PFileTransfer::TOffer*>(data)->m_size;
        if (event == CP2PFileTransfer::evtProgress)
            self->size = static_cast<const CP2PFileTransfer::TProgress*>(data)->m_total;
    }
    bool Has(int32_t event) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool Over() { return Has(CP2PFileTransfer::evtCompleted) || Has(CP2PFileTransfer::evtFailed); }
};

// The session state of a call id (0 when there is none).
int32_t SessionState(int32_t id) {
    CFrameworkLock lock;
    int32_t state = 0;
    CP2PSession::WithSession(id, [&](CP2PSession& session) { session.IsReady(&state); });
    return state;
}

// Opens a session (purpose 2, contacts and files) to the user, waits a
// moment for it to go direct, sends the file over it and ends the session.
bool SendFile(const TOptions& options, CListener& listener) {
    CKernel& kernel = CKernel::GetInstance();
    auto session = std::make_unique<CP2PSession>(
        static_cast<uintptr_t>(platform::win::HwndValue(listener.GetSafeHwnd())), WM_P2PSESSION_NOTIFY);
    int32_t id = -1;
    {
        CFrameworkLock lock;
        if (!session->StartOutbound(2, options.fileUser, std::string(), &id, 0, -1))
            return Fail("the file session could not be started");
        static_cast<void>(session.release());
    }
    Step("file session to %s requested", talmo_tool::Shown(options.fileUser).c_str());
    if (!WaitFor([&] { return SessionState(id) != CP2PSession::stateAsking; }, kStepWait) ||
        SessionState(id) == CP2PSession::stateGone) {
        kernel.PostP2PSessionEvent(id, 1);
        return Fail("the file session was not answered");
    }
    // The direct route needs the test messages of both sides.
    const bool direct = WaitFor([&] { return SessionState(id) == CP2PSession::stateDirect; },
                                std::chrono::milliseconds(CP2PSession::kDirectAttemptMs));
    Step(direct ? "file session direct" : "file session relayed");
    TTransferLog log;
    CP2PFileTransfer transfer(&TTransferLog::OnEvent, &log);
    {
        CFrameworkLock lock;
        if (!transfer.SendFile(id, options.filePath, 0)) return Fail("the file could not be offered");
    }
    if (!WaitFor([&] { return log.Over(); }, kRingWait)) return Fail("the file transfer did not end");
    const bool sent = log.Has(CP2PFileTransfer::evtCompleted);
    if (sent) Step("file sent (%llu bytes)", static_cast<unsigned long long>(log.size));
    kernel.PostP2PSessionEvent(id, 1);
    if (!WaitFor([&] { return SessionState(id) == CP2PSession::stateGone; }, kStepWait))
        return Fail("the file session did not end");
    Step("file session closed");
    return sent || Fail("the file transfer failed");
}

// Stands in for the session host while a file is waited for, so that the
// session a peer sets up has its file receiver from the moment it is made:
// the peer offers its file as soon as the session is accepted, which a poll
// for the session may come too late for. Everything else goes to the host it
// stands in for. Never destroyed: a session that read it as the host just
// before it stood down may still call it.
class CSessionHostTap final : public IP2PSessionHost {
public:
    using TAttach = std::function<void(CP2PSession& session, int32_t callId)>;

    static CSessionHostTap& Get() {
        static auto* const tap = new CSessionHostTap;
        return *tap;
    }
    void StandIn(TAttach attach) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_attach = std::move(attach);
        }
        m_host = CP2PSession::SetHost(this);
    }
    void StandDown() {
        CP2PSession::SetHost(m_host);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_attach = nullptr;
    }

    bool AllocateCallId(CP2PReference* owner, int32_t& callId) override {
        if (!m_host.load()->AllocateCallId(owner, callId)) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto* session = dynamic_cast<CP2PSession*>(owner); session != nullptr && m_attach)
            m_attach(*session, callId);
        return true;
    }
    void ReleaseCallId(int32_t callId) override { m_host.load()->ReleaseCallId(callId); }
    bool SendToPeer(CVoipSignalingMessageV2& message, int32_t callId) override {
        return m_host.load()->SendToPeer(message, callId);
    }
    std::string GetUserName() override { return m_host.load()->GetUserName(); }
    void OnSessionEnded(std::unique_ptr<CP2PSession> session) override {
        m_host.load()->OnSessionEnded(std::move(session));
    }
    bool GetSessionAddress(uint32_t& address, uint16_t& port) override {
        return m_host.load()->GetSessionAddress(address, port);
    }
    bool OpenDirectRoute(int32_t callId, uint32_t address, uint16_t port, int32_t peerCallId,
                         CSignalingEncryption* cipher) override {
        return m_host.load()->OpenDirectRoute(callId, address, port, peerCallId, cipher);
    }
    bool SendDirect(CVoipSignalingMessageV2& message, int32_t callId) override {
        return m_host.load()->SendDirect(message, callId);
    }
    void EndDirectAttempt(int32_t callId, bool keep) override { m_host.load()->EndDirectAttempt(callId, keep); }

private:
    CSessionHostTap() = default;
    ~CSessionHostTap() = default;

    std::atomic<IP2PSessionHost*> m_host{nullptr};
    std::mutex m_mutex;
    TAttach m_attach;  // guarded by m_mutex
};

// Waits for another user's session (the program's notification window
// accepts it), takes the file it offers into `path` and waits for the
// session to end.
bool WaitForFile(const TOptions& options) {
    Step("waiting for a file");
    struct TReceiver {
        TTransferLog log;
        CP2PFileTransfer transfer{&TTransferLog::OnEvent, &log};
        std::string path;
        static void OnMessage(void* context, int32_t callId, const CVoipSignalingMessageV2& message) {
            auto* self = static_cast<TReceiver*>(context);
            if (message.HeaderV2.MessageType != 319 || !message.FilenameV1Present) return;
            self->transfer.OnOffer(callId, message);
            if (self->log.Has(CP2PFileTransfer::evtOffer)) self->transfer.Accept(self->path);
        }
    } receiver;
    receiver.path = options.waitFilePath;
    // The first session made gets the receiver.
    std::atomic<int32_t> made{-1};
    CSessionHostTap& tap = CSessionHostTap::Get();
    tap.StandIn([&](CP2PSession& session, int32_t callId) {
        int32_t none = -1;
        if (made.compare_exchange_strong(none, callId)) session.AddMessageReceiver(&TReceiver::OnMessage, &receiver);
    });
    const bool found = WaitFor([&] { return made.load() >= 0; }, kRingWait);
    tap.StandDown();
    const int32_t id = made.load();
    if (!found) return Fail("no session arrived");
    if (!WaitFor([&] { return receiver.log.Over(); }, kRingWait)) return Fail("no file arrived");
    if (!receiver.log.Has(CP2PFileTransfer::evtCompleted)) return Fail("the file transfer failed");
    Step("file received (%llu bytes)", static_cast<unsigned long long>(receiver.log.size));
    if (!WaitFor([&] { return SessionState(id) == CP2PSession::stateGone; }, kStepWait))
        return Fail("the file session did not end");
    {
        CFrameworkLock lock;
        CP2PSession::WithSession(id, [&](CP2PSession& session) { session.RemoveReceivers(&receiver); });
    }
    return true;
}

bool NewGuid(std::string& guid) {
    uint8_t b[16];
    if (!protocol_crypto::RandomBytes(b, sizeof b)) return false;
    guid = platform::text::Format("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                                  b[15]);
    return true;
}

// The SMS record's view of this program: the kernel sends, the account
// names the sender.
class CToolSmsServices final : public ISmsServices {
public:
    explicit CToolSmsServices(std::string user) : m_user(std::move(user)) {}
    bool SendToServer(CVoipSignalingMessageV2& message) override {
        return CKernel::GetInstance().SendSignalingMessage(message, 1, -1);
    }
    std::string GetUserName() override { return m_user; }
    bool GetProductVersion(uint32_t&, uint32_t&, uint32_t&) override { return false; }
    bool GetMacAddress(std::array<uint8_t, 6>&) override { return false; }
    bool CreateUuidString(std::string& uuid) override { return NewGuid(uuid); }
    std::string LoadTranslatedString(uint32_t id) override { return m_defaults->LoadTranslatedString(id); }
    std::string FormatDate(const CSmsRecord::TDateTime& when) override { return m_defaults->FormatDate(when); }
    std::string FormatTime(const CSmsRecord::TDateTime& when) override { return m_defaults->FormatTime(when); }
    int64_t Now() override { return m_defaults->Now(); }
    ISmsServices* m_defaults = nullptr;

private:
    std::string m_user;
};

// The SMS in flight and what the server said about it, between the
// kernel's notification thread and this one.
struct TSmsFollower {
    std::mutex mutex;
    CSmsRecord record;
    bool answered = false;
    bool reported = false;
    // The record's status text right after each.
    std::string answeredText;
    std::string reportedText;

    // An answer names the record's GUID; a delivery report is a queued
    // message of the report kind that names it.
    void OnServerMessage(int32_t code, const CVoipSignalingMessageV2& message) {
        std::lock_guard<std::mutex> lock(mutex);
        if (code == msgSmsResponse && message.GuidV1Present && message.GuidV1 == record.GetGuid()) {
            record.OnResponse(message);
            answered = true;
            answeredText = record.GetStateText(false);
        } else if (code == msgQueuedMessage && message.QueuedMessageV2Present && message.QueuedMessageV2.Kind == 3 &&
                   message.QueuedMessageV2.Text == record.GetGuid() && message.BinaryDataV1Present) {
            const auto& data = message.BinaryDataV1.Data;
            record.OnDeliveryReport(std::string(data.begin(), data.end()));
            reported = true;
            reportedText = record.GetStateText(false);
        }
    }
    bool Answered() {
        std::lock_guard<std::mutex> lock(mutex);
        return answered;
    }
    bool Reported() {
        std::lock_guard<std::mutex> lock(mutex);
        return reported;
    }
    std::string Text(bool afterReport) {
        std::lock_guard<std::mutex> lock(mutex);
        return afterReport ? reportedText : answeredText;
    }
};

TSmsFollower g_sms;

// The session's chat texts go to its listener, the server's SMS answers to
// the SMS it follows.
class CSessionReceiver final : public ui::mainwindow::IKernelNotifyReceiver {
public:
    explicit CSessionReceiver(CListener& listener) : m_listener(listener) {}
    void OnChatText(const std::string& peer, const std::string& text) override { m_listener.OnChat(peer, text); }
    void OnServerMessage(int32_t code, const CVoipSignalingMessageV2& message) override {
        g_sms.OnServerMessage(code, message);
    }

private:
    CListener& m_listener;
};

// An SMS sent through its record, then the service's answer and its
// delivery report followed to the record's state.
bool SendSms(const TOptions& options) {
    CToolSmsServices services(options.user);
    ISmsServices* previous = SetSmsServices(nullptr);
    services.m_defaults = &GetSmsServices();
    SetSmsServices(&services);
    const auto restore = [previous](bool ok) {
        SetSmsServices(previous);
        return ok;
    };
    {
        std::lock_guard<std::mutex> lock(g_sms.mutex);
        g_sms.record.SetNumber(options.smsNumber);
        g_sms.record.SetMessageW(platform::text::Utf8ToUtf16(options.smsText));
        if (!options.smsSchedule.empty()) {
            CSmsRecord::TDateTime when;
            if (std::sscanf(options.smsSchedule.c_str(), "%hu-%hu-%hu %hu:%hu", &when.Year, &when.Month, &when.Day,
                            &when.Hour, &when.Minute) == 5)
                g_sms.record.SetSchedule(when);
        }
        if (!g_sms.record.Send()) return restore(Fail("no GUID for the SMS"));
    }
    if (!WaitFor([] { return g_sms.Answered(); }, kStepWait)) return restore(Fail("no answer to the SMS"));
    Step("sms answered: %s", g_sms.Text(false).c_str());
    if (!WaitFor([] { return g_sms.Reported(); }, kStepWait)) return restore(Fail("no delivery report of the SMS"));
    Step("sms delivery report: %s", g_sms.Text(true).c_str());
    return restore(true);
}

// The contacts the service sent after the logon, with their presence.
void ShowContacts() {
    CContactTable& table = CKernel::GetInstance().GetContactTable();
    // The lists follow the logon answer; a service may send none.
    WaitFor([&] { return table.ContactTable_CountContacts() > 0; }, std::chrono::seconds(5));
    std::string names;
    CContact contact;
    for (bool more = table.ContactTable_GetFirstContact(contact); more;
         more = table.ContactTable_GetNextContact(contact))
        names += (names.empty() ? "" : ", ") + talmo_tool::Shown(contact.m_UserName);
    Step("contacts: %s", names.empty() ? "none" : names.c_str());
}

// Waits until the contact `user` is online: the service pushes the change
// when the contact logs on.
// A contact request for a user of the service, waited for until the
// service's answer put him into the contact list.
bool AddContact(const std::string& user) {
    CContact contact;
    contact.m_UserName = user;
    contact.m_ContactType = CVoipSignalingTypes::ctUser;
    uint16_t requestId = 0;
    if (!CKernel::GetInstance().SendContactRequest(nullptr, 0, requestId, contact))
        return Fail("the contact request could not be sent");
    Step("contact request to %s", talmo_tool::Shown(user).c_str());
    CContactTable& table = CKernel::GetInstance().GetContactTable();
    const auto added = [&] {
        int32_t type = CVoipSignalingTypes::ctUser;
        return table.ContactTable_ContactExists(user, type);
    };
    if (!WaitFor(added, kStepWait)) return Fail(talmo_tool::Shown(user) + " was not added");
    Step("added %s", talmo_tool::Shown(user).c_str());
    return true;
}

bool WaitForPresence(const std::string& user) {
    CContactTable& table = CKernel::GetInstance().GetContactTable();
    int32_t type = CVoipSignalingTypes::ctUser;
    if (!table.ContactTable_ContactExists(user, type)) return Fail("no contact " + talmo_tool::Shown(user));
    Step("waiting for %s to come online", talmo_tool::Shown(user).c_str());
    CContact contact;
    if (!WaitFor([&] { return table.ContactTable_FindContact(user, 1, contact) && contact.IsOnline(); }, kRingWait))
        return Fail(talmo_tool::Shown(user) + " did not come online");
    Step("presence: %s online (%d)", talmo_tool::Shown(user).c_str(), contact.m_Status);
    return true;
}

// Where the profile is: TALMO_HOME, or a fresh folder made for this run.
bool ChooseProfile(std::string& home) {
    if (const char* set = std::getenv("TALMO_HOME"); set != nullptr && *set != '\0') {
        home = set;
        return true;
    }
    char pattern[] = "/tmp/talmo-session-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "talmo-tool session: cannot make a profile folder: %s\n", std::strerror(errno));
        return false;
    }
    home = pattern;
    ::setenv("TALMO_HOME", pattern, 1);
    return true;
}

// The onsets of the loud stretches of a 16-bit wave file (first channel), in
// milliseconds from its start: a sample louder than a quarter of the file's
// peak that follows at least 100 ms below an eighth of it (or the start).
// Empty when the file cannot be read or holds no sound.
std::vector<double> LoudOnsetsMs(const std::string& path) {
    VoiceEngine::WAVEFORMATEX format;
    std::vector<uint8_t> bytes;
    if (!VoiceEngine::ReadWaveFile(path, format, bytes) || format.wBitsPerSample != 16 || format.nBlockAlign < 2 ||
        format.nSamplesPerSec == 0)
        return {};
    auto sample = [&](size_t frame) {
        const size_t i = frame * format.nBlockAlign;
        return std::abs(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    };
    const size_t frames = bytes.size() / format.nBlockAlign;
    int peak = 0;
    for (size_t n = 0; n < frames; ++n) peak = std::max(peak, sample(n));
    if (peak < 100) return {};
    const size_t gap = format.nSamplesPerSec / 10;
    std::vector<double> onsets;
    size_t quiet = 0;   // samples since the last one above an eighth of the peak
    bool armed = true;  // quiet long enough since the last onset
    for (size_t n = 0; n < frames; ++n) {
        const int level = sample(n);
        if (armed && level > peak / 4) {
            onsets.push_back(n * 1000.0 / format.nSamplesPerSec);
            armed = false;
        }
        quiet = level > peak / 8 ? 0 : quiet + 1;
        if (quiet >= gap) armed = true;
    }
    return onsets;
}

// Mouth to ear for every burst played in: from its onset to the first onset
// heard out before the next burst's; bursts not heard are left out.
std::vector<double> MouthToEarMs(const std::vector<double>& in, const std::vector<double>& out) {
    std::vector<double> delays;
    for (size_t i = 0; i < in.size(); ++i) {
        const double end = i + 1 < in.size() ? in[i + 1] : 1e300;
        const auto heard = std::lower_bound(out.begin(), out.end(), in[i]);
        if (heard != out.end() && *heard < end) delays.push_back(*heard - in[i]);
    }
    return delays;
}

void ShowMouthToEar(const std::vector<double>& in, const std::vector<double>& out) {
    std::vector<double> delays = MouthToEarMs(in, out);
    if (delays.empty()) return;
    const double first = delays.front();
    std::sort(delays.begin(), delays.end());
    const size_t n = delays.size();
    const double median = n % 2 != 0 ? delays[n / 2] : (delays[n / 2 - 1] + delays[n / 2]) / 2;
    Step(
        "measure: mouth to ear over %zu of %zu bursts: first %.0f ms, median %.0f ms, worst %.0f ms (capture, "
        "network, playout; ITU-T G.114 one-way figure 150 ms)",
        n, in.size(), first, median, delays.back());
    ShowMouthToEarBudget();
}

double WaveSeconds(const std::string& path) {
    VoiceEngine::WAVEFORMATEX format;
    std::vector<uint8_t> samples;
    if (!VoiceEngine::ReadWaveFile(path, format, samples) || format.nAvgBytesPerSec == 0) return -1;
    return static_cast<double>(samples.size()) / format.nAvgBytesPerSec;
}

// The byte sum of the file, sent as the display picture's checksum.
bool SendPictureChecksum(const std::string& path) {
    uint32_t sum = 0;
    if (!ui::shell::ComputeFileByteSum(path, sum)) return Fail("the picture could not be read");
    if (!account::SendDisplayPictureChecksum(CKernel::GetInstance(), sum)) return Fail("the checksum was not sent");
    Step("picture checksum %u sent", sum);
    return true;
}

// The picture file becomes the user's own display picture: copied into the
// user's picture folder under its own name, which the settings then name.
bool PlaceOwnPicture(const TOptions& options) {
    std::string folder;
    if (!ui::shell::GetUserDataSubFolder(options.user, "My Display Pictures", folder))
        return Fail("no picture folder for the user");
    const std::filesystem::path source(options.pictureFile);
    const std::string name = source.stem().string();
    const std::string target = account::OwnPicturePath(folder, name);
    std::error_code error;
    if (target.empty() ||
        !std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error))
        return Fail("the picture could not be placed");
    settings::CSettingsQuennix::GetInstance().SetMyDisplayPicture(name);
    Step("own picture %s", talmo_tool::Shown(name).c_str());
    return true;
}

// Serves the own picture to the contacts' display-picture sessions (the
// program's notification window hands them on) until that many were served
// and each has ended.
bool ServePicture(const TOptions& options) {
    account::CDisplayPictureSessions* pictures = account::GetDisplayPictureSessions();
    if (pictures == nullptr) return Fail("no picture exchanges");
    Step("serving the picture");
    if (!WaitFor([&] { return pictures->CountServed() >= options.servePictures && pictures->CountRunning() == 0; },
                 kRingWait))
        return Fail("the picture was not served");
    Step("picture served to %zu session(s)", pictures->CountServed());
    return true;
}

// The profile editor of the logged-on user, drawn once the service answered
// its request for the verified numbers.
bool DrawProfile(const TOptions& options) {
    // Its picture is read, with or without a display (the composition of a
    // run without one paints no window otherwise).
    struct CPicturesRead {
        bool before = platform::win::SetHeadlessPicturesRead(true);
        ~CPicturesRead() { platform::win::SetHeadlessPicturesRead(before); }
    } picturesRead;
    CContact own;
    own.m_UserName = options.user;
    own.m_Email = options.user + "@example.test";
    account::CPhoneInfoList::GetInstance().Fill(own, {});
    ui::account::CEditProfileDlg dialog;
    ui::account::FillProfileDialog(dialog, own);
    if (!dialog.CreateModeless()) return Fail("the profile editor could not be made");
    platform::win::ShowWindow(dialog.m_hWnd, platform::win::SW_SHOW);
    const bool answered = WaitFor(
        [&] {
            platform::win::MSG msg;
            while (platform::win::PeekMessage(&msg, nullptr, 0, 0, platform::win::PM_REMOVE))
                platform::win::DispatchMessage(&msg);
            return !dialog.HasVerifiedNumbersTask();
        },
        kStepWait);
    platform::gdi::HBITMAP picture = platform::win::RenderWindow(dialog.m_hWnd);
    const bool saved = platform::gdi::SaveBitmapPng(picture, options.profilePicture);
    platform::gdi::DeleteObject(picture);
    dialog.DestroyWindow();
    if (!answered) return Fail("the service did not list the verified numbers");
    if (!saved) return Fail("the profile picture could not be written");
    Step("profile ok (%s)", talmo_tool::Shown(options.profilePicture).c_str());
    return true;
}

int Run(const std::vector<std::string>& args) {
    TOptions options;
    if (!ParseOptions(args, options)) return Usage();
    std::string password;
    if (!ReadPasswordFile(options.passwordFile, password)) return 1;
    double playSeconds = 0;
    const bool audio = !options.callNumber.empty() || options.answer;
    if (audio) {
        playSeconds = WaveSeconds(options.wavIn);
        if (playSeconds < 0) {
            Wipe(password);
            std::fprintf(stderr, "talmo-tool session: %s is not a wave file the devices play\n",
                         talmo_tool::Shown(options.wavIn).c_str());
            return 1;
        }
        playSeconds = std::min(playSeconds, 60.0);
    }
    std::string home;
    if (!ChooseProfile(home)) {
        Wipe(password);
        return 1;
    }
    Step("profile: %s", talmo_tool::Shown(home).c_str());

    CTav::COptions& tavOptions = CTav::GetOptions();
    tavOptions.m_bFrameworkSplash = false;
    tavOptions.m_bManagementServiceLink = false;
    tavOptions.m_bStatusMessages = false;
    tavOptions.m_bVersionServerOff = true;
    tavOptions.m_bDuplicateInstanceProtectionOff = true;
    CTav::GetSystem()->PublishApplicationInfo();

    if (!options.dns.empty()) {
        auto settings = Tav::Ng::Dns::GetDnsSettings();
        settings.systemServers = std::vector<std::string>{options.dns};
        Tav::Ng::Dns::SetDnsSettings(settings);
    }
    const bool stored = StoreAccount(options.user, password) && (options.proxy.empty() || StoreZupProxy(options.proxy));
    Wipe(password);
    if (!stored) {
        std::fprintf(stderr, "talmo-tool session: the account could not be stored in the profile\n");
        return 1;
    }
    std::vector<std::string> commandLine = {"-server=" + options.host, "-port=" + options.port};
    if (options.method == "udp") commandLine.push_back("-udp");
    if (options.method == "tls") commandLine.push_back("-tcp");
    if (options.method == "zup") commandLine.push_back("-zup");
    ui::shell::SetCommandLine(ui::shell::CCommandLine(commandLine));

    VoiceEngine::CFileAudioSystem devices;
    const bool fileAudio = audio && !options.systemAudio;
    VoiceEngine::CAudioStageMeter::Instance().Enable(options.measure && audio);
    if (fileAudio) {
        if (!devices.AddCaptureFile("mic", "Session microphone", options.wavIn) ||
            !devices.AddRenderFile("speaker", "Session speaker", options.recordOut, DeviceFormat())) {
            std::fprintf(stderr, "talmo-tool session: the wave-file devices could not be made\n");
            return 1;
        }
        VoiceEngine::SetDefaultAudioSystem(&devices);
    }

    CEmptyConfigPage page;
    Tav::Ng::Dns::IWebTextRequester* previous = Tav::Ng::Dns::SetWebTextRequester(&page);
    bool ok = true;
    std::string logPath;
    {
        CListener listener;
        CSessionReceiver receiver(listener);
        Talmo::App::CComposition composition;
        if (!composition.Install()) {
            ok = Fail(composition.GetErrorText());
        } else if (!listener.Start() || !CTav::GetInstance()->InitTavFramework()) {
            ok = Fail("the framework did not start");
        } else {
            logPath = Tav::Ng::LogTrace::CLog::GetInstance().GetFilePath();
            CKernel& kernel = CKernel::GetInstance();
            const auto started = Clock::now();
            kernel.RegisterStateWindow(true, listener.GetSafeHwnd(), kStateMessage);
            // The own picture is in place before the logon, as for a user who
            // chose it in an earlier run: a contact that asks for it as soon as
            // this user is online is served this one.
            if (options.servePictures > 0) ok = PlaceOwnPicture(options);
            if (!ok) {
            } else if (!composition.StartKernel(receiver)) {
                ok = Fail(composition.GetErrorText());
            } else {
                composition.SetKernelObserver(listener.GetSafeHwnd(), kKernelMessage);
                bool connected = false;
                // A refused logon is final (the kernel tries no more).
                WaitFor(
                    [&] {
                        if (!connected && listener.Reached(csLOGGING_ON)) {
                            connected = true;
                            Step("connect ok (%s)", MethodName(kernel.GetConnectionMethod()));
                        }
                        return kernel.IsLoggedOn() || listener.KernelHeard(msgLOGON_FAIL);
                    },
                    kLogonWait);
                const bool loggedOn = kernel.IsLoggedOn();
                const auto logonMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
                if (!loggedOn) {
                    const std::string why = kernel.GetLastLinkFailure();
                    ok = Fail(std::string("no logon (") + GetConnectionStateName(kernel.GetConnectionState()) +
                              (why.empty() ? "" : ": " + why) + ")");
                } else {
                    if (!connected) Step("connect ok (%s)", MethodName(kernel.GetConnectionMethod()));
                    Step("logon ok (%s)", MethodName(kernel.GetConnectionMethod()));
                    ShowNatResult(kernel.GetConnectionMethod());
                    if (options.measure) Step("measure: logon %lld ms", static_cast<long long>(logonMs));
                }
                if (ok && !options.callNumber.empty()) ok = PlaceCall(options, listener, playSeconds);
                if (ok && options.answer) ok = AnswerCall(playSeconds);
                if (ok && !options.smsNumber.empty()) ok = SendSms(options);
                if (ok) ShowContacts();
                if (ok && !options.addUser.empty()) ok = AddContact(options.addUser);
                if (ok && !options.presenceUser.empty()) ok = WaitForPresence(options.presenceUser);
                if (ok && !options.chatUser.empty()) ok = SendChat(options, listener);
                if (ok && options.waitChat) ok = WaitForChat(listener);
                if (ok && !options.fileUser.empty()) ok = SendFile(options, listener);
                if (ok && !options.waitFilePath.empty()) ok = WaitForFile(options);
                if (ok && !options.pictureFile.empty()) ok = SendPictureChecksum(options.pictureFile);
                if (ok && options.servePictures > 0) ok = ServePicture(options);
                if (ok && !options.profilePicture.empty()) ok = DrawProfile(options);
                if (ok && !options.stayUntil.empty()) ok = StayUntil(options.stayUntil);
                composition.SetKernelObserver(nullptr, 0);
                kernel.RegisterStateWindow(false, listener.GetSafeHwnd(), kStateMessage);
                composition.StopKernel();
            }
        }
        CTav::GetInstance()->ShutdownTavFramework();
        composition.Uninstall();
    }
    Tav::Ng::Startup::CModuleHooks::GetInstance().RestoreDefaults();
    Tav::Ng::Dns::SetWebTextRequester(previous);
    Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
    if (fileAudio) {
        if (!devices.CloseRenderFile("speaker")) ok = Fail("the recording could not be written");
        VoiceEngine::SetDefaultAudioSystem(nullptr);
    }
    // On the sound server the sound is measured outside; the budget is the
    // program's.
    VoiceEngine::CAudioStageMeter::Instance().Enable(false);
    if (ok && options.measure && options.systemAudio && !options.callNumber.empty()) {
        ShowMouthToEarBudget();
        ShowMouthToEarStages(true);
    }
    if (ok && options.measure && fileAudio && !options.callNumber.empty()) {
        // The microphone and the speaker start together with the call's
        // media: each burst played in against the first sound heard out
        // after it.
        // The echo turns at the service, so the sound passes one capture,
        // the network and one playout: mouth to ear.
        ShowMouthToEar(LoudOnsetsMs(options.wavIn), LoudOnsetsMs(options.recordOut));
        ShowMouthToEarStages(false);
    }
    if (!logPath.empty()) Step("logs: %s", talmo_tool::Shown(logPath).c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    return ok ? 0 : 1;
}

talmo_tool::Registrar registrar{"session", "log on, call, and show each step (headless client)", &Run};

}  // namespace

// Media frames per second through CCallRouter::SendMediaFrame (plain and
// in mode 3) beside plain sendto of the same datagram, on loopback. The
// ratio of the router's rate to sendto's is the router's own cost.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/TimerService.h"
#include "p2p/CallRouter.h"
#include "protocol/crypto/SignalingEncryption.h"

namespace {

constexpr size_t kPayload = 160;  // one 20 ms A-law frame

class Owner : public CP2PReference {
public:
    Owner() : CP2PReference(kindCall) {}
    const char* GetTimerName(void*) override { return "bench"; }
    void OnTimer(void*) override {}
};

// A sink socket that drops what it gets (its buffer fills and the kernel
// discards, which costs the sender nothing extra).
struct Sink {
    Sink() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t size = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        address = local;
    }
    ~Sink() { close(fd); }
    int fd = -1;
    sockaddr_in address{};
};

void NoLink(void*, const TRouterLinkReport&) {}
void NoData(void*, int32_t, int32_t, const uint8_t*, uint32_t, bool, uint16_t, int32_t) {}

struct RouterSetup {
    explicit RouterSetup(bool encrypted) {
        std::string pattern = (std::filesystem::temp_directory_path() / "talmo-bench-XXXXXX").string();
        home = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        setenv("TALMO_HOME", home.c_str(), 1);
        service = std::make_unique<Tav::CTimerService>(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(),
                                                       clock);
        CCallRouter::TOptions options;
        options.m_timers = service.get();
        router = std::make_unique<CCallRouter>(options);
        ok = router->Init("bench", &NoLink, &NoData, nullptr, nullptr, nullptr, nullptr, 0, 1);
        ok = ok && router->AllocateCallId(&owner, id);
        TMediaRecord record;
        record.Address1.Address = {127, 0, 0, 1};
        record.Address1.Port = ntohs(sink.address.sin_port);
        record.CodecCount = 1;
        record.Codecs[0] = 1;
        record.Flags[0] = encrypted;
        if (encrypted) {
            CSignalingEncryption service;
            CVoipSignalingTypes::IECryptoKeyV1 publicKey, sessionKey;
            ok = ok && cipher.Init(kSignalingKeyContainer, PROV_RSA_FULL) && service.Init("service", PROV_RSA_FULL) &&
                 cipher.GetPublicKeyBlob(publicKey) && service.CreateSessionKey(publicKey, sessionKey) &&
                 cipher.ImportPeerKey(sessionKey);
        }
        ok = ok && router->SetCallMedia(id, record, nullptr, encrypted ? 3 : 0, encrypted ? &cipher : nullptr, nullptr);
    }
    ~RouterSetup() {
        router->Shutdown();
        router.reset();
        service->Stop();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    std::string home;
    Tav::Ng::CFakeTimerClock clock;
    std::unique_ptr<Tav::CTimerService> service;
    std::unique_ptr<CCallRouter> router;
    CSignalingEncryption cipher;
    Sink sink;
    Owner owner;
    int32_t id = -1;
    bool ok = false;
};

void SendMedia(benchmark::State& state, bool encrypted) {
    RouterSetup setup(encrypted);
    if (!setup.ok) {
        state.SkipWithError("router set-up failed");
        return;
    }
    std::vector<uint8_t> frame(CCallRouter::kMediaRoom + kPayload, 0x55);
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    for (auto _ : state) {
        if (!setup.router->SendMediaFrame(setup.id, sequence++, timestamp, frame.data(),
                                          static_cast<uint32_t>(frame.size()))) {
            state.SkipWithError("send failed");
            break;
        }
        timestamp += 160;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SendMediaFrame(benchmark::State& state) { SendMedia(state, false); }
void BM_SendMediaFrameMode3(benchmark::State& state) { SendMedia(state, true); }

void BM_PlainSendto(benchmark::State& state) {
    Sink sink;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<uint8_t> datagram(12 + kPayload, 0x55);
    for (auto _ : state)
        benchmark::DoNotOptimize(sendto(fd, datagram.data(), datagram.size(), 0,
                                        reinterpret_cast<const sockaddr*>(&sink.address), sizeof sink.address));
    close(fd);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PlainSendto);
BENCHMARK(BM_SendMediaFrame);
BENCHMARK(BM_SendMediaFrameMode3);

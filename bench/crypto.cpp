// Throughput of the signalling cipher: raw RC4, message mode (one signalling
// message each), stream mode and RTP payload decryption (one payload each,
// per frame size), and one key exchange. Key containers go to a temporary
// TALMO_HOME that is removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/crypto/Rc4.h"
#include "protocol/crypto/SignalingEncryption.h"

namespace {

using Blob = CVoipSignalingTypes::IECryptoKeyV1;

// A temporary home with a service and a client keyed alike.
struct CKeyedPair {
    CKeyedPair() {
        std::string pattern = (std::filesystem::temp_directory_path() / "talmo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) home = pattern;
        ::setenv("TALMO_HOME", home.c_str(), 1);
        client.Init(kSignalingKeyContainer, PROV_RSA_FULL);
        service.Init("service", PROV_RSA_FULL);
        Blob publicKey, sessionKey;
        client.GetPublicKeyBlob(publicKey);
        service.CreateSessionKey(publicKey, sessionKey);
        client.ImportPeerKey(sessionKey);
        receiver.Init(kSignalingKeyContainer, PROV_RSA_FULL);
        receiver.ImportPeerKey(sessionKey);
    }
    ~CKeyedPair() {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    std::string home;
    CSignalingEncryption client, service, receiver;
};

CKeyedPair& Pair() {
    static CKeyedPair pair;
    return pair;
}

void BM_Rc4(benchmark::State& state) {
    protocol_crypto::CRc4 rc4;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    rc4.SetKey(key, sizeof(key));
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x55);
    for (auto _ : state) {
        rc4.Process(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Rc4)->Arg(64 * 1024);

void BM_MessageMode(benchmark::State& state) {
    CSignalingEncryption& client = Pair().client;
    std::vector<uint8_t> message(static_cast<size_t>(state.range(0)), 0x20);
    for (auto _ : state) {
        client.Encrypt(message.data(), static_cast<uint32_t>(message.size()), true, 0);
        benchmark::DoNotOptimize(message.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MessageMode)->Arg(64)->Arg(300)->Arg(1400);

// Stream mode: one payload every time-stamp step, as the call router sends.
void BM_StreamModeSend(benchmark::State& state) {
    CSignalingEncryption& client = Pair().client;
    const uint32_t bytes = static_cast<uint32_t>(state.range(0)), samples = static_cast<uint32_t>(state.range(1));
    std::vector<uint8_t> payload(bytes, 0x11);
    uint32_t timestamp = 0;
    client.ResetStreams();
    for (auto _ : state) {
        client.Encrypt(payload.data(), bytes, false, timestamp);
        timestamp += samples;
        if (timestamp > 100000000u) {
            state.PauseTiming();
            client.ResetStreams();
            timestamp = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_StreamModeSend)->Args({160, 160})->Args({20, 160})->Args({320, 160});

// RTP receive: every packet in order, one payload each.
void BM_RtpDecrypt(benchmark::State& state) {
    CSignalingEncryption& receiver = Pair().receiver;
    const uint32_t bytes = static_cast<uint32_t>(state.range(0)), samples = static_cast<uint32_t>(state.range(1));
    std::vector<uint8_t> payload(bytes, 0x11);
    uint32_t timestamp = 0;
    uint16_t sequence = 0;
    receiver.ResetStreams();
    for (auto _ : state) {
        if (!receiver.DecryptRtpPayload(payload.data(), bytes, sequence, timestamp)) state.SkipWithError("refused");
        timestamp += samples;
        ++sequence;
        if (timestamp > 100000000u) {
            state.PauseTiming();
            receiver.ResetStreams();
            timestamp = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_RtpDecrypt)->Args({160, 160})->Args({20, 160})->Args({38, 160})->Args({320, 160});

// The service's half of a key exchange and the client's import.
void BM_KeyExchange(benchmark::State& state) {
    CKeyedPair& pair = Pair();
    Blob publicKey, sessionKey;
    pair.client.GetPublicKeyBlob(publicKey);
    for (auto _ : state) {
        pair.service.CreateSessionKey(publicKey, sessionKey);
        pair.client.ImportPeerKey(sessionKey);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyExchange);

}  // namespace

// The wire bytes of one frame of each connection type, as socat receives
// them and xxd shows them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "TestPeers.h"
#include "tcp64_support.h"

// This file's names, apart from those of the files compiled in its batch.
namespace tcp64_wire_test {

namespace {

using tcp64::CAsyncTcp64;
using tcp64::Recorder;

// A port that was free a moment ago.
uint16_t FreePort() {
    testpeers::RawListener listener;
    return listener.Port();
}

// Runs socat on a loopback port, writing what it receives through xxd -p;
// the engine connects (again, until socat listens), sends "abc" in `type`
// and closes. Returns xxd's text without line ends.
std::string WireBytes(uint32_t type) {
    const uint16_t port = FreePort();
    const std::string command =
        "socat -u TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr STDOUT | xxd -p";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    CAsyncTcp64 engine;
    Recorder recorder(engine);
    EXPECT_TRUE(engine.Init(tcp64::FrameworkLock(), 0, 1, false, false, nullptr));
    uint32_t id = 0;
    size_t from = 0;
    for (int attempt = 0; attempt < 400; ++attempt) {
        EXPECT_TRUE(engine.Connect(&recorder, nullptr, "127.0.0.1", port, id, type, false, nullptr, nullptr));
        tcp64::Event e;
        if (!recorder.Wait(
                [&](const tcp64::Event& x) {
                    return x.id == id && (x.kind == "connected" || x.kind == "connect error");
                },
                &e, 20000, &from))
            break;
        if (e.kind == "connected") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(engine.Send(id, "abc", 3, nullptr, nullptr));
    EXPECT_TRUE(engine.CloseConnection(id, nullptr));
    EXPECT_TRUE(recorder.Wait("closed", id));
    engine.Shutdown();  // no callback reaches the recorder after this
    engine.WaitForShutdown();
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    ::pclose(pipe);
    std::string bytes;
    for (char c : text)
        if (c != '\n') bytes += c;
    return bytes;
}

TEST(Tcp64Wire, OneFrameOfEachTypeAsSocatReceivesIt) {
    if (std::system("command -v socat >/dev/null && command -v xxd >/dev/null") != 0)
        GTEST_SKIP() << "socat or xxd missing";
    // Type 1: the ping and the identification request of the connect, then
    // the data frame (length, code 3, payload).
    EXPECT_EQ(WireBytes(CAsyncTcp64::ctTavAsyncSocket),
              "0000000001"
              "0000000005"
              "0000000303616263");
    EXPECT_EQ(WireBytes(CAsyncTcp64::ctSyncSocket), "00000003616263");
    EXPECT_EQ(WireBytes(CAsyncTcp64::ctRawSocket), "616263");
}

}  // namespace

}  // namespace tcp64_wire_test

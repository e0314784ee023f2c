// The test service's entry points over arbitrary input: frames of the
// connection server from three endpoints and scenario command lines. Each
// input is a sequence of records: a byte whose low two bits pick the sender
// (3: a command line), a length byte, then that many bytes. The service
// never runs its loop here; answers go nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/testservice/TestService.h"

namespace {

std::string g_home;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool home = [] {
        // Key containers go to a scratch folder, never to the user's; it
        // goes when the fuzzer ends.
        char pattern[] = "/tmp/talmo-fuzz-testservice-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) return false;
        g_home = made;
        setenv("TALMO_HOME", made, 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_home, ignored);
        });
        return true;
    }();
    if (!home) return 0;
    testservice::TServiceConfig config;
    std::string error;
    testservice::ParseServiceConfig(
        "[echo]\nnumbers = 1\n[account a]\npassword = p\ncontacts = b\n"
        "[account b]\npassword = q\ncontacts = a\n",
        config, error);
    testservice::CTestService service(std::move(config), nullptr);
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t sender = data[at] & 3;
        const size_t length = data[at + 1];
        at += 2;
        if (at + length > size) break;
        if (sender == 3)
            service.RunCommand(std::string(reinterpret_cast<const char*>(data + at), length));
        else
            service.OnConnectionDatagram(data + at, length, 0x0100007F, static_cast<uint16_t>(5000 + sender));
        at += length;
    }
    return 0;
}

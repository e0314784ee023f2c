// Fuzzes the registry's hive file decoder: any bytes must be refused or give
// a tree that encodes into a file which decodes into the same tree again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/Tree.h"

using namespace platform::registry::detail;

namespace {

// A valid header in front of the body: the checksum and length checks would
// turn nearly every input away before the key tree is read.
std::string WithHeader(std::string_view body) {
    Node empty;
    std::string file = Encode(empty, 1).substr(0, kHeaderSize);
    const uint32_t crc = Crc32(body);
    const uint64_t length = body.size();
    for (int i = 0; i < 4; ++i) file[12 + i] = static_cast<char>(crc >> (8 * i));
    for (int i = 0; i < 8; ++i) file[24 + i] = static_cast<char>(length >> (8 * i));
    file.append(body);
    return file;
}

void Check(const std::string& file) {
    Node root;
    uint64_t stamp = 0;
    std::string reason;
    if (!Decode(file, root, stamp, &reason)) {
        if (reason.empty()) std::abort();
        return;
    }
    const std::string encoded = Encode(root, stamp);
    Node again;
    uint64_t stampAgain = 0;
    if (!Decode(encoded, again, stampAgain) || stampAgain != stamp) std::abort();
    if (Encode(again, stampAgain) != encoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Check(std::string(input));
    Check(WithHeader(input));
    return 0;
}

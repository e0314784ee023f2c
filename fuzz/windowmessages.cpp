// Fuzzes the table file of registered window messages: whatever the file
// holds, registering a name gives 0 or a number in the registered range
// whose line names it, the same number every time.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/Case.h"
#include "platform/win/WindowMessages.h"

using namespace platform::win;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The table lives in the runtime folder under TALMO_HOME: a folder of
    // this run only.
    static char pattern[] = "/tmp/talmo-fuzz-winmsg-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    ::setenv("TALMO_HOME", pattern, 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string name = in.ConsumeRandomLengthString(300);
    const std::string table = in.ConsumeBytesAsString(in.remaining_bytes());
    if (RegisterWindowMessage("fuzz") == 0) std::abort();  // makes the folder
    const std::string path = RegisteredMessageTablePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(table.data(), static_cast<std::streamsize>(table.size()));
    }
    const uint32_t number = RegisterWindowMessage(name);
    const bool valid = !name.empty() && name.size() <= kMaxRegisteredMessageName &&
                       name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    if (!valid) {
        if (number != 0) std::abort();
        return 0;
    }
    if (number == 0) return 0;  // every number taken
    if (number < kFirstRegisteredMessage || number > kLastRegisteredMessage) std::abort();
    if (RegisterWindowMessage(name) != number) std::abort();
    // The number's line holds the name (without regard to case as every name
    // of the system compares: "\xC5\xBF", long s, is the name "S"); the
    // table as it was stays in front.
    const std::string now = ReadFile(path);
    if (now.compare(0, table.size(), table) != 0) std::abort();
    std::vector<std::string> lines;
    for (size_t start = 0; start < now.size();) {
        size_t end = now.find('\n', start);
        if (end == std::string::npos) end = now.size();
        lines.push_back(now.substr(start, end - start));
        start = end + 1;
    }
    const size_t line = number - kFirstRegisteredMessage;
    if (line >= lines.size() || !platform::text::EqualsNoCase(lines[line], name)) std::abort();
    return 0;
}

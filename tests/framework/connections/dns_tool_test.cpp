// talmo-tool resolve against dnsmasq: every query type prints what dig
// prints for the same server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "dns_test_support.h"

namespace {

using namespace dns_test;
using Strings = std::vector<std::string>;

// Runs the built talmo-tool through the shell and compares its output text with what is expected.
// Each test starts its own dnsmasq on loopback and passes that address with --server. Successful
// look-ups are checked against dig on the same server, failures against exact texts and exit
// statuses. Where the binary is absent, the tests skip.
const std::string kTool = std::string(TALMO_BINARY_DIR) + "/tools/talmo-tool";

// Sorted because DigAnswers sorts too, so the order a server gives its answers in does not matter.
// Duplicates stay and count.
Strings Lines(const std::string& text) {
    Strings lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(DnsTool, ResolveAnswersAsDig) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "talmo-tool is not built";
    // The host-record gives target.test both its address and its PTR record, and is the known name
    // the alias needs.
    Dnsmasq server({"--address=/host.test/10.1.2.3", "--host-record=target.test,10.9.8.7",
                    "--cname=alias.test,target.test", "--mx-host=mail.test,mx1.test,10",
                    "--mx-host=mail.test,mx2.test,20", "--txt-record=txt.test,v=spf1 -all,second"});
    ASSERT_TRUE(server.IsRunning()) << server.GetLog();
    struct Case {
        const char* name;
        const char* type;
        const char* digName;
    } cases[] = {
        {"host.test", "A", "host.test"},
        {"mail.test", "MX", "mail.test"},
        {"10.9.8.7", "PTR", "7.8.9.10.in-addr.arpa"},
        {"txt.test", "TXT", "txt.test"},
        {"alias.test", "CNAME", "alias.test"},
    };
    for (const Case& c : cases) {
        const std::string output = RunCommand(kTool + " resolve " + c.name + " --type " + c.type + " --server " +
                                              server.GetServer() + " 2>&1");
        EXPECT_EQ(Lines(output), DigAnswers(server.GetPort(), c.digName, c.type)) << c.type << ": " << output;
    }
}

TEST(DnsTool, ResolveReportsFailures) {
    if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << "talmo-tool is not built";
    Dnsmasq server({"--address=/host.test/10.1.2.3"});
    ASSERT_TRUE(server.IsRunning()) << server.GetLog();
    // The echo adds the tool's exit status as a last line: 1 for a failed look-up, 2 for wrong
    // usage.
    EXPECT_EQ(RunCommand(kTool + " resolve missing.test --server " + server.GetServer() + " 2>&1; echo $?"),
              "talmo-tool: resolve: The name does not exist\n1\n");
    // Refused before anything is asked.
    EXPECT_EQ(RunCommand(kTool + " resolve host.test --type SOA 2>&1; echo $?"),
              "usage: talmo-tool resolve NAME [--type A|MX|PTR|TXT|CNAME] [--server IP[:PORT]]\n2\n");
}

}  // namespace

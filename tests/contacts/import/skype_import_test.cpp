// The Skype client's protocol against a scripted Skype program behind a
// link of the test's own: the commands it sends, the results and entries it
// delivers, and what it does with answers it must not trust.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "contacts/import/SkypeImport.h"

namespace {

namespace win = platform::win;
using contacts::import::CSkypeImport;
using contacts::import::ISkypeLink;

constexpr uint32_t kDiscover = 0xC101;
constexpr uint32_t kAttach = 0xC102;
const win::HWND kSkype = win::HwndFromValue(0x5001);
const win::HWND kStranger = win::HwndFromValue(0x5002);
const win::HWND kOwn = win::HwndFromValue(0x5003);

// A Skype program: answers the discover broadcast with `attach` and each
// command with what `answer` gives ("" none). Replies arrive while the
// client is still sending, as they may on the hidden window's thread.
class FakeSkype final : public ISkypeLink {
public:
    std::function<std::string(const std::string&)> answer;
    win::LPARAM attach = CSkypeImport::kAttachSuccess;
    bool silent = false;
    std::vector<std::string> commands;
    uint32_t timeout = 0;  // the armed time-out, 0 none
    int opens = 0, closes = 0;
    CSkypeImport* client = nullptr;

    bool Open(CSkypeImport& c) override {
        client = &c;
        ++opens;
        c.OnWindowReady(kDiscover, kAttach);
        return true;
    }
    void Close() override { ++closes; }
    win::HWND OwnWindow() override { return kOwn; }
    bool Send(win::HWND peer, const std::string& command) override {
        if (peer != kSkype) return false;
        commands.push_back(command);
        if (answer) {
            const std::string reply = answer(command);
            if (!reply.empty()) Reply(kSkype, reply);
        }
        return true;
    }
    void BroadcastDiscover() override {
        if (!silent) Message(kAttach, win::WPARAM(kSkype), attach);
    }
    void SetTimeout(uint32_t ms) override { timeout = ms; }
    void KillTimeout() override { timeout = 0; }

    void Reply(win::HWND from, const std::string& text) {
        std::string bytes = text;
        win::COPYDATASTRUCT copy{0, static_cast<win::DWORD>(bytes.size() + 1), bytes.data()};
        Message(win::WM_COPYDATA, reinterpret_cast<win::WPARAM>(from), reinterpret_cast<win::LPARAM>(&copy));
    }
    void Message(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
        win::LRESULT result = 0;
        client->OnWindowMessage(message, wParam, lParam, result);
    }
    int Count(const std::string& part) const {
        int n = 0;
        for (const auto& c : commands) n += c.find(part) != std::string::npos;
        return n;
    }
};

std::string FriendList(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? ", " : "") + std::string("friend") + std::to_string(i);
    return list;
}

// A Skype program of `protocol` whose friends have the given statuses.
std::function<std::string(const std::string&)> Program(int protocol, std::map<std::string, std::string> friends,
                                                       std::string userStatus = "ONLINE", std::string listText = "") {
    return [=](const std::string& command) -> std::string {
        const bool ids = command.rfind('#', 0) == 0;
        const std::string id = ids ? command.substr(0, command.find('^') + 1) + " " : "";
        const std::string body = ids ? command.substr(id.size()) : command;
        if (body == "PROTOCOL 99999") return "PROTOCOL " + std::to_string(protocol);
        if (body == "GET USERSTATUS") return "USERSTATUS " + userStatus;
        if (body == "SET USERSTATUS ONLINE") return "CONNSTATUS ONLINE";
        if (body == "SEARCH FRIENDS") {
            std::string list = listText;
            if (list.empty())
                for (const auto& [name, status] : friends) list += (list.empty() ? "" : ", ") + name;
            return id + "USERS " + list;
        }
        if (body.rfind("GET USER ", 0) == 0) {
            const std::string rest = body.substr(9);
            const std::string name = rest.substr(0, rest.find(' '));
            const std::string what = rest.substr(name.size() + 1);
            if (what == "ONLINESTATUS") return id + "USER " + name + " ONLINESTATUS " + friends.at(name);
            return id + "USER " + name + " FULLNAME Full " + name;
        }
        return "";
    };
}

struct SkypeRun {
    FakeSkype skype;
    CSkypeImport client{skype};
    explicit SkypeRun(std::function<std::string(const std::string&)> program) { skype.answer = std::move(program); }
    SkypeRun(std::function<std::string(const std::string&)> program, CSkypeImport::TAskSwitchOnline ask)
        : client(skype, std::move(ask)) {
        skype.answer = std::move(program);
    }
};

TEST(SkypeImport, PlainProtocolAsksEighteenFriends) {
    std::map<std::string, std::string> friends;
    for (int i = 0; i < 25; ++i) friends["friend" + std::to_string(i)] = "ONLINE";
    SkypeRun run(Program(3, friends, "ONLINE", FriendList(25)));
    run.client.Start(nullptr, 0);
    EXPECT_EQ(run.client.GetResult(), CSkypeImport::resSuccess);
    EXPECT_EQ(run.skype.Count(" FULLNAME"), 18);
    const auto results = run.client.GetResults();
    ASSERT_EQ(results.size(), 18u);
    EXPECT_EQ(results[0], "Full friend0 <friend0><#OFFLINE#>");
    EXPECT_EQ(run.skype.timeout, 0u);
}

TEST(SkypeImport, CommandIdsSortFriendsByStatus) {
    SkypeRun run(Program(7, {{"alice", "ONLINE"}, {"bob", "SKYPEOUT"}, {"carol", "AWAY"}, {"dan", "NA"}}));
    run.client.Start(nullptr, 0);
    EXPECT_EQ(run.client.GetResult(), CSkypeImport::resSuccess);
    EXPECT_EQ(run.client.GetResults(),
              (std::vector<std::string>{"Full bob <bob><#SKYPEOUT#>", "Full dan <dan><#NA#>",
                                        "Full carol <carol><#AWAY#>", "Full alice <alice><#ONLINE#>"}));
    EXPECT_EQ(run.skype.Count("#1296_skype_out^ GET USER bob FULLNAME"), 1);
    EXPECT_EQ(run.skype.Count("ONLINESTATUS"), 4);
}

TEST(SkypeImport, FriendWithoutListedStatusIsNotAskedAndTheRunFails) {
    SkypeRun run(Program(7, {{"alice", "ONLINE"}, {"bob", "DND"}}));
    run.client.Start(nullptr, 0);
    EXPECT_EQ(run.client.GetResult(), CSkypeImport::resError);
    EXPECT_EQ(run.client.GetResults(), std::vector<std::string>{"Full alice <alice><#ONLINE#>"});
    EXPECT_EQ(run.skype.Count("GET USER bob FULLNAME"), 0);
}

TEST(SkypeImport, FriendListItems) {
    struct Case {
        std::string list;
        std::vector<std::string> asked;
    };
    const std::string longName(120, 'x');
    const Case cases[] = {
        {"alice, , bob, , ", {"alice", "bob"}},
        {"alice", {"alice"}},
        // Names that cannot stand in a command as one word are skipped.
        {longName + ", bob", {"bob"}},
        {"al ice, bob", {"bob"}},
    };
    for (const auto& c : cases) {
        SkypeRun run(Program(3, {}, "ONLINE", c.list));
        run.client.Start(nullptr, 0);
        std::vector<std::string> asked;
        for (const auto& command : run.skype.commands)
            if (command.rfind("GET USER ", 0) == 0) asked.push_back(command.substr(9, command.rfind(' ') - 9));
        EXPECT_EQ(asked, c.asked) << c.list;
        EXPECT_EQ(run.client.GetResult(), CSkypeImport::resSuccess) << c.list;
    }
}

TEST(SkypeImport, EmptyFullNameAndUtf8Names) {
    SkypeRun run([](const std::string& command) -> std::string {
        if (command == "PROTOCOL 99999") return "PROTOCOL 2";
        if (command == "GET USERSTATUS") return "USERSTATUS ONLINE";
        if (command == "SEARCH FRIENDS") return "USERS bob, rene";
        if (command == "GET USER bob FULLNAME") return "USER bob FULLNAME ";
        return "USER rene FULLNAME Ren\xC3\xA9";
    });
    run.client.Start(nullptr, 0);
    EXPECT_EQ(run.client.GetResults(),
              (std::vector<std::string>{"??? <bob><#OFFLINE#>", "Ren\xC3\xA9 <rene><#OFFLINE#>"}));
}

TEST(SkypeImport, AttachAnswers) {
    struct Case {
        win::LPARAM attach;
        bool silent;
        CSkypeImport::EResult result;
    };
    const Case cases[] = {
        {CSkypeImport::kAttachRefused, false, CSkypeImport::resRefused},
        {CSkypeImport::kAttachNotAvailable, false, CSkypeImport::resNotOnline},
        {0, true, CSkypeImport::resNotOnline},
    };
    for (const auto& c : cases) {
        SkypeRun run(Program(3, {{"alice", "ONLINE"}}));
        run.skype.attach = c.attach;
        run.skype.silent = c.silent;
        run.client.Start(nullptr, 0);
        if (c.silent) {
            EXPECT_EQ(run.skype.timeout, CSkypeImport::kAttachTimeoutMs);
            run.client.OnTimeout();
        }
        EXPECT_EQ(run.client.GetResult(), c.result);
        EXPECT_TRUE(run.skype.commands.empty());
    }
}

TEST(SkypeImport, PendingAuthorisationTimesOut) {
    SkypeRun run(Program(3, {{"alice", "ONLINE"}}));
    run.skype.attach = CSkypeImport::kAttachPending;
    run.client.Start(nullptr, 0);
    EXPECT_EQ(run.client.GetResult(), CSkypeImport::resPending);
    EXPECT_EQ(run.skype.timeout, CSkypeImport::kAuthorisationTimeoutMs);
    run.client.OnTimeout();
    EXPECT_EQ(run.client.GetResult(), CSkypeImport::resNotOnline);
}

TEST(SkypeImport, AccessDenied) {
    for (const int protocol : {3, 7}) {
        SkypeRun run([&](const std::string& command) -> std::string {
            if (command == "PROTOCOL 99999") return "PROTOCOL " + std::to_string(protocol);
            if (command == "GET USERSTATUS") return "USERSTATUS ONLINE";
            return "ERROR 7 Access denied";
        });
        run.client.Start(nullptr, 0);
        EXPECT_EQ(run.client.GetResult(), protocol < 4 ? CSkypeImport::resOldVersionOfSkype : CSkypeImport::resError);
    }
}

TEST(SkypeImport, TheWholeProtocolNumberCounts) {
    SkypeRun run(Program(12, {{"alice", "ONLINE"}}));
    run.client.Start(nullptr, 0);
    EXPECT_EQ(run.skype.Count("#1296_search_friends^ SEARCH FRIENDS"), 1);
    EXPECT_EQ(run.client.GetResult(), CSkypeImport::resSuccess);
}

TEST(SkypeImport, OnlyTheAttachedWindowIsThePeer) {
    SkypeRun run(Program(3, {{"alice", "ONLINE"}}));
    run.skype.answer = [](const std::string& command) -> std::string {
        return command == "PROTOCOL 99999" ? "PROTOCOL 3" : "";
    };
    run.client.Start(nullptr, 0);
    ASSERT_EQ(run.skype.commands.back(), "GET USERSTATUS");
    // Another program's replies and attach answers change nothing (the last
    // reply is not taken again either).
    const size_t sent = run.skype.commands.size();
    run.skype.Reply(kStranger, "USERSTATUS ONLINE");
    run.skype.Message(kAttach, win::WPARAM(kStranger), CSkypeImport::kAttachRefused);
    EXPECT_EQ(run.skype.commands.size(), sent);
    EXPECT_EQ(run.client.GetResult(), CSkypeImport::resPending);
    run.skype.Reply(kSkype, "USERSTATUS ONLINE");
    EXPECT_EQ(run.skype.commands.back(), "SEARCH FRIENDS");
}

TEST(SkypeImport, SkypeGoesOnlineOnlyWhenTheUserAgrees) {
    for (const bool agree : {false, true}) {
        int asked = 0;
        SkypeRun run(Program(3, {{"alice", "ONLINE"}}, "LOGGEDOUT"), [&] {
            ++asked;
            return agree;
        });
        run.skype.answer = [inner = Program(3, {{"alice", "ONLINE"}}, "LOGGEDOUT")](const std::string& command) {
            // Stays connected after switching so that the run can be stopped.
            return command.rfind("GET USER", 0) == 0 && command != "GET USERSTATUS" ? std::string() : inner(command);
        };
        run.client.Start(nullptr, 0);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(run.skype.Count("SET USERSTATUS ONLINE"), agree ? 1 : 0);
        if (!agree) {
            EXPECT_EQ(run.client.GetResult(), CSkypeImport::resNotOnline);
            continue;
        }
        EXPECT_EQ(run.skype.commands.back(), "GET USER alice FULLNAME");
        run.client.RequestStop();
        EXPECT_EQ(run.client.GetResult(), CSkypeImport::resStopRequest);
        EXPECT_EQ(run.skype.commands.back(), "SET USERSTATUS LOGGEDOUT");
    }
}

TEST(SkypeImport, StartAfterAFinishedRunStartsAnew) {
    SkypeRun run(Program(3, {{"alice", "ONLINE"}}));
    run.client.Start(nullptr, 0);
    ASSERT_EQ(run.client.GetResult(), CSkypeImport::resSuccess);
    run.skype.answer = Program(3, {{"bob", "ONLINE"}});
    run.client.Start(nullptr, 0);
    EXPECT_EQ(run.skype.opens, 2);
    EXPECT_EQ(run.skype.closes, 1);
    EXPECT_EQ(run.client.GetResults(), std::vector<std::string>{"Full bob <bob><#OFFLINE#>"});
    run.client.Stop();
    EXPECT_EQ(run.skype.closes, 2);
}

}  // namespace

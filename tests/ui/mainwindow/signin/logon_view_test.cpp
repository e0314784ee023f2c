// What a logon changes in the main window's view: the account elements the
// service lets be seen, the start page, and the online contacts asked for
// while signed in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/mainwindow/signin/LogonView.h"

namespace logon_view_test {

using namespace ui::mainwindow;

class CHost final : public ILogonViewHost {
public:
    bool HasSkinElement(const std::string& id) override { return skin.count(id) != 0; }
    void ShowSkinElement(const std::string& id, bool show) override { Note((show ? "show " : "hide ") + id); }
    bool ShowsCredits() override { return credits; }
    bool ShowsFreeDays() override { return freeDays; }
    bool ShowsBuyButton() override { return buy; }
    bool ShowsOnlineContacts(int32_t& value) override {
        value = interval;
        return online;
    }
    bool IsLoggedOn() override { return loggedOn; }
    void RequestOnlineContacts() override { Note("online contacts asked"); }
    void ShowStartPage() override { Note("start page"); }
    void ReloadOwnNumbers() override { Note("own numbers"); }
    void ClearAccountNotice() override { Note("no notice"); }
    void HandConnectionSpeed() override { Note("connection speed"); }
    void SetTimer(uint32_t id, uint32_t ms) override { Note("timer " + std::to_string(id) + " " + std::to_string(ms)); }
    void KillTimer(uint32_t id) override { Note("no timer " + std::to_string(id)); }
    void Note(const std::string& what) { noted.push_back(what); }

    std::set<std::string> skin{"credits", "freedays", "buycredit", "infotip"};
    bool credits = true, freeDays = true, buy = true, online = false, loggedOn = true;
    int32_t interval = 600000;
    std::vector<std::string> noted;
};

TEST(LogonView, TheServiceChoosesTheAccountElementsAndTheOnlineContacts) {
    struct TCase {
        const char* what;
        void (*set)(CHost&);
        std::vector<std::string> noted;
    };
    const std::vector<std::string> tail{"start page", "own numbers", "connection speed", "no notice", "no timer 40"};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const TCase cases[] = {
        {"everything allowed", [](CHost&) {},
         with({"show credits", "show freedays", "show buycredit", "show infotip"})},
        {"no credits, no buy button",
         [](CHost& h) {
             h.credits = false;
             h.buy = false;
         },
         with({"hide credits", "show freedays", "hide buycredit", "show infotip"})},
        {"a skin without them", [](CHost& h) { h.skin.clear(); }, tail},
        {"the online contacts",
         [](CHost& h) {
             h.skin.clear();
             h.online = true;
             h.interval = 30000;
         },
         {"start page", "own numbers", "connection speed", "no notice", "online contacts asked", "timer 40 30000"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CHost host;
        c.set(host);
        CLogonView view(host);
        view.OnLoggedOn();
        EXPECT_EQ(host.noted, c.noted);
    }
}

TEST(LogonView, TheOnlineContactsAreAskedForWhileSignedInAndTheTimerStopsAfter) {
    CHost host;
    CLogonView view(host);
    EXPECT_FALSE(view.OnTimer(41));
    EXPECT_TRUE(view.OnTimer(kTimerOnlineContacts));
    host.loggedOn = false;
    EXPECT_TRUE(view.OnTimer(kTimerOnlineContacts));
    EXPECT_EQ(host.noted, (std::vector<std::string>{"online contacts asked", "no timer 40"}));
}

}  // namespace logon_view_test

#pragma once
// The import flows' host in the tests: its kernel requests go to the local
// test service over a logged-on client and the replies come back to the
// flow as the dialog would hand them on; the contact list is a real contact
// table, the profile and registry are maps, and the dialog's timers run on
// a clock that only the test moves.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contacts/ContactTable.h"
#include "contacts/import/ImportFlow.h"
#include "tests/tools/testservice/ServiceClient.h"
#include "tools/testservice/TestService.h"

namespace importtest {

using contacts::import::CImportFlow;
using Msg = CVoipSignalingMessageV2;

class CServiceHost final : public contacts::import::IImportHost {
public:
    struct TSent {
        std::string kind;  // "search", "add", "mail"
        uint16_t id = 0;
        uint64_t at = 0;   // the fake clock when sent
        std::string text;  // the searched address, the added name, the mail's parameters
        CContact contact;
    };

    CServiceHost() {
        testservice::TServiceConfig config;
        std::string error;
        EXPECT_TRUE(
            testservice::LoadServiceConfig(TALMO_SOURCE_DIR "/tools/testservice/testservice.ini", config, error))
            << error;
        m_service = std::make_unique<testservice::CTestService>(std::move(config), [this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_logLock);
            m_log.push_back(line);
        });
        EXPECT_TRUE(m_service->Start({}, error)) << error;
        m_client = std::make_unique<servicetest::ServiceClient>(m_service->Ports().m_connection);
        EXPECT_TRUE(m_client->Connect());
        Msg answer;
        EXPECT_EQ(m_client->Logon("bob", "bob-test", answer), 1);
    }
    ~CServiceHost() override {
        m_client.reset();
        m_service->Stop();
    }

    void SetFlow(CImportFlow& flow) { m_flow = &flow; }
    testservice::CTestService& Service() { return *m_service; }
    CContactTable& Contacts() { return m_contacts; }

    // Hands the service's replies to the flow until no answered request is
    // left (requests the service keeps silent on wait for their timers).
    void Pump() {
        while (!m_pending.empty()) {
            Msg reply;
            if (!m_client->Receive(reply)) {
                ADD_FAILURE() << "the service did not answer";
                return;
            }
            Deliver(reply);
        }
    }
    // Moves the clock; the timers that fall due fire in order, each followed
    // by the replies its work brings.
    void Advance(uint64_t ms) {
        const uint64_t end = m_now + ms;
        for (;;) {
            auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
            if (next == m_timers.end() || next->second > end) break;
            m_now = next->second;
            const uint32_t id = next->first;
            m_timers.erase(next);
            m_flow->OnTimer(id);
            Pump();
        }
        m_now = end;
    }
    // Requests whose replies the service will not send (its "silent" rules).
    void ExpectSilence(bool silent) { m_silent = silent; }

    std::vector<TSent> sent;
    std::vector<std::string> messages;
    std::vector<std::pair<int32_t, std::string>> handOvers;
    int closed = 0, shown = 0, busy = 0, busyEnded = 0;
    bool loggedOn = true;
    std::string separator = ",";
    std::map<std::string, uint32_t> profile;
    std::map<std::string, std::map<std::string, std::string>> registry;
    int32_t today = 20261219;
    std::map<int32_t, int32_t> daysSince;  // date -> days; unknown dates are today

    // ---- IImportHost ------------------------------------------------------------
    bool IsLoggedOn() override { return loggedOn; }
    bool SearchUsersV3(uint16_t& id, const CVoipSignalingTypes::IESearchInfoV3& search) override {
        Msg m;
        m.SearchInfoV3Present = true;
        m.SearchInfoV3 = search;
        return Request("search", id, m, 8, search.SearchText, {});
    }
    bool SearchUsers(uint16_t& id, const CVoipSignalingTypes::IESearchInfoV2& search) override {
        Msg m;
        m.SearchInfoV2Present = true;
        m.SearchInfoV2 = search;
        return Request("search", id, m, 8, search.SearchText, {});
    }
    bool SendContactRequest(uint16_t& id, const CContact& contact) override {
        Msg m;
        m.UsernameV1Present = true;
        m.UsernameV1.Username = contact.m_UserName;
        m.UserInfoV2Present = true;
        ContactToUserInfo(contact, m.UserInfoV2);
        return Request("add", id, m, 5, contact.m_UserName, contact);
    }
    bool SendMailRequest(const CVoipSignalingTypes::IEMailRequestV1& request) override {
        Msg m;
        m.MailRequestV1Present = true;
        m.MailRequestV1 = request;
        uint16_t id = 0;
        return Request("mail", id, m, 22, request.Text4, {});
    }
    void EndMailRequest() override { m_pending.erase(kMailId); }
    bool IsRequestPending(uint16_t id) override { return m_pending.count(id) != 0; }
    bool RemoveRequest(uint16_t id) override { return m_pending.erase(id) != 0; }
    bool FindContact(const std::string& name, int32_t type, CContact& contact) override {
        return m_contacts.ContactTable_FindContact(name, type, contact);
    }
    bool GetFirstContact(CContact& contact) override { return m_contacts.ContactTable_GetFirstContact(contact); }
    bool GetNextContact(CContact& contact) override { return m_contacts.ContactTable_GetNextContact(contact); }
    bool IsValidEmailAddress(const std::string& text) override {
        const size_t at = text.find('@');
        return at != std::string::npos && at > 0 && text.find('.', at) != std::string::npos &&
               text.find(' ') == std::string::npos;
    }
    void GetOwnAccount(std::string& email, std::string& user, std::string& display) override {
        email = "bob@talmo.test";
        user = "bob";
        display = "Bob";
    }
    std::string GetStoredUsername() override { return "bob"; }
    std::string GetListSeparator() override { return separator; }
    uint32_t ReadProfileInt(const std::string& name) override { return profile.count(name) ? profile[name] : 0; }
    void WriteProfileInt(const std::string& name, uint32_t value) override { profile[name] = value; }
    std::string ReadRegistryString(const std::string& path, const std::string& name) override {
        const auto key = registry.find(path);
        if (key == registry.end() || key->second.count(name) == 0) return {};
        return key->second.at(name);
    }
    void WriteRegistryString(const std::string& path, const std::string& name, const std::string& value) override {
        registry[path][name] = value;
    }
    void DeleteRegistryTree(const std::string& path) override { registry.erase(path); }
    int32_t Today() override { return today; }
    int32_t DaysSince(int32_t date) override { return daysSince.count(date) ? daysSince[date] : 0; }
    std::string CompanyName() override { return "Talmo"; }
    std::string ProductName() override { return "Talmo"; }
    void SetTimer(uint32_t id, uint32_t ms) override { m_timers[id] = m_now + ms; }
    void KillTimer(uint32_t id) override { m_timers.erase(id); }
    void Close() override { ++closed; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void RunBusy(const std::string&) override { ++busy; }
    void EndBusy() override { ++busyEnded; }
    void OnSearchShown() override { ++shown; }
    void HandOver(int32_t mode, const std::string& picks) override { handOvers.emplace_back(mode, picks); }
    std::string Text(uint32_t id) override { return id == 559 ? "code %d" : "text " + std::to_string(id); }

    std::vector<std::string> Searched() const {
        std::vector<std::string> list;
        for (const auto& s : sent)
            if (s.kind == "search") list.push_back(s.text);
        return list;
    }
    std::vector<TSent> Of(const std::string& kind) const {
        std::vector<TSent> list;
        for (const auto& s : sent)
            if (s.kind == kind) list.push_back(s);
        return list;
    }
    bool Logged(const std::string& text) {
        std::lock_guard<std::mutex> guard(m_logLock);
        for (const auto& line : m_log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    static constexpr uint16_t kMailId = 0xFFFF;

    bool Request(const char* kind, uint16_t& id, Msg& m, int32_t type, const std::string& text,
                 const CContact& contact) {
        if (!loggedOn) return false;
        id = std::string(kind) == "mail" ? kMailId : ++m_nextId;
        if (id != kMailId) {
            m.QueryIdV1Present = true;
            m.QueryIdV1 = id;
        }
        sent.push_back({kind, id, m_now, text, contact});
        if (!m_silent) m_pending[id] = kind;
        m_client->Send(m, type);
        return true;
    }
    void Deliver(const Msg& reply) {
        const int32_t type = reply.HeaderV2.MessageType;
        const uint16_t id = type == 121 ? kMailId : static_cast<uint16_t>(reply.QueryIdV1);
        if (m_pending.count(id) == 0) return;  // given up: the kernel drops it
        if (type == 108) {
            const bool last = !reply.UserInfoV2ListPresent && !reply.UserInfoV2Present;
            if (last || reply.ResultV1.ResultCode != 1) m_pending.erase(id);
            m_flow->OnSearchReply(id, 0, &reply);
        } else if (type == 105) {
            m_pending.erase(id);
            m_flow->OnAddContactReply(id, 0, &reply);
        } else if (type == 121) {
            m_pending.erase(id);
            m_flow->OnMailReply(&reply);
        }
    }

    std::unique_ptr<testservice::CTestService> m_service;
    std::unique_ptr<servicetest::ServiceClient> m_client;
    std::mutex m_logLock;
    std::vector<std::string> m_log;
    CImportFlow* m_flow = nullptr;
    CContactTable m_contacts;
    std::map<uint16_t, std::string> m_pending;
    std::map<uint32_t, uint64_t> m_timers;
    uint64_t m_now = 0;
    uint16_t m_nextId = 0;
    bool m_silent = false;
};

}  // namespace importtest

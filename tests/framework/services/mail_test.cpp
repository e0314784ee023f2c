// Mail through the mail proxy: the proxy message's bytes and dump, and the
// mail service's requests driven through its session callbacks: what it
// hands the proxy, every way a request ends, cancelling, refused header
// fields and the bounded wait of the shut-down.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/services/mail/Mail.h"
#include "framework/services/mail/MailProxyMessage.h"
#include "tests/framework/messaging/messaging_test_support.h"
#include "tests/framework/services/wire_support.h"

// This file's names, apart from those of the files compiled in its batch.
namespace mail_test {

namespace {

namespace mail = Tav::Ng::Mail;
using mail::CMailProxyMessage;
using mail::_Private::CMail;
using messaging_test::Hex;
using services_test::Encode;
using services_test::Record;
using services_test::StringField;
using Tav::Ng::Messaging::CBinaryField;
using Tav::Ng::Synchronization::CFrameworkLock;
using Bytes = std::vector<uint8_t>;

// The first 8 bytes of the MD5 digest of each IE name (md5sum).
constexpr const char* kMessageType = "20b67ff6d86442b2";
constexpr const char* kResult = "8eea62084ca7e541";
constexpr const char* kZelProductNumber = "2b04838024290e41";
constexpr const char* kMailHeader = "5e1892f2ffd541fc";
constexpr const char* kMailBody = "5f4f6b546507cc29";

// A message that carries another one in a binary field, as a portal
// message carries its end points' payload.
class CCarrier : public Tav::Ng::Messaging::CMessage {
public:
    class IEPayload : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(IEPayload, "Payload")
        CBinaryField Data;
    };
    CCarrier() { BuildIETable(); }
    IEPayload m_payload;
};

class MailProxyMessage : public ::testing::Test {
protected:
    CFrameworkLock m_lock;
    CMailProxyMessage m_message;
};

TEST_F(MailProxyMessage, RequestAndAnswersOnTheWire) {
    struct Row {
        const char* name;
        void (*build)(CMailProxyMessage&);
        std::string wire;
    };
    const Row rows[] = {
        {"mail request",
         [](CMailProxyMessage& m) {
             m.m_mailBody.Html = true;
             m.m_mailBody.Body = "<b>hi</b>";
             m.m_mailBody.SetPresent(true);
             m.m_messageType.Type = CMailProxyMessage::SendMail;
             m.m_messageType.SetPresent(true);
             m.m_zelProductNumber.Value = 193;
             m.m_zelProductNumber.SetPresent(true);
             m.m_mailHeader.From = "a@x";
             m.m_mailHeader.To = "b@y";
             m.m_mailHeader.Subject = "S";
             m.m_mailHeader.SetPresent(true);
         },
         // Declaration order; empty Cc and Bcc still travel.
         Record(kMessageType, "01 00000001") + Record(kZelProductNumber, "01 000000C1") +
             Record(kMailHeader, "01" + StringField("a@x") + StringField("b@y") + StringField("") + StringField("") +
                                     StringField("S")) +
             Record(kMailBody, "01 01" + StringField("<b>hi</b>"))},
        {"success",
         [](CMailProxyMessage& m) {
             m.m_result.bSuccess = true;
             m.m_result.SetPresent(true);
         },
         Record(kResult, "01 01" + StringField(""))},
        {"failure",
         [](CMailProxyMessage& m) {
             m.m_result.bSuccess = false;
             m.m_result.sDescription = "Mailbox full";
             m.m_result.SetPresent(true);
         },
         Record(kResult, "01 00" + StringField("Mailbox full"))},
        {"negative product number, plain body",
         [](CMailProxyMessage& m) {
             m.m_zelProductNumber.Value = -2;
             m.m_zelProductNumber.SetPresent(true);
             m.m_mailBody.Body = "x";
             m.m_mailBody.SetPresent(true);
         },
         Record(kZelProductNumber, "01 FFFFFFFE") + Record(kMailBody, "01 00" + StringField("x"))},
    };
    for (const Row& row : rows) {
        CMailProxyMessage message;
        row.build(message);
        const Bytes bytes = Encode(message);
        EXPECT_EQ(bytes, Hex(row.wire)) << row.name;
        CMailProxyMessage back;
        ASSERT_TRUE(back.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()))) << row.name;
        EXPECT_EQ(Encode(back), bytes) << row.name;
        EXPECT_EQ(back.m_result.IsPresent(), message.m_result.IsPresent()) << row.name;
        EXPECT_EQ(back.m_mailHeader.IsPresent(), message.m_mailHeader.IsPresent()) << row.name;
        EXPECT_EQ(back.m_mailHeader.To.Get(), message.m_mailHeader.To.Get()) << row.name;
        EXPECT_EQ(back.m_mailBody.Html.Get(), message.m_mailBody.Html.Get()) << row.name;
    }
}

TEST_F(MailProxyMessage, DumpNamesTheTypeAndPadsTheFieldNames) {
    m_message.m_messageType.Type = CMailProxyMessage::SendMail;
    m_message.m_messageType.SetPresent(true);
    m_message.m_result.sDescription = "d";
    m_message.m_result.SetPresent(true);
    m_message.m_mailHeader.SetPresent(true);
    std::string dump = m_message.Dump();
    for (const char* text : {"SendMail (1)", "bSuccess    ", "sDescription", "From   ", "Bcc    ", "Subject"})
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    m_message.m_messageType.Type = static_cast<CMailProxyMessage::EMessageType>(7);
    dump = m_message.Dump();
    EXPECT_NE(dump.find("Unknown (7)"), std::string::npos) << dump;
}

// The portal layer as the mail service sees it: records the sessions asked
// for and answers as the test says.
class CFakeSessions final : public mail::IMailSessions {
public:
    bool StartSession(uint32_t portal, Tav::Ng::Messaging::CMessage& payload, Tav::Ng::PortalV2::ISession* callback,
                      uint32_t userValue, uint32_t& session) override {
        ++starts;
        lastPortal = portal;
        if (!startSucceeds) return false;
        lastPayload = Encode(payload);
        lastCallback = callback;
        lastUserValue = userValue;
        session = nextSession++;
        return true;
    }
    void CloseSession(uint32_t session) override { closed.push_back(session); }

    bool startSucceeds = true;
    int starts = 0;
    uint32_t lastPortal = 0;
    Bytes lastPayload;
    Tav::Ng::PortalV2::ISession* lastCallback = nullptr;
    uint32_t lastUserValue = 0;
    uint32_t nextSession = 100;
    std::vector<uint32_t> closed;
};

class CRecordingListener final : public mail::IMailListener {
public:
    void OnMailSent(mail::IAsyncMailRequest*, uintptr_t userValue) override { calls.push_back("sent " + N(userValue)); }
    void OnMailFailed(mail::IAsyncMailRequest*, uintptr_t userValue, const std::string& description) override {
        calls.push_back("failed " + N(userValue) + ": " + description);
    }
    static std::string N(uintptr_t v) { return std::to_string(v); }
    std::vector<std::string> calls;
};

class MailService : public ::testing::Test {
protected:
    void SetUp() override {
        m_mail.SetSessions(&m_sessions);
        m_mail.SetProxyPortal(7);
    }
    // Sends a mail through SendMail; the request, or null when it did not start.
    mail::IAsyncMailRequest* Send(uintptr_t userValue, const std::string& to = "b@y") {
        mail::IAsyncMailRequest* request = reinterpret_cast<mail::IAsyncMailRequest*>(1);
        const bool started =
            m_mail.SendMail("a@x", to, "c@z", "", "Hello", true, "<p>body</p>", &m_listener, userValue, request);
        EXPECT_EQ(started, request != nullptr);
        return request;
    }
    // The proxy's final answer with the given message as payload.
    void Answer(CMailProxyMessage& answer) {
        ASSERT_TRUE(m_carrier.m_payload.Data.SetFromMessage(answer));
        m_sessions.lastCallback->OnSessionStopped(m_sessions.nextSession - 1, m_sessions.lastUserValue,
                                                  &m_carrier.m_payload.Data);
    }

    CFrameworkLock m_lock;
    CFakeSessions m_sessions;
    CRecordingListener m_listener;
    CCarrier m_carrier;
    CMail m_mail;
};

TEST_F(MailService, TheMailTravelsToTheProxyPortalInTheSessionsFirstPayload) {
    ASSERT_NE(Send(1), nullptr);
    EXPECT_EQ(m_sessions.lastPortal, 7u);
    EXPECT_EQ(m_sessions.lastCallback, static_cast<Tav::Ng::PortalV2::ISession*>(&m_mail));
    EXPECT_EQ(m_mail.GetPendingCount(), 1u);
    CMailProxyMessage sent;
    ASSERT_TRUE(sent.Decode(m_sessions.lastPayload.data(), static_cast<uint32_t>(m_sessions.lastPayload.size())));
    EXPECT_EQ(sent.m_messageType.Type.GetRaw(), 1);
    EXPECT_EQ(sent.m_zelProductNumber.Value.Get(), 193);
    EXPECT_EQ(sent.m_mailHeader.From.Get(), "a@x");
    EXPECT_EQ(sent.m_mailHeader.To.Get(), "b@y");
    EXPECT_EQ(sent.m_mailHeader.Cc.Get(), "c@z");
    EXPECT_EQ(sent.m_mailHeader.Subject.Get(), "Hello");
    EXPECT_TRUE(sent.m_mailBody.Html.Get());
    EXPECT_EQ(sent.m_mailBody.Body.Get(), "<p>body</p>");
    EXPECT_FALSE(sent.m_result.IsPresent());
}

TEST_F(MailService, EveryEndOfARequestReachesTheListenerOnce) {
    CMailProxyMessage answer;
    struct Case {
        const char* what;
        std::function<void()> end;
        const char* expected;
    };
    const Case cases[] = {
        {"success (a description beside it is dropped)",
         [&] {
             answer.Clear();
             answer.m_result.bSuccess = true;
             answer.m_result.sDescription = "queued as 12";
             answer.m_result.SetPresent(true);
             Answer(answer);
         },
         "sent 0"},
        {"the proxy's own failure",
         [&] {
             answer.Clear();
             answer.m_result.bSuccess = false;
             answer.m_result.sDescription = "Mailbox full";
             answer.m_result.SetPresent(true);
             Answer(answer);
         },
         "failed 1: Mailbox full"},
        {"an answer without Result",
         [&] {
             answer.Clear();
             answer.m_zelProductNumber.Value = 1;
             answer.m_zelProductNumber.SetPresent(true);
             Answer(answer);
         },
         "failed 2: The Result IE is missing from the response"},
        {"a final answer without payload",
         [&] { m_sessions.lastCallback->OnSessionStopped(0, m_sessions.lastUserValue, nullptr); },
         "failed 3: No result message received from AutoLoginServer"},
        {"a payload that is no message",
         [&] {
             const uint8_t junk[] = {1, 2, 3};
             m_carrier.m_payload.Data.SetData(junk, sizeof junk);
             m_sessions.lastCallback->OnSessionStopped(0, m_sessions.lastUserValue, &m_carrier.m_payload.Data);
         },
         "failed 4: MailProxy message decode failed"},
        {"the session failing",
         [&] { m_sessions.lastCallback->OnSessionFailed(0, m_sessions.lastUserValue, "Connection closed"); },
         "failed 5: MailProxy session failed: Connection closed"},
    };
    uintptr_t userValue = 0;
    for (const Case& c : cases) {
        m_listener.calls.clear();
        ASSERT_NE(Send(userValue++), nullptr) << c.what;
        const uint32_t number = m_sessions.lastUserValue;
        c.end();
        EXPECT_EQ(m_listener.calls, (std::vector<std::string>{c.expected})) << c.what;
        EXPECT_EQ(m_mail.GetPendingCount(), 0u) << c.what;
        // Later events of the same session find nothing.
        m_sessions.lastCallback->OnSessionFailed(0, number, "late");
        m_sessions.lastCallback->OnSessionStopped(0, number, nullptr);
        EXPECT_EQ(m_listener.calls.size(), 1u) << c.what;
    }
    EXPECT_TRUE(m_sessions.closed.empty()) << "an ended session is not closed again";
}

TEST_F(MailService, AnAsynchronousRequestIsSharedWithItsCompletion) {
    std::vector<mail::MailRequestPtr> completed;
    mail::MailRequestPtr request = m_mail.SendMailAsync(
        "a@x", "b@y", "", "", "s", false, "b", [&](const mail::MailRequestPtr& r) { completed.push_back(r); }, true);
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->IsDone());
    EXPECT_FALSE(request->HasFailedToStart());
    m_sessions.lastCallback->OnSessionFailed(0, m_sessions.lastUserValue, "instance is down");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0], request);
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(request->IsSuccess());
    EXPECT_EQ(request->GetDescription(), "MailProxy session failed: instance is down");
    // The caller's reference outlives the service's.
    completed.clear();
    EXPECT_EQ(request.use_count(), 1);
}

TEST_F(MailService, ARequestWithoutSessionFailsAtOnce) {
    m_sessions.startSucceeds = false;
    EXPECT_EQ(Send(1), nullptr);
    EXPECT_TRUE(m_listener.calls.empty()) << "SendMail reports a failed start by its answer only";
    EXPECT_EQ(m_mail.GetPendingCount(), 0u);

    for (bool report : {false, true}) {
        int calls = 0;
        const mail::MailRequestPtr request = m_mail.SendMailAsync(
            "a@x", "b@y", "", "", "s", false, "b", [&](const mail::MailRequestPtr&) { ++calls; }, report);
        EXPECT_EQ(calls, report ? 1 : 0);
        EXPECT_TRUE(request->IsDone());
        EXPECT_TRUE(request->HasFailedToStart());
        EXPECT_FALSE(request->IsSuccess());
        EXPECT_EQ(request->GetDescription(), "Unable to start session to MailProxy");
    }
    EXPECT_EQ(m_mail.GetPendingCount(), 0u);
    EXPECT_TRUE(m_mail.WaitForPendingRequests(0));

    // Without a session layer of its own the service has no portal to use.
    CMail program;
    int calls = 0;
    const mail::MailRequestPtr request = program.SendMailAsync(
        "a@x", "b@y", "", "", "s", false, "b", [&](const mail::MailRequestPtr&) { ++calls; }, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(request->GetDescription(), "Unable to start session to MailProxy");
}

TEST_F(MailService, HeaderFieldsWithLineBreaksAreRefused) {
    struct Case {
        const char* what;
        std::string from, to, cc, bcc, subject;
    };
    const Case cases[] = {
        {"From", "a@x\r\nBcc: evil@z", "b@y", "", "", "s"},
        {"To", "a@x", "b@y\nc@z", "", "", "s"},
        {"Cc", "a@x", "b@y", "c@z\r", "", "s"},
        {"Bcc", "a@x", "b@y", "", "\nd@z", "s"},
        {"Subject", "a@x", "b@y", "", "", "Hi\r\n\r\nforged body"},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const mail::MailRequestPtr request = m_mail.SendMailAsync(
            c.from, c.to, c.cc, c.bcc, c.subject, false, "body\r\nlines are fine here",
            [&](const mail::MailRequestPtr&) { ++calls; }, true);
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_TRUE(request->IsDone()) << c.what;
        EXPECT_TRUE(request->HasFailedToStart()) << c.what;
        EXPECT_FALSE(request->IsSuccess()) << c.what;
        EXPECT_EQ(request->GetDescription(), "Mail header field holds a line break") << c.what;
        mail::IAsyncMailRequest* sent = nullptr;
        EXPECT_FALSE(m_mail.SendMail(c.from, c.to, c.cc, c.bcc, c.subject, false, "", &m_listener, 0, sent)) << c.what;
        EXPECT_EQ(sent, nullptr);
    }
    EXPECT_EQ(m_sessions.starts, 0) << "no session is asked for";
    EXPECT_TRUE(m_listener.calls.empty());
    EXPECT_EQ(m_mail.GetPendingCount(), 0u);
}

TEST_F(MailService, CancelClosesAPendingRequestsSessionSilentlyAndLeavesADoneOneAlone) {
    mail::IAsyncMailRequest* first = Send(1);
    ASSERT_NE(first, nullptr);
    const uint32_t firstNumber = m_sessions.lastUserValue;
    const mail::MailRequestPtr second = m_mail.SendMailAsync(
        "a@x", "b@y", "", "", "s", false, "b", [&](const mail::MailRequestPtr&) { m_listener.calls.push_back("x"); },
        true);
    EXPECT_EQ(m_mail.GetPendingCount(), 2u);

    m_mail.Cancel(second.get());
    EXPECT_EQ(m_sessions.closed, (std::vector<uint32_t>{101}));
    EXPECT_TRUE(second->IsDone());
    EXPECT_FALSE(second->IsSuccess());
    EXPECT_EQ(second->GetDescription(), "Cancelled");
    EXPECT_EQ(m_mail.GetPendingCount(), 1u);
    EXPECT_FALSE(m_mail.WaitForPendingRequests(0)) << "the first is still pending";

    // The first ends; cancelling it afterwards changes nothing.
    CMailProxyMessage answer;
    answer.m_result.bSuccess = true;
    answer.m_result.SetPresent(true);
    ASSERT_TRUE(m_carrier.m_payload.Data.SetFromMessage(answer));
    m_sessions.lastCallback->OnSessionStopped(100, firstNumber, &m_carrier.m_payload.Data);
    EXPECT_EQ(m_listener.calls, (std::vector<std::string>{"sent 1"}));
    second->Cancel();
    m_mail.Cancel(nullptr);
    EXPECT_EQ(second->GetDescription(), "Cancelled");
    EXPECT_EQ(m_sessions.closed.size(), 1u);
    EXPECT_EQ(m_listener.calls.size(), 1u) << "a cancelled request is not reported";
    EXPECT_TRUE(m_mail.WaitForPendingRequests(0));
}

TEST(MailShutdown, TheWaitEndsWhenTheLastMailEndsAndIsBounded) {
    CFakeSessions sessions;
    CMail service;
    service.SetSessions(&sessions);
    // Nothing pending: at once.
    EXPECT_TRUE(service.WaitForPendingRequests(0));
    const auto send = [&] {
        CFrameworkLock lock;
        return service.SendMailAsync("a@x", "b@y", "", "", "s", false, "b", nullptr, false);
    };
    mail::MailRequestPtr request = send();
    ASSERT_FALSE(request->IsDone());
    EXPECT_FALSE(service.WaitForPendingRequests(20)) << "gives up with the mail still pending";
    EXPECT_EQ(service.GetPendingCount(), 1u);

    // The session fails on another thread (with the framework lock, as the
    // portal layer calls) while the shut-down waits without it.
    std::thread portal([&] {
        CFrameworkLock lock;
        sessions.lastCallback->OnSessionFailed(100, sessions.lastUserValue, "Connection closed");
    });
    EXPECT_TRUE(service.WaitForPendingRequests(60000));
    portal.join();
    EXPECT_EQ(request->GetDescription(), "MailProxy session failed: Connection closed");

    // A cancelled mail ends the wait as well.
    request = send();
    request->Cancel();
    EXPECT_TRUE(service.WaitForPendingRequests(0));
}

}  // namespace

}  // namespace mail_test

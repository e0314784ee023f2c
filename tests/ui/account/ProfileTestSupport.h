#pragma once
// What the profile, add-number and verification tests share: the profile
// services recorded instead of run, and a kernel logged on to the real test
// service on loopback, whose answers the test hands to the kernel's
// dispatch when it wants them (on its own thread, or on another one). The
// kernel sends through a real call router whose connection-server session
// passes each message on to the service.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "account/StoredAccount.h"
#include "account/verification/VerificationTasks.h"
#include "kernel/session/UserServerSession.h"
#include "p2p/CallRouter.h"
#include "platform/win/dialogs/Dialog.h"
#include "protocol/messages/EnvelopeRoute.h"
#include "tests/p2p/PeerSupport.h"
#include "tests/support/Process.h"
#include "tests/tools/testservice/ServiceClient.h"
#include "ui/account/ProfileServices.h"

namespace profiletest {

// The profile editor's services as a test wants them.
class FakeProfileServices final : public ui::account::IProfileServices {
public:
    FakeProfileServices() : m_previous(ui::account::SetProfileServices(this)) {}
    ~FakeProfileServices() override { ui::account::SetProfileServices(m_previous); }
    bool IsCustomCallerIdAllowed() override { return allowed; }
    bool RunVerificationWizard(platform::win::HWND, const std::string& user, int32_t,
                               const std::string& number) override {
        wizards.push_back(user + " " + number);
        return wizardResult;
    }
    int RunDisplayPictureChooser(platform::win::HWND, const std::string&, std::string& name) override {
        chooserPreset = name;
        name = chosenPicture;
        return chooserResult;
    }
    int RunAddNumberDialog(platform::win::HWND, int32_t country, int32_t ownCountry, std::string& number) override {
        addCountries.push_back(country);
        addOwnCountries.push_back(ownCountry);
        number = addedNumber;
        if (onAdd) onAdd();
        return addResult;
    }
    bool SendDisplayPictureChecksum(uint32_t checksum) override {
        checksums.push_back(checksum);
        return true;
    }
    void AnnounceDisplayPictureChange() override { ++announcements; }

    bool allowed = true;
    bool wizardResult = false;
    std::vector<std::string> wizards;
    int chooserResult = platform::win::IDCANCEL;
    std::string chooserPreset, chosenPicture;
    int addResult = platform::win::IDCANCEL;
    std::string addedNumber;
    std::function<void()> onAdd;
    std::vector<int32_t> addCountries, addOwnCountries;
    std::vector<uint32_t> checksums;
    int announcements = 0;

private:
    ui::account::IProfileServices* m_previous;
};

// The server route of a client logged on to the service: a real call
// router on method 2, enciphering with a key of its own, whose
// connection-server session deciphers each message and hands it (its flags
// byte as it is) to the client, which sends it on under the session's key.
class ServiceRoute final : public CCallRouter::IServerRouteSeam {
public:
    explicit ServiceRoute(servicetest::ServiceClient& client) : m_client(client), m_ready(m_keys.Make()) {
        m_router.SetServerRouteSeam(this);
        m_router.SetConnectionMethod(CCallRouter::methodZup);
        m_router.SetEncryption(&m_keys.a);
    }
    ~ServiceRoute() { m_router.Shutdown(); }
    ServiceRoute(const ServiceRoute&) = delete;
    ServiceRoute& operator=(const ServiceRoute&) = delete;

    bool Ready() const { return m_ready; }
    CCallRouter* Route() { return &m_router; }

    bool SendEnvelope(const uint8_t* data, size_t length) override {
        CQuennixAndConnectionServerMessage envelope;
        std::vector<uint8_t> message;
        if (EnvelopeRoute::UnwrapDelivery(envelope, data, static_cast<uint32_t>(length), nullptr, message) !=
                EnvelopeRoute::EUnwrapResult::SignalingMessage ||
            message.empty())
            return false;
        const bool encrypted = (message[0] & EnvelopeRoute::kFlagEncrypted) != 0;
        if (encrypted && !m_keys.b.Decrypt(message.data() + 1, static_cast<uint32_t>(message.size() - 1), true, 0))
            return false;
        m_client.SendEncoded(message.data(), message.size(), encrypted);
        return true;
    }
    bool SendRaw(const uint8_t*, size_t) override { return false; }

private:
    servicetest::ServiceClient& m_client;
    p2ptest::KeyedPair m_keys;
    bool m_ready;
    CCallRouter m_router;
};

// alice logged on to a test service of her own; the verification tasks and
// the user-server requests go through this kernel.
class ServiceSession {
public:
    ServiceSession() {
        const std::filesystem::path output = m_home.Path() / "service.out";
        m_output = output;
        if (!m_service.Start({TALMO_TESTSERVICE}, output)) return;
        const std::string first = testsupport::FirstLineOf(output, servicetest::kWait);
        std::smatch match;
        if (!std::regex_search(first, match, std::regex("\"udp\":([0-9]+)"))) return;
        m_client = std::make_unique<servicetest::ServiceClient>(static_cast<uint16_t>(std::stoi(match[1])));
        CVoipSignalingMessageV2 answer;
        if (!m_client->Connect() || m_client->Logon("alice", "alice-test", answer) != 1) return;
        m_router = std::make_unique<ServiceRoute>(*m_client);
        if (!m_router->Ready()) return;
        m_kernel = std::make_unique<CKernel>(m_router->Route());
        m_kernel->SetAccountUserName("alice");
        int32_t reason = 0, code = 0;
        if (!m_kernel->Init(nullptr, nullptr, 1, 2, 3, 4, reason, code)) return;
        m_kernel->SetSessionNumber(m_client->Session());
        m_kernel->SetConnectionState(csLOGGED_ON);
        m_previousTasks = Task::Verification::SetTaskServices({m_kernel.get(), nullptr, 600000});
        m_previousKernel = Session::Outbound::ConnectionServer::SetKernel(m_kernel.get());
        std::string password = "alice-test";
        account::CStoredAccount::GetInstance().SetCredentials("alice", password, false);
        m_ready = true;
    }
    ~ServiceSession() {
        if (m_kernel) {
            Session::Outbound::ConnectionServer::SetKernel(m_previousKernel);
            Task::Verification::SetTaskServices(m_previousTasks);
            m_kernel->ShutdownStep4();
            m_kernel->ShutdownStep6();
            m_kernel->ShutdownStep7();
        }
        m_service.Stop();
    }
    bool Ready() const { return m_ready; }
    CKernel& Kernel() { return *m_kernel; }
    // The service's next answer of `type`, dispatched by the kernel here.
    bool Deliver(int32_t type) {
        CVoipSignalingMessageV2 message;
        if (!m_client->ReceiveType(message, type)) return false;
        m_kernel->DispatchServerMessage(message);
        return true;
    }
    // The same, dispatched on a thread of its own (as the kernel's receiver does).
    bool DeliverOnOtherThread(int32_t type) {
        CVoipSignalingMessageV2 message;
        if (!m_client->ReceiveType(message, type)) return false;
        std::thread([&] { m_kernel->DispatchServerMessage(message); }).join();
        return true;
    }
    std::string Log() const { return testsupport::ReadFileText(m_output); }

private:
    servicetest::TempHome m_home;
    testsupport::SpawnedProgram m_service;
    std::filesystem::path m_output;
    std::unique_ptr<servicetest::ServiceClient> m_client;
    std::unique_ptr<ServiceRoute> m_router;
    std::unique_ptr<CKernel> m_kernel;
    Task::Verification::TTaskServices m_previousTasks;
    CKernel* m_previousKernel = nullptr;
    bool m_ready = false;
};

}  // namespace profiletest

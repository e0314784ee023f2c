#pragma once
// What the profile, add-number and verification tests share: the profile
// services recorded instead of run, and a kernel logged on to the real test
// service on loopback, whose answers the test hands to the kernel's
// dispatch when it wants them (on its own thread, or on another one).
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "account/StoredAccount.h"
#include "account/verification/VerificationTasks.h"
#include "kernel/session/UserServerSession.h"
#include "platform/win/dialogs/Dialog.h"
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

// The server route of a client logged on to the service.
class ServiceRouter final : public IKernelRouter {
public:
    explicit ServiceRouter(servicetest::ServiceClient& client) : m_client(client) {}
    bool Init(const char*, CKernel*) override { return true; }
    void Shutdown() override {}
    void SetEncryption(CSignalingEncryption*) override {}
    int32_t GetConnectionMethod() override { return 0; }
    bool SendMessage(const uint8_t* data, uint32_t length, bool encrypt, int32_t&, int32_t callId) override {
        if (callId != -1) return false;
        m_client.SendEncoded(data, length, encrypt);
        return true;
    }
    CP2PReference* GetSlot(int32_t) override { return nullptr; }
    int32_t GetCallIdsInUse() override { return 0; }
    int32_t FindCallIdByServerCallId(int32_t) override { return -1; }
    int32_t FindCallIdByPeer(const CVoipSignalingTypes::IEClientIdentifierV1&, int32_t) override { return -1; }
    void ReleaseCallId(int32_t) override {}

private:
    servicetest::ServiceClient& m_client;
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
        m_router = std::make_unique<ServiceRouter>(*m_client);
        m_kernel = std::make_unique<CKernel>(m_router.get());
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
    std::unique_ptr<ServiceRouter> m_router;
    std::unique_ptr<CKernel> m_kernel;
    Task::Verification::TTaskServices m_previousTasks;
    CKernel* m_previousKernel = nullptr;
    bool m_ready = false;
};

}  // namespace profiletest

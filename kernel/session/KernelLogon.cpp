// The messages that open, keep and close the session with the connection
// server: connect (the key exchange), logon, register, logoff and the
// heartbeat with its interval.

#include <ctime>
#include <filesystem>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"
#include "platform/text/Case.h"
#include "platform/time/Clock.h"
#include "protocol/crypto/KeyContainer.h"
#include "protocol/crypto/ProductInfo.h"
#include "protocol/crypto/SignalingEncryption.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;
using Msg = CVoipSignalingMessageV2;

namespace {

constexpr size_t kPublicKeyTextLimit = 507;

Tav::Ng::LogTrace::CLogTraceFacade& LogonLog() { return Tav::Ng::LogTrace::CLogTraceFacade::GetInstance(); }

void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

uint32_t IntervalMs(const Msg::IEInterval& interval, bool& known) {
    known = true;
    switch (interval.Unit) {
        case 2:
            return interval.Interval;
        case 3:
            return interval.Interval * 1000u;
        case 4:
            return interval.Interval * 60000u;
        case 5:
            return interval.Interval * 3600000u;
        default:
            known = false;
            return 0;
    }
}

}  // namespace

void CKernel::SetHeartbeatInterval(uint32_t intervalMs) {
    Lock lock;
    m_uiHeartbeatInterval = intervalMs;
}

// The public key blob of the signalling key pair. A stored pair whose blob
// does not fit the key element (kept by an older installation with a longer
// key) is replaced by a new pair of the size the element carries, so the
// key exchange still happens.
bool CKernel::FillKeyBlob(CVoipSignalingTypes::IECryptoKeyV1& key) {
    if (m_pSignalingEncryption->GetPublicKeyBlob(key)) return true;
    LogonLog().Log("The signalling key pair does not fit the key exchange; a new one is made");
    m_pSignalingEncryption->Release();
    std::error_code ignored;
    std::filesystem::remove(
        std::filesystem::path(protocol_crypto::CKeyContainer::RootFolder()) / kSignalingKeyContainer / "exchange.pem",
        ignored);
    if (!m_pSignalingEncryption->Init(kSignalingKeyContainer, PROV_RSA_FULL)) return false;
    return m_pSignalingEncryption->GetPublicKeyBlob(key);
}

void CKernel::SendConnect() {
    Lock lock;
    m_uiSequenceNumber = 0;
    Msg message;
    message.HeaderV2.MessageType = 203;
    message.CryptoKeyV1Present = FillKeyBlob(message.CryptoKeyV1);
    if (!message.CryptoKeyV1Present) {
        LogonLog().Log("SendConnect - no public key: the connect message is not sent");
        return;
    }
    message.TickCountV1Present = true;
    message.TickCountV1 = platform::GetTickCount();
    SendSignalingMessage(message, 1, -1);
}

// The IEs the logon and register messages share.
void CKernel::FillClientFacts(Msg& message, const char* reportSubject) {
    message.PasswordV1Present = true;
    message.PasswordV1 = AccountStore().GetPassword();
    message.ProductInfoV1Present = true;
    message.ProductInfoV1.LabelId = static_cast<uint16_t>(GetLabelId());
    message.ProductInfoV1.BrandId = static_cast<uint16_t>(GetBrandId());
    message.ZelInfoV1Present = true;
    message.ZelInfoV1.Value1 = 0;
    message.ZelInfoV1.Value2 = static_cast<uint16_t>(GetZelProductNumber());
    message.LogonMediaInfoV1Present = true;
    GetLogonMediaInfo(message.LogonMediaInfoV1);
    uint8_t mac[6] = {};
    if (MachineFacts().GetMacAddress(mac)) {
        message.MacAddressV1Present = true;
        std::copy(mac, mac + 6, message.MacAddressV1.Address.begin());
    }
    std::string keyText;
    if (m_pSignalingEncryption->GetPublicKeyText(keyText, kPublicKeyTextLimit) && !keyText.empty()) {
        message.UniqueIdV1Present = true;
        message.UniqueIdV1 = "PK:" + keyText + ";";
    }
    uint32_t local = 0;
    if (MachineFacts().GetLocalIpAddress(local)) {
        message.PrivateAddressV1Present = true;
        std::memcpy(message.PrivateAddressV1.Address.data(), &local, 4);
        message.PrivateAddressV1.Port = 0;
    }
    uint32_t major = 0, minor = 0, build = 0;
    if (MachineFacts().GetProductVersion(major, minor, build)) {
        message.ProcessVersionV1Present = true;
        message.ProcessVersionV1.Process = Msg::procClient;
        message.ProcessVersionV1.Major = major;
        message.ProcessVersionV1.Minor = minor;
        message.ProcessVersionV1.Build = build;
    } else {
        ErrorReports().SendErrorReport(reportSubject,
                                       "Product info could not be retrieved from the resource.\r\n[version [0]");
    }
}

void CKernel::SendLogon(bool silent) {
    Lock lock;
    int32_t status = 3;
    std::string value;
    if (Switches().GetSwitchValue("status", value)) {
        static const struct {
            const char* name;
            int32_t status;
        } kStatuses[] = {{"away", 4}, {"notavailable", 5}, {"busy", 6}, {"appearoffline", 7}};
        for (const auto& entry : kStatuses)
            if (platform::text::EqualsNoCase(value, entry.name)) status = entry.status;
    }
    if (Switches().HasSwitch("logonsilent")) silent = true;
    Msg message;
    message.HeaderV2.MessageType = 1;
    FillClientFacts(message, "Unable to retrieve product version (logon)");
    message.UserstatusV2Present = true;
    message.UserstatusV2.Status = static_cast<Msg::EUserStatus>(status);
    message.UserstatusV2.Flag = silent;
    SendSignalingMessage(message, 1, -1);
    Wipe(message.PasswordV1);
}

void CKernel::SendRegister() {
    Lock lock;
    Msg message;
    message.HeaderV2.MessageType = 3;
    FillClientFacts(message, "Unable to retrieve product version (register)");
    message.UserInfoV2Present = true;
    message.UserInfoV2.Username = AccountUserName();
    message.UserInfoV2.EmailAddress = m_csEmailAddress;
    message.UserInfoV2.WebAddress = m_csRegistration[5];
    message.UserInfoV2.Birthday.Year = static_cast<uint16_t>(m_uiRegistrationYearMonth >> 16);
    message.UserInfoV2.Birthday.Month = static_cast<uint8_t>(m_uiRegistrationYearMonth & 0xFF);
    message.UserInfoV2.Birthday.Day = static_cast<uint8_t>(m_usRegistrationDay);
    message.UserInfoV2.SpareNumber = m_iRegistrationValue1;
    message.UserInfoV2.Sex = static_cast<Msg::EGender>(m_iRegistrationValue2);
    size_t slot = 0;
    if (!m_csRegistration[3].empty()) {
        message.UserInfoV2.NumberTypes[slot] = static_cast<Msg::EPhoneNrType>(1);
        message.UserInfoV2.Numbers[slot++] = m_csRegistration[3];
    }
    if (!m_csRegistration[4].empty()) {
        message.UserInfoV2.NumberTypes[slot] = static_cast<Msg::EPhoneNrType>(3);
        message.UserInfoV2.Numbers[slot++] = m_csRegistration[4];
    }
    message.FirstNameV1Present = true;
    message.FirstNameV1.Value = m_csRegistration[0];
    message.MiddleNameV1Present = true;
    message.MiddleNameV1.Value = m_csRegistration[1];
    message.LastNameV1Present = true;
    message.LastNameV1.Value = m_csRegistration[2];
    message.CompanyV1Present = true;
    message.ZipcodeV1Present = true;
    message.AreacodeV1Present = true;
    SendSignalingMessage(message, 1, -1);
    Wipe(message.PasswordV1);
}

void CKernel::SendLogoff(const CVoipSignalingTypes::IEReasonV1* reason) {
    Lock lock;
    Msg message;
    message.HeaderV2.MessageType = 4;
    message.ReasonV1Present = true;
    if (reason != nullptr) {
        message.ReasonV1 = *reason;
    } else {
        message.ReasonV1.ReasonCode = 0;
        message.ReasonV1.ReasonText = "Unknown reason for logoff";
    }
    SendSignalingMessage(message, 1, -1);
}

void CKernel::SendHeartbeat(int64_t intervalMs) {
    Lock lock;
    Msg message;
    message.HeaderV2.MessageType = 2;
    if (intervalMs != -1) {
        message.HeartbeatIntervalV1Present = true;
        message.HeartbeatIntervalV1.Unit = static_cast<ETimeUnit>(3);
        message.HeartbeatIntervalV1.Interval = static_cast<uint32_t>(intervalMs / 1000);
    }
    SendSignalingMessage(message, 1, -1);
}

void CKernel::SendHeartbeatIntervalReport(uint32_t intervalMs) {
    Lock lock;
    Msg report;
    report.HeaderV2.MessageType = 20;
    report.HeartbeatIntervalV1Present = true;
    report.HeartbeatIntervalV1.Unit = static_cast<ETimeUnit>(2);
    report.HeartbeatIntervalV1.Interval = intervalMs;
    SendSignalingMessage(report, 1, -1);
}

void CKernel::SetupHeartbeatAtLogon(const Msg& answer) {
    Lock lock;
    bool tell = true;
    uint32_t interval = 20000;
    if (answer.HeartbeatIntervalV1Present) {
        bool known = false;
        const uint32_t value = IntervalMs(answer.HeartbeatIntervalV1, known);
        if (known) {
            interval = value;
            tell = false;
        }
    }
    const bool udp = GetConnectionMethod() == 0;
    if (m_bQuickHeartbeat) {
        m_bQuickHeartbeat = false;
        if (udp) {
            interval = 5000;
            tell = true;
        }
    }
    m_uiHeartbeatInterval = interval;
    if (tell) SendHeartbeat(interval);
    m_tLogonTime = static_cast<int64_t>(std::time(nullptr));
    if (udp) {
        const uint32_t configured = ConnectionServices().GetWebHeartbeatInterval();
        if (configured < 901) {
            if (m_pRouter != nullptr)
                m_pRouter->StartNatKeepAlive(m_uiHeartbeatInterval < 20000 ? 20000 : m_uiHeartbeatInterval);
        } else {
            m_uiHeartbeatInterval = configured;
            SendHeartbeat(configured);
        }
    }
    StartTimer(tmHeartbeat);
}

void CKernel::SetMediaPreference(int32_t preference) {
    Lock lock;
    m_iMediaPreference = preference;
}

int32_t CKernel::GetMediaPreference() {
    Lock lock;
    return m_iMediaPreference;
}

// The audio engine's codecs in the order the user prefers: with preference 1
// the compressed codecs before raw PCM.
void CKernel::GetLogonMediaInfo(CVoipSignalingTypes::IELogonMediaInfoV1& info) {
    Lock lock;
    info.CodecCount = 4;
    if (m_iMediaPreference == 1)
        info.Codecs = {4, 10, 3, 9, 1};
    else
        info.Codecs = {4, 9, 10, 3, 1};
    info.Flags = {true, true, true, false};
}

#include "ui/calls/AccountLink.h"

#include <atomic>
#include <memory>

#include "account/StoredAccount.h"
#include "account/Uuid.h"
#include "kernel/session/Kernel.h"
#include "protocol/crypto/ProductInfo.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/shell/ErrorReport.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::calls {

using namespace platform::win;

namespace {

constexpr uint32_t kGuidRequestType = 33;
constexpr uint32_t kGuidReplyType = 132;
constexpr uint32_t kRequestTimeoutMs = 5000;

}  // namespace

bool IsWebAddress(const std::string& url) {
    const auto starts = [&url](const char* prefix) {
        const std::string p = prefix;
        if (url.size() <= p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

namespace {

class CProgramAccountLinkServices final : public IAccountLinkServices {
public:
    std::string GetUserName() override { return account::CStoredAccount::GetInstance().GetUsername(); }
    bool CreateUuidString(std::string& uuid) override { return account::CreateUuidString(uuid); }
    bool SendGuidRequest(HWND window, UINT message, const std::string& guid, uint16_t& requestId) override {
        CVoipSignalingMessageV2 request;
        request.HeaderV2Present = true;
        request.HeaderV2.MessageType = kGuidRequestType;
        request.GuidV1Present = true;
        request.GuidV1 = guid;
        return CKernel::GetInstance().SendRequest(window, message, requestId, request, kRequestTimeoutMs, 1);
    }
    void RemoveRequest(uint16_t requestId) override { CKernel::GetInstance().RemoveRequest(requestId); }
    std::string GetAutoLogonUrl() override { return ::GetAutoLogonUrl(); }
    bool OpenUrl(const std::string& url) override { return ui::controls::CHtmlDraw::OpenLink(url); }
};

CProgramAccountLinkServices g_programServices;
std::atomic<IAccountLinkServices*> g_services{nullptr};

}  // namespace

IAccountLinkServices* SetAccountLinkServices(IAccountLinkServices* services) { return g_services.exchange(services); }

IAccountLinkServices& GetAccountLinkServices() {
    IAccountLinkServices* services = g_services.load();
    return services != nullptr ? *services : g_programServices;
}

void CAccountLink::Start(HWND window) {
    IAccountLinkServices& services = GetAccountLinkServices();
    const std::string user = services.GetUserName();
    if (user.empty()) return;
    std::string guid;
    if (!services.CreateUuidString(guid) || guid.empty() || m_pending) return;
    m_guid = guid;
    m_confirmed = false;
    m_waiting = true;
    if (!services.SendGuidRequest(window, kReplyMessage, m_guid, m_requestId)) {
        // Not logged on: no answer will come; the plain page opens now.
        Open(window);
        return;
    }
    m_pending = true;
    SetTimer(window, kTimerId, kTimerMs);
}

void CAccountLink::OnReply(HWND window, WPARAM wParam, LPARAM lParam) {
    const std::unique_ptr<CVoipSignalingMessageV2> reply = TakeMessagePayload<CVoipSignalingMessageV2>(lParam);
    const auto id = static_cast<uint16_t>((wParam >> 16) & 0xFFFF);
    const auto status = static_cast<uint16_t>(wParam & 0xFFFF);
    if (!m_pending || id != m_requestId) return;
    m_pending = false;
    IAccountLinkServices& services = GetAccountLinkServices();
    if (status == 0 && reply != nullptr && reply->HeaderV2.MessageType == kGuidReplyType) {
        services.RemoveRequest(id);
        if (reply->ResultV1Present && reply->ResultV1.ResultCode == 1) {
            m_confirmed = true;
            KillTimer(window, kTimerId);
            Open(window);
        }
    } else if (status == 1) {
        KillTimer(window, kTimerId);
        if (id != 0) services.RemoveRequest(id);
        m_requestId = 0;
        Open(window);
    }
}

void CAccountLink::OnTimer(HWND window) {
    KillTimer(window, kTimerId);
    // An unanswered request no longer blocks the next click.
    if (m_pending) GetAccountLinkServices().RemoveRequest(m_requestId);
    m_pending = false;
    Open(window);
}

std::string CAccountLink::PageUrl() const {
    IAccountLinkServices& services = GetAccountLinkServices();
    const std::string url = services.GetAutoLogonUrl();
    const std::string user = services.GetUserName();
    if (user.empty() || m_guid.empty() || !m_confirmed) return url;
    return url + "?username=" + ui::shell::PercentEncode(user) + "&guid=" + ui::shell::PercentEncode(m_guid) +
           "&actionid=4";
}

void CAccountLink::Open(HWND /*window*/) {
    if (!m_waiting) return;
    m_waiting = false;
    const std::string url = PageUrl();
    // The GUID serves one page only.
    m_guid.clear();
    m_confirmed = false;
    if (IsWebAddress(url)) GetAccountLinkServices().OpenUrl(url);
}

}  // namespace ui::calls

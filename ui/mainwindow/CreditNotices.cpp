#include "ui/mainwindow/CreditNotices.h"

#include "calls/CallTypes.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "platform/win/WindowDisplay.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/account/AccountPageDlg.h"
#include "ui/mainwindow/CallUiTexts.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

constexpr int32_t kFreeTrialBonusRequest = 803;

std::string MaxFreeTrialCallsText() {
    return CallUiText(566,
                      "You have reached the maximum number of free trial calls.\r\nTo make unlimited calls please buy "
                      "credit.\r\n\r\nDo you want to go to the website where you can buy credit?");
}

std::string OneMinuteLeftText() {
    return CallUiText(183,
                      "Within 1 minute your credit will expire! Buy credit now to keep enjoying our incredibly low "
                      "rates!");
}

}  // namespace

bool CCreditNotices::OnCallNotify(int32_t code) {
    switch (code) {
        case msgMaxFreeTrialCallsReached:
            if (m_host.IsBonusEnabled()) {
                m_host.RequestFreeTrialBonus();
                return true;
            }
            m_host.ShowCreditMessage(MaxFreeTrialCallsText(), code);
            return true;
        case msgNoCreditsToStartCall:
        case msgNoCreditsToCompleteCall:
            m_host.ShowCreditMessage(std::string(), code);
            return true;
        case msgOneMinuteLeft:
            m_host.ShowCreditMessage(OneMinuteLeftText(), code);
            return true;
        default:
            return false;
    }
}

void RequestFreeTrialBonus() {
    CVoipSignalingMessageV2 request;
    request.HeaderV2Present = true;
    request.HeaderV2.MessageType = kFreeTrialBonusRequest;
    CKernel::GetInstance().SendSignalingMessage(request, 1, -1);
}

bool CProgramCreditNoticeHost::IsBonusEnabled() {
    return CWebConfig::GetInstance().GetFlag(&CWebConfigSettings::m_bBonusEnabled);
}

void CProgramCreditNoticeHost::ShowCreditMessage(const std::string& text, int32_t code) {
    ui::account::CAccountPageDlg& message = ui::account::CAccountPageDlg::GetInstance();
    if (message.m_hWnd != nullptr) message.DestroyWindow();
    message.SetCallContent(m_owner, text, code);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the credit message is shown (call notification %d)", code);
    if (message.CreateModeless(m_owner)) win::ShowWindow(message.m_hWnd, win::SW_SHOW);
}

}  // namespace ui::mainwindow

#pragma once
// The verification wizard's middle pages, one per way of getting a code: by
// text message, by an automated call, or a code received earlier. The first
// two ask the service for a code as soon as they become active and, 20
// seconds later (a framework timer of one second), let the user ask again;
// all three have the typed four-character code checked with Next and move
// the wizard on when the service accepts it.
//
// Task and timer callbacks run on other threads with the framework lock
// held; they reach the page's window through WM_APP+2 to WM_APP+6 (a heap
// copy of a text in lParam). Leaving a page stops its timer and cancels its
// requests.
#include <string>
#include <vector>

#include "ui/account/VerifyWizard.h"

namespace ui::account {

// What the three pages share: the code entry and its validation.
class CVerifyCodePage : public CWizardPage, public Task::Verification::IVerificationValidate {
public:
    CVerifyCodePage(platform::win::DialogTemplate dialogTemplate, int codeId, int statusId, int pictureId,
                    platform::win::UINT statusMessage);
    ~CVerifyCodePage() override;

    int OnWizardNext() override;
    void DoDataExchange(platform::win::CDataExchange* dx) override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    void OnValidated() override;
    void OnValidationFailed(const std::string& text) override;

    void ShowStatus(bool success, const std::string& text);
    const std::string& GetStatusText() const { return m_statusText; }
    bool HasPendingValidation() const;

protected:
    void OnCodeChanged();
    void ResetCode();
    void CancelValidation() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void HideStatus();

    ICancelable* m_validation GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    std::string m_code;
    std::string m_statusText;

private:
    int m_codeId, m_statusId, m_pictureId;
    platform::win::UINT m_statusMessage;
};

// A code page that asks for the code itself and counts down to a retry.
class CVerifyRequestPage : public CVerifyCodePage, public Tav::Ng::TimersV2::ITimers {
public:
    using CVerifyCodePage::CVerifyCodePage;
    ~CVerifyRequestPage() override;

    bool OnKillActive() override;
    bool HasTimer() const;
    bool HasPendingRequest() const;

protected:
    void StopAll() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StartTimer() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StopTimer() REQUIRES(TAV_FRAMEWORK_MUTEX);

    ICancelable* m_request GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    Tav::Ng::TimersV2::TimerHandle m_timer GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    int32_t m_countdown GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 20;
};

class CVerifyWizardPageVerificationSms final : public CVerifyRequestPage, public Task::Verification::IVerificationSms {
public:
    enum : int {
        kCodeId = 1768,
        kStatusId = 1777,
        kPictureId = 1786,
        kCountId = 1788,
        kWithinId = 1789,
        kSecondsId = 1790,
        kPatientId = 1791,
        kHintId = 1792,
        kResendId = 1673
    };
    static constexpr platform::win::UINT kStatusMessage = platform::win::WM_APP + 2;
    static constexpr platform::win::UINT kCountdownMessage = platform::win::WM_APP + 3;

    CVerifyWizardPageVerificationSms();
    bool OnSetActive() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    void OnTimer(Tav::Ng::TimersV2::TimerHandle handle, uintptr_t userData) override;
    void OnSmsSent() override;
    void OnSmsFailed(const std::string& text) override;

    void ShowCountdown(bool lastTick, const std::string& text);

private:
    void StartSms();
};

class CVerifyWizardPageVerificationNarrator final : public CVerifyRequestPage,
                                                    public Task::Verification::IVerificationNarrator {
public:
    enum : int { kCodeId = 1769, kStatusId = 1778, kPictureId = 1785, kRedialId = 1541 };
    static constexpr platform::win::UINT kStatusMessage = platform::win::WM_APP + 4;
    static constexpr platform::win::UINT kRedialMessage = platform::win::WM_APP + 5;

    CVerifyWizardPageVerificationNarrator();
    bool OnSetActive() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    void OnTimer(Tav::Ng::TimersV2::TimerHandle handle, uintptr_t userData) override;
    void OnCallEnded() override;
    void OnCallFailed(const std::string& text) override;

    void EnableRedial();

private:
    void StartCall();
};

class CVerifyWizardPageVerificationHaveCode final : public CVerifyCodePage {
public:
    enum : int { kCodeId = 1770, kStatusId = 1779, kPictureId = 1784 };
    static constexpr platform::win::UINT kStatusMessage = platform::win::WM_APP + 6;

    CVerifyWizardPageVerificationHaveCode();
    bool OnSetActive() override;
    bool OnKillActive() override;
};

// The verification code pages: SMS, narrator and a code received.
std::vector<platform::win::DialogTemplate> VerifyCodePageTemplates();

}  // namespace ui::account

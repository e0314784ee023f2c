#pragma once
// The step of the getting-started wizard that talks to the service: it
// either logs on with an existing account or checks and registers a new
// one, showing one line of progress meanwhile. A registration's answer
// becomes the page's outcome, the messages for the user and the marks on
// the fields the user has to correct; refusals are counted, and too many
// end the wizard.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/mainwindow/QuennixDlg.h"

namespace ui::mainwindow {

// The first refusal of a new account's data, as the page shows it:
// 0 when the data may go to the service, else 8 (the input) or 9 (the
// password) with the message and its box type. The user name is trimmed.
struct TNewAccountCheck {
    int32_t result = 0;
    std::string message;
    uint32_t boxType = 0;
};
TNewAccountCheck CheckNewAccount(std::string& userName, const std::string& password, const std::string& repeated,
                                 const std::string& email);

class CChildBusyDlg : public CChildDialog {
public:
    static constexpr int kProgress = 1075;
    static constexpr platform::win::UINT kMsgRegistrationReply = 0x8105;
    static constexpr platform::win::UINT kMsgFailed = 0x8106;
    static constexpr int32_t kMaxRegistrationsPerRun = 1;
    static constexpr int kCmdRegisterNewUser = 32810;

    // What the page asks of the main window and the wizard.
    struct THost {
        std::function<void(int value)> setWizardNotification;
        std::function<void(bool on)> setSingleSmsLimit;
        // Counts a registration of this run; the count after it.
        std::function<int()> countRegistration;
        std::function<void()> disableRegisterCommand;
        std::function<void()> setRegistrationLimitReached;
        std::function<void()> endWizard;
    };

    enum EText : size_t {
        kUserName,
        kFirstName,
        kMiddleName,
        kLastName,
        kPassword,
        kRepeated,
        kEmail,
        kHomePhone,
        kMobilePhone,
        kCity,
        kTextCount
    };

    CChildBusyDlg() = default;
    ~CChildBusyDlg() override;
    void SetHost(THost host) { m_host = std::move(host); }
    bool Create(platform::win::HWND parent, const platform::gdi::RECT& rect);

    void SetStatusText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetLogonMode(bool logon) { m_logonMode = logon; }

    void OnPageEnter() override;
    void OnPageAbort() override;
    bool IsSucceeded() override { return m_result == 1; }
    bool IsOtherOutcome() override { return m_result == 2; }
    bool IsFailed() override;
    void OnRegistrationReply(std::unique_ptr<CVoipSignalingMessageV2> reply);

    // What the wizard writes before OnPageEnter and reads after an outcome.
    std::array<std::string, kTextCount> m_texts;
    bool m_autoLogon = false;
    uint16_t m_birthYear = 1980, m_birthMonth = 1, m_birthDay = 1;
    int32_t m_gender = 0;
    int32_t m_country = 0;
    bool m_userNameProblem = false, m_passwordProblem = false, m_emailProblem = false;

    int32_t GetResult() const { return m_result; }
    int32_t GetFailedAttempts() const { return m_failedAttempts; }
    const std::string& GetStatusText() const { return m_progress; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void EnterLogon();
    void EnterRegistration();
    // The message and caption of a refusal's code (empty: none).
    void Refused(const CVoipSignalingMessageV2& reply, std::string& text);
    void Succeeded();
    int Show(const std::string& text, const std::string& caption, uint32_t type);

    THost m_host;
    bool m_failed = false;
    bool m_logonMode = false;
    int32_t m_result = 0;
    int32_t m_failedAttempts = 0;
    std::string m_progress;
};

}  // namespace ui::mainwindow

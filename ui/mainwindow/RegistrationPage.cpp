#include "ui/mainwindow/RegistrationPage.h"

#include <cstdarg>

#include "account/StoredAccount.h"
#include "platform/text/Format.h"
#include "platform/text/Trim.h"
#include "platform/text/Wipe.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/crypto/ProductInfo.h"
#include "ui/account/AccountServices.h"
#include "ui/mainwindow/CallUiTexts.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;
using platform::text::Format;

namespace {

constexpr uint32_t kBoxPlain = win::MB_OK;
constexpr uint32_t kBoxInformation = win::MB_OK | win::MB_ICONINFORMATION;
constexpr uint32_t kBoxError = win::MB_OK | win::MB_ICONERROR;

bool IsNameCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
           c == '.' || c == '(' || c == ')';
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

TNewAccountCheck CheckNewAccount(std::string& userName, const std::string& password, const std::string& repeated,
                                 const std::string& email) {
    userName = platform::text::Trimmed(userName);
    TNewAccountCheck check;
    const auto refuse = [&check](int32_t result, std::string text, uint32_t box) {
        check = TNewAccountCheck{result, std::move(text), box};
        return check;
    };
    if (userName.size() > 39)
        return refuse(
            8, Format(CallUiText(215, "The username is too long, it should not exceed %d characters.").c_str(), 39),
            kBoxPlain);
    if (userName.size() < 4)
        return refuse(
            8, Format(CallUiText(216, "The username is too short, it should be at least %d characters.").c_str(), 4),
            kBoxPlain);
    for (const char c : userName)
        if (!IsNameCharacter(c))
            return refuse(8,
                          Format(CallUiText(220,
                                            "An unsupported character '%c' was used in the username, please "
                                            "choose a different name.")
                                     .c_str(),
                                 c),
                          kBoxPlain);
    bool letter = false;
    for (const char c : userName) letter = letter || IsLetter(c);
    if (!letter)
        return refuse(8, CallUiText(221, "A username must at least contain one letter instead of only digits"),
                      kBoxPlain);
    std::string error;
    if (!ui::shell::ValidateNewPassword(password, repeated, error)) return refuse(9, error, kBoxError);
    if (email.empty()) return refuse(8, CallUiText(223, "The email address is mandatory"), kBoxPlain);
    if (!ui::shell::IsValidEmailAddress(email))
        return refuse(8, CallUiText(224, "The email address you supplied is not a valid address"), kBoxPlain);
    return check;
}

// ---- The page ---------------------------------------------------------------------------

CChildBusyDlg::~CChildBusyDlg() {
    for (std::string& text : m_texts) platform::text::WipeString(text);
}

bool CChildBusyDlg::Create(win::HWND parent, const platform::gdi::RECT& rect) {
    if (!win::CreateWindowEx(this, win::WS_EX_CONTROLPARENT, win::WS_CHILD, rect, parent)) return false;
    const win::HWND line = win::CreateControl("Static", win::WS_CHILD | win::WS_VISIBLE | win::SS_CENTER, 0,
                                              win::RECT{12, (rect.bottom - rect.top) / 2 - 10,
                                                        rect.right - rect.left - 12, (rect.bottom - rect.top) / 2 + 10},
                                              m_hWnd, kProgress, CallUiText(1075, "Registering..."));
    win::SetDlgCtrlID(line, kProgress);
    return true;
}

void CChildBusyDlg::SetStatusText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_progress = platform::text::FormatV(format, args);
    va_end(args);
    if (win::HWND line = win::GetDlgItem(m_hWnd, kProgress)) ui::shell::SetWindowTextIfChanged(line, m_progress);
}

bool CChildBusyDlg::IsFailed() {
    switch (m_result) {
        case 8:
        case 9:
        case 14:
        case 15:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
        case 39:
        case 45:
            return true;
        default:
            return m_failed;
    }
}

int CChildBusyDlg::Show(const std::string& text, const std::string& caption, uint32_t type) {
    return ui::account::AccountMessageBox(m_hWnd, text, caption.empty() ? GetProductName() : caption, type);
}

void CChildBusyDlg::OnPageEnter() {
    if (win::HWND line = win::GetDlgItem(m_hWnd, kProgress)) m_progress = ui::shell::GetControlText(line);
    if (m_logonMode)
        EnterLogon();
    else
        EnterRegistration();
}

void CChildBusyDlg::EnterLogon() {
    const bool noUser = m_texts[kUserName].empty(), noPassword = m_texts[kPassword].empty();
    if (noUser || noPassword) {
        const uint32_t id = noUser && noPassword ? 439 : noUser ? 440 : 441;
        const char* text = noUser && noPassword
                               ? "The username and password are mandatory and should be at least 4 characters long"
                           : noUser ? "The username is mandatory and should be at least 4 characters long"
                                    : "The password is mandatory and should be at least 4 characters long";
        Show(CallUiText(id, text), {}, kBoxInformation);
        return;
    }
    if (m_host.setWizardNotification) m_host.setWizardNotification(3);
    if (m_host.setSingleSmsLimit) m_host.setSingleSmsLimit(true);
    std::string password = m_texts[kPassword];
    ::account::CStoredAccount::GetInstance().SetCredentials(m_texts[kUserName], password, m_autoLogon);
    ui::account::AccountKernel().Connect();
}

void CChildBusyDlg::EnterRegistration() {
    m_userNameProblem = m_passwordProblem = m_emailProblem = false;
    const TNewAccountCheck check =
        CheckNewAccount(m_texts[kUserName], m_texts[kPassword], m_texts[kRepeated], m_texts[kEmail]);
    if (check.result != 0) {
        m_result = check.result;
        Show(check.message, {}, check.boxType);
        return;
    }
    m_texts[kHomePhone] = platform::text::Trimmed(m_texts[kHomePhone]);
    m_texts[kMobilePhone] = platform::text::Trimmed(m_texts[kMobilePhone]);
    m_result = 0;
    std::string password = m_texts[kPassword];
    ::account::CStoredAccount::GetInstance().SetCredentials(m_texts[kUserName], password, m_autoLogon);
    // The user name and the password reach the kernel only through the stored account.
    CKernel::TRegistration registration;
    registration.m_hReplyWnd = m_hWnd;
    registration.m_uiReplyMsg = kMsgRegistrationReply;
    registration.m_acsTexts = {m_texts[kEmail],     m_texts[kFirstName],   m_texts[kMiddleName], m_texts[kLastName],
                               m_texts[kHomePhone], m_texts[kMobilePhone], m_texts[kCity]};
    registration.m_uiYearMonth = (static_cast<uint32_t>(m_birthYear) << 16) | m_birthMonth;
    registration.m_usDay = m_birthDay;
    registration.m_iValue1 = m_country;
    registration.m_iValue2 = m_gender;
    ui::account::AccountKernel().Register(registration);
}

void CChildBusyDlg::OnPageAbort() {
    ui::account::AccountKernel().Disconnect(9, "Registration aborted by user");
    m_failed = true;
}

void CChildBusyDlg::Succeeded() {
    ui::shell::AppProfileWriteDword("GettingStarted", "RegisterUserSucceeded", 1);
    if (m_host.countRegistration && m_host.countRegistration() >= kMaxRegistrationsPerRun) {
        if (m_host.disableRegisterCommand) m_host.disableRegisterCommand();
        if (m_host.setRegistrationLimitReached) m_host.setRegistrationLimitReached();
    }
    const std::string product = GetProductName();
    Show(Format(CallUiText(311,
                           "Username %s was successfully registered for %s.\r\n\r\nYour username and password "
                           "have been sent to you via email.\r\nPlease click the link in the email to verify "
                           "your registration!")
                    .c_str(),
                m_texts[kUserName].c_str(), product.c_str()),
         {}, kBoxInformation);
}

void CChildBusyDlg::Refused(const CVoipSignalingMessageV2& reply, std::string& text) {
    const std::string product = GetProductName();
    const int32_t code = static_cast<int32_t>(reply.ResultV1.ResultCode);
    switch (code) {
        case 8:
            m_userNameProblem = true;
            text =
                CallUiText(389, "Sorry, the username you have chosen is invalid.\r\nPlease choose a different name.");
            break;
        case 9:
            m_passwordProblem = true;
            text = CallUiText(390,
                              "Sorry, the password you have chosen is invalid.\r\nPlease choose a different password.");
            break;
        case 14:
            text = CallUiText(392,
                              "Sorry, we could not register you due to a connection failure.\r\nPlease check your "
                              "internet connection and verify that no firewall is blocking the connection.");
            break;
        case 18:
            m_emailProblem = true;
            text = Format(CallUiText(370,
                                     "Sorry, this email address has already been registered for %s.\r\nPlease "
                                     "login with the appropriate account.")
                              .c_str(),
                          product.c_str());
            break;
        case 19:
            ++m_failedAttempts;
            text = CallUiText(371, "Sorry, we could not register you.");
            break;
        case 20:
            ++m_failedAttempts;
            text = CallUiText(372,
                              "Sorry, due to a technical problem we could not process your request.\r\nPlease try "
                              "again later.");
            break;
        case 21:
            ++m_failedAttempts;
            text = Format(CallUiText(373,
                                     "Sorry, %s is not yet globally available, please check the website for "
                                     "supported regions.")
                              .c_str(),
                          product.c_str());
            break;
        case 39:
            break;
        default: {
            m_result = 22;
            ++m_failedAttempts;
            const std::string& info = reply.ResultV1.ResultText;
            text = info.empty()
                       ? CallUiText(297, "Sorry, due to an unknown error your registration request was denied.")
                       : Format(CallUiText(298, "Sorry, your registration was denied.\r\nAdditional info: %s").c_str(),
                                info.c_str());
            break;
        }
    }
}

void CChildBusyDlg::OnRegistrationReply(std::unique_ptr<CVoipSignalingMessageV2> reply) {
    std::string text, caption;
    const char* unknown = "Sorry, due to an unknown error your registration request was denied.";
    if (!reply) {
        text = CallUiText(297, unknown);
        caption = "Registration error - (-1)";
    } else if (!reply->ResultV1Present) {
        m_result = 45;
        text = CallUiText(297, unknown);
        caption = "Registration error - (-2)";
    } else {
        const int32_t code = static_cast<int32_t>(reply->ResultV1.ResultCode);
        m_result = code;
        if (code == 1) {
            Succeeded();
            return;
        }
        if (code == 2) {
            m_userNameProblem = true;  // the wizard offers other names
            return;
        }
        if (code == 15) {
            ++m_failedAttempts;
            Show(CallUiText(374,
                            "Sorry, this version of the client is invalid.\r\nPlease download a new version or "
                            "perform a LiveUpdate."),
                 {}, kBoxError);
            return;
        }
        Refused(*reply, text);
        caption = Format("Registration error - (%d)", code);
    }
    reply.reset();
    if (!text.empty()) Show(text, caption, kBoxError);
    if (m_failedAttempts >= 5) {
        if (m_host.endWizard) m_host.endWizard();
        Show(CallUiText(340, "Too many registration attempts, please restart the client and try again."), {},
             kBoxError);
    }
}

win::LRESULT CChildBusyDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == kMsgRegistrationReply) {
        OnRegistrationReply(win::TakeMessagePayload<CVoipSignalingMessageV2>(lParam));
        return 0;
    }
    if (message == kMsgFailed) {
        m_failed = true;
        return 0;
    }
    if (message == win::WM_PAINT) {
        // The wizard's page background under the progress line.
        win::PAINTSTRUCT ps;
        if (platform::gdi::CDC* dc = win::BeginPaint(m_hWnd, &ps)) {
            win::RECT client{};
            win::GetClientRect(m_hWnd, &client);
            dc->FillSolidRect(client, win::look::kWindowBackground);
            win::EndPaint(m_hWnd, &ps);
        }
        return 0;
    }
    return CChildDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::mainwindow

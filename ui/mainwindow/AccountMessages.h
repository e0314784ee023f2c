#pragma once
// The service's account messages to the main window: a text it wants the
// user to read now, the answer to a bonus query and the account side of an
// answer to a sent SMS (no credit to send it).
#include <cstdint>
#include <functional>
#include <string>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace ui::mainwindow {

class CAccountMessages {
public:
    static constexpr int32_t kBonusVerification = 55;
    static constexpr int32_t kSmsNoCredit = 5;
    static constexpr int32_t kActionSmsNoCredit = 4;
    static constexpr int32_t kActionBonusNoCredit = 7;
    static constexpr uint32_t kTextNoCredit = 469;

    struct THost {
        // The window brought to the front and the text in a message box.
        std::function<void(const std::string& text)> showText;
        std::function<void()> verificationPrompt;
        // The start page's account notice (its link opens the account page with the action).
        std::function<void(const std::string& text, int32_t action)> accountNotice;
        // The account page's notice, kept for when the user opens it.
        std::function<void(const std::string& text, int32_t action)> accountPageNotice;
    };

    explicit CAccountMessages(THost host) : m_host(std::move(host)) {}

    void OnPopupMessage(const std::string& text);
    void OnBonusQueryResponse(const CVoipSignalingMessageV2& message);
    void OnSmsResponse(const CVoipSignalingMessageV2& message);

    static std::string NoCreditText();

private:
    THost m_host;
};

}  // namespace ui::mainwindow

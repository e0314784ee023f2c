#include "ui/mainwindow/VoipApiActions.h"

#include <utility>

#include "contacts/ContactTable.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/text/Trim.h"
#include "ui/mainwindow/MainWindowIds.h"

namespace ui::mainwindow {

namespace {

constexpr size_t kSmsTextLimit = 160;

// Virtual keys of the arrow, Enter, Escape and Delete commands.
constexpr int kVkReturn = 13;
constexpr int kVkEscape = 27;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kVkDelete = 46;

// The key of actions 10 to 23 (0 for the others).
int FixedKey(int action) {
    switch (action) {
        case 10:
        case 17:
            return kVkUp;
        case 11:
        case 18:
            return kVkDown;
        case 12:
        case 19:
            return kVkLeft;
        case 13:
        case 20:
            return kVkRight;
        case 14:
        case 21:
            return kVkReturn;
        case 15:
        case 22:
            return kVkEscape;
        case 23:
            return kVkDelete;
        default:
            return 0;
    }
}

// The page of actions 2 to 8 (0 for the others).
int ActionPage(int action) {
    switch (action) {
        case 2:
            return kPageStart;
        case 3:
            return kPageContacts;
        case 4:
            return kPageDialpad;
        case 5:
            return kPageDirectCall;
        case 6:
            return kPageSms;
        case 7:
            return kPageCallList;
        case 8:
            return kPageActiveCalls;
        default:
            return 0;
    }
}

struct TStatusWord {
    const char* word;
    int status;  // 0: not a status of its own
    const char* reply;
};
constexpr TStatusWord kStatusWords[] = {
    {"away", 4, "AWAY"},
    {"notavailable", 5, "NA"},
    {"busy", 6, "BUSY"},
    {"appearoffline", 7, "APPEAROFFLINE"},
};

}  // namespace

CVoipApiActions::CVoipApiActions(TWindow window) : m_window(std::move(window)) {}

bool CVoipApiActions::ShowPageLater(int page) {
    if (m_window.showPageByTimer) {
        m_window.showPageByTimer(page);
        return true;
    }
    if (!m_window.later || !m_window.showPage) return false;
    m_window.later([this, page] { m_window.showPage(page); });
    return true;
}

void CVoipApiActions::KeyLater(int key) {
    if (m_window.later && m_window.typeKey) m_window.later([this, key] { m_window.typeKey(key); });
}

bool CVoipApiActions::Execute(int action, const std::string& data, std::string& reply) {
    if (action < 0 || action > 36 || action == 29) return false;
    if (const int page = ActionPage(action); page != 0) return ShowPageLater(page);
    if (const int key = FixedKey(action); key != 0) {
        KeyLater(key);
        return true;
    }
    switch (action) {
        case 0:
            if (m_window.showMainWindowByTimer)
                m_window.showMainWindowByTimer();
            else if (m_window.later && m_window.showMainWindow)
                m_window.later(m_window.showMainWindow);
            return true;
        case 1:
            if (m_window.minimize) m_window.minimize();
            return true;
        case 9:
        case 16:
            if (!data.empty()) KeyLater(static_cast<unsigned char>(data[0]));
            return true;
        default:
            return Hand(action, data, reply);
    }
}

bool CVoipApiActions::Hand(int action, const std::string& data, std::string& reply) {
    switch (action) {
        case 24:
            if (m_window.clearDialTextByTimer)
                m_window.clearDialTextByTimer();
            else if (m_window.later && m_window.dialText && m_window.setDialText)
                m_window.later([this] {
                    if (!m_window.dialText().empty()) m_window.setDialText(std::string());
                });
            return true;
        case 25:
            if (m_window.setDialText) m_window.setDialText(data);
            [[fallthrough]];
        case 26:
            reply = m_window.dialText ? m_window.dialText() : std::string();
            return true;
        case 27:
            return Dtmf(data);
        case 28:
            reply =
                platform::text::Format("%u", static_cast<unsigned>(m_window.currentPage ? m_window.currentPage() : 0));
            return true;
        case 30:
            return OwnStatus(data, reply);
        case 31:
            m_directCallTo = data;
            if (m_window.directCallToByTimer)
                m_window.directCallToByTimer(data);
            else if (m_window.later && m_window.directCallTo)
                m_window.later([this, to = data] { m_window.directCallTo(to); });
            reply = m_directCallTo;
            return true;
        case 32:
            m_directCallFrom = data;
            if (m_window.later && m_window.directCallFrom)
                m_window.later([this, from = data] { m_window.directCallFrom(from); });
            reply = m_directCallFrom;
            return true;
        case 33:
            m_smsText = data.substr(0, kSmsTextLimit);
            reply = m_smsText;
            return true;
        case 34:
            reply = FlaggedOwnNumbers();
            return true;
        case 35:
            SetSmsSender(data);
            reply = m_smsCallerId;
            return true;
        default:  // 36
            reply = data;
            return SendSms(data);
    }
}

bool CVoipApiActions::Dtmf(const std::string& data) {
    const size_t separator = data.find("%%");
    if (separator == std::string::npos) return false;
    const std::string digits = data.substr(0, separator);
    const std::string idText = data.substr(separator + 2);
    if (idText.empty() || idText.find_first_not_of("0123456789") != std::string::npos || idText.size() > 9)
        return false;
    const auto id = static_cast<int32_t>(std::stol(idText));
    if (!m_window.isCallConnected || !m_window.isCallConnected(id)) return false;
    if (m_window.later && m_window.padKey)
        for (const char c : digits) m_window.later([this, c] { m_window.padKey(c); });
    return true;
}

bool CVoipApiActions::OwnStatus(const std::string& data, std::string& reply) {
    const std::string word = platform::text::Trimmed(data, " \t");
    using platform::text::EqualsNoCase;
    if (EqualsNoCase(word, "online") || EqualsNoCase(word, "signin")) {
        if (m_window.isLoggedOn && m_window.isLoggedOn()) {
            if (m_window.setStatus) m_window.setStatus(3);
            if (m_window.idleCheck) m_window.idleCheck(true);
        } else if (m_window.signIn) {
            m_window.signIn();
        }
        reply = "ONLINE";
        return true;
    }
    if (EqualsNoCase(word, "offline") || EqualsNoCase(word, "signout") ||
        EqualsNoCase(word, "signoutandforgetpassword")) {
        const bool forget = EqualsNoCase(word, "signoutandforgetpassword");
        if (forget && m_window.signOutAndForgetPassword) m_window.signOutAndForgetPassword();
        if (!forget && m_window.signOut) m_window.signOut();
        if (m_window.idleCheck) m_window.idleCheck(false);
        reply = "OFFLINE";
        return true;
    }
    for (const TStatusWord& entry : kStatusWords) {
        if (!EqualsNoCase(word, entry.word)) continue;
        if (m_window.setStatus) m_window.setStatus(entry.status);
        if (m_window.idleCheck) m_window.idleCheck(false);
        reply = entry.reply;
        return true;
    }
    reply = "UNKNOWN";
    return false;
}

std::string CVoipApiActions::FlaggedOwnNumbers() {
    if (!m_window.ownContact) return std::string();
    const CContact own = m_window.ownContact();
    std::vector<std::string> numbers;
    own.GetMobileNumbers(numbers);
    std::string text;
    for (const std::string& number : numbers) {
        if (!own.HasFlaggedNumber(number)) continue;
        if (!text.empty()) text += ", ";
        text += number;
    }
    return text;
}

void CVoipApiActions::SetSmsSender(const std::string& data) {
    m_smsCallerId = data;
    const std::string alternative = data.compare(0, 2, "00") == 0 ? "+" + data.substr(2) : std::string();
    bool matched = false;
    if (m_window.ownContact) {
        const CContact own = m_window.ownContact();
        std::vector<std::string> numbers;
        own.GetMobileNumbers(numbers);
        for (const std::string& number : numbers) {
            if (!own.HasFlaggedNumber(number)) continue;
            if (number != m_smsCallerId && (alternative.empty() || number != alternative)) continue;
            m_smsCallerId = number;
            matched = true;
            break;
        }
    }
    if ((!matched || m_smsCallerId.empty()) && m_window.smsCallerId) m_smsCallerId = m_window.smsCallerId();
    if (m_window.setSmsCallerId) m_window.setSmsCallerId(m_smsCallerId);
}

bool CVoipApiActions::SendSms(const std::string& numbers) {
    if (m_smsCallerId.empty() && m_window.smsCallerId) m_smsCallerId = m_window.smsCallerId();
    // The result is the send's own: a message that did not go out is no success.
    return m_window.sendSms && m_window.sendSms(numbers, m_smsCallerId, m_smsText);
}

bool CVoipApiActions::GetContacts(int kind, std::vector<CContact>& contacts, const std::string& text) {
    contacts.clear();
    if (kind == 0) {
        if (m_window.ownContact) contacts.push_back(m_window.ownContact());
        return true;
    }
    CContactTable* table = m_window.contacts ? m_window.contacts() : nullptr;
    if (kind == 1) {
        if (table == nullptr) return false;
        CContact contact;
        for (bool more = table->ContactTable_GetFirstContact(contact); more;
             more = table->ContactTable_GetNextContact(contact))
            if (contact.m_Status != 101) contacts.push_back(contact);
        return !contacts.empty();
    }
    if (kind == 2 && table != nullptr) {
        CContact contact;
        for (bool more = table->ContactTable_GetFirstContact(contact); more;
             more = table->ContactTable_GetNextContact(contact)) {
            if (contact.m_Numbers[0] != text) continue;
            contacts.push_back(contact);
            break;
        }
    }
    return true;
}

bool CVoipApiActions::AudioDevice(int code, std::string& name) {
    if (code < 0 || code > 7 || !m_window.audioDevice) return true;
    const int which = code / 2;
    if (code % 2 == 0) {
        name = m_window.audioDevice(which);
        return true;
    }
    name = platform::text::Trimmed(name, " \t");
    const bool changed = m_window.setAudioDevice && m_window.setAudioDevice(which, name);
    if (changed && m_window.audioDevicesChanged) m_window.audioDevicesChanged();
    return true;
}

}  // namespace ui::mainwindow

#pragma once
// The kernel and the message boxes the contact dialogs' tests give them: a
// kernel that records every request and answers as told, and message boxes
// that record their texts and answer with a chosen button.
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "platform/win/WindowDisplay.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/ContactDialogServices.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/contacts/SearchDlg.h"
#include "ui/contacts/SearchResultsDlg.h"
#include "ui/controls/InfoWnd.h"

namespace contactdialogs {

namespace win = platform::win;

inline void Pump() {
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&msg);
}

// The window layer's clock, moved by the test: the balloons' fades end
// when it is drained.
class FakeTicks {
public:
    FakeTicks() : m_scoped(m_clock) {}
    ~FakeTicks() { Drain(); }
    // Moves the clock on and lets the windows' timers fall due.
    void Advance(uint32_t ms) {
        m_clock.Advance(ms);
        Pump();
    }
    void Drain() {
        for (int i = 0; i < 2000 && ui::controls::CFaderWnd::LiveCount() > 0; ++i) {
            m_clock.Advance(10);
            Pump();
        }
    }

private:
    platform::FakeTickSource m_clock{10000};
    platform::ScopedTickSource m_scoped;
};

class FakeKernel final : public ui::contacts::IContactKernel {
public:
    FakeKernel() : m_previous(ui::contacts::SetContactKernel(this)) {}
    ~FakeKernel() override { ui::contacts::SetContactKernel(m_previous); }

    struct TRequest {
        std::string kind;  // "add", "search", "modify", "delete", "group", "deletegroup", "move", "updategroup", "rate"
        win::HWND window = nullptr;
        uint32_t message = 0;
        uint16_t id = 0;
        CContact contact;
        std::string oldName;
        CVoipSignalingTypes::IESearchInfoV2 search;
        CContactGroup group;
        std::string destination, source;
        uint32_t sessionType = 0;
    };

    bool IsLoggedOn() override { return loggedOn; }
    bool SendContactRequest(win::HWND w, uint32_t m, uint16_t& id, const CContact& c) override {
        TRequest r = Make("add", w, m, id);
        r.contact = c;
        return Record(std::move(r));
    }
    bool SearchUsers(win::HWND w, uint32_t m, uint16_t& id, const CVoipSignalingTypes::IESearchInfoV2& s) override {
        TRequest r = Make("search", w, m, id);
        r.search = s;
        return Record(std::move(r));
    }
    bool ModifyContact(const std::string& oldName, const CContact& c) override {
        if (!loggedOn) return false;
        TRequest r;
        r.kind = "modify";
        r.oldName = oldName;
        r.contact = c;
        return Record(std::move(r));
    }
    bool SendContactInfo(const std::string& name, int32_t type) override {
        TRequest r;
        r.kind = "delete";
        r.contact.m_UserName = name;
        r.contact.m_ContactType = static_cast<CVoipSignalingTypes::EContactType>(type);
        return Record(std::move(r));
    }
    bool SendAddGroupRequest(win::HWND w, uint32_t m, uint16_t& id, const CContactGroup& g) override {
        TRequest r = Make("group", w, m, id);
        r.group = g;
        return Record(std::move(r));
    }
    bool DeleteContactGroup(uint16_t number) override {
        TRequest r;
        r.kind = "deletegroup";
        r.group.m_Number = number;
        return Record(std::move(r));
    }
    bool MoveContactToGroup(const CContact& c) override {
        TRequest r;
        r.kind = "move";
        r.contact = c;
        return Record(std::move(r));
    }
    bool UpdateContactGroup(const CContactGroup& g) override {
        TRequest r;
        r.kind = "updategroup";
        r.group = g;
        return Record(std::move(r));
    }
    bool RequestChargeInfo(win::HWND w, uint32_t m, uint16_t& id, uint32_t type, const std::string& source,
                           const std::string& destination, bool, uint32_t) override {
        TRequest r = Make("rate", w, m, id);
        r.destination = destination;
        r.source = source;
        r.sessionType = type;
        return Record(std::move(r));
    }
    bool IsRequestPending(uint16_t id) override { return pending.count(id) != 0; }
    bool RemoveRequest(uint16_t id) override { return pending.erase(id) != 0; }

    // Sends a reply to the request as the kernel does.
    void Reply(const TRequest& request, std::unique_ptr<CVoipSignalingMessageV2> message, uint16_t status = 0) {
        const win::WPARAM wParam = (static_cast<win::WPARAM>(request.id) << 16) | status;
        if (message)
            win::SendMessage(request.window, request.message, wParam, win::MakePayload(std::move(message)));
        else
            win::SendMessage(request.window, request.message, wParam, 0);
    }
    const TRequest* Last(const std::string& kind) const {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }
    size_t Count(const std::string& kind) const {
        size_t n = 0;
        for (const auto& r : requests) n += r.kind == kind ? 1 : 0;
        return n;
    }

    bool loggedOn = true;
    bool refuse = false;
    std::vector<TRequest> requests;
    std::set<uint16_t> pending;

private:
    TRequest Make(const char* kind, win::HWND w, uint32_t m, uint16_t& id) {
        id = ++m_nextId;
        TRequest r;
        r.kind = kind;
        r.window = w;
        r.message = m;
        r.id = id;
        return r;
    }
    bool Record(TRequest r) {
        if (refuse || !loggedOn) return false;
        if (r.id != 0) pending.insert(r.id);
        requests.push_back(std::move(r));
        return true;
    }
    ui::contacts::IContactKernel* m_previous;
    uint16_t m_nextId = 100;
};

// What a found user's row asked for, as "profile NAME", "add NAME", "call NAME".
class FakeResultsHost final : public ui::contacts::ISearchResultsHost {
public:
    void ViewProfile(const CContact& c) override { asked.push_back("profile " + c.m_UserName); }
    void AddUser(const CContact& c) override { asked.push_back("add " + c.m_UserName); }
    void CallUser(const CContact& c) override { asked.push_back("call " + c.m_UserName); }
    std::vector<std::string> asked;
};

class MessageBoxes {
public:
    MessageBoxes()
        : m_previous(ui::contacts::SetContactMessageBox([this](win::HWND, const std::string& text, uint32_t type) {
              shown.push_back(text);
              types.push_back(type);
              return decide ? decide(text) : answer;
          })) {}
    ~MessageBoxes() { ui::contacts::SetContactMessageBox(std::move(m_previous)); }
    std::string Last() const { return shown.empty() ? std::string() : shown.back(); }
    std::vector<std::string> shown;
    std::vector<uint32_t> types;
    int answer = 1;
    // Chooses the button by the text, when set.
    std::function<int(const std::string&)> decide;

private:
    ui::contacts::TContactMessageBox m_previous;
};

// A reply of the service with a result code.
inline std::unique_ptr<CVoipSignalingMessageV2> Result(int type, int code, int second = 0) {
    auto m = std::make_unique<CVoipSignalingMessageV2>();
    m->HeaderV2.MessageType = type;
    m->ResultV1Present = true;
    m->ResultV1.ResultCode = code;
    m->ResultV1.ReasonCode = second;
    return m;
}

// What the contacts page's rate tips read of the account and the service.
struct FakeCallRateFacts final : ui::contacts::ICallRateFacts {
    bool AreCallRatesRequested() override { return requested; }
    std::string AccountCurrency() override { return currency; }
    std::string PhoneToPhoneSource() override { return ownPhone; }
    std::string CallingUser() override { return "alice"; }
    bool requested = true;
    std::string currency = "EUR";
    std::string ownPhone;
};

// Numbers read in Germany.
struct Germany final : ui::contacts::IHomeCountry {
    int32_t HomeCountry() override { return 49; }
};

// The search dialog's ways out, counted.
struct FakeSearchHost final : ui::contacts::ISearchDlgHost {
    void TellAFriend(const std::string& address) override { invited.push_back(address); }
    void CloseProfile() override { ++profileCloses; }
    std::vector<std::string> invited;
    int profileCloses = 0;
};

// What the profile window asks for, recorded as "<kind> <destination>"
// calls, added users and opened links.
struct FakeProfileHost final : ui::contacts::IProfileHost {
    void StartCall(int kind, const std::string& to) override { calls.push_back(std::to_string(kind) + " " + to); }
    void AddUser(const CContact& contact) override { added.push_back(contact.m_UserName); }
    bool OpenLink(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    void ExchangePicture(const std::string& userName) override { pictures.push_back(userName); }
    std::vector<std::string> calls, added, opened, pictures;
};

// The main window as the contacts page and its dialogs see it: it records
// what they ask for, as "<kind>:<destination>" calls and "chat:<name>" chats.
struct FakeContactsWindow final : ui::contacts::IContactsWindow {
    CContactTable* Contacts() override { return contacts; }
    CContactGroupTable* Groups() override { return groups; }
    void StartCall(int kind, const std::string& destination) override {
        calls.push_back(std::to_string(kind) + ":" + destination);
    }
    void ShowChat(const std::string& userName) override { calls.push_back("chat:" + userName); }
    void ShowMessageHistory(const std::string& userName) override { histories.push_back(userName); }
    bool ChatHistoryExists(const std::string& userName, bool& known) override {
        known = historyKnown;
        return historyUsers.count(userName) > 0;
    }
    void ShowSms(const std::string& numbers, const std::string& names) override {
        smsNumbers = numbers;
        smsNames = names;
    }
    bool SendCard(const std::string& number, const std::array<std::string, 12>& card) override {
        cards.push_back(number + "|" + card[0] + "|" + card[3] + "|" + card[4] + "|" + card[8]);
        return true;
    }
    void SetDialText(const std::string& text) override { dialText.push_back(text); }
    bool OpenLink(const std::string& link) override {
        links.push_back(link);
        return true;
    }
    void ExchangePicture(const std::string& userName) override { pictures.push_back(userName); }
    int32_t HomeCountry() override { return homeCountry; }
    bool ForcesChat() override { return forceChat; }

    CContactTable* contacts = nullptr;
    CContactGroupTable* groups = nullptr;
    int32_t homeCountry = 0;
    bool forceChat = false, historyKnown = false;
    std::set<std::string> historyUsers;
    std::string smsNumbers, smsNames;
    std::vector<std::string> calls, histories, cards, dialText, links, pictures;
};

}  // namespace contactdialogs

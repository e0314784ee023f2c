#pragma once
// The work of the import dialog without its window: the found-contacts
// table, the rows of its list, the search of delivered addresses on the
// service, the adding of the chosen contacts, the invitations by mail, the
// remembered import state and the number pickers of the SMS and
// direct-call pages. The dialog (ui/contacts) shows the rows and hands the
// kernel's replies and its timers to the operations below; everything runs
// on the user-interface thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contacts/Contact.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace contacts::import {

enum EImportMode : int32_t {
    Undefined = 0,
    ImportMsnSemiAutomatic = 1,
    ImportMsnManual = 2,
    TellAFriend = 3,
    TellAFriendHidden = 4,
    IncomingContacts = 5,
    EmailCall = 6,
    ImportSkypeTool = 8,
    ImportMsnAutomatic = 9,
    ImportOutlook = 10,
    VCardHidden = 11,
    SmsContacts = 12,
    DirectCallContacts = 13,
};

enum ETimer : uint32_t { UndefinedTimer = 0, AddContactTimer = 1, MailRequestTimer = 2, SearchContactTimer = 3 };

inline constexpr uint32_t WM_IMPORT_SEARCH_REPLY = 0x8000;
inline constexpr uint32_t WM_IMPORT_ADD_REPLY = 0x8001;
inline constexpr uint32_t WM_IMPORT_MAIL_REPLY = 0x8002;
inline constexpr uint32_t kAddTimeoutMs = 5000;
inline constexpr uint32_t kMailTimeoutMs = 5000;
inline constexpr uint32_t kSearchRetryMs = 1000;
inline constexpr const char* kMailTemplate = "EEmailTellAFriendDefault";

// Row images.
enum EImportImage : int32_t {
    kImageFoundUser = 0,
    kImageKnownUser = 1,
    kImageSkypeNumber = 3,
    kImageNumber = 5,
    kImageMobile = 7,
};

struct TImportRow {
    std::string text;
    int32_t image = 0;
    bool checked = false;
    std::string key;  // the found contact behind the row ("" none)
};

// What the flows use of the kernel, the contact list, the profile and the
// dialog's window.
class IImportHost {
public:
    virtual ~IImportHost() = default;
    // Kernel requests; the replies come back through the flow's On... calls.
    virtual bool IsLoggedOn() = 0;
    virtual bool SearchUsersV3(uint16_t& queryId, const CVoipSignalingTypes::IESearchInfoV3& search) = 0;
    virtual bool SearchUsers(uint16_t& queryId, const CVoipSignalingTypes::IESearchInfoV2& search) = 0;
    virtual bool SendContactRequest(uint16_t& requestId, const CContact& contact) = 0;
    virtual bool SendMailRequest(const CVoipSignalingTypes::IEMailRequestV1& request) = 0;
    virtual void EndMailRequest() = 0;
    virtual bool IsRequestPending(uint16_t id) = 0;
    virtual bool RemoveRequest(uint16_t id) = 0;
    // The contact list: by name and type (0: a user first, then a number contact).
    virtual bool FindContact(const std::string& name, int32_t type, CContact& contact) = 0;
    virtual bool GetFirstContact(CContact& contact) = 0;
    virtual bool GetNextContact(CContact& contact) = 0;
    virtual bool IsValidEmailAddress(const std::string& text) = 0;
    // The own account: e-mail address, user name, display name.
    virtual void GetOwnAccount(std::string& email, std::string& user, std::string& display) = 0;
    virtual std::string GetStoredUsername() = 0;
    // The list separator of the user's locale ("," by default).
    virtual std::string GetListSeparator() = 0;
    // The per-user profile section "Contacts" and the registry of the
    // current user (paths below HKEY_CURRENT_USER).
    virtual uint32_t ReadProfileInt(const std::string& name) = 0;
    virtual void WriteProfileInt(const std::string& name, uint32_t value) = 0;
    virtual std::string ReadRegistryString(const std::string& path, const std::string& name) = 0;
    virtual void WriteRegistryString(const std::string& path, const std::string& name, const std::string& value) = 0;
    virtual void DeleteRegistryTree(const std::string& path) = 0;
    // Today as year * 10000 + month * 100 + day, and the whole days from
    // such a date (midnight) until now.
    virtual int32_t Today() = 0;
    virtual int32_t DaysSince(int32_t date) = 0;
    // The company and product names of the registry key.
    virtual std::string CompanyName() = 0;
    virtual std::string ProductName() = 0;
    // The dialog's window.
    virtual void SetTimer(uint32_t id, uint32_t ms) = 0;
    virtual void KillTimer(uint32_t id) = 0;
    virtual void Close() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // The modal wait dialog: shown by RunBusy, ended by EndBusy.
    virtual void RunBusy(const std::string& text) = 0;
    virtual void EndBusy() = 0;
    // The search ended: the list can be looked at and chosen from.
    virtual void OnSearchShown() = 0;
    // The picks of a picker (mode 12 or 13) handed to its page.
    virtual void HandOver(int32_t mode, const std::string& picks) = 0;
    // The message texts of the string table.
    virtual std::string Text(uint32_t id) = 0;
};

class CImportFlow {
public:
    explicit CImportFlow(IImportHost& host) : m_host(host) {}

    // A new run in `mode`; an unknown mode leaves the flow not ready.
    void Start(EImportMode mode);
    EImportMode GetMode() const { return m_mode; }
    bool IsReady() const { return m_ready; }

    // ---- Found contacts -------------------------------------------------------
    void AddFoundContact(CContact& contact, bool showRow);
    bool GetFoundContact(size_t index, CContact& contact) const;
    bool FindFoundContact(const std::string& key, CContact& contact) const;
    bool RemoveFoundContact(const std::string& key);
    void ClearFoundContacts(bool clearRows);
    size_t GetFoundContactCount() const { return m_found.size(); }

    // ---- Delivered lists -------------------------------------------------------
    void SetReceivedContacts(const std::vector<std::string>& entries);
    void SetSkypeContacts(const std::vector<std::string>& entries);
    void SetTellAFriendName(const std::string& name);
    void SetTellAFriendAddress(const std::string& address) { m_tellAFriendAddress = address; }

    // ---- Contacts another user sent -----------------------------------------------
    void SetSender(const CContact& sender) { m_sender = sender; }
    const CContact& Sender() const { return m_sender; }
    // "Next >" on the list page: unchecked contacts are dropped, checked
    // telephone contacts added at once; true when users of the service remain
    // for the message page.
    bool KeepReceivedChoices();
    // "Next >" on the message page: the remaining ones are added, each with
    // the typed text as its request.
    void SendReceivedContacts();

    // ---- The search ---------------------------------------------------------------
    void SearchNextAddress();
    // The list page's pause button: a paused search ends after the reply in
    // hand (the list shows what was found); resumed, it goes on where it was.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    bool IsSearching() const { return m_searching; }
    size_t SearchIndex() const { return m_searchIndex; }
    void OnSearchReply(uint16_t queryId, uint16_t status, const CVoipSignalingMessageV2* reply);
    void LoadRememberedAddresses();

    // ---- The list's check boxes and buttons -------------------------------------------
    void SetChecked(size_t row, bool checked);
    const std::vector<TImportRow>& Rows() const { return m_rows; }

    // ---- Next, replies and timers ------------------------------------------------------
    void OnNext();
    void OnAddContactReply(uint16_t requestId, uint16_t status, const CVoipSignalingMessageV2* reply);
    void OnMailReply(const CVoipSignalingMessageV2* reply);
    void OnTimer(uint32_t id);
    void SetMessageText(const std::string& text) { m_messageText = text; }
    const std::string& GetMessageText() const { return m_messageText; }
    void SetSendMail(bool send) { m_sendMail = send; }

    // ---- Pickers ------------------------------------------------------------------------
    void FillDirectCallNumbers();
    void FillSmsNumbers(const std::string& name, const std::string& number, bool all);

    // The lists the check boxes keep.
    const std::vector<std::string>& SelectedUsers() const { return m_selectedUsers; }
    const std::vector<std::string>& SelectedNumbers() const { return m_selectedNumbers; }
    const std::vector<std::string>& Invitations() const { return m_invitations; }
    const std::vector<std::string>& SearchQueue() const { return m_queue; }
    const std::vector<std::string>& Remembered() const { return m_remembered; }

private:
    void InsertRow(TImportRow row);
    void DeleteRowWithText(const std::string& text);
    void ResetLists();
    void ProcessEntry(const std::string& entry);
    void ProcessTelephoneEntry(std::string entry);
    void StartSearch();
    void Search(const std::string& address);
    void AdvanceSearch();
    bool GetCurrentAddress(std::string& address);
    void OnUserFound(CContact contact);
    void OnSearchFinished();
    void OnNotLoggedOn();
    bool TakeFoundUser(const CVoipSignalingMessageV2& reply, CContact& contact);
    void OnVCardUserFound(const CContact& contact);
    // Adding.
    bool SendNextContact();
    bool SendTelephoneChoice(CContact contact);
    bool SendUserChoice(const CContact& contact);
    void SendContact(const CContact& contact);
    // The wait dialog of a round: shown once, ended once.
    void RunBusy(uint32_t text);
    void EndBusy();
    bool SendNextSkypeNumber();
    void OnReceivedContactReply(uint16_t status, const CVoipSignalingMessageV2* reply);
    void SendNextAutomatic();
    void OnAddTimeout();
    // Invitations.
    void StartMailRound();
    bool SendNextMail();
    void EndMailRound(const std::string& text);
    std::string RememberedKey() const;
    bool IsKnownContact(const std::string& name);
    std::string DoNotImportName() const;

    IImportHost& m_host;
    EImportMode m_mode = Undefined;
    bool m_ready = false;
    bool m_adding = false;
    bool m_foundFlag = false;
    int32_t m_retryCount = 0;
    size_t m_addIndex = 0;
    size_t m_vcardIndex = 0;
    int32_t m_lastQueryId = 0;
    std::vector<std::string> m_queue;
    size_t m_searchIndex = 0;
    std::vector<std::string> m_seen;
    std::vector<std::string> m_selectedUsers;
    std::vector<std::string> m_selectedNumbers;
    std::vector<std::string> m_invitations;
    std::vector<std::string> m_remembered;
    std::vector<std::string> m_smsPicks;
    std::vector<std::string> m_directCallPicks;
    size_t m_mailPosition = 0;
    std::string m_tellAFriendName;
    std::string m_tellAFriendAddress;
    uint16_t m_searchQueryId = 0;
    uint16_t m_addRequestId = 0;
    std::map<std::string, std::unique_ptr<CContact>> m_found;
    std::vector<TImportRow> m_rows;
    std::string m_messageText;
    bool m_sendMail = true;
    bool m_paused = false;
    bool m_busyOpen = false;
    bool m_searching = false;
    CContact m_sender;
};

// The part of an entry between its first "<" and the first ">" after it.
std::string AddressOf(const std::string& entry);

}  // namespace contacts::import

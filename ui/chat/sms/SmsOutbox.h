#pragma once
// The SMS records the SMS page sent in this run: one per recipient, each
// following the service's answer and its delivery report, which arrive as
// server messages on the GUI thread. Every change of a record's state is
// written to the log.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/SmsRecord.h"
#include "framework/core/sync/Synchronization.h"
#include "ui/chat/sms/SmsPage.h"

namespace ui::chat {

class CSmsOutbox {
public:
    static CSmsOutbox& GetInstance();

    // One record per recipient, sent at once; `results` gets whether each went out.
    void Send(const std::vector<TSmsRecipient>& recipients, const std::string& callerId, const std::string& text,
              const std::string& when, std::vector<bool>& results);
    // A contact's card (twelve texts) to one number, without text or caller
    // id; false when it could not go out.
    bool SendCard(const std::string& number, const std::array<std::string, 12>& card);
    // A server message (the kernel's code): an answer or a delivery report
    // of one of the records, found by its GUID.
    void OnServerMessage(int32_t code, const CVoipSignalingMessageV2& message);
    size_t GetCount() const { return m_records.size(); }
    // Where sent records go to be kept (the history of the logged-on user);
    // without one the outbox keeps them itself. Returns the previous one.
    using TKeeper = std::function<void(std::unique_ptr<CSmsRecord> record)>;
    TKeeper SetKeeper(TKeeper keeper);
    const CSmsRecord& GetRecord(size_t index) const { return *m_records[index]; }

private:
    CSmsRecord* Find(const std::string& guid);
    std::unique_ptr<CSmsRecord> SendOne(const TSmsRecipient& recipient, const std::string& callerId,
                                        const std::string& text, const std::string& when, std::vector<bool>& results)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void LogState(const CSmsRecord& record, const char* event);

    std::vector<std::unique_ptr<CSmsRecord>> m_records;
    TKeeper m_keeper;
};

// What the program's SMS page asks of the main window around it: the
// signed-in account's own record, the history page, the add-contact dialog,
// the verification wizard and the most-used destinations.
class ISmsPageWindow {
public:
    virtual ~ISmsPageWindow() = default;
    virtual CContact GetOwnRecord() = 0;
    virtual void ShowHistoryPage() = 0;
    virtual void OfferAddContact(const std::string& number) = 0;
    virtual bool IsKnownNumber(const std::string& number) = 0;
    virtual bool RunVerificationWizard(const std::string& number) = 0;
    virtual void RecordSmsUse(const std::string& number) = 0;
    virtual void AddMobileContact() = 0;
    virtual void TakeAddContactReplies(platform::win::HWND window, platform::win::UINT message) = 0;
    virtual void PassOnAddContactReply(platform::win::WPARAM wParam,
                                       std::unique_ptr<CVoipSignalingMessageV2> reply) = 0;
};

// The program's SMS page: the kernel, the settings and the verification
// requests, and the window it is connected to (between the window's making
// and its start).
std::unique_ptr<CChildDlgSms> MakeProgramSmsPage();
void ConnectSmsPage(CChildDlgSms& page, ISmsPageWindow& window);

}  // namespace ui::chat

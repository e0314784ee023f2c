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

// The program's SMS page: the kernel, the settings and the verification
// requests; the history page and the add-contact offer come from the main window.
struct TSmsPageHooks {
    std::function<void()> showHistoryPage;
    std::function<void(const std::string&)> offerAddContact;
    std::function<bool(const std::string&)> isKnownNumber;
    std::function<bool(const std::string&)> runVerificationWizard;
    std::function<void(const std::string&)> recordSmsUse;
    std::function<void()> addMobileContact;
    std::function<void(platform::win::HWND, platform::win::UINT)> takeAddContactReplies;
    std::function<void(platform::win::WPARAM, std::unique_ptr<CVoipSignalingMessageV2>)> passOnAddContactReply;
};
std::unique_ptr<CChildDlgSms> MakeProgramSmsPage();
void SetSmsPageHooks(CChildDlgSms& page, TSmsPageHooks hooks);

}  // namespace ui::chat

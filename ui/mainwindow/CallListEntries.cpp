#include "ui/mainwindow/CallListEntries.h"

#include <ctime>

#include "calls/Call.h"
#include "calls/Click2Call.h"
#include "chat/HistoryStore.h"
#include "chat/SmsRecord.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/MiniHtml.h"
#include "ui/mainwindow/base/CallUiTexts.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"

namespace ui::mainwindow {

using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

// The text with the first "%s" replaced by `value`, nothing else read as a format.
std::string WithValue(std::string text, const std::string& value) {
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

void LogSmsState(const CSmsRecord& sms, const char* event) {
    CLogTraceFacade::GetInstance().LogFormat("SMS - %s to %s: %s", event, sms.GetDisplayName().c_str(),
                                             sms.GetStateText(false).c_str());
}

}  // namespace

void LogNewestCallListEntry(CChildDlgHistory& page) {
    const ui::chat::CHistoryListCtrl::TItem* item = page.List().GetItem(0);
    if (item == nullptr) return;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the call list's newest entry (of %d): %s | %s | %s",
                                             page.List().GetItemCount(), item->title.c_str(), item->subtitle.c_str(),
                                             item->line3.c_str());
}

std::string MessagePopupHtml(const std::string& text) {
    std::string html;
    size_t from = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; from = at + 2, at = text.find("\r\n", from))
        html += platform::text::EscapeMiniHtml(std::string_view(text).substr(from, at - from)) + "<br>";
    return html + platform::text::EscapeMiniHtml(std::string_view(text).substr(from));
}

const char* SmsStateWord(int32_t state) {
    switch (state) {
        case 1:
            return "REQUESTING";
        case 3:
            return "FAILED";
        case 4:
            return "DELIVERED";
        case 5:
            return "SCHEDULED";
        default:
            return nullptr;
    }
}

std::string QueuedMessageText(const std::string& text) {
    std::string out = text;
    for (const char* tag : {"<BR>", "<br>", "<Br>", "<bR>"}) {
        for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 2)) out.replace(at, 4, "\r\n");
    }
    return out;
}

int64_t QueuedMessageTime(const CVoipSignalingTypes::TDateTimeValue& when, int64_t fallback) {
    if (when.Year == 0 || when.Month == 0 || when.Day == 0) return fallback;
    std::tm tm{};
    tm.tm_year = when.Year - 1900;
    tm.tm_mon = when.Month - 1;
    tm.tm_mday = when.Day;
    tm.tm_hour = when.Hour;
    tm.tm_min = when.Minute;
    tm.tm_sec = when.Second;
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm);
    return t == static_cast<time_t>(-1) ? fallback : static_cast<int64_t>(t);
}

CCallListEntries::CCallListEntries(CChildDlgHistory& page, ICallListEntriesHost& host) : m_page(page), m_host(host) {}

CCallListEntries::~CCallListEntries() = default;

int64_t CCallListEntries::Now() const { return m_host.Now(); }

// ---- The list's user -------------------------------------------------------------------------

void CCallListEntries::Hold(std::function<void()> add) {
    // Stored now, a record would go into the file of no one, or of the user before.
    const std::string user = m_host.UserName();
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - call list: an entry for %s waits for the list",
                                             user.c_str());
    m_waiting.push_back({user, std::move(add)});
}

void CCallListEntries::OnListLoaded(const std::string& user) {
    m_loaded = true;
    std::vector<TWaiting> waiting;
    waiting.swap(m_waiting);
    for (TWaiting& w : waiting) {
        if (w.user == user)
            w.add();
        else
            CLogTraceFacade::GetInstance().LogFormat("MainWindow - call list: an entry for %s left out",
                                                     w.user.c_str());
    }
}

void CCallListEntries::OnListEmptied() {
    m_loaded = false;
    m_popupEntry = -1;
    m_host.CloseMessagePopup();
}

// ---- Calls and click-to-calls ----------------------------------------------------------------

void CCallListEntries::AddEndedCall(int32_t id, std::unique_ptr<CCall> copy) {
    auto record = std::make_unique<::calls::CCallHistoryRecord>();
    if (copy) {
        copy->GetHistoryRecord(*record);
    } else if (!m_host.CopyCall(id, *record)) {
        return;
    }
    AddCallRecord(std::move(record));
}

void CCallListEntries::AddCallRecord(std::unique_ptr<::calls::CCallHistoryRecord> record) {
    if (!m_loaded) {
        std::shared_ptr<::calls::CCallHistoryRecord> kept(std::move(record));
        return Hold([this, kept] { AddCallRecord(std::make_unique<::calls::CCallHistoryRecord>(*kept)); });
    }
    const int32_t cause = record->m_iEndCause;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - call list: call with %s ended (cause %d, %u s)",
                                             record->m_csNumber.c_str(), cause, record->m_uiDuration);
    m_page.AddCallEntry(std::move(record));
    LogNewestCallListEntry(m_page);
    if (cause == kCauseInvalidNumber) m_host.ShowInvalidNumber();
}

void CCallListEntries::AddEndedClick2Call(int32_t id) {
    std::unique_ptr<CClick2Call> copy = m_host.CopyClick2Call(id);
    if (!copy) return;
    AddClick2Call(std::move(copy));
}

void CCallListEntries::AddClick2Call(std::unique_ptr<CClick2Call> copy) {
    if (!m_loaded) {
        std::shared_ptr<CClick2Call> kept(std::move(copy));
        return Hold([this, kept] {
            auto again = std::make_unique<CClick2Call>();
            again->CopyFrom(*kept);
            AddClick2Call(std::move(again));
        });
    }
    const int32_t cause = copy->GetEndCause();
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - call list: click-to-call ended (cause %d)", cause);
    m_page.AddClickToCallEntry(std::move(copy));
    LogNewestCallListEntry(m_page);
    if (cause == kCauseInvalidNumber) m_host.ShowInvalidNumber();
}

// ---- SMS ---------------------------------------------------------------------------------------

void CCallListEntries::AddSentSms(std::unique_ptr<CSmsRecord> sms) {
    if (!sms) return;
    if (!m_loaded) {
        std::shared_ptr<CSmsRecord> kept(std::move(sms));
        return Hold([this, kept] { AddSentSms(std::make_unique<CSmsRecord>(*kept)); });
    }
    m_page.AddSmsEntry(std::move(sms));
    LogNewestCallListEntry(m_page);
}

CSmsRecord* CCallListEntries::FindSms(const std::string& guid) {
    CHistoryStore* store = m_page.GetStore();
    return store != nullptr && !guid.empty() ? store->FindSmsEntryByGuid(guid) : nullptr;
}

void CCallListEntries::OnSmsResponse(const CVoipSignalingMessageV2& message) {
    if (!message.GuidV1Present) return;
    if (!m_loaded) return Hold([this, kept = message] { OnSmsResponse(kept); });
    if (CSmsRecord* sms = FindSms(message.GuidV1)) {
        sms->OnResponse(message);
        LogSmsState(*sms, "answered");
        m_page.SaveHistory();
    }
    m_page.RefreshSms(message.GuidV1);
    ReportSmsState(message.GuidV1);
}

void CCallListEntries::ReportSmsState(const std::string& guid) {
    const CSmsRecord* sms = FindSms(guid);
    const char* word = sms != nullptr ? SmsStateWord(sms->GetState()) : nullptr;
    if (word != nullptr) m_host.ReportSmsState(word);
}

void CCallListEntries::OnSmsReport(const CVoipSignalingMessageV2& message) {
    const std::string& guid = message.QueuedMessageV2.Text;
    if (!message.BinaryDataV1Present || guid.empty()) return;
    if (CSmsRecord* sms = FindSms(guid)) {
        const auto& data = message.BinaryDataV1.Data;
        sms->OnDeliveryReport(std::string(data.begin(), data.end()));
        LogSmsState(*sms, "delivery report");
    }
    m_page.RefreshSms(guid);
    m_page.SaveHistory();
    ReportSmsState(guid);
}

// ---- Messages the service kept --------------------------------------------------------------

void CCallListEntries::OnQueuedMessage(const CVoipSignalingMessageV2& message) {
    if (!message.QueuedMessageV2Present) return;
    if (!m_loaded) return Hold([this, kept = message] { OnQueuedMessage(kept); });
    const CVoipSignalingTypes::IEQueuedMessageV2& queued = message.QueuedMessageV2;
    switch (queued.Kind) {
        case kQueuedText:
            AddQueuedText(queued);
            break;
        case kQueuedSmsReport:
            OnSmsReport(message);
            break;
        case kQueuedMissedCall:
            AddMissedWhileAway(queued);
            break;
        default:
            break;
    }
    m_host.Acknowledge(queued.MessageId);
}

void CCallListEntries::AddQueuedText(const CVoipSignalingTypes::IEQueuedMessageV2& queued) {
    if (queued.Text.empty()) return;
    auto record = std::make_unique<CMessageRecord>();
    record->m_time = Now();
    record->m_sender = queued.Sender;
    record->m_message = QueuedMessageText(queued.Text);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - call list: message from %s", queued.Sender.c_str());
    const int32_t id = m_page.AddMessageEntry(std::move(record));
    LogNewestCallListEntry(m_page);
    CHistoryStore* store = m_page.GetStore();
    const CMessageRecord* added = store != nullptr ? store->GetMessageEntry(id) : nullptr;
    if (added != nullptr && !m_host.PopupsVisible()) ShowInPopup(id, *added);
}

void CCallListEntries::AddMissedWhileAway(const CVoipSignalingTypes::IEQueuedMessageV2& queued) {
    auto record = std::make_unique<::calls::CCallHistoryRecord>();
    record->SetMissedCall(queued.Text, QueuedMessageTime(queued.Time, Now()));
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - call list: call from %s missed while signed out",
                                             queued.Text.c_str());
    m_page.AddCallEntry(std::move(record));
    LogNewestCallListEntry(m_page);
    const std::string text = WithValue(CallUiText(307), queued.Text) + "\r\n\r\n" + CallUiText(310);
    m_host.MissedWhileAway(queued.Text, text);
}

// ---- The message popup -------------------------------------------------------------------------

void CCallListEntries::ShowNextUnseenMessage() {
    CHistoryStore* store = m_page.GetStore();
    int32_t id = -1;
    const CMessageRecord* message = store != nullptr ? store->FindFirstUnseenMessage(id) : nullptr;
    // With none left the pop-up and the entry it remembers stay as they are.
    if (message != nullptr) ShowInPopup(id, *message);
}

void CCallListEntries::ShowInPopup(int32_t id, const CMessageRecord& message) {
    m_popupEntry = id;
    m_host.ShowMessagePopup(message.m_sender, message.m_message);
}

void CCallListEntries::OnMessageViewed(int32_t id) {
    if (id < 0 || id != m_popupEntry || !m_host.MessagePopupVisible()) return;
    m_host.CloseMessagePopup();
    ShowNextUnseenMessage();
}

void CCallListEntries::OnMessagePopupClicked() {
    CHistoryStore* store = m_page.GetStore();
    if (store == nullptr || m_popupEntry < 0) return;
    store->MarkEntrySeen(m_popupEntry);
    m_page.RefreshEntry(m_popupEntry);
    ShowNextUnseenMessage();
}

}  // namespace ui::mainwindow

#pragma once
// CSmsRecord: one SMS to one recipient. It sends itself to the service,
// follows the service's answer and the delivery report through a small
// state machine, cancels a scheduled SMS, gives the texts the history list
// shows and reads and writes its lines of the history file. The history
// store owns it.
#include <array>
#include <cstdint>
#include <istream>
#include <string>

#include "protocol/signaling/VoipSignalingMessageV2.h"

// What the record needs from the program around it; the composition
// installs the real ones (the kernel, the stored account, the string table).
class ISmsServices {
public:
    virtual ~ISmsServices() = default;
    // Sends to the server (call id -1, route flag 1).
    virtual bool SendToServer(CVoipSignalingMessageV2& message) = 0;
    virtual std::string GetUserName() = 0;
    virtual bool GetProductVersion(uint32_t& major, uint32_t& minor, uint32_t& build) = 0;
    virtual bool GetMacAddress(std::array<uint8_t, 6>& address) = 0;
    virtual bool CreateUuidString(std::string& uuid) = 0;
    virtual std::string LoadTranslatedString(uint32_t id) = 0;
    // The user's long date, and the time without seconds.
    virtual std::string FormatDate(const CVoipSignalingTypes::TDateTimeValue& when) = 0;
    virtual std::string FormatTime(const CVoipSignalingTypes::TDateTimeValue& when) = 0;
    // Seconds since 1970.
    virtual int64_t Now() = 0;
};

// Installs `services` (null: the defaults, which send nothing); returns the previous ones.
ISmsServices* SetSmsServices(ISmsServices* services);
ISmsServices& GetSmsServices();

class CSmsRecord {
public:
    enum ESmsState : int32_t {
        smsNEW = 0,
        smsSENDING = 1,
        smsFAILED = 3,
        smsSENT = 4,
        smsSCHEDULED = 5,
        smsCANCELLING = 6,
        smsCANCELLED = 7,
    };
    enum ESmsEvent : int32_t { evSEND = 0, evRESPONSE = 1, evDELIVERYREPORT = 2, evCANCEL = 3 };
    using TDateTime = CVoipSignalingTypes::TDateTimeValue;
    using TCard = std::array<std::string, 12>;

    void SetNumber(const std::string& number) { m_number = number; }
    void SetName(const std::string& name) { m_name = name; }
    void SetMessage(const std::string& message) { m_message = message; }
    void SetMessageW(const std::u16string& message) { m_wideMessage = message; }
    void SetCard(const TCard& card);
    void SetCallerId(const std::string& callerId) { m_callerId = callerId; }
    void SetSenderCountry(CVoipCommonTypes::ECountry country) { m_senderCountry = country; }
    void SetDestinationIsContact(bool isContact) { m_destinationIsContact = isContact; }
    void SetSchedule(const TDateTime& when);

    int64_t GetTime() const { return m_time; }
    const std::string& GetGuid() const { return m_guid; }
    const std::string& GetNumber() const { return m_number; }
    const std::string& GetName() const { return m_name; }
    ESmsState GetState() const { return m_state; }
    uint32_t GetDirection() const { return m_direction; }
    int32_t GetEndCause() const { return m_endCause; }
    int32_t GetFailCode() const { return m_failCode; }
    bool IsScheduled() const { return m_scheduled; }
    const TDateTime& GetTimeToSend() const { return m_timeToSend; }

    // The number ("+" put in front unless it starts with "0" or "+"), after the name when there is one.
    std::string GetDisplayName() const;
    // With `asStored` false, line breaks become blanks.
    std::u16string GetMessageW(bool asStored) const;
    std::string GetMessage(bool asStored) const;
    std::string GetStateText(bool fromFile) const;

    bool Send();
    void Cancel();
    void OnResponse(const CVoipSignalingMessageV2& message);
    // The report's text (XML); a report without a status changes nothing.
    void OnDeliveryReport(const std::string& text);
    // The status a delivery report carries; false when there is none (not
    // well-formed, a document type declaration, no Status node).
    static bool ParseDeliveryReport(const std::string& text, int32_t& status);

    void Write(std::string& out) const;
    bool Read(std::istream& in);

private:
    void OnEvent(ESmsEvent event, const CVoipSignalingMessageV2* message, int32_t status);
    void OnNew(ESmsEvent event);
    void OnSending(ESmsEvent event, const CVoipSignalingMessageV2* message, int32_t status);
    void OnScheduled(ESmsEvent event, const CVoipSignalingMessageV2* message, int32_t status);
    void OnCancelling(ESmsEvent event, const CVoipSignalingMessageV2* message);
    void OnSent(ESmsEvent event, int32_t status);
    void Fail(const CVoipSignalingMessageV2& message, bool setFailCode);
    void FillCommon(CVoipSignalingMessageV2& message, uint32_t requestType) const;
    std::string FailureText() const;
    std::string WithDots(uint32_t id) const;

    int64_t m_time = 0;
    std::string m_guid;
    std::string m_number;
    std::string m_name;
    std::string m_message;
    std::u16string m_wideMessage;
    bool m_hasCard = false;
    TCard m_card;
    CVoipCommonTypes::ECountry m_senderCountry = CVoipCommonTypes::cntNone;
    uint32_t m_direction = 0;
    int32_t m_endCause = 0;
    int32_t m_failCode = 0;
    std::string m_callerId;
    bool m_scheduled = false;
    TDateTime m_timeToSend;
    bool m_destinationIsContact = false;
    ESmsState m_state = smsNEW;
};

#include "tools/testservice/UserServerAnswers.h"

#include <algorithm>

#include "framework/core/sync/Synchronization.h"
#include "kernel/session/ConnectionServerMessage.h"
#include "platform/text/Case.h"
#include "protocol/messages/UserServerMessageNG.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace testservice {

namespace {

using UserMsg = CUserServerMessageNG;
using UserType = UserMsg::IEMessageType::EMessageType;

void SetResult(UserMsg& message, bool success, const std::string& description) {
    message.m_ieResult.SetPresent(true);
    message.m_ieResult.m_success = success;
    message.m_ieResult.m_description = description;
}

// The user server's answer to `request` of `user`.
void AnswerUserServer(const UserMsg& request, const std::string& user, TAccount& account, UserMsg& answer,
                      std::string& note) {
    const UserType type = request.m_ieMessageType.m_type.Get();
    answer.m_ieMessageType.SetPresent(true);
    answer.m_ieMessageType.m_type = type;
    note = "user server " + std::to_string(static_cast<int32_t>(type));
    if (!request.m_ieUserName.IsPresent() ||
        !platform::text::EqualsNoCase(request.m_ieUserName.m_userName.Get(), user)) {
        note += ": another account";
        return SetResult(answer, false, "Not your account");
    }
    const std::string number = request.m_iePhoneNumber.IsPresent() ? request.m_iePhoneNumber.m_phoneNumber.Get() : "";
    auto& numbers = account.m_numbers;
    const auto found = std::find(numbers.begin(), numbers.end(), number);
    switch (type) {
        case UserMsg::IEMessageType::AddPhoneNumber:
            if (number.empty()) return SetResult(answer, false, "No phone number");
            if (found != numbers.end()) return SetResult(answer, false, "Phone number already added");
            numbers.push_back(number);
            note += ": number added";
            return SetResult(answer, true, "");
        case UserMsg::IEMessageType::DeletePhoneNumber:
            if (found == numbers.end()) return SetResult(answer, false, "Unknown phone number");
            numbers.erase(found);
            answer.m_iePhoneNumber.SetPresent(true);
            answer.m_iePhoneNumber.m_phoneNumber = number;
            note += ": number deleted";
            return SetResult(answer, true, "");
        case UserMsg::IEMessageType::StoreWanTestResults:
            note += ": " + std::to_string(request.m_aBandwidthStats.GetCount()) + " results stored";
            return SetResult(answer, true, "");
        case UserMsg::IEMessageType::ClientInformation:
            note += ": session " + std::to_string(request.m_ieSessionInfo.m_sessionID.Get());
            if (request.m_ieCallerId.IsPresent()) note += ", caller id " + request.m_ieCallerId.m_value.Get();
            return SetResult(answer, true, "");
        default:
            note += ": not served";
            return SetResult(answer, false, "Not served");
    }
}

}  // namespace

int32_t AnswerConnectionServerRequest(const CVoipSignalingMessageV2& request, const std::string& user,
                                      TAccount& account, CVoipSignalingMessageV2& answer, std::string& note) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    if (!request.QueryIdV1Present) {
        note = "no query id";
        return 0;
    }
    answer = CVoipSignalingMessageV2();
    answer.QueryIdV1Present = true;
    answer.QueryIdV1 = request.QueryIdV1;
    CConnectionServerMessage session;
    if (!request.BinaryDataV1Present ||
        !session.Decode(request.BinaryDataV1.Data.data(), request.BinaryDataV1.GetLength())) {
        note = "session failed: no connection-server message";
        return 1002;
    }
    CConnectionServerMessage reply;
    reply.m_ieResult.SetPresent(true);
    if (!session.m_ieMessageType.IsPresent() ||
        session.m_ieMessageType.m_type != CConnectionServerMessage::IEMessageType::RelayToUserServer) {
        note = "connection server: not served";
        reply.m_ieResult.m_description = "Not served";
    } else {
        UserMsg userRequest, userAnswer;
        if (!session.m_iePayload.IsPresent() || !userRequest.DecodeBuffer(session.m_iePayload.m_value)) {
            note = "connection server: unreadable payload";
            reply.m_ieResult.m_description = "Unreadable payload";
        } else {
            AnswerUserServer(userRequest, user, account, userAnswer, note);
            reply.m_ieResult.m_success = true;
            reply.m_iePayload.SetPresent(true);
            if (!reply.m_iePayload.m_value.SetFromMessage(userAnswer)) return 1002;
        }
    }
    if (!reply.Encode() || reply.GetEncodedSize() > 0xFFFF) {
        note = "session failed: answer too large";
        return 1002;
    }
    answer.BinaryDataV1Present = true;
    answer.BinaryDataV1.Set(CConnectionServerMessage::GetEncodeBuffer() + reply.GetHeaderSize(),
                            static_cast<uint16_t>(reply.GetEncodedSize()));
    return 1001;
}

}  // namespace testservice

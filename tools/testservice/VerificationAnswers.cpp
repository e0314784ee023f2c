#include "tools/testservice/VerificationAnswers.h"

#include <algorithm>
#include <cstdlib>

#include "framework/core/sync/Synchronization.h"
#include "platform/text/Case.h"
#include "protocol/messages/VerificationServerV2Message.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace testservice {

namespace {

using VMsg = CVerificationServerV2Message;
using VType = VMsg::IEMessageType::EMessageType;

void SetResult(VMsg& message, bool success, int32_t code) {
    message.m_ieResult.SetPresent(true);
    message.m_ieResult.m_success = success;
    message.m_ieResult.m_resultCode = static_cast<VMsg::IEResult::EResultCode>(code);
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The answer of a request about a number; false when none goes back.
bool AnswerNumber(const VMsg& request, VType type, TAccount& account, VMsg& answer, std::string& note) {
    const std::string number = request.m_iePhoneNumber.IsPresent() ? request.m_iePhoneNumber.m_number.Get() : "";
    if (number.rfind("+997", 0) == 0) {
        note += ": left unanswered";
        return false;
    }
    if (number.rfind("+998", 0) == 0) {
        note += ": answered without a result";
        return true;
    }
    if (number.rfind("+999", 0) == 0) {
        const int32_t code = std::atoi(number.c_str() + 4);
        note += ": refused with " + std::to_string(code);
        SetResult(answer, false, code);
        return true;
    }
    if (type != VMsg::IEMessageType::ValidateVerification) {
        if (!Contains(account.m_codesSent, number)) account.m_codesSent.push_back(number);
        note += ": code sent to " + number;
        SetResult(answer, true, VMsg::IEResult::rcSuccess);
        return true;
    }
    const std::string code = request.m_ieVerificationCode.IsPresent() ? request.m_ieVerificationCode.m_code.Get() : "";
    if (!Contains(account.m_codesSent, number) || code != kVerificationCode) {
        note += ": wrong code";
        SetResult(answer, false, VMsg::IEResult::rcValidateInvalidCode);
        return true;
    }
    if (!Contains(account.m_verifiedNumbers, number)) account.m_verifiedNumbers.push_back(number);
    note += ": " + number + " verified";
    SetResult(answer, true, VMsg::IEResult::rcSuccess);
    return true;
}

bool AnswerRequest(const VMsg& request, const std::string& user, TAccount& account, VMsg& answer, std::string& note) {
    const VType type = request.m_ieMessageType.m_type.Get();
    answer.m_ieMessageType.SetPresent(true);
    answer.m_ieMessageType.m_type = type;
    note = "verification " + std::to_string(static_cast<int32_t>(type));
    if (!request.m_ieUserName.IsPresent() ||
        !platform::text::EqualsNoCase(request.m_ieUserName.m_userName.Get(), user)) {
        note += ": another account";
        SetResult(answer, false, VMsg::IEResult::rcSystemError);
        return true;
    }
    switch (type) {
        case VMsg::IEMessageType::GetVerificationInfo:
            for (const std::string& number : account.m_verifiedNumbers) {
                VMsg::IEVerificationInfo info;
                info.m_phonenumber = number;
                answer.m_aVerificationInfo.Add(info);
            }
            note += ": " + std::to_string(account.m_verifiedNumbers.size()) + " verified";
            SetResult(answer, true, VMsg::IEResult::rcSuccess);
            return true;
        case VMsg::IEMessageType::StartSmsVerify:
        case VMsg::IEMessageType::StartNarratorVerify:
        case VMsg::IEMessageType::ValidateVerification:
            return AnswerNumber(request, type, account, answer, note);
        default:
            note += ": not served";
            SetResult(answer, false, VMsg::IEResult::rcSystemError);
            return true;
    }
}

}  // namespace

bool AnswerVerificationRequest(const CVoipSignalingMessageV2& request, const std::string& user, TAccount& account,
                               CVoipSignalingMessageV2& answer, std::string& note) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    answer = CVoipSignalingMessageV2();
    answer.QueryIdV1Present = request.QueryIdV1Present;
    answer.QueryIdV1 = request.QueryIdV1;
    answer.ResultV1Present = true;
    VMsg decoded, reply;
    if (!request.BinaryDataV1Present ||
        !decoded.Decode(request.BinaryDataV1.Data.data(), request.BinaryDataV1.GetLength())) {
        note = "verification: no verification message";
        answer.ResultV1.ResultCode = 0;
        return true;
    }
    if (!AnswerRequest(decoded, user, account, reply, note)) return false;
    if (!reply.Encode() || reply.GetEncodedSize() > 0xFFFF) {
        note += ": answer too large";
        answer.ResultV1.ResultCode = 0;
        return true;
    }
    answer.ResultV1.ResultCode = 1;
    answer.BinaryDataV1Present = true;
    answer.BinaryDataV1.Set(VMsg::GetEncodeBuffer() + reply.GetHeaderSize(),
                            static_cast<uint16_t>(reply.GetEncodedSize()));
    return true;
}

}  // namespace testservice

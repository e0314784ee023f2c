#pragma once
// The verification server as the test service plays it (type 806, a
// CVerificationServerV2Message in BinaryDataV1). The phone number chooses
// the answer:
//
//   "+999<code>"   refused with that result code (e.g. "+999104")
//   "+998..."      answered without a result
//   "+997..."      never answered
//   any other      a code goes out: SMS and announced calls succeed, and a
//                  validation with "1234" verifies the number
//
// Verified numbers are those validated since the service started (none:
// the answer has no list). A validation without a code sent, or with
// another code, fails with 100000; requests about another account fail
// with 2.
#include <string>

#include "tools/testservice/ServiceConfig.h"

class CVoipSignalingMessageV2;

namespace testservice {

// The verification code every number gets.
inline constexpr const char* kVerificationCode = "1234";

// Fills `answer` for the request of the logged-on `user`; false, with nothing
// to send, for a request the service leaves unanswered. `note` says what was
// done, for the log.
bool AnswerVerificationRequest(const CVoipSignalingMessageV2& request, const std::string& user, TAccount& account,
                               CVoipSignalingMessageV2& answer, std::string& note);

}  // namespace testservice

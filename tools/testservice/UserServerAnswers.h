#pragma once
// The connection server's outbound sessions as the test service plays them:
// a request 1000 carries a CConnectionServerMessage; one relayed to the user
// server carries a CUserServerMessageNG, answered from the caller's account.
//
//   AddPhoneNumber (11)     adds the number to the account's own numbers;
//                           refused when it is there already
//   DeletePhoneNumber (12)  removes it and names it in the answer; refused
//                           when the account does not have it
//   StoreWanTestResults (19), ClientInformation (23): accepted
// Requests about another account, and other kinds, are refused in the
// user-server answer. A connection-server message that does not decode ends
// the session (1002); one that is not relayed to the user server, or whose
// payload does not decode, gets a connection-server answer without success.
#include <cstdint>
#include <string>

#include "tools/testservice/ServiceConfig.h"

class CVoipSignalingMessageV2;

namespace testservice {

// Fills `answer` (QueryIdV1 and, for 1001, BinaryDataV1) for the request of
// the logged-on `user` and returns its type, 1001 or 1002; 0, with nothing to
// send, for a request without QueryIdV1. `note` says what was done, for the
// log (never a secret).
int32_t AnswerConnectionServerRequest(const CVoipSignalingMessageV2& request, const std::string& user,
                                      TAccount& account, CVoipSignalingMessageV2& answer, std::string& note);

}  // namespace testservice

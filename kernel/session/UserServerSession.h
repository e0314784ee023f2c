#pragma once
// Requests to the service's user server. The client has no connection of its
// own to it: each request is an outbound session through the connection
// server, carried over the kernel's signalling channel in three layers:
//   - the connection-server session: one record per request in a process-wide
//     table, the signalling messages 1000 (request), 1001 (answer) and 1002
//     (session failed) carrying a CConnectionServerMessage;
//   - the user-server request: a CUserServerMessageNG in the payload of a
//     connection-server message relayed to the user server;
//   - the account operations on top: add and delete an own phone number,
//     store the WAN test's results, and the one-way client information.
// Every object delivers exactly one result or error and then deletes itself;
// a listener must not use the request after its callback. Everything runs
// under the framework lock. There is no time-out: a request whose answer
// never comes stays open until it is cancelled.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"

class CKernel;
class CConnectionServerMessage;
class CUserServerMessageNG;

namespace Session::Outbound::ConnectionServer {

namespace _Private {
class CConnectionServer;
}

class IConnectionServer {
public:
    virtual void OnError(_Private::CConnectionServer* record, uint32_t context, const std::string& text) = 0;
    virtual void OnProgress(_Private::CConnectionServer* record, uint32_t context,
                            const CConnectionServerMessage& message) = 0;
    virtual void OnResult(_Private::CConnectionServer* record, uint32_t context,
                          const CConnectionServerMessage& message) = 0;

protected:
    ~IConnectionServer() = default;
};

// Sends `message` as a request 1000; false, leaving nothing behind, when it
// cannot be sent.
bool Start(IConnectionServer* handler, uint32_t context, _Private::CConnectionServer*& record,
           CConnectionServerMessage& message);
// An answer 1001 or a failure 1002 from the server.
void OnServerMessage(const CVoipSignalingMessageV2& message);
// The number of requests still waiting for their answer.
size_t GetOpenCount();
// The kernel the requests go through (null: the program's); returns the one before.
CKernel* SetKernel(CKernel* kernel);

namespace UserServer {

namespace _Private {
class CUserServer;
}

class IUserServer {
public:
    virtual void OnError(_Private::CUserServer* request, uint32_t context, const std::string& text) = 0;
    virtual void OnProgress(_Private::CUserServer*, uint32_t, const CUserServerMessageNG&) {}
    virtual void OnResult(_Private::CUserServer* request, uint32_t context, const CUserServerMessageNG& message) = 0;

protected:
    ~IUserServer() = default;
};

bool Start(IUserServer* handler, uint32_t context, _Private::CUserServer*& request, CUserServerMessageNG& message);
// Forgets an open request: its answer, should one come, is ignored. A
// request whose result is being delivered is left to finish.
void Cancel(_Private::CUserServer* request);
// Tells the user server the client's session and the caller-ID choice;
// one-way.
void SendClientInformation(const std::string& userName, const std::string& callerId = std::string());

namespace AddPhoneNumber {
namespace _Private {
class CAddPhoneNumber;
}
class IAddPhoneNumber {
public:
    virtual void OnPhoneNumberAdded(_Private::CAddPhoneNumber* request, uint32_t context) = 0;
    virtual void OnAddPhoneNumberFailed(_Private::CAddPhoneNumber* request, uint32_t context,
                                        const std::string& text) = 0;

protected:
    ~IAddPhoneNumber() = default;
};
bool Start(IAddPhoneNumber* listener, uint32_t context, _Private::CAddPhoneNumber*& request,
           const std::string& userName, CVoipSignalingMessageV2::EPhoneNrType type, const std::string& phoneNumber);
void Cancel(_Private::CAddPhoneNumber* request);
}  // namespace AddPhoneNumber

namespace DeletePhoneNumber {
namespace _Private {
class CDeletePhoneNumber;
}
class IDeletePhoneNumber {
public:
    virtual void OnPhoneNumberDeleted(_Private::CDeletePhoneNumber* request, uint32_t context,
                                      const std::string& phoneNumber) = 0;
    virtual void OnDeletePhoneNumberFailed(_Private::CDeletePhoneNumber* request, uint32_t context,
                                           const std::string& text) = 0;

protected:
    ~IDeletePhoneNumber() = default;
};
bool Start(IDeletePhoneNumber* listener, uint32_t context, _Private::CDeletePhoneNumber*& request,
           const std::string& userName, const std::string& phoneNumber);
void Cancel(_Private::CDeletePhoneNumber* request);
}  // namespace DeletePhoneNumber

namespace StoreWanTestResults {
// One server measured over one WAN: round-trip times in milliseconds and the
// probes (out of 50) that got no answer.
struct TServerResult {
    std::string m_csAddress;
    std::vector<int32_t> m_RoundTripTimes;
    int32_t m_iMinimum = 0;
    int32_t m_iMaximum = 0;
    int32_t m_iAverage = 0;
    int32_t m_iLost = 0;
};
// By WAN number.
using TResults = std::map<int32_t, std::vector<TServerResult>>;

// Fire and forget.
void Start(const std::string& userName, const std::string& publicAddress, const TResults& results);
}  // namespace StoreWanTestResults

}  // namespace UserServer
}  // namespace Session::Outbound::ConnectionServer

#pragma once
// Values the session kernel shares with the windows it notifies: the
// connection states, events, timers and notification codes with their
// logged names, and the records that travel as heap payloads of
// WM_KERNEL_NOTIFY.
#include <array>
#include <cstdint>
#include <string>

#include "contacts/Contact.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

inline constexpr uint32_t WM_KERNEL_NOTIFY = 0x8005;
inline constexpr uint32_t WM_CALL_NOTIFY = 0x8006;
inline constexpr uint32_t WM_P2PSESSION_NOTIFY = 0x8007;
inline constexpr uint32_t WM_WEBCONFIG_CHANGED = 0x800C;
inline constexpr uint32_t WM_CLICK2CALL_NOTIFY = 0x8012;

enum EConnectionState : int32_t {
    csNULL = 0,
    csCHECKING_INTERNET = 1,
    csCONNECTING = 2,
    csCONNECTING_ZUP_STEP1 = 3,
    csCONNECTING_ZUP_STEP2 = 4,
    csCONNECTING_ZUP_STEP3 = 5,
    csLOGGING_ON = 6,
    csLOGGED_ON = 7,
    csLOGGING_OFF = 8,
    csREGISTERING = 9,
};

enum EConnectionEvent : int32_t {
    evCONNECT = 0,
    evLOGON = 1,
    evLOGOFF = 2,
    evREGISTER = 3,
    evADDRESS_OK = 4,
    evADDRESS_FAIL = 5,
    evNAT_OK = 6,
    evNAT_FAIL = 7,
    evNAT_SWITCH = 8,
    evCONNECT_OK = 9,
    evCONNECT_FAIL = 10,
    evLOGON_OK = 11,
    evLOGON_FAIL = 12,
    evREGISTER_OK = 13,
    evREGISTER_FAIL = 14,
    evLOGOFF_OK = 15,
    evSERVER_TIMEOUT = 16,
    evHEARTBEAT_TIMEOUT = 17,
    evLOGGED_ON_AT_ANOTHER_PLACE = 18,
    evSERVER_ERROR = 19,
    evHTTPS_OK = 20,
    evHTTPS_FAIL = 21,
    evHTTPS_CLOSED = 22,
    evUDP_STOPPED = 23,
    evCONFIG_LOADED = 24,
    evCONFIG_FAILED = 25,
    evSESSION_ENDED = 26,
    evMESSAGE_ERROR = 27,
    evINTERNET_OK = 28,
    evINTERNET_NOT_OK = 29,
    evZUP_UP = 30,
    evZUP_DOWN = 31,
    evZUP_CS_STOPPED = 32,
    evZUP_PROXY_WANTS_TO_STOP = 33,
    evCONNECTION_IS_FINE = 34,
};

enum EKernelTimer : int32_t {
    tmHeartbeat = 3,
    tmLogoffTimeout = 5,
    tmReConnect = 6,
    tmHeartbeatResponseTimeout = 13,
    tmTest = 15,
    tmReCheckInternet = 18,
    // Ends the pending-operation flags when their answer never comes.
    tmPendingOperationTimeout = 19,
    tmZupProxyWantsToStop = 100,
    // The connection-check timer: a session up this long resets the attempts.
    tmConnectionCheck = 101,
    // Bounds every state that waits for the server or the transport.
    tmConnectionWait = 102,
};
inline constexpr uint32_t kConnectionCheckMs = 65000;
inline constexpr uint32_t kConnectionWaitMs = 30000;

// Text codes passed with msgLOGGED_OFF.
inline constexpr int32_t kReasonNoInternet = 323;
inline constexpr int32_t kReasonCheckFirewall = 393;
inline constexpr int32_t kReasonNoServerAddress = 466;

enum EKernelNotification : int32_t {
    msgCONNECTING = 0,
    msgCHECKING_INTERNET = 1,
    msgLOGGED_ON = 2,
    msgLOGGING_ON = 3,
    msgLOGGED_OFF = 4,
    msgLOGGING_OFF = 5,
    msgCONTACT_RECEIVED = 6,
    msgCONTACTGROUP_RECEIVED = 7,
    msgCONTACT_STATUS_CHANGE = 8,
    msgSTATUS_CHANGE = 9,
    msgCONTACT_PROFILE_CHANGE = 10,
    msgCONTACTGROUP_CHANGE = 11,
    msgCONTACT_NAME_CHANGE = 12,
    msgCONTACT_GROUP_CHANGE = 13,
    msgCONTACT_DELETED = 14,
    msgCONTACTGROUP_DELETED = 15,
    msgPROFILE_CHANGE = 16,
    msgDUPLICATE_LOGIN = 17,
    msgLOGON_FAIL = 18,
    msgBALANCE = 19,
    msgINBOUND_CALL = 20,
    msgLOGGED_ON_P2P = 21,
    msgShowReloginDlg = 22,
    msgCloseReloginDlg = 23,
    msgPopupMessage = 24,
    msgQueuedMessage = 25,
    msgSmsResponse = 26,
    msgUSStats = 27,
    msgConnectionServerAddress = 28,
    msgCONTACT_DISPLAYPICTURE_CHANGE = 29,
    msgBonusQueryResponse = 30,
    msgSubscriptionMutation = 31,
};
inline constexpr int32_t kKernelNotificationCount = 32;

const char* GetConnectionStateName(int32_t state);
const char* GetConnectionEventName(int32_t event);
const char* GetKernelTimerName(int32_t timer);
const char* GetKernelNotificationName(int32_t code);

// What lParam of a notification carries.
enum class ENotifyPayload { None, Value, Message, Text, TextAndValue, Cell, Contact, Group, Status, Profile };
ENotifyPayload GetNotificationPayload(int32_t code);

// lParam of msgCONTACT_RECEIVED: the contact's name and type.
struct CKernelTextValue {
    std::string m_csText;
    int32_t m_iValue = 0;
};

// lParam of msgCONTACT_STATUS_CHANGE.
struct CContactStatusRecord {
    std::string m_csName;
    int32_t m_iType = 0;
    int32_t m_iOldStatus = 0;
    int32_t m_iNewStatus = 0;
    uint8_t m_ucDetail = 0;
    bool m_bHasExtra = false;
    std::array<uint8_t, 3> m_abExtra{};
    bool m_bHasConnectionMethod = false;
    int32_t m_iConnectionMethod = 0;
};

// lParam of msgCONTACT_PROFILE_CHANGE.
struct CContactProfileRecord {
    std::string m_csUserInfoName;
    std::string m_csUserName;
    CContact m_Contact;
};

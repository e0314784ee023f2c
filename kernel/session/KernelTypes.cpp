#include "kernel/session/KernelTypes.h"

namespace {
template <size_t N>
const char* NameOf(const char* const (&names)[N], int32_t value) {
    if (value < 0 || static_cast<size_t>(value) >= N || names[value] == nullptr) return "Unknown";
    return names[value];
}
}  // namespace

const char* GetConnectionStateName(int32_t state) {
    static const char* const names[] = {"NULL",
                                        "CHECKING_INTERNET",
                                        "CONNECTING",
                                        "CONNECTING_ZUP_STEP1",
                                        "CONNECTING_ZUP_STEP2",
                                        "CONNECTING_ZUP_STEP3",
                                        "LOGGING_ON",
                                        "LOGGED_ON",
                                        "LOGGING_OFF",
                                        "REGISTERING"};
    return NameOf(names, state);
}

const char* GetConnectionEventName(int32_t event) {
    static const char* const names[] = {"CONNECT",
                                        "LOGON",
                                        "LOGOFF",
                                        "REGISTER",
                                        "ADDRESS_OK",
                                        "ADDRESS_FAIL",
                                        "NAT_OK",
                                        "NAT_FAIL",
                                        "NAT_SWITCH",
                                        "CONNECT_OK",
                                        "CONNECT_FAIL",
                                        "LOGON_OK",
                                        "LOGON_FAIL",
                                        "REGISTER_OK",
                                        "REGISTER_FAIL",
                                        "LOGOFF_OK",
                                        "SERVER_TIMEOUT",
                                        "HEARTBEAT_TIMEOUT",
                                        "LOGGED_ON_AT_ANOTHER_PLACE",
                                        "SERVER_ERROR",
                                        "HTTPS_OK",
                                        "HTTPS_FAIL",
                                        "HTTPS_CLOSED",
                                        "UDP_STOPPED",
                                        "CONFIG_LOADED",
                                        "CONFIG_FAILED",
                                        "SESSION_ENDED",
                                        "MESSAGE_ERROR",
                                        "INTERNET_OK",
                                        "INTERNET_NOT_OK",
                                        "ZUP_UP",
                                        "ZUP_DOWN",
                                        "ZUP_CS_STOPPED",
                                        "ZUP_PROXY_WANTS_TO_STOP",
                                        "CONNECTION_IS_FINE"};
    return NameOf(names, event);
}

const char* GetKernelTimerName(int32_t timer) {
    switch (timer) {
        case tmHeartbeat:
            return "Heartbeat";
        case tmLogoffTimeout:
            return "LogoffTimeout";
        case tmReConnect:
            return "ReConnect";
        case tmHeartbeatResponseTimeout:
            return "HeartbeatResponseTimeout";
        case tmTest:
            return "Test";
        case tmReCheckInternet:
            return "ReCheckInternet";
        case tmPendingOperationTimeout:
            return "PendingOperationTimeout";
        case tmZupProxyWantsToStop:
            return "ZupProxyWantsToStop";
        case tmConnectionCheck:
            return "ConnectionCheck";
        case tmConnectionWait:
            return "ConnectionWait";
        default:
            return "Unknown";
    }
}

const char* GetKernelNotificationName(int32_t code) {
    static const char* const names[] = {"msgCONNECTING",
                                        "msgCHECKING_INTERNET",
                                        "msgLOGGED_ON",
                                        "msgLOGGING_ON",
                                        "msgLOGGED_OFF",
                                        "msgLOGGING_OFF",
                                        "msgCONTACT_RECEIVED",
                                        "msgCONTACTGROUP_RECEIVED",
                                        "msgCONTACT_STATUS_CHANGE",
                                        "msgSTATUS_CHANGE",
                                        "msgCONTACT_PROFILE_CHANGE",
                                        "msgCONTACTGROUP_CHANGE",
                                        "msgCONTACT_NAME_CHANGE",
                                        "msgCONTACT_GROUP_CHANGE",
                                        "msgCONTACT_DELETED",
                                        "msgCONTACTGROUP_DELETED",
                                        "msgPROFILE_CHANGE",
                                        "msgDUPLICATE_LOGIN",
                                        "msgLOGON_FAIL",
                                        "msgBALANCE",
                                        "msgINBOUND_CALL",
                                        "msgLOGGED_ON_P2P",
                                        "msgShowReloginDlg",
                                        "msgCloseReloginDlg",
                                        "msgPopupMessage",
                                        "msgQueuedMessage",
                                        "msgSmsResponse",
                                        "msgUSStats",
                                        "msgConnectionServerAddress",
                                        "msgCONTACT_DISPLAYPICTURE_CHANGE",
                                        "msgBonusQueryResponse",
                                        "msgSubscriptionMutation"};
    return NameOf(names, code);
}

ENotifyPayload GetNotificationPayload(int32_t code) {
    switch (code) {
        case msgLOGGED_ON:
        case msgCONTACT_NAME_CHANGE:
        case msgCONTACT_GROUP_CHANGE:
        case msgPROFILE_CHANGE:
        case msgLOGON_FAIL:
        case msgBALANCE:
        case msgINBOUND_CALL:
        case msgQueuedMessage:
        case msgSmsResponse:
        case msgUSStats:
        case msgBonusQueryResponse:
        case msgSubscriptionMutation:
            return ENotifyPayload::Message;
        case msgLOGGED_OFF:
        case msgSTATUS_CHANGE:
        case msgShowReloginDlg:
            return ENotifyPayload::Value;
        case msgCONTACT_RECEIVED:
            return ENotifyPayload::TextAndValue;
        case msgCONTACTGROUP_RECEIVED:
            return ENotifyPayload::Cell;
        case msgCONTACT_STATUS_CHANGE:
            return ENotifyPayload::Status;
        case msgCONTACT_PROFILE_CHANGE:
            return ENotifyPayload::Profile;
        case msgCONTACTGROUP_CHANGE:
        case msgCONTACTGROUP_DELETED:
            return ENotifyPayload::Group;
        case msgCONTACT_DELETED:
            return ENotifyPayload::Contact;
        case msgPopupMessage:
        case msgCONTACT_DISPLAYPICTURE_CHANGE:
            return ENotifyPayload::Text;
        default:
            return ENotifyPayload::None;
    }
}

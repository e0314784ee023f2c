// Notifications: what happens in the softphone, told to every attached
// client with message number 0.
#include <string>

#include "platform/text/Format.h"
#include "voipapi/VoipApi.h"

using platform::text::Format;

void CVoipApi::SendUserStatus(int status) {
    static constexpr const char* kTexts[] = {"USERSTATUS OFFLINE", "USERSTATUS ONLINE", "USERSTATUS AWAY",
                                             "USERSTATUS NA",      "USERSTATUS BUSY",   "USERSTATUS APPEAROFFLINE"};
    if (status < 2 || status > 7) return;
    QueueNotification(0, kTexts[status - 2]);
}

void CVoipApi::SendUserOnlineStatus(std::string name, int type, int status, bool removed) {
    EncodeText(name);
    const auto send = [&](const char* what) { QueueNotification(0, "USER " + name + " " + what); };
    if (removed) {
        send("ONLINESTATUS OFFLINE");
        send("BUDDYSTATUS 1");
    } else if (status == 3 || status == 8) {
        send("ONLINESTATUS ONLINE");
    } else if (status == 4) {
        send("ONLINESTATUS AWAY");
    } else if ((status == 0 || status == 1) && type == 2) {
        send("ONLINESTATUS VOIPOUT");
    } else if (status == 0 || status == 1) {
        send("ONLINESTATUS UNKNOWN");
        send("BUDDYSTATUS 0");
    } else if (status == 5) {
        send("ONLINESTATUS NOT AVAILABLE");
    } else if (status == 6) {
        send("ONLINESTATUS BUSY");
    } else if (status == 100) {
        send("ONLINESTATUS WAITING FOR APPROVAL");
        send("BUDDYSTATUS 2");
    } else if (status == 101) {
        send("ONLINESTATUS SHOULD BE APPROVED");
        send("BUDDYSTATUS 2");
    } else {
        send("ONLINESTATUS OFFLINE");
    }
    send(type == 1 ? "CONTACTTYPE P2P" : type == 2 ? "CONTACTTYPE PSTN" : "CONTACTTYPE UNKNOWN");
}

void CVoipApi::SendCallStatus(int callId, int code) {
    const char* state = nullptr;
    switch (code) {
        case 5:
            state = "FAILED";
            break;
        case 7:
            state = "INPROGRESS";
            break;
        case 9:
            state = "FINISHED";
            break;
        case 10:
        case 12:
            state = "RINGING";
            break;
        case 15:
            state = "LOCALHOLD";
            break;
        default:
            return;
    }
    QueueNotification(0, Format("CALL %d STATUS %s", callId, state));
}

void CVoipApi::SendCallInfo(int callId, int code, std::string text) {
    switch (code) {
        case 4:
            EncodeText(text);
            QueueNotification(0, Format("CALL %d PARTNER_HANDLE ", callId) + text);
            break;
        case 5:
            QueueNotification(0, Format("CALL %d PARTNER_DISPNAME ", callId) + text);
            break;
        case 6:
            QueueNotification(0, Format("CALL %d TYPE ", callId) + text);
            break;
        case 8:
            QueueNotification(0, "CALLS " + (text.empty() ? std::string("NO ACTIVECALLS") : text));
            break;
        case 9:
            QueueNotification(0, Format("CALL %d STATUS ", callId) + text);
            break;
        case 10:
            QueueNotification(0, Format("CALL %d STATUS REMOTEHOLD", callId));
            break;
        default:
            break;
    }
}

void CVoipApi::SendDialText(std::string text) { QueueNotification(0, "DIALTEXT " + text); }

void CVoipApi::SendGroup(std::string text) { QueueNotification(0, "GROUP " + text); }

void CVoipApi::SendAudioDevices(std::string input, std::string output, bool alternative) {
    if (alternative) {
        const bool current = m_protocolVersion.load() == 6;
        QueueNotification(0, (current ? "AUDIO_IN_SP " : "AUDIO_IN ") + input);
        QueueNotification(0, (current ? "AUDIO_OUT_SP " : "AUDIO_OUT ") + output);
        return;
    }
    {
        platform::RecursiveLock lock(m_lock);
        m_announcedAudioIn = input;
        m_announcedAudioOut = output;
    }
    QueueNotification(0, "AUDIO_IN " + input);
    QueueNotification(0, "AUDIO_OUT " + output);
}

void CVoipApi::SendSmsResponse(std::string state) { QueueNotification(0, "SMS RESPONSE " + state); }

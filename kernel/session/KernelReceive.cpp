// The kernel's receive side: routing of everything that arrives and the
// dispatch of the server's own messages.

#include <chrono>
#include <cstring>
#include <thread>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/UserServerSession.h"
#include "p2p/CallRouter.h"
#include "p2p/P2PSession.h"
#include "platform/text/Case.h"
#include "protocol/crypto/SignalingEncryption.h"
#include "protocol/messages/EnvelopeRoute.h"

using platform::win::HWND;
using platform::win::MakePayload;
using Lock = Tav::Ng::Synchronization::CFrameworkLock;
using Msg = CVoipSignalingMessageV2;

namespace {

constexpr int32_t kResultOk = 1;

bool ResultIs(const Msg& m, int32_t code) { return m.ResultV1Present && m.ResultV1.ResultCode == code; }

uint32_t IntervalMilliseconds(const Msg::IEInterval& interval, uint32_t otherwise) {
    switch (interval.Unit) {
        case 2:
            return interval.Interval;
        case 3:
            return interval.Interval * 1000u;
        case 4:
            return interval.Interval * 60000u;
        case 5:
            return interval.Interval * 3600000u;
        default:
            return otherwise;
    }
}

std::string ResultSuffix(const Msg& m) {
    return m.ResultV1.ResultText.empty() ? std::string() : " (" + m.ResultV1.ResultText + ")";
}

std::string ContactErrorText(int32_t type, const Msg& m) {
    const int32_t code = m.ResultV1Present ? m.ResultV1.ResultCode : 0;
    if (code == 2 && type != 130) return "Unable to modify the contact, the name already exists.";
    if (code == 8) return "Unable to modify the contact, the name is invalid.";
    return "Unable to modify this contact.\r\nError " + std::to_string(code) + " " + ResultSuffix(m);
}

std::string GroupErrorText(const Msg& m) {
    const int32_t code = m.ResultV1Present ? m.ResultV1.ResultCode : 0;
    if (code == 35) return "Unable to modify the group, the name is invalid.";
    if (code == 37) return "You have reached the maximum group depth.\r\nNo more subgroups can be added to this group.";
    return "Unable to modify this group.\r\nError " + std::to_string(code) + " " + ResultSuffix(m);
}

CContactGroup GroupFrom(const Msg::IEContactGroupV1& element) {
    CContactGroup group;
    ContactGroupFromIE(element, group);
    return group;
}

}  // namespace

// ---- Routing -----------------------------------------------------------------------

void CKernel::OnRouterData(int32_t kind, int32_t callId, const uint8_t* data, uint32_t length, bool peer,
                           uint16_t extra, int32_t format) {
    Lock lock;
    if (m_pRouter == nullptr) return;
    if (peer && callId != -1) {
        CP2PReference* slot = m_pRouter->GetSlotObject(callId);
        if (slot != nullptr && slot->GetSlotKind() == CP2PReference::kindCall && !slot->HasPeerData())
            slot->SetPeerData();
    }
    if (kind == 0) {
        if (format == 1) {
            if (callId == -1 && m_bServerKeyAgreed && length > 0 && !Msg::IsEncrypted(data[0])) {
                Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Log(
                    "Unencrypted envelope from the connection server refused");
                return;
            }
            RouteEnvelopeFrame(data, length);
            return;
        }
        if (format != 0) return;
        Msg message;
        if (!message.Decode(Msg::procCallRouter, data, length, true)) {
            HandleDecodeError(data, length, message.ErrorCode);
            return;
        }
        // Once the session key is agreed the server enciphers everything
        // but the key exchange itself.
        if (callId == -1 && m_bServerKeyAgreed && length > 0 && !Msg::IsEncrypted(data[0]) &&
            message.HeaderV2.MessageType != 203) {
            Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
                "Unencrypted message %d from the connection server refused",
                static_cast<int>(message.HeaderV2.MessageType));
            return;
        }
        RouteIncomingMessage(callId, message);
        return;
    }
    if (callId == -1) return;
    CP2PReference* slot = m_pRouter->GetSlotObject(callId);
    if (slot == nullptr) return;
    if (kind == 64 && slot->GetSlotKind() == CP2PReference::kindCall) slot->OnRemoteData(data, length, extra);
    if (kind == 128 &&
        (slot->GetSlotKind() == CP2PReference::kindCall || slot->GetSlotKind() == CP2PReference::kindSession))
        slot->OnTestMessage();
}

void CKernel::RouteEnvelopeFrame(const uint8_t* data, uint32_t length) {
    // The signalling message first, then the receipt of a user notification.
    class Handler final : public EnvelopeRoute::IEnvelopeFrameHandler {
    public:
        explicit Handler(CKernel& kernel) : m_kernel(kernel) {}
        void OnSignalingMessage(const uint8_t* message, size_t size) override {
            Msg decoded;
            if (decoded.Decode(Msg::procCallRouter, message, size, false))
                m_kernel.RouteIncomingMessage(-1, decoded);
            else
                m_kernel.HandleDecodeError(message, size, decoded.ErrorCode);
        }
        void SendFrame(const uint8_t* frame, size_t size) override {
            TP2PRoute route;
            route.m_type = 4;  // the route value of notification receipts
            if (m_kernel.m_pRouter != nullptr)
                m_kernel.m_pRouter->SendMessage(frame, static_cast<uint32_t>(size), false, route,
                                                CCallRouter::kServerRawId);
        }

    private:
        CKernel& m_kernel;
    };
    if (m_pEnvelope == nullptr) m_pEnvelope = std::make_unique<CQuennixAndConnectionServerMessage>();
    Handler handler(*this);
    EnvelopeRoute::HandleEnvelopeFrame(data, length, *m_pEnvelope, handler);
}

// A session the peer sets up asks the user, through the session window, to
// accept it within 2000 ms; one that cannot start is deleted. `setVersion`
// gives it the version 4.1.462 first.
void CKernel::AcceptInboundSession(const Msg& setup, bool setVersion) {
    auto session = std::make_unique<CP2PSession>(static_cast<uintptr_t>(platform::win::HwndValue(m_hNotifyWnd)),
                                                 m_uiP2PSessionMsg);
    if (setVersion) session->SetVersion(4, 1, 462);
    if (!session->AcceptInbound(setup, 2000)) return;
    // An accepted session lives in its slot and ends itself.
    session.release();
}

void CKernel::HandleDecodeError(const uint8_t* data, size_t length, uint32_t errorCode) {
    PostConnectionEvent(evMESSAGE_ERROR);
    if (errorCode != Msg::ErrMandatoryMissing) return;
    Msg reader;
    Msg::IEHeader header;
    if (!reader.PeekHeader(data, length, header) || header.PeerFlag) return;
    Msg report;
    report.HeaderV2.MessageType = 201;
    report.ResultV1Present = true;
    report.ResultV1.ResultCode = 30;
    report.ResultV1.ResultText = "Missing mandatory IE in received message";
    SendToServer(report);
    SetConnectionState(csNULL);
    if (m_eConnectionState == csNULL) StartTimer(tmReConnect);
}

void CKernel::RouteIncomingMessage(int32_t callId, const Msg& m) {
    Lock lock;
    const bool peer = m.HeaderV2.PeerFlag;
    // Server messages of an older session go nowhere but to the dispatcher,
    // which takes only the switch order from them.
    const bool stale = !peer && m.HeaderV2.SessionId != m_uiSessionNumber;
    if (m.WindowMsgV1Present) {
        // Only a window that registered with the kernel, with its own message,
        // is told; the message never names an arbitrary window.
        const HWND window = stale ? nullptr : FindRegisteredWindow(m.WindowMsgV1.Window, m.WindowMsgV1.Message);
        if (window != nullptr)
            platform::win::SendNotifyMessage(window, m.WindowMsgV1.Message, 0, MakePayload(std::make_unique<Msg>(m)));
        return;
    }
    int32_t target = callId;
    const int32_t type = m.HeaderV2.MessageType;
    if (type == 301) {
        target = -1;
    } else if (callId == -1 && m.CallIdV1Present && !m.CallIdV1.Remote) {
        target = static_cast<int32_t>(m.CallIdV1.CallId);
    } else if (callId == -1 && !peer && m.CallIdV1Present && m.CallIdV1.Remote) {
        target =
            m_pRouter != nullptr ? m_pRouter->FindCallIdByServerCallId(static_cast<int32_t>(m.CallIdV1.CallId)) : -1;
    } else if (callId == -1 && peer && m.ClientIdentifierV1Present && m.CallIdV1Present && m.CallIdV1.Remote) {
        target = m_pRouter != nullptr
                     ? m_pRouter->FindCallIdByPeer(m.ClientIdentifierV1, static_cast<int32_t>(m.CallIdV1.CallId))
                     : -1;
    }
    if (target != -1) {
        if (target < 0 || target > 63 || m_pRouter == nullptr || (!peer && stale)) return;
        CP2PReference* slot = m_pRouter->GetSlotObject(target);
        if (slot == nullptr) return;
        const int32_t kind = slot->GetSlotKind();
        if (peer ? (kind == CP2PReference::kindCall || kind == CP2PReference::kindSession)
                 : (kind == CP2PReference::kindCall || kind == CP2PReference::kindClick2Call))
            slot->OnSignalingMessage(m);
        return;
    }
    if (peer) {
        if (type != 301) return;
        if (!m.SessionTypeV1Present || m.SessionTypeV1 == 1) {
            DispatchServerMessage(m);
            return;
        }
        AcceptInboundSession(m, m.SessionTypeV1 == 5);
        return;
    }
    if (type == 102) {
        StopTimer(tmHeartbeatResponseTimeout);
        m_bHeartbeatAnswered = true;
    }
    DispatchServerMessage(m);
}

// ---- Dispatch ------------------------------------------------------------------------

void CKernel::DispatchServerMessage(const Msg& m) {
    Lock lock;
    const int32_t type = m.HeaderV2.MessageType;

    // 1. Answers of user-server queries.
    if (type == 806 || type == 40) {
        TPendingQuery query;
        if (m.QueryIdV1Present && m_PendingQueries.Lookup(m.QueryIdV1, query)) {
            m_PendingQueries.Remove(m.QueryIdV1);
            if (query.m_pListener != nullptr) {
                if (ResultIs(m, kResultOk) && m.BinaryDataV1Present)
                    query.m_pListener->OnResponse(m);
                else
                    query.m_pListener->OnFailure();
            }
        }
        return;
    }

    // 2. The connect answer.
    if (type == 203) {
        if (m_eConnectionState != csCONNECTING && m_eConnectionState != csCONNECTING_ZUP_STEP3) return;
        const auto& v = m.ProcessVersionV1;
        m_bServerVersionAtLeast101 = m.ProcessVersionV1Present &&
                                     (v.Major > 1 || (v.Major == 1 && (v.Minor > 0 || (v.Minor == 0 && v.Build >= 1))));
        if (ResultIs(m, kResultOk) && m.CryptoKeyV1Present && m.CryptoKeyV1.Length <= m_abServerSessionKey.size() &&
            m_pSignalingEncryption->ImportPeerKey(m.CryptoKeyV1.Key.data(), m.CryptoKeyV1.Length)) {
            std::memcpy(m_abServerSessionKey.data(), m.CryptoKeyV1.Key.data(), m.CryptoKeyV1.Length);
            m_uiServerSessionKeyLength = m.CryptoKeyV1.Length;
            m_uiSessionNumber = m.HeaderV2.SessionId;
            if (m_pRouter != nullptr) m_pRouter->SetEncryption(m_pSignalingEncryption.get());
            m_bServerKeyAgreed = true;
            PostConnectionEventWithMessage(evCONNECT_OK, m);
        } else {
            PostConnectionEvent(evCONNECT_FAIL);
        }
        return;
    }

    // 3. Server errors.
    if (type == 201 || ResultIs(m, 7)) {
        PostConnectionEvent(evSERVER_ERROR);
        return;
    }

    // 4., 5. Session check; the switch order is taken from any session.
    if (type == 138) {
        Disconnect(14, "SwitchToZUP");
        m_bSwitchToZup = true;
        PostConnectionEvent(evCONNECT);
        return;
    }
    if (m.HeaderV2.SessionId != m_uiSessionNumber) return;

    // 6. User check.
    if (type != 103 && !platform::text::EqualsNoCase(m.HeaderV2.SenderName.c_str(), AccountUserName())) return;

    // The media key of a logon or register answer, once the message is
    // known to belong to this session and user.
    if (type == 101 || type == 103) {
        if (ResultIs(m, kResultOk) && m.CryptoKeyV1Present && m.CryptoKeyV1.Length <= m_abMediaKey.size()) {
            std::memcpy(m_abMediaKey.data(), m.CryptoKeyV1.Key.data(), m.CryptoKeyV1.Length);
            m_uiMediaKeyLength = m.CryptoKeyV1.Length;
        } else {
            m_uiMediaKeyLength = 0;
        }
    }

    // 7. Connection answers.
    switch (type) {
        case 101:
        case 103:
            if (ResultIs(m, kResultOk)) {
                m_uiSessionNumber = m.HeaderV2.SessionId;
                TakeUserInfo(m);
                if (type == 101)
                    Session::Outbound::ConnectionServer::UserServer::SendClientInformation(AccountUserName());
                PostConnectionEventWithMessage(type == 101 ? evLOGON_OK : evREGISTER_OK, m);
            } else {
                PostConnectionEventWithMessage(type == 101 ? evLOGON_FAIL : evREGISTER_FAIL, m);
            }
            break;
        case 104:
            PostConnectionEvent(evLOGOFF_OK);
            break;
        case 113:
            PostConnectionEvent(evLOGGED_ON_AT_ANOTHER_PLACE);
            if (m_bInitialised) m_TimerQueue.KillAllTimers();
            break;
        case 127:
            if (m.GenericTextV1Present && !m.GenericTextV1.empty())
                NotifyMainWindowWithText(msgPopupMessage, m.GenericTextV1);
            break;
        case 1001:
        case 1002:
            Session::Outbound::ConnectionServer::OnServerMessage(m);
            break;
        default:
            break;
    }

    // 8. Logged on only.
    if (m_eConnectionState != csLOGGED_ON) return;
    DispatchLoggedOn(m);

    // 9. Replies to kernel requests.
    TPendingRequest* record = nullptr;
    if (m.QueryIdV1Present && m.QueryIdV1 <= 0xFFFF && m_PendingRequests.LookupRef(m.QueryIdV1, record)) {
        const uint16_t id = static_cast<uint16_t>(m.QueryIdV1);
        ReplyToRequest(*record, id, m);
        if (record->m_iRepliesExpected == 0) m_PendingRequests.Remove(id);
    }
}

void CKernel::TakeUserInfo(const Msg& m) {
    if (!m.UserInfoV2Present) return;
    m_csDisplayName = m.UserInfoV2.DisplayName;
    m_csEmailAddress = m.UserInfoV2.EmailAddress;
}

CContact CKernel::ContactFromMessage(const Msg& m, const CVoipSignalingTypes::IEUserInfoV2* info) {
    CContact contact;
    if (info == &m.UserInfoV2) {
        ContactFromSignalingMessage(m, contact, info);
    } else if (info != nullptr) {
        // One of a list: the message's own elements describe none of them alone.
        ContactFromUserInfo(*info, &m, contact);
    } else {
        contact.m_UserName = m.UsernameV1.Username;
        if (m.ContactTypeV1Present) contact.m_ContactType = m.ContactTypeV1;
    }
    if (m.ContactGroupNrV1Present) contact.m_GroupNumber = m.ContactGroupNrV1;
    return contact;
}

void CKernel::ApplyPicture(CContact& contact, const Msg& m) {
    if (!m.DisplayPictureChecksumV1Present) return;
    contact.m_HasPictureChecksum = true;
    if (contact.m_PictureChecksum != m.DisplayPictureChecksumV1) {
        contact.m_PictureChecksum = m.DisplayPictureChecksumV1;
        NotifyMainWindowWithText(msgCONTACT_DISPLAYPICTURE_CHANGE, contact.m_UserName);
    }
}

void CKernel::ReplyToPendingOperation(const Msg& m) {
    const HWND window = m_PendingOperations.m_hReplyWnd;
    if (window != nullptr && platform::win::IsWindow(window))
        platform::win::SendNotifyMessage(window, m_PendingOperations.m_uiReplyMsg, 0,
                                         MakePayload(std::make_unique<Msg>(m)));
}

void CKernel::SetHeartbeatFromAnswer(const Msg::IEInterval& interval) {
    if (interval.Interval == 0 || interval.Interval * 1000u == m_uiHeartbeatInterval) return;
    m_uiHeartbeatInterval = IntervalMilliseconds(interval, 15000);
    StartTimer(tmHeartbeat);
}

bool CKernel::DispatchLoggedOn(const Msg& m) {
    const int32_t type = m.HeaderV2.MessageType;
    CContact* stored = nullptr;
    switch (type) {
        case 20:
            NotifyMainWindowWithMessage(msgUSStats, &m);
            break;
        case 28:
            NotifyMainWindowWithMessage(msgSmsResponse, &m);
            break;
        case 35:
            if (m.UsernameV1Present && m.DisplayPictureChecksumV1Present &&
                (stored = m_ContactTable.ContactTable_LookupContact(m.UsernameV1.Username, 1)) != nullptr)
                ApplyPicture(*stored, m);
            break;
        case 102:
            if (m.HeartbeatIntervalV1Present) SetHeartbeatFromAnswer(m.HeartbeatIntervalV1);
            if (ResultIs(m, 16)) {
                m_bLogonSilent = true;
                Reconnect(14, "Connectionserver was disabled");
            }
            break;
        case 105:
            if (ResultIs(m, kResultOk)) {
                const CContact contact = ContactFromMessage(m, m.UserInfoV2Present ? &m.UserInfoV2 : nullptr);
                StoreContact(contact);
                NotifyMainWindowWithTextAndValue(msgCONTACT_RECEIVED, contact.m_UserName, contact.m_ContactType);
            }
            break;
        case 106:
            if (ResultIs(m, kResultOk)) {
                auto contact =
                    std::make_unique<CContact>(ContactFromMessage(m, m.UserInfoV2Present ? &m.UserInfoV2 : nullptr));
                int32_t removedType = contact->m_ContactType;
                m_ContactTable.ContactTable_RemoveContact(contact->m_UserName, removedType);
                NotifyMainWindowWithContact(msgCONTACT_DELETED, std::move(contact));
            }
            break;
        case 107:
            if (m.UserInfoV2ListPresent) {
                for (const auto& info : m.UserInfoV2List) {
                    const CContact contact = ContactFromMessage(m, &info);
                    StoreContact(contact);
                    NotifyMainWindowWithTextAndValue(msgCONTACT_RECEIVED, contact.m_UserName, contact.m_ContactType);
                }
            } else if (m.UserInfoV2Present) {
                CContact contact = ContactFromMessage(m, &m.UserInfoV2);
                if (m.ApprovalTextV1Present) contact.SetApprovalText(m.ApprovalTextV1);
                contact.SetForwardingActive(m.ForwardingActiveV1Present);
                if (m.PhoneNrInfoV1Present) contact.SetExtraNumbers(&m.PhoneNrInfoV1);
                StoreContact(contact);
                NotifyMainWindowWithTextAndValue(msgCONTACT_RECEIVED, contact.m_UserName, contact.m_ContactType);
            }
            break;
        case 109:
            if (ResultIs(m, kResultOk)) {
                if (m.EmailAddressV1Present) m_csEmailAddress = m.EmailAddressV1;
                if (m.DisplayNameV1Present) m_csDisplayName = m.DisplayNameV1;
                TakeUserInfo(m);
                NotifyMainWindowWithMessage(msgPROFILE_CHANGE, &m);
            } else {
                NotifyMainWindowWithText(msgPopupMessage, "Sorry, your profile could not be updated.");
            }
            break;
        case 110:
            if (m.UsernameV1Present && m.UserstatusV2Present &&
                (stored = m_ContactTable.ContactTable_LookupContact(m.UsernameV1.Username, 1)) != nullptr) {
                auto record = std::make_unique<CContactStatusRecord>();
                record->m_csName = stored->m_UserName;
                record->m_iType = stored->m_ContactType;
                record->m_iOldStatus = stored->m_Status;
                record->m_iNewStatus = m.UserstatusV2.Status;
                record->m_ucDetail = m.UserstatusV2.Flag ? 1 : 0;
                if (stored->m_Status != m.UserstatusV2.Status) {
                    int32_t touched = stored->m_ContactType;
                    m_ContactTable.ContactTable_TouchStatusTime(stored->m_UserName, touched);
                }
                stored->m_Status = m.UserstatusV2.Status;
                stored->SetForwardingActive(m.ForwardingActiveV1Present);
                ApplyPicture(*stored, m);
                if (m.Tag311Present) {
                    for (size_t i = 0; i < 3; ++i) record->m_abExtra[i] = m.Tag311.Flags[i] ? 1 : 0;
                    record->m_bHasExtra = true;
                    stored->m_HasCapabilities = true;
                    stored->m_CapabilityPeerCall = m.Tag311.Flags[0];
                    stored->m_CapabilitySecond = m.Tag311.Flags[1];
                    stored->m_CapabilityThird = m.Tag311.Flags[2];
                }
                if (m.PlatformIdV1Present) stored->m_Platform = m.PlatformIdV1;
                if (m.ConnectionMethodV1Present) {
                    record->m_bHasConnectionMethod = stored->m_HasConnectionMethod = true;
                    stored->m_ConnectionMethod = m.ConnectionMethodV1;
                    record->m_iConnectionMethod = static_cast<int32_t>(m.ConnectionMethodV1);
                }
                NotifyMainWindowWithStatus(std::move(record));
            }
            break;
        case 111:
        case 112:
            if (type == 112 && !ResultIs(m, kResultOk)) {
                NotifyMainWindowWithText(msgPopupMessage, ContactErrorText(type, m));
                break;
            }
            if (m.UserInfoV2Present) {
                auto record = std::make_unique<CContactProfileRecord>();
                record->m_csUserInfoName = m.UserInfoV2.Username;
                record->m_csUserName = m.UsernameV1.Username;
                record->m_Contact = ContactFromMessage(m, &m.UserInfoV2);
                if (type == 111) record->m_Contact.SetForwardingActive(m.ForwardingActiveV1Present);
                if (type == 112 && m.PhoneNrInfoV1Present) record->m_Contact.SetExtraNumbers(&m.PhoneNrInfoV1);
                std::string oldName = m.UsernameV1Present ? m.UsernameV1.Username : m.UserInfoV2.Username;
                int32_t oldType = m.UserInfoV2.ContactType;
                m_ContactTable.ContactTable_RenameContact(oldName, oldType, record->m_Contact);
                NotifyMainWindowWithProfile(std::move(record));
            }
            break;
        case 114:
            if (m_PendingOperations.m_bPasswordChange) {
                ReplyToPendingOperation(m);
                m_PendingOperations.m_bPasswordChange = false;
            } else {
                Disconnect(10, "The password was changed from another location");
            }
            break;
        case 115:
            NotifyMainWindowWithMessage(msgBALANCE, &m);
            break;
        case 116:
            if (ResultIs(m, kResultOk))
                NotifyMainWindowEx(msgSTATUS_CHANGE, static_cast<platform::win::LPARAM>(m.UserstatusV2.Status));
            break;
        case 120:
            if (m_PendingOperations.m_bEmailChange) {
                ReplyToPendingOperation(m);
                m_PendingOperations.m_bEmailChange = false;
            }
            break;
        case 121:
            if (m_PendingOperations.m_bMailRequest) {
                ReplyToPendingOperation(m);
                m_PendingOperations.m_bMailRequest = false;
            }
            break;
        case 123:
            if (ResultIs(m, kResultOk) && m.ContactGroupV1Present) {
                const CContactGroup group = GroupFrom(m.ContactGroupV1);
                StoreGroup(group);
                NotifyMainWindowWithValue(msgCONTACTGROUP_RECEIVED, group.GetOwnNumber());
            }
            break;
        case 124:
            if (ResultIs(m, kResultOk)) {
                if (!m.ContactGroupV1Present) break;
                auto group = std::make_unique<CContactGroup>(GroupFrom(m.ContactGroupV1));
                m_GroupTable.ContactGroupTable_UpdateGroup(static_cast<int32_t>(group->GetOwnNumber()), *group);
                NotifyMainWindowWithGroup(msgCONTACTGROUP_CHANGE, std::move(group));
            } else {
                NotifyMainWindowWithText(msgPopupMessage, GroupErrorText(m));
            }
            break;
        case 125:
            if (ResultIs(m, kResultOk) && m.ContactGroupV1Present) {
                auto group = std::make_unique<CContactGroup>(GroupFrom(m.ContactGroupV1));
                m_GroupTable.ContactGroupTable_RemoveGroup(static_cast<int32_t>(group->GetOwnNumber()));
                NotifyMainWindowWithGroup(msgCONTACTGROUP_DELETED, std::move(group));
            } else if (ResultIs(m, 38)) {
                NotifyMainWindowWithText(msgPopupMessage,
                                         "The selected group is not empty.\r\nMove / delete all subitems in order to "
                                         "delete this group.");
            }
            break;
        case 126:
            if (m.ContactGroupV1ListPresent) {
                for (const auto& element : m.ContactGroupV1List) {
                    StoreGroup(GroupFrom(element));
                    NotifyMainWindowWithValue(msgCONTACTGROUP_RECEIVED, element.Group);
                }
            } else if (m.ContactGroupV1Present) {
                StoreGroup(GroupFrom(m.ContactGroupV1));
                NotifyMainWindowWithValue(msgCONTACTGROUP_RECEIVED, m.ContactGroupV1.Group);
            }
            break;
        case 128:
            if (ResultIs(m, kResultOk)) {
                if (m.UsernameV1Present && m.DisplayNameV1Present && m.ContactTypeV1Present &&
                    (stored = m_ContactTable.ContactTable_LookupContact(m.UsernameV1.Username, m.ContactTypeV1)) !=
                        nullptr) {
                    stored->m_DisplayName = m.DisplayNameV1;
                    NotifyMainWindowWithMessage(msgCONTACT_NAME_CHANGE, &m);
                }
            } else {
                NotifyMainWindowWithText(msgPopupMessage, ContactErrorText(type, m));
            }
            break;
        case 130:
            if (ResultIs(m, kResultOk)) {
                if (m.UsernameV1Present && m.ContactTypeV1Present &&
                    (stored = m_ContactTable.ContactTable_LookupContact(m.UsernameV1.Username, m.ContactTypeV1)) !=
                        nullptr) {
                    if (m.ContactGroupNrV1Present) stored->m_GroupNumber = m.ContactGroupNrV1;
                    NotifyMainWindowWithMessage(msgCONTACT_GROUP_CHANGE, &m);
                }
            } else {
                NotifyMainWindowWithText(msgPopupMessage, ContactErrorText(type, m));
            }
            break;
        case 301:
            NotifyMainWindowWithMessage(msgINBOUND_CALL, &m);
            break;
        case 602:
            NotifyMainWindowWithMessage(msgQueuedMessage, &m);
            break;
        case 804:
            NotifyMainWindowWithMessage(msgBonusQueryResponse, &m);
            break;
        case 903:
            NotifyMainWindowWithMessage(msgSubscriptionMutation, &m);
            break;
        default:
            return false;
    }
    return true;
}

void CKernel::OnRouterLinkReport(int32_t kind, int32_t result, int32_t detail, int32_t callId,
                                 const std::string& text) {
    Lock lock;
    if (kind == 0) {
        if (result == 0) {
            m_lastLinkFailure.clear();
            PostConnectionEvent(evHTTPS_OK);
        } else if (result == 8) {
            if (callId == 64) PostConnectionEvent(detail == 1 ? evHTTPS_CLOSED : evUDP_STOPPED);
        } else {
            m_lastLinkFailure = text.empty() ? "the TLS link to the server failed" : text;
            Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("CONNECTION: %s", m_lastLinkFailure.c_str());
            PostConnectionEvent(evHTTPS_FAIL);
        }
        return;
    }
    if (kind != 1 || result != 8) return;
    if (callId == 64) {
        if (detail == 0 || detail == 1) PostConnectionEvent(evSERVER_TIMEOUT);
        return;
    }
    if (m_pRouter == nullptr) return;
    if (CP2PReference* slot = m_pRouter->GetSlotObject(callId)) slot->OnDeliveryFailure(detail);
}

void CKernel::OnNatResult(int32_t result) {
    Lock lock;
    if (result == 0) PostConnectionEvent(evNAT_OK);
    if (result == 1) PostConnectionEvent(evNAT_SWITCH);
    if (result == 3) PostConnectionEvent(evNAT_FAIL);
}

void CKernel::OnHeartbeatIntervalReport(int32_t kind, uint32_t value) {
    Lock lock;
    if (kind != 6 && kind != 7) return;
    const bool change = kind == 6 ? m_uiHeartbeatInterval < value : m_uiHeartbeatInterval != value;
    if (change) {
        m_uiHeartbeatInterval = value;
        SendHeartbeat(value);
        StartTimer(tmHeartbeat);
    }
    if (kind == 7) SendHeartbeatIntervalReport(m_uiHeartbeatInterval);
}

void CKernel::OnAddressResolved(const std::string&, const uint8_t* address, int32_t status) {
    if (status == 1) {
        // A resolver that fails at once must not make the state machine spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        PostConnectionEvent(evADDRESS_FAIL);
        return;
    }
    if (status != 0 || address == nullptr) return;
    Lock lock;
    std::memcpy(m_ServerAddress.data(), address, m_ServerAddress.size());
    PostConnectionEvent(evADDRESS_OK);
}

void CKernel::GetServerAddress(uint8_t* address) {
    Lock lock;
    std::memcpy(address, m_ServerAddress.data(), m_ServerAddress.size());
}

void CKernel::OnWebConfigLoaded() {
    Lock lock;
    PostConnectionEvent(evCONFIG_LOADED);
    OnWebConfigChanged();
}

void CKernel::OnWebConfigChanged() {
    Lock lock;
    if (NotifyWindowExists()) platform::win::SendNotifyMessage(m_hNotifyWnd, WM_WEBCONFIG_CHANGED, 0, 0);
}

void CKernel::OnWebConfigFailed() {
    Lock lock;
    PostConnectionEvent(evCONFIG_FAILED);
}

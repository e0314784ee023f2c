// The elements each message type requires.
#include "protocol/signaling/VoipSignalingMessageV2.h"

bool CVoipSignalingMessageV2::CheckMandatoryIEs(bool encoding, EProcess process) {
    if (!HeaderV2Present) {
        ErrorCode = ErrMandatoryMissing;
        return false;
    }
    if (process == procConnectionServer || process == procHeaderOnly15 || process == procHeaderOnly16) return true;

    const bool result1 = ResultV1Present && ResultV1.ResultCode == 1;
    const bool result31 = ResultV1Present && ResultV1.ResultCode == 31;
    const bool status = UserstatusV1Present || UserstatusV2Present;
    const bool result = ResultV1Present;

    bool ok = true;
    switch (HeaderV2.MessageType) {
        case 1:  // logon
            ok = PasswordV1Present && status && ProcessVersionV1Present && (!encoding || LogonMediaInfoV1Present);
            break;
        case 3:  // registration
            ok = PasswordV1Present && ProductInfoV1Present &&
                 (process == 10 || (ProcessVersionV1Present && (!encoding || LogonMediaInfoV1Present)));
            break;
        case 5:
        case 409:
            ok = UsernameV1Present || UserInfoV2Present;
            break;
        case 6:
        case 111:
        case 403:
            ok = UserInfoV2Present;
            break;
        case 7:
        case 18:
        case 405:
        case 411:
        case 412:
            ok = UsernameV1Present;
            break;
        case 8:
            ok = SearchInfoV1Present || SearchInfoV2Present || SearchInfoV3Present;
            break;
        case 9:
            ok = UserInfoV2Present && (!encoding || ForwardInfoV1Present);
            break;
        case 10:
            ok = UsernameV1Present && UserInfoV2Present;
            break;
        case 11:
            ok = PasswordV1Present;
            break;
        case 16:
        case 402:
        case 420:
            ok = status;
            break;
        case 21:
            ok = EmailAddressV1Present || EmailAddressV2Present;
            break;
        case 22:
            ok = MailRequestV1Present;
            break;
        case 23:
            ok = UsernameV1Present || UsernameV1ListPresent || UserInfoV2Present || UserInfoV2ListPresent;
            break;
        case 24:
        case 25:
        case 26:
            ok = ContactGroupV1Present;
            break;
        case 29:
            ok = UsernameV1Present && DisplayNameV1Present;
            break;
        case 30:
        case 32:
        case 37:
            ok = PhoneNrInfoV1Present;
            break;
        case 31:
            ok = UsernameV1Present && ContactGroupNrV1Present && ContactTypeV1Present;
            break;
        case 33:
            ok = GuidV1Present;
            break;
        case 101:  // logon answer
        case 103:  // registration answer
            ok = result && (!result1 || (ZelInfoV1Present && UserInfoV2Present && HeartbeatIntervalV1Present));
            break;
        case 105:
        case 410:
            ok = result && (UsernameV1Present || UserInfoV2Present);
            break;
        case 106:
        case 112:
            ok = result && UserInfoV2Present;
            break;
        case 107:
            ok = UserInfoV2Present || UserInfoV2ListPresent;
            break;
        case 108:
        case 122:
        case 201:
        case 504:
        case 506:
        case 508:
            ok = result;
            break;
        case 109:
        case 118:
        case 406:
            ok = result && (!result1 || UserInfoV2Present);
            break;
        case 110:
            ok = UsernameV1Present && status;
            break;
        case 114:
        case 117:
            ok = result && (!result1 || PasswordV1Present);
            break;
        case 115:
            ok = result || BalanceV2Present || BalanceV3Present || BalanceV4Present;
            break;
        case 116:
            ok = result && status;
            break;
        case 120:
            ok = result && (!result1 || EmailAddressV1Present || EmailAddressV2Present);
            break;
        case 121:
            ok = result && (!result1 || MailRequestV1Present);
            break;
        case 123:
        case 124:
        case 125:
            ok = result && ContactGroupV1Present;
            break;
        case 126:
            ok = ContactGroupV1Present || ContactGroupV1ListPresent;
            break;
        case 128:
            ok = result && UsernameV1Present && DisplayNameV1Present;
            break;
        case 129:
        case 131:
        case 136:
            ok = result && PhoneNrInfoV1Present;
            break;
        case 130:
            ok = result && UsernameV1Present && ContactGroupNrV1Present && ContactTypeV1Present;
            break;
        case 132:
            ok = result && GuidV1Present;
            break;
        case 203:  // key exchange
            ok = CryptoKeyV1Present;
            break;
        case 301:  // call setup
            ok = DestinationV1Present && (SourceV2Present || SourceV3Present) && MediaInfoV2Present;
            if (HeaderV2.PeerFlag) ok = ok && UsernameV1Present && CryptoKeyV1Present;
            if (process == 1) ok = ok && CallIdV1Present && (HeaderV2.PeerFlag || DateTimeV1Present);
            if (process == 2) ok = ok && CallIdV1Present;
            if (process == 6)
                ok = ok && CallIdV1Present && DateTimeV1Present && ProductInfoV1Present && ZelInfoV1Present &&
                     PublicAddressV1Present;
            break;
        case 302:  // call setup answer
            ok = result && CallIdV1Present && (!result1 || MediaInfoV2Present);
            if (result31 && (process == 2 || process == 7)) ok = ok && StartForwardInfoV1Present;
            if (result31 && (process == 4 || process == 6)) ok = ok && ForwardInfoV1Present && status;
            break;
        case 303:
        case 304:
        case 306:
        case 307:
        case 308:
        case 309:
            ok = CallIdV1Present;
            break;
        case 305:  // call end
            ok = EndCauseV1Present && (process == 7 || CallIdV1Present);
            break;
        case 401:
            ok = PasswordV1Present && status && ProductInfoV1Present && ProcessVersionV1Present;
            break;
        case 404:
            ok = SessionInfoV1Present;
            break;
        case 408:
        case 414:
        case 507:
            ok = VoipInPhoneNrV1Present;
            break;
        case 502:
            ok = result &&
                 (!result1 || (PasswordV1Present && ProductInfoV1Present && ZelInfoV1Present && UserInfoV2Present));
            break;
        case 505:
            ok = ZelInfoV1Present;
            break;
        case 602:
            ok = QueuedMessageV1Present || QueuedMessageV2Present;
            break;
        case 603:
            ok = result && (QueuedMessageV1Present || QueuedMessageV2Present);
            break;
        case 903:
            ok = SubscriptionMutationV1Present;
            break;
        case 904:
            ok = ZelInfoV1Present && CallDurationV1Present && SubscriptionIdentifierPresent;
            break;
        default:  // the header alone
            break;
    }
    if (!ok) ErrorCode = ErrMandatoryMissing;
    return ok;
}

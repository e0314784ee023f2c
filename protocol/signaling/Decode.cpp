// Decoding of CVoipSignalingMessageV2.
#include <algorithm>

#include "platform/bytes/Bytes.h"
#include "protocol/signaling/MessageAccess.h"

using namespace signaling_codec;

bool CVoipSignalingMessageV2::DecodeFromBuffer(const uint8_t* buffer, size_t length) {
    return Decode(procConnectionServer, buffer, length, true);
}

bool CVoipSignalingMessageV2::Decode(EProcess process, const uint8_t* buffer, size_t length, bool strict) {
    Reset();
    ErrorCode = ErrNone;
    if (length > kMaxMessageLength) {
        ErrorCode = ErrTooLong;
        return false;
    }
    if (buffer == nullptr && length != 0) {
        ErrorCode = ErrReadUnderflow;
        return false;
    }
    m_input = buffer;
    const auto limit = static_cast<uint16_t>(length);

    bool ok = true;
    size_t pos = 1;  // past the flags byte
    while (pos < length) {
        if (length - pos < 4) {  // tag and declared length
            ErrorCode = ErrReadUnderflow;
            ok = false;
            break;
        }
        const uint16_t tag = platform::bytes::GetBe16(buffer + pos);
        const uint16_t declared = platform::bytes::GetBe16(buffer + pos + 2);
        pos += 4;
        if (declared > length - pos) {
            ErrorCode = ErrReadUnderflow;
            ok = false;
            break;
        }
        const size_t start = pos;
        if (tag != tagEndOfMessage) {
            Position = static_cast<uint16_t>(pos);
            if (!DecodeElement(tag, declared, limit)) {
                ok = false;
                break;
            }
            pos = Position;
        }
        if (strict && pos - start != declared) {
            ErrorCode = ErrLengthMismatch;
            ok = false;
            break;
        }
        if (tag == tagEndOfMessage) break;
    }
    Position = static_cast<uint16_t>(std::min<size_t>(pos, kMaxMessageLength));
    m_input = nullptr;
    if (!ok) return false;

    if (!CheckMandatoryIEs(false, process)) return false;
    DeriveAfterDecode();
    return true;
}

// Reads one element value at Position. Elements of a tag without a reader
// are kept whole as unknown elements.
bool CVoipSignalingMessageV2::DecodeElement(uint16_t tag, uint16_t declared, size_t limit16) {
    const auto limit = static_cast<uint16_t>(limit16);
    switch (tag) {
#define TALMO_SIG_READ_VALUE(index, tag, Name, Type)                                \
    case tag:                                                                       \
        if (!ReadWith(limit, [&](auto& v) { Visit##Name(v, Name); })) return false; \
        Name##Present = true;                                                       \
        return true;
#define TALMO_SIG_READ_TSTRING(index, tag, Name, Type)                                    \
    case tag:                                                                             \
        if (!ReadWith(limit, [&](auto& v) { VisitTaggedString(v, Name); })) return false; \
        Name##Present = true;                                                             \
        return true;
#define TALMO_SIG_READ_TUINT(index, tag, Name, Type)                                      \
    case tag:                                                                             \
        if (!ReadWith(limit, [&](auto& v) { VisitTaggedUint32(v, Name); })) return false; \
        Name##Present = true;                                                             \
        return true;
#define TALMO_SIG_READ_EMPTY(index, tag, Name, Type) \
    case tag:                                        \
        Name##Present = true;                        \
        return true;
#define TALMO_SIG_READ_NONE(index, tag, Name, Type)
#define TALMO_SIG_READ_P TALMO_SIG_READ_VALUE
#define TALMO_SIG_READ_S TALMO_SIG_READ_NONE
#define TALMO_SIG_READ_R TALMO_SIG_READ_NONE
#define TALMO_SIG_READ_L TALMO_SIG_READ_NONE
#define TALMO_SIG_READ_W TALMO_SIG_READ_NONE
#define TALMO_SIG_READ_Z TALMO_SIG_READ_EMPTY
#define TALMO_SIG_READ_TS TALMO_SIG_READ_TSTRING
#define TALMO_SIG_READ_TU TALMO_SIG_READ_TUINT
#define TALMO_SIG_READ(kind, index, tag, Name, Type) TALMO_SIG_READ_##kind(index, tag, Name, Type)
        TALMO_SIGNALING_ELEMENTS(TALMO_SIG_READ)
#undef TALMO_SIG_READ

        case tagHeaderV2:
            if (!ReadWith(limit, [&](auto& v) { VisitHeaderV2(v, HeaderV2); })) return false;
            HeaderV2Present = true;
            return true;

        case tagHeaderV1: {
            // Only while no header has been read: a current sender's HeaderV2
            // comes first and describes the message.
            IEHeader header;
            if (!ReadWith(limit, [&](auto& v) { VisitHeaderV1(v, header); })) return false;
            if (!HeaderV2Present) {
                HeaderV2Present = true;
                HeaderV2.HeaderVersion = header.HeaderVersion;
                HeaderV2.SessionId = header.SessionId;
                HeaderV2.SequenceNumber = header.SequenceNumber;
                HeaderV2.MessageType = header.MessageType;
                HeaderV2.SenderName = header.SenderName;
                HeaderV2.PeerFlag = false;
            }
            return true;
        }

        // Repeatable elements: one occurrence fills the single value; with
        // several, all of them go to the list in arrival order.
#define TALMO_SIG_READ_REPEATED(Name, Type)                                             \
    case tag##Name: {                                                                   \
        if (!Name##Present && !Name##ListPresent) {                                     \
            if (!ReadWith(limit, [&](auto& v) { Visit##Name(v, Name); })) return false; \
            Name##Present = true;                                                       \
            return true;                                                                \
        }                                                                               \
        Type entry;                                                                     \
        if (!ReadWith(limit, [&](auto& v) { Visit##Name(v, entry); })) return false;    \
        if (!Name##ListPresent) {                                                       \
            Name##List.push_back(std::move(Name));                                      \
            Name##Present = false;                                                      \
            Name##ListPresent = true;                                                   \
        }                                                                               \
        Name##List.push_back(std::move(entry));                                         \
        return true;                                                                    \
    }
            TALMO_SIG_READ_REPEATED(UsernameV1, IEUsernameV1)
            TALMO_SIG_READ_REPEATED(UserInfoV2, IEUserInfoV2)
            TALMO_SIG_READ_REPEATED(ContactGroupV1, IEContactGroupV1)
#undef TALMO_SIG_READ_REPEATED

        case tagSmsCarrierExcludeV1: {
            IESmsCarrierExcludeV1 entry;
            if (!ReadWith(limit, [&](auto& v) { VisitSmsCarrierExcludeV1(v, entry); })) return false;
            SmsCarrierExcludeV1List.push_back(entry);
            SmsCarrierExcludeV1ListPresent = true;
            return true;
        }

        // Older versions fill their newer version while it is absent; a newer
        // element read later overwrites what they filled.
        case tagEmailAddressV1:
            if (!ReadWith(limit, [&](auto& v) { VisitEmailAddressV1(v, EmailAddressV1); })) return false;
            EmailAddressV1Present = true;
            if (!EmailAddressV2Present) {
                EmailAddressV2 = EmailAddressV1;
                EmailAddressV2Present = true;
            }
            return true;

        case tagMediaInfoV1:
            if (!ReadWith(limit, [&](auto& v) { VisitMediaInfoV1(v, MediaInfoV1); })) return false;
            MediaInfoV1Present = true;
            if (!MediaInfoV2Present) {
                MediaInfoV2.Value1 = MediaInfoV1.Value1;
                MediaInfoV2.Address1 = MediaInfoV1.Address1;
                MediaInfoV2.Address2 = MediaInfoV1.Address2;
                MediaInfoV2.Value2 = MediaInfoV1.Value2;
                MediaInfoV2.Value3 = MediaInfoV1.Value3;
                MediaInfoV2.Value4 = MediaInfoV1.Value4;
                MediaInfoV2.Value5 = MediaInfoV1.Value5;
                MediaInfoV2.CodecCount = MediaInfoV1.CodecCount;
                MediaInfoV2.Codecs = MediaInfoV1.Codecs;
                MediaInfoV2.Flags = {MediaInfoV1.Flag, true, false, false, false};
                MediaInfoV2Present = true;
            }
            return true;

        case tagClientStatsV1:
            if (!ReadWith(limit, [&](auto& v) { VisitClientStatsV1(v, ClientStatsV1); })) return false;
            ClientStatsV1Present = true;
            if (!ClientStatsV2Present) {
                ClientStatsV2.Date = ClientStatsV1.Date;
                ClientStatsV2.Time = ClientStatsV1.Time;
                ClientStatsV2.Counters.fill(0);  // counters the older version lacks are 0
                std::copy(ClientStatsV1.Counters.begin(), ClientStatsV1.Counters.end(), ClientStatsV2.Counters.begin());
                ClientStatsV2Present = true;
            }
            return true;

        case tagSmsBillingStatisticsInfoV1:
            if (!ReadWith(limit, [&](auto& v) { VisitSmsBillingStatisticsInfoV1(v, SmsBillingStatisticsInfoV1); }))
                return false;
            SmsBillingStatisticsInfoV1Present = true;
            if (!SmsBillingStatisticsInfoV2Present) {
                SmsBillingStatisticsInfoV2.Value1 = SmsBillingStatisticsInfoV1.Value1;
                SmsBillingStatisticsInfoV2.Value2 = SmsBillingStatisticsInfoV1.Value2;
                SmsBillingStatisticsInfoV2.Value3 = SmsBillingStatisticsInfoV1.Value3;
                SmsBillingStatisticsInfoV2.Value4 = SmsBillingStatisticsInfoV1.Value4;
                SmsBillingStatisticsInfoV2.Value5 = 0xFFFFFFFFu;
                SmsBillingStatisticsInfoV2Present = true;
            }
            return true;

        case tagContactAttributesV1:
            if (!ReadWith(limit, [&](auto& v) { VisitContactAttributesV1(v, ContactAttributesV1); })) return false;
            ContactAttributesV1Present = true;
            if (!ContactAttributesV2Present) {
                ContactAttributesV2.Values = {ContactAttributesV1.Value1, ContactAttributesV1.Value2, 0, 0, 0, 0};
                ContactAttributesV2Present = true;
            }
            return true;

        case tagAccountStatusV1:
            if (!ReadWith(limit, [&](auto& v) { VisitAccountStatusV1(v, AccountStatusV1); })) return false;
            AccountStatusV1Present = true;
            if (!AccountStatusV2Present) {
                AccountStatusV2.Status = AccountStatusV1;
                AccountStatusV2.Value = 0;
                AccountStatusV2Present = true;
            }
            return true;

        case tagConnectionTypeV1:
            if (!ReadWith(limit, [&](auto& v) { VisitConnectionTypeV1(v, ConnectionTypeV1); })) return false;
            ConnectionTypeV1Present = true;
            if (!ConnectionTypeV2Present) {
                ConnectionTypeV2.Type = ConnectionTypeV1;
                ConnectionTypeV2.Name = GetConnectionTypeText(ConnectionTypeV1);
                ConnectionTypeV2Present = true;
            }
            return true;

        default: {
            // No reader (AlternativeChargeInfoV1, Tag310 and every tag this
            // codec does not know): keep the bytes as they came.
            IEUnknown unknown;
            unknown.Tag = tag;
            unknown.Data.assign(m_input + Position, m_input + Position + declared);
            Position = static_cast<uint16_t>(Position + declared);
            UnknownElements.push_back(std::move(unknown));
            return true;
        }
    }
}

// Newer versions filled from older ones present in the message, in this
// order; each only while the newer version is absent.
void CVoipSignalingMessageV2::DeriveAfterDecode() {
    if (!SourceV3Present && (SourceV2Present || SourceV1Present)) {
        SourceV3.FirstFlag = false;
        if (SourceV2Present) {
            SourceV3.Kind = SourceV2.Kind;
            SourceV3.Name = SourceV2.Name;
            SourceV3.SecondFlag = SourceV2.Flag;
            SourceV3.Number = SourceV2.Number;
        } else {
            SourceV3.Kind = SourceV1.Kind;
            SourceV3.Name = SourceV1.Name;
            SourceV3.SecondFlag = SourceV1.Flag;
            SourceV3.Number = 0;
        }
        SourceV3Present = true;
    }
    if (!UserstatusV2Present && UserstatusV1Present) {
        UserstatusV2.Status = UserstatusV1;
        UserstatusV2.Flag = false;
        UserstatusV2Present = true;
    }
    // The derived balances keep every field the older one has, the currency
    // text included.
    if (!BalanceV3Present && BalanceV2Present) {
        BalanceV3.Value1 = BalanceV2.Value1;
        BalanceV3.Amount = BalanceV2.Amount;
        BalanceV3.Value2 = BalanceV2.Value2;
        BalanceV3.Value3 = BalanceV2.Value3;
        BalanceV3.Value4 = BalanceV2.Value4;
        BalanceV3.Currency = BalanceV2.Currency;
        BalanceV3.Date = TDateValue{};
        BalanceV3.Value5 = -1;
        BalanceV3Present = true;
    }
    if (!BalanceV4Present && BalanceV3Present) {
        BalanceV4.Value1 = BalanceV3.Value1;
        BalanceV4.Amount = BalanceV3.Amount;
        BalanceV4.Value2 = BalanceV3.Value2;
        BalanceV4.Value3 = BalanceV3.Value3;
        BalanceV4.Value4 = BalanceV3.Value4;
        BalanceV4.Currency = BalanceV3.Currency;
        BalanceV4Present = true;
    }
    if (!SearchInfoV2Present && SearchInfoV1Present) {
        SearchInfoV2.SearchText = SearchInfoV1;
        SearchInfoV2.Country = CVoipCommonTypes::cntNone;
        SearchInfoV2.Province.clear();
        SearchInfoV2.City.clear();
        SearchInfoV2.Language = CVoipCommonTypes::lngNone;
        SearchInfoV2.Sex = genUnspecified;
        SearchInfoV2.MinimumAge = 0;
        SearchInfoV2.MaximumAge = -1;
        SearchInfoV2Present = true;
    }
    if (!QueuedMessageV2Present && QueuedMessageV1Present) {
        QueuedMessageV2.Sender.clear();
        QueuedMessageV2.MessageId = QueuedMessageV1.MessageId;
        QueuedMessageV2.Time = QueuedMessageV1.Time;
        QueuedMessageV2.Kind = QueuedMessageV1.Kind;
        QueuedMessageV2.Text = QueuedMessageV1.Text;
        QueuedMessageV2Present = true;
    }
}

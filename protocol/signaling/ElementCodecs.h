#pragma once
// The value layout of every information element, field by field in wire
// order. Visit<Name>(visitor, value) feeds the fields to a visitor of
// FieldVisitors.h (measure, write, read) or to the dump.
//
// Internal to protocol/signaling.
#include <string>

#include "protocol/signaling/FieldVisitors.h"
#include "protocol/signaling/SignalingTypes.h"
#include "protocol/signaling/VoipCommonTypes.h"

namespace signaling_codec {

inline void TrimText(std::string& text) {
    static constexpr const char* kSpace = " \t\r\n\v\f";
    const size_t last = text.find_last_not_of(kSpace);
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(kSpace));
}

using Sig = CVoipSignalingTypes;

#define SIG_VISIT(Name, Type) \
    template <class V>        \
    inline void Visit##Name([[maybe_unused]] V& v, [[maybe_unused]] Type& x)

// ---- Header ----------------------------------------------------------------

// HeaderV2: the sender name is cut to its bound and trimmed before it is
// measured or written, and trimmed after it is read.
SIG_VISIT(HeaderV2, Sig::IEHeader) {
    if constexpr (V::kEncoding) {
        CutText(x.SenderName, 40);
        TrimText(x.SenderName);
    }
    v.U16("HeaderVersion", x.HeaderVersion);
    v.U32("SessionId", x.SessionId);
    v.U32("SequenceNumber", x.SequenceNumber);
    v.U16("MessageType", x.MessageType);
    v.Text("SenderName", x.SenderName, Bounded(40));
    v.Bool("PeerFlag", x.PeerFlag);
    if constexpr (V::kDecoding) TrimText(x.SenderName);
}

// HeaderV1: the same fields without PeerFlag, and no trimming.
SIG_VISIT(HeaderV1, Sig::IEHeader) {
    v.U16("HeaderVersion", x.HeaderVersion);
    v.U32("SessionId", x.SessionId);
    v.U32("SequenceNumber", x.SequenceNumber);
    v.U16("MessageType", x.MessageType);
    v.Text("SenderName", x.SenderName, Bounded(40));
}

// ---- Texts -------------------------------------------------------------------

SIG_VISIT(UsernameV1, Sig::IEUsernameV1) { v.Text("", x.Username, Bounded(40)); }
SIG_VISIT(PasswordV1, std::string) { v.Text("", x, kSecret40); }
SIG_VISIT(OldPasswordV1, std::string) { v.Text("", x, kSecret40); }
SIG_VISIT(EmailAddressV1, std::string) { v.Text("", x, Bounded(40)); }
SIG_VISIT(EmailAddressV2, std::string) { v.Text("", x, kUnbounded); }
SIG_VISIT(OldEmailAddressV2, std::string) { v.Text("", x, kUnbounded); }
SIG_VISIT(DisplayNameV1, std::string) { v.Text("", x, Lenient(40)); }
SIG_VISIT(SearchInfoV1, std::string) { v.Text("", x, Bounded(40)); }
SIG_VISIT(UniqueIdV1, std::string) { v.Text("", x, Bounded(512)); }
SIG_VISIT(ApprovalTextV1, std::string) { v.Text("", x, Bounded(256)); }
SIG_VISIT(ChatTextV1, std::string) { v.Text("", x, Lenient(32768)); }
SIG_VISIT(GenericTextV1, std::string) { v.Text("", x, Lenient(4500)); }
SIG_VISIT(GuidV1, std::string) { v.Text("", x, Lenient(255)); }
SIG_VISIT(NodeGroupV1, std::string) { v.Text("", x, kUnbounded); }
SIG_VISIT(VerificationCodeV1, std::string) { v.Text("", x, kVerificationCode); }
SIG_VISIT(Tag283, std::string) { v.Text("", x, kUnbounded); }
SIG_VISIT(Service_ONumberV1, std::string) { v.Text("", x, Bounded(40)); }
SIG_VISIT(PrefixV1, std::string) { v.Text("", x, Bounded(40)); }

// Tagged values: an unbounded text trimmed after reading, or a uint32.
SIG_VISIT(TaggedString, Sig::IETaggedString) {
    v.Text("", x.Value, kUnbounded);
    if constexpr (V::kDecoding) TrimText(x.Value);
}
SIG_VISIT(TaggedUint32, Sig::IETaggedUint32) { v.U32("", x.Value); }

// ---- Plain numbers -----------------------------------------------------------

SIG_VISIT(SmsIdV1, uint64_t) { v.U64("", x); }
SIG_VISIT(UserstatusV1, Sig::EUserStatus) { v.U16("", x); }
// Countries travel in 16 bits as two's complement (the pseudo-codes are
// negative), so they are read back sign-extended.
SIG_VISIT(CountryV1, CVoipCommonTypes::ECountry) { v.I16("", x, GetCountryText); }
SIG_VISIT(LanguageV1, CVoipCommonTypes::ELanguage) { v.U16("", x, GetLanguageText); }
SIG_VISIT(TimezoneV1, int32_t) { v.I16("", x); }
SIG_VISIT(OtherPartyTypeV1, int32_t) { v.I16("", x); }
SIG_VISIT(TickCountV1, uint32_t) { v.U32("", x); }
SIG_VISIT(QueryIdV1, uint32_t) { v.U32("", x); }
SIG_VISIT(GroupAcknowledgeV1, uint32_t) { v.U32("", x); }
SIG_VISIT(ContactGroupNrV1, uint64_t) { v.U64("", x); }
SIG_VISIT(SessionTypeV1, uint32_t) { v.U16("", x); }
SIG_VISIT(P2PForwardOriginalCallIdV1, uint32_t) { v.U32("", x); }
SIG_VISIT(GatewaySpecifierV1, uint32_t) { v.U32("", x); }
SIG_VISIT(NodeSpecifierV1, uint32_t) { v.U32("", x); }
SIG_VISIT(EndLocationV1, uint32_t) { v.U16("", x); }
SIG_VISIT(SmsChargeInfoV1, uint64_t) { v.U64("", x); }
SIG_VISIT(ClientTypeV1, uint32_t) { v.U16("", x); }
SIG_VISIT(MaxTariffV1, uint64_t) { v.U64("", x); }
SIG_VISIT(ClickToCallTypeV1, uint32_t) { v.U16("", x); }
SIG_VISIT(SmsRequestTypeV1, uint32_t) { v.U16("", x); }
SIG_VISIT(DialoutRequestTypeV1, uint32_t) { v.U16("", x); }
SIG_VISIT(ContactTypeV1, Sig::EContactType) { v.U16("", x); }
SIG_VISIT(DpcV1, uint32_t) { v.U32("", x); }
SIG_VISIT(SmsResultV1, uint32_t) { v.U16("", x); }
SIG_VISIT(Tag285, uint32_t) { v.U32("", x); }
SIG_VISIT(VerificationCallDurationV1, uint32_t) { v.U32("", x); }
SIG_VISIT(CarrierNumberV1, uint32_t) { v.U32("", x); }
SIG_VISIT(Q850CauseValueV1, uint8_t) { v.U8("", x); }
SIG_VISIT(LeastCostSmsChargeInfoV1, uint64_t) { v.U64("", x); }
SIG_VISIT(ExtendedChargeInfoV1, uint32_t) { v.U16("", x); }
SIG_VISIT(DisplayPictureChecksumV1, uint32_t) { v.U32("", x); }
SIG_VISIT(CallDurationV1, uint32_t) { v.U32("", x); }
SIG_VISIT(Tag151, uint32_t) { v.U32("", x); }
SIG_VISIT(SPRuleIdV1, uint32_t) { v.U16("", x); }
SIG_VISIT(ZelUserPropertiesV1, bool) { v.Bool("", x); }
SIG_VISIT(MyGeoNumberId, uint32_t) { v.U32("", x); }
SIG_VISIT(AccountStatusV1, int32_t) { v.I16("", x); }
SIG_VISIT(Tag296, bool) { v.Bool("", x); }
SIG_VISIT(ConnectionMethodV1, Sig::EConnectionMethod) { v.I16("", x, GetConnectionMethodText); }
SIG_VISIT(SubscriptionIdentifier, uint64_t) { v.U64("", x); }
SIG_VISIT(ChargedV1, bool) { v.Bool("", x); }
SIG_VISIT(ConnectionTypeV1, EConnectionType) { v.U16("", x, GetConnectionTypeText); }
SIG_VISIT(TotalChargeV1, uint64_t) { v.U64("", x); }
SIG_VISIT(VerificationStatusV1, uint32_t) { v.U16("", x); }
SIG_VISIT(PlatformIdV1, CVoipCommonTypes::EPlatform) { v.I16("", x, GetPlatformText); }
SIG_VISIT(Tag310, bool) { v.Bool("", x); }

// ---- Addresses, dates, intervals ---------------------------------------------

SIG_VISIT(PublicAddressV1, Sig::IEIPv4Endpoint) { v.IPv4("", x); }
SIG_VISIT(PrivateAddressV1, Sig::IEIPv4Endpoint) { v.IPv4("", x); }
SIG_VISIT(MediaAddressV1, Sig::IEIPv4Endpoint) { v.IPv4("", x); }
SIG_VISIT(HttpsProxyAddressV1, Sig::IEIPv4Endpoint) { v.IPv4("", x); }
SIG_VISIT(PublicAddressIPV6V1, Sig::IEIPv6Endpoint) { v.IPv6("", x); }
SIG_VISIT(DateTimeV1, Sig::TDateTimeValue) { v.DateTime("", x); }
SIG_VISIT(ClientDateTimeV1, Sig::TDateTimeValue) { v.DateTime("", x); }
SIG_VISIT(AccountCreationDateV1, Sig::TDateTimeValue) { v.DateTime("", x); }
SIG_VISIT(ValidateDateV1, Sig::TDateValue) { v.Date("", x); }
SIG_VISIT(HeartbeatIntervalV1, Sig::IEInterval) { v.Interval("", x); }
SIG_VISIT(IntervalV1, Sig::IEInterval) { v.Interval("", x); }
SIG_VISIT(MacAddressV1, Sig::IEMacAddressV1) { v.Raw("", x.Address.data(), x.Address.size()); }
SIG_VISIT(CryptoKeyV1, Sig::IECryptoKeyV1) { v.Key("", x); }
SIG_VISIT(BinaryDataV1, Sig::IEBinaryBlob) { v.Blob("", x); }
SIG_VISIT(NgAdditionalCallControlVoipBearerMessageV1, Sig::IEBinaryBlob) { v.Blob("", x); }
SIG_VISIT(NgErrorServerMessage, Sig::IEBinaryBlob) { v.Blob("", x); }

// ---- Repeatable elements -----------------------------------------------------

SIG_VISIT(ContactGroupV1, Sig::IEContactGroupV1) {
    v.U16("ParentGroup", x.ParentGroup);
    v.U16("Group", x.Group);
    v.Text("Name", x.Name, Bounded(40));
}

SIG_VISIT(SmsCarrierExcludeV1, Sig::IESmsCarrierExcludeV1) { v.U32("", x.Carrier); }

SIG_VISIT(UserInfoV2, Sig::IEUserInfoV2) {
    v.U16("ContactType", x.ContactType);
    v.Bool("Flag", x.Flag);
    v.Text("Username", x.Username, Bounded(40));
    v.Text("DisplayName", x.DisplayName, Bounded(40));
    v.U16("Status", x.Status);
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.U16("NumberType", x.NumberTypes[i], GetPhoneNrTypeText);
        v.Item(i);
        v.Text("Number", x.Numbers[i], Bounded(40));
    }
    v.Date("Birthday", x.Birthday);
    v.U8("Sex", x.Sex, GetGenderText);
    v.U32("Country", x.Country, GetCountryText);
    v.Text("City", x.City, Bounded(40));
    v.Text("Province", x.Province, Bounded(40));
    v.Text("Street", x.Street, Bounded(40));
    v.U16("Language", x.Language, GetLanguageText);
    v.I16("SpareNumber", x.SpareNumber);
    v.Text("EmailAddress", x.EmailAddress, Bounded(40));
    v.Text("WebAddress", x.WebAddress, Bounded(40));
    v.Text("InNumber", x.InNumber, Bounded(40));
    v.Bool("InNumberFlag", x.InNumberFlag);
}

// ---- Records -----------------------------------------------------------------

SIG_VISIT(UserstatusV2, Sig::IEUserstatusV2) {
    v.U16("Status", x.Status);
    v.Bool("Flag", x.Flag);
}

SIG_VISIT(ProductInfoV1, Sig::IEProductInfoV1) {
    v.U16("LabelId", x.LabelId);
    v.U16("BrandId", x.BrandId);
}

SIG_VISIT(ProcessVersionV1, Sig::IEProcessVersionV1) {
    v.U16("Process", x.Process);
    v.U32("Major", x.Major);
    v.U32("Minor", x.Minor);
    v.U32("Build", x.Build);
}

SIG_VISIT(ZelInfoV1, Sig::IEZelInfoV1) {
    v.U32("Value1", x.Value1);
    v.U16("Value2", x.Value2);
}

SIG_VISIT(MultiPartV1, Sig::IEMultiPartV1) {
    v.U32("Value1", x.Value1);
    v.U32("Value2", x.Value2);
}

SIG_VISIT(MultiPartV2, Sig::IEMultiPartV2) {
    v.U32("Value1", x.Value1);
    v.U32("Value2", x.Value2);
    v.U32("Value3", x.Value3);
}

SIG_VISIT(ResultV1, Sig::IEResultV1) {
    v.U16("ResultCode", x.ResultCode);
    v.I32("ReasonCode", x.ReasonCode);
    v.Text("ResultText", x.ResultText, Bounded(256));
}

template <class V, class S>
inline void VisitSearchCriteria(V& v, S& x) {
    v.Text("SearchText", x.SearchText, Bounded(40));
    v.I16("Country", x.Country, GetCountryText);
    v.Text("Province", x.Province, Bounded(40));
    v.Text("City", x.City, Bounded(40));
    v.U16("Language", x.Language, GetLanguageText);
    v.U8("Sex", x.Sex, GetGenderText);
    v.I16("MinimumAge", x.MinimumAge);
    v.I16("MaximumAge", x.MaximumAge);
}

SIG_VISIT(SearchInfoV2, Sig::IESearchInfoV2) { VisitSearchCriteria(v, x); }

SIG_VISIT(SearchInfoV3, Sig::IESearchInfoV3) {
    v.U32("Kind", x.Kind);
    VisitSearchCriteria(v, x);
    v.Bool("Flag", x.Flag);
}

SIG_VISIT(CallIdV1, Sig::IECallIdV1) {
    v.Bool("Remote", x.Remote);
    v.U32("CallId", x.CallId);
}

SIG_VISIT(FileIdV2, Sig::IEFileIdV2) {
    v.Bool("Flag", x.Flag);
    v.U32("FileId", x.FileId);
}

SIG_VISIT(SourceV1, Sig::IESourceV1) {
    v.U16("Kind", x.Kind);
    v.Text("Name", x.Name, Bounded(40));
    v.Bool("Flag", x.Flag);
}

SIG_VISIT(SourceV2, Sig::IESourceV2) {
    v.U16("Kind", x.Kind);
    v.Text("Name", x.Name, Bounded(40));
    v.Bool("Flag", x.Flag);
    v.U16("Number", x.Number);
}

SIG_VISIT(SourceV3, Sig::IESourceV3) {
    v.U16("Kind", x.Kind);
    v.Bool("FirstFlag", x.FirstFlag);
    v.Text("Name", x.Name, Bounded(40));
    v.Bool("SecondFlag", x.SecondFlag);
    v.U16("Number", x.Number);
}

SIG_VISIT(DestinationV1, Sig::IEDestinationV1) {
    v.U16("Kind", x.Kind);
    v.Text("Number", x.Number, Bounded(40));
}

// Count of five entries: 16-bit on the wire, held in 32 bits.
template <class V>
inline void VisitCodecs(V& v, uint32_t& count, std::array<int32_t, 5>& codecs) {
    v.Count("CodecCount", count);
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.U16("Codec", codecs[i]);
    }
}

template <class V, class M>
inline void VisitMediaCommon(V& v, M& x) {
    v.U16("Value1", x.Value1);
    v.IPv4("Address1", x.Address1);
    v.IPv4("Address2", x.Address2);
    v.U16("Value2", x.Value2);
    v.U32("Value3", x.Value3);
    v.I32("Value4", x.Value4);
    v.U32("Value5", x.Value5);
    VisitCodecs(v, x.CodecCount, x.Codecs);
}

SIG_VISIT(MediaInfoV1, Sig::IEMediaInfoV1) {
    VisitMediaCommon(v, x);
    v.Bool("Flag", x.Flag);
}

SIG_VISIT(MediaInfoV2, Sig::IEMediaInfoV2) {
    VisitMediaCommon(v, x);
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.Bool("Flag", x.Flags[i]);
    }
}

SIG_VISIT(LogonMediaInfoV1, Sig::IELogonMediaInfoV1) {
    VisitCodecs(v, x.CodecCount, x.Codecs);
    for (int i = 0; i < 4; ++i) {
        v.Item(i);
        v.Bool("Flag", x.Flags[i]);
    }
}

SIG_VISIT(ClientIdentifierV1, Sig::IEClientIdentifierV1) {
    v.U32("Value1", x.Value1);
    v.U32("Value2", x.Value2);
}

SIG_VISIT(EndCauseV1, Sig::IEEndCauseV1) {
    v.U16("Cause", x.Cause);
    v.Text("Text", x.Text, Bounded(256));
}

SIG_VISIT(ReasonV1, Sig::IEReasonV1) {
    v.U32("ReasonCode", x.ReasonCode);
    v.Text("ReasonText", x.ReasonText, Lenient(256));
}

template <class V, class B>
inline void VisitBalanceCommon(V& v, B& x) {
    v.U8("Value1", x.Value1);
    v.I64("Amount", x.Amount);
    v.I16("Value2", x.Value2);
    v.I16("Value3", x.Value3);
    v.I16("Value4", x.Value4);
    v.Text("Currency", x.Currency, Bounded(5));
}

SIG_VISIT(BalanceV2, Sig::IEBalanceV2) { VisitBalanceCommon(v, x); }
SIG_VISIT(BalanceV4, Sig::IEBalanceV4) { VisitBalanceCommon(v, x); }
SIG_VISIT(BalanceV3, Sig::IEBalanceV3) {
    VisitBalanceCommon(v, x);
    v.Date("Date", x.Date);
    v.I32("Value5", x.Value5);
}

SIG_VISIT(BonusV1, Sig::IEBonusV1) {
    v.Bool("Flag1", x.Flag1);
    v.Bool("Flag2", x.Flag2);
}

SIG_VISIT(BonusV2, Sig::IEBonusV2) {
    v.Bool("Flag1", x.Flag1);
    v.Bool("Flag2", x.Flag2);
    v.Bool("Flag3", x.Flag3);
}

SIG_VISIT(SessionInfoV1, Sig::IESessionInfoV1) {
    v.U32("Value1", x.Value1);
    v.U32("Value2", x.Value2);
    v.Bool("Flag", x.Flag);
}

SIG_VISIT(ChatInfoV1, Sig::IEChatInfoV1) {
    v.U16("Kind", x.Kind);
    v.Bool("Flag", x.Flag);
}

SIG_VISIT(VoipInPhoneNrV1, Sig::IEVoipInPhoneNrV1) {
    v.Bool("Flag", x.Flag);
    v.Text("Number", x.Number, Bounded(40));
}

template <class V, class C>
inline void VisitChargeCommon(V& v, C& x) {
    v.U64("ConnectionFee", x.ConnectionFee);
    v.U64("MinuteRate", x.MinuteRate);
    v.U32("SecondsPerUnit", x.SecondsPerUnit);
}

SIG_VISIT(ChargeInfoV1, Sig::IEChargeInfoV1) { VisitChargeCommon(v, x); }
SIG_VISIT(LeastCostChargeInfoV1, Sig::IEChargeInfoV1) { VisitChargeCommon(v, x); }
SIG_VISIT(ChargeInfoV2, Sig::IEChargeInfoV2) {
    VisitChargeCommon(v, x);
    v.I32("Value4", x.Value4);
}

template <class V, class S>
inline void VisitClientStats(V& v, S& x) {
    v.Date("Date", x.Date);
    v.Time("Time", x.Time);
    for (size_t i = 0; i < x.Counters.size(); ++i) {
        v.Item(static_cast<int>(i));
        v.U32("Counter", x.Counters[i]);
    }
}

SIG_VISIT(ClientStatsV1, Sig::IEClientStatsV1) { VisitClientStats(v, x); }
SIG_VISIT(ClientStatsV2, Sig::IEClientStatsV2) { VisitClientStats(v, x); }

SIG_VISIT(CallStatsV3, Sig::IECallStatsV3) {
    v.U16("Value1", x.Value1);
    v.Text("Text1", x.Text1, Lenient(100));
    v.Text("Text2", x.Text2, Lenient(100));
    v.Text("Text3", x.Text3, Lenient(26));
    v.Text("Text4", x.Text4, Lenient(18));
    v.DateTime("Start", x.Start);
    v.DateTime("End", x.End);
    v.U32("Value2", x.Value2);
    v.U32("Value3", x.Value3);
    v.U32("Value4", x.Value4);
    v.U16("Value5", x.Value5);
    v.U16("Value6", x.Value6);
    v.U16("Value7", x.Value7);
    v.Text("Text5", x.Text5, Lenient(16));
    v.Text("Text6", x.Text6, Lenient(40));
    v.Text("Text7", x.Text7, Lenient(40));
    v.U16("Value8", x.Value8);
    v.U16("Value9", x.Value9);
    v.U32("Value10", x.Value10);
    v.U32("Value11", x.Value11);
    v.U32("Value12", x.Value12);
}

SIG_VISIT(PSTNCallStartStatsV1, Sig::IEPSTNCallStartStatsV1) {
    v.Text("Text1", x.Text1, Lenient(40));
    v.Text("Text2", x.Text2, Lenient(40));
    v.U16("Value1", x.Value1);
    v.U16("Value2", x.Value2);
}

SIG_VISIT(PSTNCallEndStatsV1, Sig::IEPSTNCallEndStatsV1) {
    v.U32("Value1", x.Value1);
    v.U32("Value2", x.Value2);
    v.U32("Value3", x.Value3);
}

SIG_VISIT(MailRequestV1, Sig::IEMailRequestV1) {
    v.Text("Text1", x.Text1, Bounded(40));
    v.Text("Text2", x.Text2, Bounded(64));
    v.Text("Text3", x.Text3, Bounded(64));
    v.Text("Text4", x.Text4, Bounded(512));
    v.I16("Value1", x.Value1);
    v.U16("Value2", x.Value2);
}

SIG_VISIT(ForwardInfoV1, Sig::IEForwardInfoV1) {
    v.U16("Mode", x.Mode);
    for (int i = 0; i < 3; ++i) {
        v.Item(i);
        v.Bool("Enabled", x.Entries[i].Enabled);
        v.Item(i);
        v.Text("Number", x.Entries[i].Number, Bounded(40));
    }
}

SIG_VISIT(WindowMsgV1, Sig::IEWindowMsgV1) {
    v.U32("Window", x.Window);
    v.U32("Message", x.Message);
    v.Text("Text", x.Text, kUnbounded);
}

SIG_VISIT(StartForwardInfoV1, Sig::IEStartForwardInfoV1) {
    v.Bool("ContinueToNumber", x.ContinueToNumber);
    v.Bool("RingUserToo", x.RingUserToo);
    for (int i = 0; i < 3; ++i) {
        v.Item(i);
        v.Text("Number", x.Numbers[i], Bounded(40));
    }
}

template <class V>
inline void VisitCountedUint32(V& v, Sig::IECountedUint32& x) {
    v.Count("Count", x.Count);
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.U32("Value", x.Values[i]);
    }
}

SIG_VISIT(RtpPayLoadTypeV1, Sig::IECountedUint32) { VisitCountedUint32(v, x); }
SIG_VISIT(MediaFrameInfoV1, Sig::IECountedUint32) { VisitCountedUint32(v, x); }

SIG_VISIT(WanSpecifierV2, Sig::IEWanSpecifierV2) {
    v.Bool("Flag", x.Flag);
    v.U32("Value", x.Value);
}

SIG_VISIT(UseP2PProxyV1, Sig::IEUseP2PProxyV1) {
    v.Bool("Flag", x.Flag);
    v.U16("Value", x.Value);
}

SIG_VISIT(FreeDaysExpirationInfoV1, Sig::IEFreeDaysExpirationInfoV1) {
    v.Date("Date", x.Date);
    v.I32("Value", x.Value);
}

SIG_VISIT(VoucherExpirationInfoV1, Sig::IEVoucherExpirationInfoV1) {
    v.DateTime("DateTime", x.DateTime);
    v.I32("Value", x.Value);
}

SIG_VISIT(QueuedMessageV1, Sig::IEQueuedMessageV1) {
    v.U32("MessageId", x.MessageId);
    v.DateTime("Time", x.Time);
    v.U16("Kind", x.Kind);
    v.Text("Text", x.Text, Lenient(256));
}

SIG_VISIT(QueuedMessageV2, Sig::IEQueuedMessageV2) {
    v.Text("Sender", x.Sender, Lenient(40));
    v.U32("MessageId", x.MessageId);
    v.DateTime("Time", x.Time);
    v.U16("Kind", x.Kind);
    v.Text("Text", x.Text, Lenient(256));
}

template <class V>
inline void VisitClickToCallCharge(V& v, Sig::IEClickToCallChargeInfoV1& x) {
    v.U64("ConnectionFee1", x.ConnectionFee1);
    v.U64("MinuteRate1", x.MinuteRate1);
    v.U32("Value1", x.Value1);
    v.U64("ConnectionFee2", x.ConnectionFee2);
    v.U64("MinuteRate2", x.MinuteRate2);
    v.U32("Value2", x.Value2);
}

SIG_VISIT(ClickToCallChargeInfoV1, Sig::IEClickToCallChargeInfoV1) { VisitClickToCallCharge(v, x); }
SIG_VISIT(LeastCostClickToCallChargeInfoV1, Sig::IEClickToCallChargeInfoV1) { VisitClickToCallCharge(v, x); }

SIG_VISIT(PhoneNrInfoV1, Sig::IEPhoneNrInfoV1) {
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.U16("Type", x.Types[i], GetPhoneNrTypeText);
        v.Item(i);
        v.Text("Number", x.Numbers[i], Bounded(40));
    }
}

SIG_VISIT(AlternativeChargeInfoV2, Sig::IEAlternativeChargeInfoV2) {
    v.Text("Provider", x.Provider, kUnbounded);
    v.U64("ConnectionFee", x.ConnectionFee);
    v.U64("MinuteRate", x.MinuteRate);
    v.U32("Value", x.Value);
    v.DateTime("DateTime", x.DateTime);
}

SIG_VISIT(CallerIdV2, Sig::IECallerIdV2) {
    v.Bool("Flag", x.Flag);
    v.Text("CallerId", x.CallerId, kUnbounded);
}

SIG_VISIT(VerificationInfoV1, Sig::IEVerificationInfoV1) {
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.Bool("Verified", x.Verified[i]);
    }
}

SIG_VISIT(SmsBillingStatisticsInfoV1, Sig::IESmsBillingStatisticsInfoV1) {
    v.U32("Value1", x.Value1);
    v.U64("Value2", x.Value2);
    v.I32("Value3", x.Value3);
    v.U32("Value4", x.Value4);
}

SIG_VISIT(SmsBillingStatisticsInfoV2, Sig::IESmsBillingStatisticsInfoV2) {
    v.U32("Value1", x.Value1);
    v.U64("Value2", x.Value2);
    v.I32("Value3", x.Value3);
    v.U32("Value4", x.Value4);
    v.U32("Value5", x.Value5);
}

SIG_VISIT(UserServerStatsV1, Sig::IEUserServerStatsV1) {
    for (int i = 0; i < 8; ++i) {
        v.Item(i);
        v.U32("Value", x.Values[i]);
    }
}

SIG_VISIT(RtpRfc2833InfoV1, Sig::IERtpRfc2833InfoV1) {
    v.U32("PayloadType", x.PayloadType);
    v.Bool("Flag", x.Flag);
}

SIG_VISIT(DtmfInfoV1, Sig::IEDtmfInfoV1) {
    v.U16("Value", x.Value);
    v.Text("Digits", x.Digits, kUnbounded);
}

SIG_VISIT(CodecInfoV1, Sig::IECodecInfoV1) {
    v.U16("Codec", x.Codec);
    v.U32("Value", x.Value);
}

SIG_VISIT(AutoModifyContactStatsV1, Sig::IEAutoModifyContactStatsV1) {
    v.U32("Value", x.Value);
    for (int i = 0; i < 4; ++i) {
        v.Item(i);
        v.Bool("Flag", x.Flags[i]);
    }
}

SIG_VISIT(SmsVcardV1, Sig::IESmsVcardV1) {
    for (int i = 0; i < 12; ++i) {
        v.Item(i);
        v.Text("Text", x.Texts[i], kUnbounded);
    }
}

SIG_VISIT(ContactAttributesV1, Sig::IEContactAttributesV1) {
    v.U32("Value1", x.Value1);
    v.U32("Value2", x.Value2);
}

SIG_VISIT(ContactAttributesV2, Sig::IEContactAttributesV2) {
    for (int i = 0; i < 6; ++i) {
        v.Item(i);
        v.U32("Value", x.Values[i]);
    }
}

SIG_VISIT(Tag149, Sig::IETag149) {
    v.U32("Value1", x.Value1);
    v.U32("Value2", x.Value2);
    v.U32("Value3", x.Value3);
}

// Tag153: texts of entries at or above the count go out empty; the writer
// clears them in the value itself.
SIG_VISIT(Tag153, Sig::IETag153) {
    if constexpr (V::kEncoding) {
        const uint32_t used = ClampCount(x.Count);
        for (uint32_t i = used; i < 5; ++i) {
            x.Texts1[i].clear();
            x.Texts2[i].clear();
        }
    }
    v.U32("Value", x.Value);
    v.Text("Text", x.Text, Bounded(40));
    v.Count("Count", x.Count);
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.U16("Number", x.Numbers[i]);
    }
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.Text("Text1", x.Texts1[i], Bounded(100));
    }
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.Text("Text2", x.Texts2[i], Bounded(100));
    }
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.U8("Byte", x.Bytes[i]);
    }
}

SIG_VISIT(T38InfoV1, Sig::IET38InfoV1) {
    v.U32("Value1", x.Value1);
    v.U32("Value2", x.Value2);
}

SIG_VISIT(VerifyTypeV1, Sig::IEVerifyTypeV1) {
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.U16("Type", x.Types[i], GetVerifyTypeText);
    }
}

SIG_VISIT(ProcessOriginV1, Sig::IEProcessOriginV1) {
    v.U32("Value", x.Value);
    v.Text("Text", x.Text, kUnbounded);
}

SIG_VISIT(CurrencyDetails, Sig::IECurrencyDetails) {
    v.U64("Value", x.Value);
    v.Text("Currency", x.Currency, kUnbounded);
}

SIG_VISIT(AccountStatusV2, Sig::IEAccountStatusV2) {
    v.I16("Status", x.Status);
    v.I16("Value", x.Value);
}

SIG_VISIT(SubscriptionMutationV1, Sig::IESubscriptionMutationV1) {
    v.U64("Subscription", x.Subscription);
    v.I32("Value1", x.Value1);
    v.I32("Value2", x.Value2);
    v.I32("Value3", x.Value3);
    v.I32("Value4", x.Value4);
    v.Bool("Flag", x.Flag);
    v.I32("Value5", x.Value5);
    v.I32("Value6", x.Value6);
    v.I32("Value7", x.Value7);
}

SIG_VISIT(ConnectionTypeV2, Sig::IEConnectionTypeV2) {
    v.U16("Type", x.Type, GetConnectionTypeText);
    v.Text("Name", x.Name, kUnbounded);
}

// Tag308: a count of five entries and the entries.
SIG_VISIT(Tag308, Sig::IETag308) {
    v.Count("Count", x.Count);
    for (int i = 0; i < 5; ++i) {
        v.Item(i);
        v.U16("Mode", x.Modes[i]);
    }
}

SIG_VISIT(Tag311, Sig::IETag311) {
    for (int i = 0; i < 6; ++i) {
        v.Item(i);
        v.Bool("Flag", x.Flags[i]);
    }
}

SIG_VISIT(VoipStatReferenceV1, Sig::IEVoipStatReferenceV1) {
    v.Text("Reference", x.Reference, kUnbounded);
    v.U32("Value", x.Value);
}

SIG_VISIT(VoipStatReferenceV2, Sig::IEVoipStatReferenceV2) {
    v.Text("Reference", x.Reference, kUnbounded);
    v.U32("Value1", x.Value1);
    v.I32("Value2", x.Value2);
    v.U32("Value3", x.Value3);
    v.Raw("Bytes", x.Bytes.data(), x.Bytes.size());
}

// Flag-only elements have no fields.
#define SIG_VISIT_EMPTY(Name) \
    SIG_VISIT(Name, Sig::IEEmpty) {}
SIG_VISIT_EMPTY(DestinationIsContactV1)
SIG_VISIT_EMPTY(USRestorationInfoV1)
SIG_VISIT_EMPTY(ResponseRequiredV1)
SIG_VISIT_EMPTY(ReUseSessionV1)
SIG_VISIT_EMPTY(DisablePingTestV1)
SIG_VISIT_EMPTY(SAREnabledV1)
SIG_VISIT_EMPTY(OverruleForwardingV1)
SIG_VISIT_EMPTY(ForwardingActiveV1)
SIG_VISIT_EMPTY(FairUsePolicyExceededV1)
SIG_VISIT_EMPTY(UsingHttpsConnectionV1)
SIG_VISIT_EMPTY(DemoV1)
SIG_VISIT_EMPTY(NoEmailV1)
SIG_VISIT_EMPTY(SystemUsernameV1)
SIG_VISIT_EMPTY(Tag152)
SIG_VISIT_EMPTY(Tag261)
SIG_VISIT_EMPTY(ChangeEmailWithoutVerification)
SIG_VISIT_EMPTY(VerificationToOldMailAddressSent)
SIG_VISIT_EMPTY(DoNotCreateZelAccountV1)
SIG_VISIT_EMPTY(Tag272)
SIG_VISIT_EMPTY(HttpsProxyAbleV1)
SIG_VISIT_EMPTY(ClientTxAddressAndCoMediaV1)
#undef SIG_VISIT_EMPTY

#undef SIG_VISIT

}  // namespace signaling_codec

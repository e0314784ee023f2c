#pragma once
// The enumerations and element value types of CVoipSignalingMessageV2.
//
// CVoipSignalingMessageV2 derives from CVoipSignalingTypes, so every name here
// is also reachable as CVoipSignalingMessageV2::<name>. The wire layout of
// each element is in SignalingCatalogue.h and ElementCodecs.h; the fields
// below are in wire order. Numeric fields whose meaning the protocol does not
// name are called Value1, Value2 and so on.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/signaling/SignalingCatalogue.h"
#include "protocol/signaling/VoipCommonTypes.h"

struct CVoipSignalingTypes {
    // ---- Enumerations ----------------------------------------------------

    // The kind of a telephone number.
    enum EPhoneNrType : int32_t {
        pntUnspecified = 0,
        pntHome = 1,
        pntOffice = 2,
        pntMobile = 3,
        pntVoip = 4,
        pntFax = 5,
    };

    // The way a client is connected.
    enum EConnectionMethod : int32_t {
        cmNone = 0,
        cmUdp = 1,
        cmTcp = 2,
        cmSip = 3,
        cmH323 = 4,
        cmZup = 5,
        cmSsl = 6,
    };

    enum EGender : int32_t {
        genUnspecified = 0,
        genMale = 1,
        genFemale = 2,
    };

    // The kind of program that sends or receives a message. It selects the
    // mandatory-element rules of encoding and decoding and nothing else.
    enum EProcess : int32_t {
        procConnectionServer = 0,  // messages from the connection server: only the header is required
        procClient = 1,            // this client's messages to the server
        procCallRouter = 2,        // messages that arrive through the call router: the whole table applies
        procPeerToPeer = 12,       // messages over a peer-to-peer session
        procHeaderOnly15 = 15,     // like 0
        procHeaderOnly16 = 16,     // like 0
    };

    // The presence of a user. Any value without a meaning here counts as offline.
    enum EUserStatus : int32_t {
        usUnknown = 0,
        usNoStatus = 1,
        usOffline = 2,
        usOnline = 3,
        usAway = 4,
        usNotAvailable = 5,
        usBusy = 6,
        usAppearOffline = 7,  // the user's own status only
        usOnline8 = 8,        // shown like usOnline
        usWaitingForApproval = 100,
        usApprovalRequested = 101,
    };

    // The kind of a contact.
    enum EContactType : int32_t {
        ctNone = 0,
        ctUser = 1,         // a user of the service
        ctPhoneNumber = 2,  // a telephone number
        ctLocal = 3,        // a contact with a free list of numbers of its own
    };

    // No value of these two has a name.
    enum EVerifyType : int32_t {};
    enum EForwardCondition : int32_t {};

    // Codes that the codec operations leave in ErrorCode on failure.
    enum EError : uint32_t {
        ErrNone = 0,
        ErrWriteOverflow = 1,     // a writer found too few free bytes, or the message would exceed 65,535 bytes
        ErrReadUnderflow = 2,     // a reader found too few bytes left, or a declared length ran past the input
        ErrBadString = 3,         // a text with length 0, over its bound, or without its final 0 byte
        ErrMandatoryMissing = 5,  // a mandatory element is absent
        ErrTooLong = 6,           // the message would exceed 2,097,152 bytes, or the input exceeds 65,535 bytes
        ErrBinaryTooLong = 7,     // a received binary blob is longer than 51,200 bytes
        ErrLengthMismatch = 8,    // an element wrote or consumed other than its declared length
        ErrBadKeyLength = 9,      // a crypto key longer than 100 bytes
    };

    // Element tags on the wire.
    enum ETag : uint16_t {
#define TALMO_SIG_TAG_ONE(index, number, Name, Type) tag##Name = number,
#define TALMO_SIG_TAG_NONE(index, tag, Name, Type)
#define TALMO_SIG_TAG_P TALMO_SIG_TAG_ONE
#define TALMO_SIG_TAG_S TALMO_SIG_TAG_ONE
#define TALMO_SIG_TAG_R TALMO_SIG_TAG_ONE
#define TALMO_SIG_TAG_L TALMO_SIG_TAG_NONE
#define TALMO_SIG_TAG_Z TALMO_SIG_TAG_ONE
#define TALMO_SIG_TAG_TS TALMO_SIG_TAG_ONE
#define TALMO_SIG_TAG_TU TALMO_SIG_TAG_ONE
#define TALMO_SIG_TAG_W TALMO_SIG_TAG_ONE
#define TALMO_SIG_TAG(kind, index, tag, Name, Type) TALMO_SIG_TAG_##kind(index, tag, Name, Type)
        TALMO_SIGNALING_ELEMENTS(TALMO_SIG_TAG)
#undef TALMO_SIG_TAG
#undef TALMO_SIG_TAG_L
#undef TALMO_SIG_TAG_NONE
#undef TALMO_SIG_TAG_ONE
#undef TALMO_SIG_TAG_P
#undef TALMO_SIG_TAG_R
#undef TALMO_SIG_TAG_S
#undef TALMO_SIG_TAG_TS
#undef TALMO_SIG_TAG_TU
#undef TALMO_SIG_TAG_W
#undef TALMO_SIG_TAG_Z
            tagHeaderV1 = 1,
        tagEndOfMessage = 46,
        tagAlternativeChargeInfoV1 = 100,
    };

    // ---- Limits ------------------------------------------------------------

    static constexpr uint32_t kMaxMessageLength = 0xFFFF;    // positions and element lengths are 16-bit
    static constexpr uint32_t kMaxEncodedLength = 0x200000;  // the encoder's own upper limit
    static constexpr uint16_t kMaxBinaryLength = 51200;      // longest blob a reader accepts
    static constexpr uint32_t kMaxCryptoKeyLength = 100;
    static constexpr uint32_t kFixedCount = 5;  // capacity of every counted list

    // ---- Date and time values ----------------------------------------------

    // All fields are 16-bit. A point in time is a count of seconds since
    // 1970 read in local time.
    struct TDateValue {
        uint16_t Year = 0;
        uint16_t Month = 0;  // 1-12
        uint16_t Day = 0;    // 1-31

        bool operator==(const TDateValue&) const = default;
        // Compare year, month and day with those of a point in time.
        bool IsEqual(int64_t time) const;
        bool IsLess(int64_t time) const;
        bool IsGreater(int64_t time) const;
        // The local date of `time`; all fields 0 when `time` is 0.
        void SetFromTime(int64_t time);
    };

    struct TTimeValue {
        uint16_t Hour = 0;
        uint16_t Minute = 0;
        uint16_t Second = 0;

        bool operator==(const TTimeValue&) const = default;
        bool operator<(const TTimeValue& other) const;
        bool operator>(const TTimeValue& other) const { return other < *this; }
        bool IsEqual(int64_t time) const;
        bool IsLess(int64_t time) const;
        bool IsGreater(int64_t time) const;
        void SetFromTime(int64_t time);
    };

    struct TDateTimeValue {
        uint16_t Year = 0;
        uint16_t Month = 0;
        uint16_t Day = 0;
        uint16_t Hour = 0;
        uint16_t Minute = 0;
        uint16_t Second = 0;

        bool operator==(const TDateTimeValue&) const = default;
        bool IsEqual(int64_t time) const;
        bool IsLess(int64_t time) const;
        bool IsGreater(int64_t time) const;
        void SetFromTime(int64_t time);
        // The point in time of these local fields, daylight saving left to the
        // system; false for a year before 1900, a month outside 1-12, a day
        // outside 1-31, an hour outside 0-23 or a minute or second outside 0-59.
        bool ToTime(int64_t& time) const;
    };

    // ---- Element values ----------------------------------------------------

    // The message header (HeaderV2; HeaderV1 carries the same fields but the last).
    struct IEHeader {
        uint16_t HeaderVersion = 1;
        uint32_t SessionId = 0;
        uint32_t SequenceNumber = 0;
        int32_t MessageType = 0;  // 16 bits on the wire
        std::string SenderName;   // at most 39 characters on the wire, trimmed
        bool PeerFlag = false;
        bool operator==(const IEHeader&) const = default;
    };

    struct IEIPv4Endpoint {
        std::array<uint8_t, 4> Address{};  // network order, as on the wire
        uint32_t Port = 0;
        bool operator==(const IEIPv4Endpoint&) const = default;
    };

    struct IEIPv6Endpoint {
        std::array<uint8_t, 16> Address{};
        uint32_t Port = 0;
        bool operator==(const IEIPv6Endpoint&) const = default;
    };

    // A flag-only element: its presence is the whole information.
    struct IEEmpty {
        bool operator==(const IEEmpty&) const = default;
    };

    struct IEUsernameV1 {
        std::string Username;
        bool operator==(const IEUsernameV1&) const = default;
    };

    struct IEContactGroupV1 {
        uint16_t ParentGroup = 0;
        uint16_t Group = 0;
        std::string Name;
        bool operator==(const IEContactGroupV1&) const = default;
    };

    struct IESmsCarrierExcludeV1 {
        uint32_t Carrier = 0;
        bool operator==(const IESmsCarrierExcludeV1&) const = default;
    };

    // A user's or a contact's public profile. Numeric fields are held in 32
    // bits whatever their width on the wire.
    struct IEUserInfoV2 {
        EContactType ContactType = ctNone;
        bool Flag = true;
        std::string Username;
        std::string DisplayName;
        EUserStatus Status = usUnknown;
        std::string InNumber;
        std::array<EPhoneNrType, 5> NumberTypes{};
        std::array<std::string, 5> Numbers;
        TDateValue Birthday{1980, 1, 1};
        EGender Sex = genUnspecified;
        CVoipCommonTypes::ECountry Country = CVoipCommonTypes::cntNone;
        std::string Province;
        std::string City;
        std::string Street;
        CVoipCommonTypes::ELanguage Language = CVoipCommonTypes::lngNone;
        int32_t SpareNumber = -1;
        std::string EmailAddress;
        std::string WebAddress;
        bool InNumberFlag = false;

        // Back to the defaults above.
        void Clear() { *this = IEUserInfoV2(); }
        bool operator==(const IEUserInfoV2&) const = default;
    };

    // The value of an element of unknown tag, kept as received.
    struct IEUnknown {
        uint16_t Tag = 0;
        std::vector<uint8_t> Data;
        uint16_t GetLength() const { return static_cast<uint16_t>(Data.size()); }
        bool operator==(const IEUnknown&) const = default;
    };

    // Opaque bytes: BinaryDataV1, NgAdditionalCallControlVoipBearerMessageV1,
    // NgErrorServerMessage. The array is reused while it is large enough.
    struct IEBinaryBlob {
        std::vector<uint8_t> Data;
        void Set(const void* bytes, uint16_t length);
        uint16_t GetLength() const { return static_cast<uint16_t>(Data.size()); }
        bool operator==(const IEBinaryBlob&) const = default;
    };

    // A text element that keeps its own tag (FirstNameV1 and the others of its kind).
    struct IETaggedString {
        explicit IETaggedString(uint16_t tag = 0) : Tag(tag) {}
        IETaggedString(const IETaggedString&) = default;
        // Copies the text; the tag stays the element's own.
        IETaggedString& operator=(const IETaggedString& other) {
            Value = other.Value;
            return *this;
        }
        bool operator==(const IETaggedString&) const = default;
        uint16_t Tag;
        std::string Value;
    };

    // A number element that keeps its own tag (FileSizeV1 and the others of its kind).
    struct IETaggedUint32 {
        explicit IETaggedUint32(uint16_t tag = 0) : Tag(tag) {}
        IETaggedUint32(const IETaggedUint32&) = default;
        IETaggedUint32& operator=(const IETaggedUint32& other) {
            Value = other.Value;
            return *this;
        }
        bool operator==(const IETaggedUint32&) const = default;
        uint16_t Tag;
        uint32_t Value = 0;
    };

    struct IEUserstatusV2 {
        EUserStatus Status = usUnknown;
        bool Flag = false;
        bool operator==(const IEUserstatusV2&) const = default;
    };

    struct IEProductInfoV1 {
        uint16_t LabelId = 0;
        uint16_t BrandId = 0;
        bool operator==(const IEProductInfoV1&) const = default;
    };

    struct IEProcessVersionV1 {
        EProcess Process = procConnectionServer;  // 16 bits on the wire; the client sends 1
        uint32_t Major = 0;
        uint32_t Minor = 0;
        uint32_t Build = 0;
        bool operator==(const IEProcessVersionV1&) const = default;
    };

    struct IEZelInfoV1 {
        uint32_t Value1 = 0;
        uint16_t Value2 = 0;
        bool operator==(const IEZelInfoV1&) const = default;
    };

    struct IEMultiPartV1 {
        uint32_t Value1 = 0;
        uint32_t Value2 = 0;
        bool operator==(const IEMultiPartV1&) const = default;
    };

    struct IEMultiPartV2 {
        uint32_t Value1 = 0;
        uint32_t Value2 = 0;
        uint32_t Value3 = 0;
        bool operator==(const IEMultiPartV2&) const = default;
    };

    // HeartbeatIntervalV1 and IntervalV1: an amount in a unit.
    struct IEInterval {
        ETimeUnit Unit = timeUnitUnspecified;  // 16 bits on the wire
        uint32_t Interval = 0;
        bool operator==(const IEInterval&) const = default;
    };

    struct IEResultV1 {
        int32_t ResultCode = 0;  // 16 bits on the wire; 1 is success
        int32_t ReasonCode = 0;
        std::string ResultText;  // at most 255 characters on the wire
        bool operator==(const IEResultV1&) const = default;
    };

    struct IESearchInfoV2 {
        std::string SearchText;
        CVoipCommonTypes::ECountry Country = CVoipCommonTypes::cntNone;  // 16 bits on the wire
        std::string Province;
        std::string City;
        CVoipCommonTypes::ELanguage Language = CVoipCommonTypes::lngNone;  // 16 bits on the wire
        EGender Sex = genUnspecified;                                      // 8 bits on the wire
        int32_t MinimumAge = 0;                                            // int16 on the wire
        int32_t MaximumAge = 0;                                            // int16 on the wire; -1 no limit
        bool operator==(const IESearchInfoV2&) const = default;
    };

    struct IESearchInfoV3 {
        uint32_t Kind = 0;
        std::string SearchText;
        CVoipCommonTypes::ECountry Country = CVoipCommonTypes::cntNone;
        std::string Province;
        std::string City;
        CVoipCommonTypes::ELanguage Language = CVoipCommonTypes::lngNone;
        EGender Sex = genUnspecified;
        int32_t MinimumAge = 0;
        int32_t MaximumAge = 0;
        bool Flag = false;
        bool operator==(const IESearchInfoV3&) const = default;
    };

    struct IECallIdV1 {
        bool Remote = false;
        uint32_t CallId = 0;
        bool operator==(const IECallIdV1&) const = default;
    };

    struct IEFileIdV2 {
        bool Flag = false;
        uint32_t FileId = 0;
        bool operator==(const IEFileIdV2&) const = default;
    };

    struct IESourceV1 {
        int32_t Kind = 0;  // 16 bits on the wire
        std::string Name;
        bool Flag = false;
        bool operator==(const IESourceV1&) const = default;
    };

    struct IESourceV2 {
        int32_t Kind = 0;
        std::string Name;
        bool Flag = false;
        uint16_t Number = 0;
        bool operator==(const IESourceV2&) const = default;
    };

    struct IESourceV3 {
        int32_t Kind = 0;
        bool FirstFlag = false;
        std::string Name;
        bool SecondFlag = false;
        uint16_t Number = 0;
        bool operator==(const IESourceV3&) const = default;
    };

    struct IEDestinationV1 {
        int32_t Kind = 0;  // 16 bits on the wire
        std::string Number;
        bool operator==(const IEDestinationV1&) const = default;
    };

    // The media description of a call; the five entries are held in 32 bits
    // and travel as 16 bits.
    struct IEMediaInfoV1 {
        uint16_t Value1 = 0;
        IEIPv4Endpoint Address1;
        IEIPv4Endpoint Address2;
        uint16_t Value2 = 0;
        uint32_t Value3 = 0;
        int32_t Value4 = 0;
        uint32_t Value5 = 0;
        uint32_t CodecCount = 0;
        std::array<int32_t, 5> Codecs{};
        bool Flag = false;
        bool operator==(const IEMediaInfoV1&) const = default;
    };

    struct IEMediaInfoV2 {
        uint16_t Value1 = 0;
        IEIPv4Endpoint Address1;
        IEIPv4Endpoint Address2;
        uint16_t Value2 = 0;
        uint32_t Value3 = 0;
        int32_t Value4 = 0;
        uint32_t Value5 = 0;
        uint32_t CodecCount = 0;
        std::array<int32_t, 5> Codecs{};
        std::array<bool, 5> Flags{};  // the first is MediaInfoV1's Flag
        bool operator==(const IEMediaInfoV2&) const = default;
    };

    struct IELogonMediaInfoV1 {
        uint32_t CodecCount = 0;
        std::array<int32_t, 5> Codecs{};
        std::array<bool, 4> Flags{};
        bool operator==(const IELogonMediaInfoV1&) const = default;
    };

    struct IEClientIdentifierV1 {
        uint32_t Value1 = 0;
        uint32_t Value2 = 0;
        bool operator==(const IEClientIdentifierV1&) const = default;
    };

    struct IEEndCauseV1 {
        int32_t Cause = 0;  // 16 bits on the wire
        std::string Text;
        bool operator==(const IEEndCauseV1&) const = default;
    };

    struct IEReasonV1 {
        uint32_t ReasonCode = 0;
        std::string ReasonText;
        bool operator==(const IEReasonV1&) const = default;
    };

    // BalanceV2 and BalanceV4. The amount counts 1/100,000 of the currency unit.
    struct IEBalanceV2 {
        uint8_t Value1 = 0;
        int64_t Amount = 0;
        int16_t Value2 = 0;
        int16_t Value3 = 0;
        int16_t Value4 = 0;
        std::string Currency;  // at most 4 characters on the wire
        bool operator==(const IEBalanceV2&) const = default;
    };
    using IEBalanceV4 = IEBalanceV2;

    struct IEBalanceV3 {
        uint8_t Value1 = 0;
        int64_t Amount = 0;
        int16_t Value2 = 0;
        int16_t Value3 = 0;
        int16_t Value4 = 0;
        std::string Currency;
        TDateValue Date;
        int32_t Value5 = 0;
        bool operator==(const IEBalanceV3&) const = default;
    };

    struct IEBonusV1 {
        bool Flag1 = false;
        bool Flag2 = false;
        bool operator==(const IEBonusV1&) const = default;
    };

    struct IEBonusV2 {
        bool Flag1 = false;
        bool Flag2 = false;
        bool Flag3 = false;
        bool operator==(const IEBonusV2&) const = default;
    };

    struct IESessionInfoV1 {
        uint32_t Value1 = 0;
        uint32_t Value2 = 0;
        bool Flag = false;
        bool operator==(const IESessionInfoV1&) const = default;
    };

    struct IEChatInfoV1 {
        uint16_t Kind = 0;  // 1 typing notice
        bool Flag = false;
        bool operator==(const IEChatInfoV1&) const = default;
    };

    struct IECryptoKeyV1 {
        uint32_t Length = 0;  // at most 100
        std::array<uint8_t, 100> Key{};
        bool operator==(const IECryptoKeyV1&) const = default;
    };

    struct IEMacAddressV1 {
        std::array<uint8_t, 6> Address{};
        bool operator==(const IEMacAddressV1&) const = default;
    };

    struct IEVoipInPhoneNrV1 {
        bool Flag = false;
        std::string Number;
        bool operator==(const IEVoipInPhoneNrV1&) const = default;
    };

    // ChargeInfoV1 and LeastCostChargeInfoV1. Amounts in millionths of the currency.
    struct IEChargeInfoV1 {
        uint64_t ConnectionFee = 0;
        uint64_t MinuteRate = 0;
        uint32_t SecondsPerUnit = 0;
        bool operator==(const IEChargeInfoV1&) const = default;
    };

    struct IEChargeInfoV2 {
        uint64_t ConnectionFee = 0;
        uint64_t MinuteRate = 0;
        uint32_t SecondsPerUnit = 0;
        int32_t Value4 = 0;
        bool operator==(const IEChargeInfoV2&) const = default;
    };

    struct IEClientStatsV1 {
        TDateValue Date;
        TTimeValue Time;
        std::array<uint32_t, 10> Counters{};
        bool operator==(const IEClientStatsV1&) const = default;
    };

    struct IEClientStatsV2 {
        TDateValue Date;
        TTimeValue Time;
        std::array<uint32_t, 22> Counters{};
        bool operator==(const IEClientStatsV2&) const = default;
    };

    struct IECallStatsV3 {
        uint16_t Value1 = 0;
        std::string Text1;  // at most 99 characters on the wire
        std::string Text2;  // 99
        std::string Text3;  // 25
        std::string Text4;  // 17
        TDateTimeValue Start;
        TDateTimeValue End;
        uint32_t Value2 = 0;
        uint32_t Value3 = 0;
        uint32_t Value4 = 0;
        uint16_t Value5 = 0;
        uint16_t Value6 = 0;
        uint16_t Value7 = 0;
        std::string Text5;  // 15
        std::string Text6;  // 39
        std::string Text7;  // 39
        uint16_t Value8 = 0;
        uint16_t Value9 = 0;
        uint32_t Value10 = 0;
        uint32_t Value11 = 0;
        uint32_t Value12 = 0;
        bool operator==(const IECallStatsV3&) const = default;
    };

    struct IEPSTNCallStartStatsV1 {
        std::string Text1;
        std::string Text2;
        uint16_t Value1 = 0;
        uint16_t Value2 = 0;
        bool operator==(const IEPSTNCallStartStatsV1&) const = default;
    };

    struct IEPSTNCallEndStatsV1 {
        uint32_t Value1 = 0;
        uint32_t Value2 = 0;
        uint32_t Value3 = 0;
        bool operator==(const IEPSTNCallEndStatsV1&) const = default;
    };

    struct IEMailRequestV1 {
        std::string Text1;   // at most 39 characters on the wire
        std::string Text2;   // 63
        std::string Text3;   // 63
        std::string Text4;   // 511
        int32_t Value1 = 0;  // int16 on the wire
        uint16_t Value2 = 0;
        bool operator==(const IEMailRequestV1&) const = default;
    };

    struct IEForwardEntry {
        bool Enabled = false;
        std::string Number;
        bool operator==(const IEForwardEntry&) const = default;
    };

    struct IEForwardInfoV1 {
        int32_t Mode = 0;  // 16 bits on the wire
        std::array<IEForwardEntry, 3> Entries;
        bool operator==(const IEForwardInfoV1&) const = default;
    };

    struct IEWindowMsgV1 {
        uint32_t Window = 0;
        uint32_t Message = 0;
        std::string Text;
        bool operator==(const IEWindowMsgV1&) const = default;
    };

    struct IEStartForwardInfoV1 {
        bool ContinueToNumber = false;
        bool RingUserToo = false;
        std::array<std::string, 3> Numbers;
        bool operator==(const IEStartForwardInfoV1&) const = default;
    };

    // RtpPayLoadTypeV1 and MediaFrameInfoV1: a count and five 32-bit entries.
    struct IECountedUint32 {
        uint32_t Count = 0;
        std::array<uint32_t, 5> Values{};
        bool operator==(const IECountedUint32&) const = default;
    };

    struct IEWanSpecifierV2 {
        bool Flag = false;
        uint32_t Value = 0;
        bool operator==(const IEWanSpecifierV2&) const = default;
    };

    struct IEUseP2PProxyV1 {
        bool Flag = false;
        uint16_t Value = 0;
        bool operator==(const IEUseP2PProxyV1&) const = default;
    };

    struct IEFreeDaysExpirationInfoV1 {
        TDateValue Date;
        int32_t Value = 0;
        bool operator==(const IEFreeDaysExpirationInfoV1&) const = default;
    };

    struct IEVoucherExpirationInfoV1 {
        TDateTimeValue DateTime;
        int32_t Value = 0;
        bool operator==(const IEVoucherExpirationInfoV1&) const = default;
    };

    struct IEQueuedMessageV1 {
        uint32_t MessageId = 0;
        TDateTimeValue Time;
        uint16_t Kind = 0;
        std::string Text;
        bool operator==(const IEQueuedMessageV1&) const = default;
    };

    struct IEQueuedMessageV2 {
        std::string Sender;
        uint32_t MessageId = 0;
        TDateTimeValue Time;
        uint16_t Kind = 0;
        std::string Text;
        bool operator==(const IEQueuedMessageV2&) const = default;
    };

    // ClickToCallChargeInfoV1 and LeastCostClickToCallChargeInfoV1: the
    // charges of the two legs. Amounts in millionths of the currency.
    struct IEClickToCallChargeInfoV1 {
        uint64_t ConnectionFee1 = 0;
        uint64_t MinuteRate1 = 0;
        uint32_t Value1 = 0;
        uint64_t ConnectionFee2 = 0;
        uint64_t MinuteRate2 = 0;
        uint32_t Value2 = 0;
        bool operator==(const IEClickToCallChargeInfoV1&) const = default;
    };

    struct IEPhoneNrInfoV1 {
        std::array<EPhoneNrType, 5> Types{};
        std::array<std::string, 5> Numbers;
        bool operator==(const IEPhoneNrInfoV1&) const = default;
    };

    struct IEAlternativeChargeInfoV2 {
        std::string Provider;
        uint64_t ConnectionFee = 0;
        uint64_t MinuteRate = 0;
        uint32_t Value = 0;
        TDateTimeValue DateTime;
        bool operator==(const IEAlternativeChargeInfoV2&) const = default;
    };

    struct IECallerIdV2 {
        bool Flag = false;
        std::string CallerId;
        bool operator==(const IECallerIdV2&) const = default;
    };

    struct IEVerificationInfoV1 {
        std::array<bool, 5> Verified{};  // one per own number
        bool operator==(const IEVerificationInfoV1&) const = default;
    };

    struct IESmsBillingStatisticsInfoV1 {
        uint32_t Value1 = 0;
        uint64_t Value2 = 0;
        int32_t Value3 = 0;
        uint32_t Value4 = 0;
        bool operator==(const IESmsBillingStatisticsInfoV1&) const = default;
    };

    struct IESmsBillingStatisticsInfoV2 {
        uint32_t Value1 = 0;
        uint64_t Value2 = 0;
        int32_t Value3 = 0;
        uint32_t Value4 = 0;
        uint32_t Value5 = 0;
        bool operator==(const IESmsBillingStatisticsInfoV2&) const = default;
    };

    struct IEUserServerStatsV1 {
        std::array<uint32_t, 8> Values{};
        bool operator==(const IEUserServerStatsV1&) const = default;
    };

    struct IERtpRfc2833InfoV1 {
        uint32_t PayloadType = 0;
        bool Flag = false;
        bool operator==(const IERtpRfc2833InfoV1&) const = default;
    };

    struct IEDtmfInfoV1 {
        uint16_t Value = 0;
        std::string Digits;
        bool operator==(const IEDtmfInfoV1&) const = default;
    };

    struct IECodecInfoV1 {
        uint16_t Codec = 0;
        uint32_t Value = 0;
        bool operator==(const IECodecInfoV1&) const = default;
    };

    struct IEAutoModifyContactStatsV1 {
        uint32_t Value = 0;
        std::array<bool, 4> Flags{};
        bool operator==(const IEAutoModifyContactStatsV1&) const = default;
    };

    struct IESmsVcardV1 {
        std::array<std::string, 12> Texts;
        bool operator==(const IESmsVcardV1&) const = default;
    };

    struct IEContactAttributesV1 {
        uint32_t Value1 = 0;
        uint32_t Value2 = 0;
        bool operator==(const IEContactAttributesV1&) const = default;
    };

    struct IEContactAttributesV2 {
        std::array<uint32_t, 6> Values{};
        bool operator==(const IEContactAttributesV2&) const = default;
    };

    struct IETag149 {
        uint32_t Value1 = 0;
        uint32_t Value2 = 0;
        uint32_t Value3 = 0;
        bool operator==(const IETag149&) const = default;
    };

    struct IETag153 {
        uint32_t Value = 0;
        std::string Text;
        uint8_t Count = 0;  // entries in use, at most 5
        std::array<uint16_t, 5> Numbers{};
        std::array<std::string, 5> Texts1;  // at most 99 characters each on the wire
        std::array<std::string, 5> Texts2;
        std::array<uint8_t, 5> Bytes{};
        bool operator==(const IETag153&) const = default;
    };

    struct IET38InfoV1 {
        uint32_t Value1 = 0;
        uint32_t Value2 = 0;
        bool operator==(const IET38InfoV1&) const = default;
    };

    struct IEVerifyTypeV1 {
        std::array<EVerifyType, 5> Types{};  // 16 bits each on the wire
        bool operator==(const IEVerifyTypeV1&) const = default;
    };

    struct IEProcessOriginV1 {
        uint32_t Value = 0;
        std::string Text;
        bool operator==(const IEProcessOriginV1&) const = default;
    };

    struct IECurrencyDetails {
        uint64_t Value = 0;
        std::string Currency;
        bool operator==(const IECurrencyDetails&) const = default;
    };

    struct IEAccountStatusV2 {
        int32_t Status = 0;  // int16 on the wire
        int32_t Value = 0;   // int16 on the wire
        bool operator==(const IEAccountStatusV2&) const = default;
    };

    struct IESubscriptionMutationV1 {
        uint64_t Subscription = 0;
        int32_t Value1 = 0;
        int32_t Value2 = 0;
        int32_t Value3 = 0;
        int32_t Value4 = 0;
        bool Flag = false;
        int32_t Value5 = 0;
        int32_t Value6 = 0;
        int32_t Value7 = 0;
        bool operator==(const IESubscriptionMutationV1&) const = default;
    };

    struct IEConnectionTypeV2 {
        EConnectionType Type = connTypeDontCare;  // 16 bits on the wire
        std::string Name;
        bool operator==(const IEConnectionTypeV2&) const = default;
    };

    // Tag308: the media encryption modes.
    struct IETag308 {
        uint8_t Count = 0;  // entries in use, at most 5
        std::array<uint16_t, 5> Modes{};
        bool operator==(const IETag308&) const = default;
    };

    struct IETag311 {
        std::array<bool, 6> Flags{};
        bool operator==(const IETag311&) const = default;
    };

    struct IEVoipStatReferenceV1 {
        std::string Reference;
        uint32_t Value = 0;
        bool operator==(const IEVoipStatReferenceV1&) const = default;
    };

    struct IEVoipStatReferenceV2 {
        std::string Reference;
        uint32_t Value1 = 0;
        int32_t Value2 = 0;
        uint32_t Value3 = 0;
        std::array<uint8_t, 4> Bytes{};
        bool operator==(const IEVoipStatReferenceV2&) const = default;
    };
};

// Encoding of CVoipSignalingMessageV2 and its encoded length.
#include <algorithm>
#include <cstring>

#include "platform/bytes/Bytes.h"
#include "protocol/signaling/ElementCodecs.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

using namespace signaling_codec;

namespace {

using Msg = CVoipSignalingMessageV2;

// Counts the bytes of every element record: 4 header bytes and the value.
struct CLengthOp {
    static constexpr bool kWrites = false;
    size_t total = 0;

    template <class Fn>
    bool Put(uint16_t, Fn&& visit) {
        CLengthVisitor v;
        visit(v);
        total += 4 + v.length;
        return true;
    }
    bool PutRaw(uint16_t, const std::vector<uint8_t>& bytes) {
        total += 4 + bytes.size();
        return true;
    }
};

// Writes element records: tag, the value's measured length, the value, and
// checks that the value took exactly that length.
struct CWriteOp {
    static constexpr bool kWrites = true;
    uint8_t* buf;
    size_t pos;
    size_t limit;
    uint32_t error = 0;

    bool PutRecordHeader(uint16_t tag, size_t length) {
        if (length > 0xFFFF || pos > limit || limit - pos < 4) {
            error = Msg::ErrWriteOverflow;
            return false;
        }
        platform::bytes::PutBe16(buf + pos, tag);
        platform::bytes::PutBe16(buf + pos + 2, static_cast<uint16_t>(length));
        pos += 4;
        return true;
    }

    template <class Fn>
    bool Put(uint16_t tag, Fn&& visit) {
        CLengthVisitor measure;
        visit(measure);
        if (!PutRecordHeader(tag, measure.length)) return false;
        CWriteVisitor writer(buf, pos, limit);
        visit(writer);
        if (writer.error != 0) {
            error = writer.error;
            pos = writer.pos;
            return false;
        }
        if (writer.pos - pos != measure.length) {
            error = Msg::ErrLengthMismatch;
            pos = writer.pos;
            return false;
        }
        pos = writer.pos;
        return true;
    }

    bool PutRaw(uint16_t tag, const std::vector<uint8_t>& bytes) {
        if (!PutRecordHeader(tag, bytes.size())) return false;
        if (limit - pos < bytes.size()) {
            error = Msg::ErrWriteOverflow;
            return false;
        }
        if (!bytes.empty()) std::memcpy(buf + pos, bytes.data(), bytes.size());
        pos += bytes.size();
        return true;
    }
};

// Older versions are filled from newer ones as they are reached: the
// writing walk also sets their flags, the measuring walk only counts them.
template <class Op>
void MarkOlderFilled(bool& flag) {
    if constexpr (Op::kWrites) flag = true;
}

// Fills the older version from the newer one when the newer goes out;
// tells whether the older version goes out.
template <class Op, class Fn>
bool FillOlderVersion(bool newer, bool& olderPresent, Fn&& fill) {
    if (!newer) return olderPresent;
    fill();
    MarkOlderFilled<Op>(olderPresent);
    return true;
}

}  // namespace

#define PUT_IF(condition, Name) \
    if ((condition) && !op.Put(tag##Name, [&](auto& v) { Visit##Name(v, Name); })) return false
#define PUT(Name) PUT_IF(Name##Present, Name)
#define PUT_EMPTY(Name) \
    if (Name##Present && !op.Put(tag##Name, [](auto&) {})) return false
#define PUT_TS(Name) \
    if (Name##Present && !op.Put(Name.Tag, [&](auto& v) { VisitTaggedString(v, Name); })) return false
#define PUT_TU(Name) \
    if (Name##Present && !op.Put(Name.Tag, [&](auto& v) { VisitTaggedUint32(v, Name); })) return false
#define PUT_LIST(Name)                 \
    if (Name##ListPresent)             \
        for (auto& entry : Name##List) \
            if (!op.Put(tag##Name, [&](auto& v) { Visit##Name(v, entry); })) return false

// The elements of the header and the user: names, addresses, status.
template <class Op>
bool CVoipSignalingMessageV2::WalkUserElements(Op& op) {
    // The header, then HeaderV1 from the same values.
    if (!op.Put(tagHeaderV2, [&](auto& v) { VisitHeaderV2(v, HeaderV2); })) return false;
    if (!op.Put(tagHeaderV1, [&](auto& v) { VisitHeaderV1(v, HeaderV2); })) return false;

    PUT(UsernameV1);
    PUT_LIST(UsernameV1);
    PUT(PasswordV1);
    PUT(OldPasswordV1);

    PUT(EmailAddressV2);
    const bool emailV1 =
        FillOlderVersion<Op>(EmailAddressV2Present, EmailAddressV1Present, [&] { EmailAddressV1 = EmailAddressV2; });
    PUT(OldEmailAddressV2);
    PUT_IF(emailV1, EmailAddressV1);
    PUT(DisplayNameV1);
    PUT_TS(ResellerName);
    PUT_TS(Tag314);
    PUT_TS(FirstNameV1);
    PUT_TS(MiddleNameV1);
    PUT_TS(LastNameV1);
    PUT_TS(CompanyV1);
    PUT_TS(ZipcodeV1);
    PUT_TS(AreacodeV1);
    PUT_TS(FilenameV1);
    PUT_TU(FileSizeV1);

    PUT(UserstatusV2);
    const bool statusV1 =
        FillOlderVersion<Op>(UserstatusV2Present, UserstatusV1Present, [&] { UserstatusV1 = UserstatusV2.Status; });
    PUT_IF(statusV1, UserstatusV1);
    return true;
}

// The elements of the session: country, language, product, results, searches.
template <class Op>
bool CVoipSignalingMessageV2::WalkSessionElements(Op& op) {
    PUT(CountryV1);
    PUT(LanguageV1);
    PUT(ProductInfoV1);
    PUT(LogonMediaInfoV1);
    PUT(ProcessVersionV1);
    PUT(ZelInfoV1);
    PUT(MultiPartV1);
    PUT(MultiPartV2);
    PUT(UserInfoV2);
    PUT_LIST(UserInfoV2);
    PUT(HeartbeatIntervalV1);
    PUT(IntervalV1);
    PUT(ResultV1);

    PUT(SearchInfoV2);
    const bool searchV1 =
        FillOlderVersion<Op>(SearchInfoV2Present, SearchInfoV1Present, [&] { SearchInfoV1 = SearchInfoV2.SearchText; });
    PUT(SearchInfoV3);
    PUT_IF(searchV1, SearchInfoV1);
    return true;
}

// The elements of the call: its id, source, destination, media and end.
template <class Op>
bool CVoipSignalingMessageV2::WalkCallElements(Op& op) {
    PUT(CallIdV1);
    PUT(FileIdV2);
    PUT(TimezoneV1);

    PUT(SourceV3);
    const bool sourceV2 = FillOlderVersion<Op>(SourceV3Present, SourceV2Present, [&] {
        SourceV2.Kind = SourceV3.Kind;
        SourceV2.Name = SourceV3.Name;
        SourceV2.Number = SourceV3.Number;
        SourceV2.Flag = SourceV3.SecondFlag;
    });
    PUT_IF(sourceV2, SourceV2);
    const bool sourceV1 = FillOlderVersion<Op>(sourceV2, SourceV1Present, [&] {
        SourceV1.Kind = SourceV2.Kind;
        SourceV1.Name = SourceV2.Name;
        SourceV1.Flag = SourceV2.Flag;
    });
    PUT_IF(sourceV1, SourceV1);

    PUT(DestinationV1);
    PUT(OtherPartyTypeV1);

    // MediaInfoV1 goes out only as the older version of MediaInfoV2.
    if (MediaInfoV2Present) {
        PUT_IF(true, MediaInfoV2);
        MediaInfoV1.Value1 = MediaInfoV2.Value1;
        MediaInfoV1.Address1 = MediaInfoV2.Address1;
        MediaInfoV1.Address2 = MediaInfoV2.Address2;
        MediaInfoV1.Value2 = MediaInfoV2.Value2;
        MediaInfoV1.Value3 = MediaInfoV2.Value3;
        MediaInfoV1.Value4 = MediaInfoV2.Value4;
        MediaInfoV1.Value5 = MediaInfoV2.Value5;
        MediaInfoV1.CodecCount = MediaInfoV2.CodecCount;
        MediaInfoV1.Codecs = MediaInfoV2.Codecs;
        MediaInfoV1.Flag = MediaInfoV2.Flags[0];
        MarkOlderFilled<Op>(MediaInfoV1Present);
        PUT_IF(true, MediaInfoV1);
    }

    PUT(ClientIdentifierV1);
    PUT(EndCauseV1);
    PUT(ReasonV1);
    return true;
}

// The elements of bonus and balance.
template <class Op>
bool CVoipSignalingMessageV2::WalkBalanceElements(Op& op) {
    // BonusV1 has no writer: it is only filled.
    if (BonusV2Present) {
        PUT_IF(true, BonusV2);
        BonusV1.Flag1 = BonusV2.Flag1;
        BonusV1.Flag2 = BonusV2.Flag2;
        MarkOlderFilled<Op>(BonusV1Present);
    }

    PUT(BalanceV4);
    const bool balanceV3 = FillOlderVersion<Op>(BalanceV4Present, BalanceV3Present, [&] {
        BalanceV3.Value1 = BalanceV4.Value1;
        BalanceV3.Amount = BalanceV4.Amount;
        BalanceV3.Value2 = BalanceV4.Value2;
        BalanceV3.Value3 = BalanceV4.Value3;
        BalanceV3.Value4 = BalanceV4.Value4;
        BalanceV3.Currency = BalanceV4.Currency;
        BalanceV3.Date = TDateValue{};
        BalanceV3.Value5 = -1;
    });
    PUT_IF(balanceV3, BalanceV3);
    const bool balanceV2 = FillOlderVersion<Op>(balanceV3, BalanceV2Present, [&] {
        BalanceV2.Value1 = BalanceV3.Value1;
        BalanceV2.Amount = BalanceV3.Amount;
        BalanceV2.Value2 = BalanceV3.Value2;
        BalanceV2.Value3 = BalanceV3.Value3;
        BalanceV2.Value4 = BalanceV3.Value4;
        BalanceV2.Currency = BalanceV3.Currency;
    });
    PUT_IF(balanceV2, BalanceV2);
    return true;
}

// The elements of session information, keys, addresses, charges and client statistics.
template <class Op>
bool CVoipSignalingMessageV2::WalkSessionInfoElements(Op& op) {
    PUT(SessionInfoV1);
    PUT(ChatInfoV1);
    PUT_EMPTY(USRestorationInfoV1);
    PUT(CryptoKeyV1);
    PUT(MacAddressV1);
    PUT(PublicAddressV1);
    PUT(PublicAddressIPV6V1);
    PUT(PrivateAddressV1);
    PUT_EMPTY(ResponseRequiredV1);
    PUT_EMPTY(ReUseSessionV1);
    PUT_EMPTY(DestinationIsContactV1);
    PUT(DateTimeV1);
    PUT(ClientDateTimeV1);
    PUT(VoipInPhoneNrV1);
    PUT(TickCountV1);

    // ChargeInfoV1 goes out at its own place with its own value when its
    // flag is set, and once more right after ChargeInfoV2, made from it:
    // a sender that set both puts tag 35 on the wire twice.
    // The copy made from ChargeInfoV2 is written from a value of its own:
    // the sender's ChargeInfoV1 and its flag stay as they are, so that the
    // next encode (and the measuring walk before this one) writes the same
    // bytes again.
    PUT(ChargeInfoV1);
    if (ChargeInfoV2Present) {
        PUT_IF(true, ChargeInfoV2);
        IEChargeInfoV1 derived{ChargeInfoV2.ConnectionFee, ChargeInfoV2.MinuteRate, ChargeInfoV2.SecondsPerUnit};
        if (!op.Put(tagChargeInfoV1, [&](auto& v) { VisitChargeInfoV1(v, derived); })) return false;
    }

    // ClientStatsV1 goes out only as the older version of ClientStatsV2.
    if (ClientStatsV2Present) {
        PUT_IF(true, ClientStatsV2);
        ClientStatsV1.Date = ClientStatsV2.Date;
        ClientStatsV1.Time = ClientStatsV2.Time;
        std::copy_n(ClientStatsV2.Counters.begin(), ClientStatsV1.Counters.size(), ClientStatsV1.Counters.begin());
        MarkOlderFilled<Op>(ClientStatsV1Present);
        PUT_IF(true, ClientStatsV1);
    }
    return true;
}

// The elements of call statistics, forwarding, chat and queued messages.
template <class Op>
bool CVoipSignalingMessageV2::WalkServiceElements(Op& op) {
    PUT(CallStatsV3);
    PUT(PSTNCallStartStatsV1);
    PUT(PSTNCallEndStatsV1);
    PUT(UniqueIdV1);
    PUT(MailRequestV1);
    PUT(ForwardInfoV1);
    PUT(QueryIdV1);
    PUT(WindowMsgV1);
    PUT(GroupAcknowledgeV1);
    PUT_EMPTY(DisablePingTestV1);
    PUT_EMPTY(SAREnabledV1);
    PUT(ContactGroupV1);
    PUT_LIST(ContactGroupV1);
    PUT(ContactGroupNrV1);
    PUT(SmsIdV1);
    PUT(ApprovalTextV1);
    PUT(SessionTypeV1);
    PUT(StartForwardInfoV1);
    PUT(P2PForwardOriginalCallIdV1);
    PUT_EMPTY(OverruleForwardingV1);
    PUT_EMPTY(ForwardingActiveV1);
    PUT(ChatTextV1);
    PUT(GenericTextV1);
    PUT(RtpPayLoadTypeV1);
    PUT_EMPTY(FairUsePolicyExceededV1);
    PUT_EMPTY(UsingHttpsConnectionV1);
    PUT(GatewaySpecifierV1);
    PUT(NodeSpecifierV1);
    PUT(WanSpecifierV2);
    PUT(UseP2PProxyV1);
    PUT(FreeDaysExpirationInfoV1);
    PUT(VoucherExpirationInfoV1);

    PUT(QueuedMessageV2);
    const bool queuedV1 = FillOlderVersion<Op>(QueuedMessageV2Present, QueuedMessageV1Present, [&] {
        QueuedMessageV1.MessageId = QueuedMessageV2.MessageId;
        QueuedMessageV1.Time = QueuedMessageV2.Time;
        QueuedMessageV1.Kind = QueuedMessageV2.Kind;
        QueuedMessageV1.Text = QueuedMessageV2.Text;
    });
    PUT_IF(queuedV1, QueuedMessageV1);
    return true;
}

// The elements of click-to-call, SMS, verification and contact attributes.
template <class Op>
bool CVoipSignalingMessageV2::WalkSmsElements(Op& op) {
    PUT(ClickToCallChargeInfoV1);
    PUT(BinaryDataV1);
    PUT(NgAdditionalCallControlVoipBearerMessageV1);
    PUT(NgErrorServerMessage);
    PUT(EndLocationV1);
    PUT_EMPTY(DemoV1);
    PUT_EMPTY(NoEmailV1);
    PUT_EMPTY(ChangeEmailWithoutVerification);
    PUT_EMPTY(Tag272);
    PUT_EMPTY(VerificationToOldMailAddressSent);
    PUT(GuidV1);
    PUT(SmsChargeInfoV1);
    PUT(PhoneNrInfoV1);
    PUT(ClientTypeV1);
    PUT(MaxTariffV1);
    PUT(ClickToCallTypeV1);
    PUT(AlternativeChargeInfoV2);
    PUT(CallerIdV2);
    PUT(SmsRequestTypeV1);
    PUT(DialoutRequestTypeV1);
    PUT(VerificationInfoV1);
    PUT(ContactTypeV1);
    PUT(DpcV1);
    PUT(NodeGroupV1);
    PUT_EMPTY(SystemUsernameV1);
    PUT(MediaAddressV1);
    PUT(SmsResultV1);
    PUT(VerificationCodeV1);
    PUT(Tag283);
    PUT(Tag285);
    PUT(VerificationCallDurationV1);
    PUT(CarrierNumberV1);

    PUT(SmsBillingStatisticsInfoV2);
    const bool billingV1 =
        FillOlderVersion<Op>(SmsBillingStatisticsInfoV2Present, SmsBillingStatisticsInfoV1Present, [&] {
            SmsBillingStatisticsInfoV1.Value1 = SmsBillingStatisticsInfoV2.Value1;
            SmsBillingStatisticsInfoV1.Value2 = SmsBillingStatisticsInfoV2.Value2;
            SmsBillingStatisticsInfoV1.Value3 = SmsBillingStatisticsInfoV2.Value3;
            SmsBillingStatisticsInfoV1.Value4 = SmsBillingStatisticsInfoV2.Value4;
        });
    PUT_IF(billingV1, SmsBillingStatisticsInfoV1);

    PUT(SmsVcardV1);
    PUT(UserServerStatsV1);
    PUT(RtpRfc2833InfoV1);
    PUT(DtmfInfoV1);
    PUT(CodecInfoV1);
    PUT(MediaFrameInfoV1);
    PUT(Q850CauseValueV1);
    PUT(AutoModifyContactStatsV1);
    PUT(LeastCostChargeInfoV1);
    PUT(LeastCostClickToCallChargeInfoV1);
    PUT(LeastCostSmsChargeInfoV1);
    PUT(ExtendedChargeInfoV1);

    PUT(ContactAttributesV2);
    const bool attributesV1 = FillOlderVersion<Op>(ContactAttributesV2Present, ContactAttributesV1Present, [&] {
        const auto& values = ContactAttributesV2.Values;
        ContactAttributesV1.Value1 = values[0];
        ContactAttributesV1.Value2 = values[1] + values[2] + values[3] + values[4] + values[5];  // wraps
    });
    PUT_IF(attributesV1, ContactAttributesV1);
    return true;
}

// The elements of the account: pictures, prefixes, account status and connection type.
template <class Op>
bool CVoipSignalingMessageV2::WalkAccountElements(Op& op) {
    PUT(DisplayPictureChecksumV1);
    PUT(CallDurationV1);
    PUT(Service_ONumberV1);
    PUT(Tag149);
    PUT(Tag151);
    PUT_EMPTY(Tag152);
    PUT(Tag153);
    PUT(PrefixV1);
    PUT(SPRuleIdV1);
    PUT(AccountCreationDateV1);

    PUT(AccountStatusV2);
    const bool accountV1 = FillOlderVersion<Op>(AccountStatusV2Present, AccountStatusV1Present,
                                                [&] { AccountStatusV1 = AccountStatusV2.Status; });
    PUT_IF(accountV1, AccountStatusV1);

    PUT(ConnectionMethodV1);
    PUT(PlatformIdV1);
    PUT(Tag308);
    PUT(SmsCarrierExcludeV1);
    PUT_LIST(SmsCarrierExcludeV1);
    PUT_EMPTY(Tag261);
    PUT_EMPTY(DoNotCreateZelAccountV1);
    PUT(ZelUserPropertiesV1);
    PUT(ValidateDateV1);
    PUT_TS(ServiceProcessorV1);
    PUT_TS(ResellerModuleV1);
    PUT_TS(SpecifierV1);
    PUT(T38InfoV1);
    PUT_TS(LanguageCodeV1);
    PUT(VerifyTypeV1);
    PUT(ProcessOriginV1);
    PUT(MyGeoNumberId);
    PUT(CurrencyDetails);
    PUT_TS(InitialsV1);
    PUT_TS(RemarkV1);
    PUT(SubscriptionMutationV1);
    PUT(HttpsProxyAddressV1);
    PUT_EMPTY(HttpsProxyAbleV1);
    PUT(SubscriptionIdentifier);
    PUT(Tag296);
    PUT(ChargedV1);

    PUT(ConnectionTypeV2);
    const bool connectionV1 = FillOlderVersion<Op>(ConnectionTypeV2Present, ConnectionTypeV1Present,
                                                   [&] { ConnectionTypeV1 = ConnectionTypeV2.Type; });
    PUT_IF(connectionV1, ConnectionTypeV1);
    return true;
}

// The elements of charges, labels and the newest tags.
template <class Op>
bool CVoipSignalingMessageV2::WalkTrailingElements(Op& op) {
    PUT(TotalChargeV1);
    PUT(VerificationStatusV1);
    PUT_EMPTY(ClientTxAddressAndCoMediaV1);
    PUT_TU(QuilloraLabelTypeV1);
    PUT_TS(QuilloraLabelNameV1);
    PUT_TU(Tag305);
    PUT_TU(Tag306);
    PUT_TU(Tag307);
    PUT_TU(SmsPartCountV1);
    PUT_TU(Tag312);
    PUT(Tag310);
    PUT(Tag311);
    PUT_TS(VoipGatewayCapabilityPrefixV1);
    PUT_TU(CustomCallIsoCountryV1);
    PUT_TU(AudioViaZup);
    PUT(VoipStatReferenceV1);
    PUT(VoipStatReferenceV2);
    return true;
}

// Every element record in the fixed order, the unknown elements and
// EndOfMessage.
template <class Op>
bool CVoipSignalingMessageV2::WalkElements(Op& op) {
    if (!WalkUserElements(op) || !WalkSessionElements(op) || !WalkCallElements(op) || !WalkBalanceElements(op) ||
        !WalkSessionInfoElements(op) || !WalkServiceElements(op) || !WalkSmsElements(op) || !WalkAccountElements(op) ||
        !WalkTrailingElements(op))
        return false;
    for (const IEUnknown& unknown : UnknownElements)
        if (!op.PutRaw(unknown.Tag, unknown.Data)) return false;
    static const std::vector<uint8_t> kNothing;
    return op.PutRaw(tagEndOfMessage, kNothing);
}

#undef PUT_IF
#undef PUT
#undef PUT_EMPTY
#undef PUT_TS
#undef PUT_TU
#undef PUT_LIST

size_t CVoipSignalingMessageV2::MeasureEncoding() {
    CLengthOp op;
    op.total = 1;  // the flags byte
    WalkElements(op);
    return op.total;
}

uint32_t CVoipSignalingMessageV2::GetEncodedLength() {
    return static_cast<uint32_t>(std::min<size_t>(MeasureEncoding(), UINT32_MAX));
}

bool CVoipSignalingMessageV2::Encode() { return Encode(procConnectionServer, nullptr, 0, false); }

bool CVoipSignalingMessageV2::Encode(EProcess process, uint32_t reservedBytes, bool encrypted) {
    return Encode(process, nullptr, reservedBytes, encrypted);
}

bool CVoipSignalingMessageV2::Encode(EProcess process, std::string headerText, uint32_t reservedBytes, bool encrypted) {
    return Encode(process, headerText.c_str(), reservedBytes, encrypted);
}

bool CVoipSignalingMessageV2::Encode(EProcess process, const char* headerText, uint32_t reservedBytes, bool encrypted) {
    ErrorCode = ErrNone;
    HeaderV2Present = true;
    HeaderV2.HeaderVersion = 1;
    if (headerText != nullptr) HeaderV2.SenderName = headerText;

    if (!CheckMandatoryIEs(true, process)) return false;

    const size_t length = MeasureEncoding();
    if (length > kMaxEncodedLength) {
        ErrorCode = ErrTooLong;
        return false;
    }
    // Positions and element lengths are 16-bit: a longer message cannot be
    // written without wrapping them.
    if (reservedBytes > kMaxMessageLength || length > kMaxMessageLength - reservedBytes) {
        ErrorCode = ErrWriteOverflow;
        return false;
    }
    const size_t needed = reservedBytes + length;

    if (!Buffer) {
        BufferSize = static_cast<uint32_t>(std::max<size_t>(reservedBytes + 1000, needed));
        Buffer = std::make_unique<uint8_t[]>(BufferSize);
    } else if (BufferSize < needed) {
        Buffer.reset();
        BufferSize = static_cast<uint32_t>(needed);
        Buffer = std::make_unique<uint8_t[]>(BufferSize);
    }
    std::memset(Buffer.get(), 0, BufferSize);

    Buffer[reservedBytes] = encrypted ? 1 : 0;
    CWriteOp op{Buffer.get(), reservedBytes + 1, std::min<size_t>(BufferSize, kMaxMessageLength)};
    const bool written = WalkElements(op);
    Position = static_cast<uint16_t>(op.pos);
    if (!written) {
        ErrorCode = op.error;
        return false;
    }
    EncodedLength = Position;
    return true;
}

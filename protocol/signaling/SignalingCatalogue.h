#pragma once
// The information elements of CVoipSignalingMessageV2, one line each, in the
// order of their presence flags (the presence index is the second column).
//
//   X(kind, presence index, tag, name, value type)
//
// Kinds:
//   P   plain element: a value member, a presence flag, a reader and a writer
//   S   like P, but its reading does more than fill its own value (the header,
//       and older versions that fill their newer version when it is absent)
//   R   the single value of a repeatable element
//   L   the list of a repeatable element (std::vector of the value type); its
//       flag is <name>ListPresent
//   Z   flag-only element: no value, no bytes
//   TS  text element that keeps its own tag (IETaggedString)
//   TU  number element that keeps its own tag (IETaggedUint32)
//   W   written but never read: a received one is kept as an unknown element
//
// HeaderV1 (tag 1) shares presence index 0 with HeaderV2 and has no value of
// its own; EndOfMessage (46) and AlternativeChargeInfoV1 (100) have neither a
// value nor a flag. They are not listed.
#define TALMO_SIGNALING_ELEMENTS(X)                                             \
    X(S, 0, 37, HeaderV2, IEHeader)                                             \
    X(R, 1, 2, UsernameV1, IEUsernameV1)                                        \
    X(L, 2, 2, UsernameV1, IEUsernameV1)                                        \
    X(P, 3, 3, PasswordV1, std::string)                                         \
    X(P, 4, 264, OldPasswordV1, std::string)                                    \
    X(S, 5, 28, EmailAddressV1, std::string)                                    \
    X(P, 6, 126, EmailAddressV2, std::string)                                   \
    X(P, 7, 268, OldEmailAddressV2, std::string)                                \
    X(P, 8, 59, DisplayNameV1, std::string)                                     \
    X(TS, 9, 127, FirstNameV1, IETaggedString)                                  \
    X(TS, 10, 128, MiddleNameV1, IETaggedString)                                \
    X(TS, 11, 129, LastNameV1, IETaggedString)                                  \
    X(TS, 12, 130, CompanyV1, IETaggedString)                                   \
    X(TS, 13, 131, ZipcodeV1, IETaggedString)                                   \
    X(TS, 14, 132, AreacodeV1, IETaggedString)                                  \
    X(TS, 15, 142, FilenameV1, IETaggedString)                                  \
    X(TU, 16, 144, FileSizeV1, IETaggedUint32)                                  \
    X(P, 17, 146, SmsIdV1, uint64_t)                                            \
    X(P, 18, 4, UserstatusV1, EUserStatus)                                      \
    X(P, 19, 31, UserstatusV2, IEUserstatusV2)                                  \
    X(P, 20, 33, CountryV1, CVoipCommonTypes::ECountry)                         \
    X(P, 21, 38, LanguageV1, CVoipCommonTypes::ELanguage)                       \
    X(P, 22, 5, ProductInfoV1, IEProductInfoV1)                                 \
    X(P, 23, 43, ProcessVersionV1, IEProcessVersionV1)                          \
    X(P, 24, 20, ZelInfoV1, IEZelInfoV1)                                        \
    X(P, 25, 258, MultiPartV1, IEMultiPartV1)                                   \
    X(P, 26, 302, MultiPartV2, IEMultiPartV2)                                   \
    X(R, 27, 19, UserInfoV2, IEUserInfoV2)                                      \
    X(L, 28, 19, UserInfoV2, IEUserInfoV2)                                      \
    X(P, 29, 9, HeartbeatIntervalV1, IEInterval)                                \
    X(P, 30, 158, IntervalV1, IEInterval)                                       \
    X(P, 31, 10, ResultV1, IEResultV1)                                          \
    X(P, 32, 11, SearchInfoV1, std::string)                                     \
    X(P, 33, 48, SearchInfoV2, IESearchInfoV2)                                  \
    X(P, 34, 73, SearchInfoV3, IESearchInfoV3)                                  \
    X(P, 35, 12, CallIdV1, IECallIdV1)                                          \
    X(P, 36, 145, FileIdV2, IEFileIdV2)                                         \
    X(P, 37, 13, TimezoneV1, int32_t)                                           \
    X(P, 38, 14, SourceV1, IESourceV1)                                          \
    X(P, 39, 29, SourceV2, IESourceV2)                                          \
    X(P, 40, 112, SourceV3, IESourceV3)                                         \
    X(P, 41, 15, DestinationV1, IEDestinationV1)                                \
    X(Z, 42, 139, DestinationIsContactV1, IEEmpty)                              \
    X(P, 43, 23, OtherPartyTypeV1, int32_t)                                     \
    X(S, 44, 16, MediaInfoV1, IEMediaInfoV1)                                    \
    X(P, 45, 50, MediaInfoV2, IEMediaInfoV2)                                    \
    X(P, 46, 17, ClientIdentifierV1, IEClientIdentifierV1)                      \
    X(P, 47, 18, EndCauseV1, IEEndCauseV1)                                      \
    X(P, 48, 81, ReasonV1, IEReasonV1)                                          \
    X(P, 49, 32, BalanceV2, IEBalanceV2)                                        \
    X(P, 50, 77, BalanceV3, IEBalanceV3)                                        \
    X(P, 51, 85, BalanceV4, IEBalanceV4)                                        \
    X(P, 52, 269, BonusV1, IEBonusV1)                                           \
    X(P, 53, 279, BonusV2, IEBonusV2)                                           \
    X(P, 54, 22, SessionInfoV1, IESessionInfoV1)                                \
    X(P, 55, 82, ChatInfoV1, IEChatInfoV1)                                      \
    X(Z, 56, 24, USRestorationInfoV1, IEEmpty)                                  \
    X(P, 57, 25, CryptoKeyV1, IECryptoKeyV1)                                    \
    X(P, 58, 26, MacAddressV1, IEMacAddressV1)                                  \
    X(P, 59, 44, PublicAddressV1, IEIPv4Endpoint)                               \
    X(P, 60, 319, PublicAddressIPV6V1, IEIPv6Endpoint)                          \
    X(P, 61, 36, PrivateAddressV1, IEIPv4Endpoint)                              \
    X(Z, 62, 27, ResponseRequiredV1, IEEmpty)                                   \
    X(Z, 63, 55, ReUseSessionV1, IEEmpty)                                       \
    X(P, 64, 30, DateTimeV1, TDateTimeValue)                                    \
    X(P, 65, 114, ClientDateTimeV1, TDateTimeValue)                             \
    X(P, 66, 45, VoipInPhoneNrV1, IEVoipInPhoneNrV1)                            \
    X(P, 67, 34, TickCountV1, uint32_t)                                         \
    X(P, 68, 35, ChargeInfoV1, IEChargeInfoV1)                                  \
    X(P, 69, 256, ChargeInfoV2, IEChargeInfoV2)                                 \
    X(S, 70, 39, ClientStatsV1, IEClientStatsV1)                                \
    X(P, 71, 49, ClientStatsV2, IEClientStatsV2)                                \
    X(P, 72, 58, CallStatsV3, IECallStatsV3)                                    \
    X(P, 73, 68, PSTNCallStartStatsV1, IEPSTNCallStartStatsV1)                  \
    X(P, 74, 69, PSTNCallEndStatsV1, IEPSTNCallEndStatsV1)                      \
    X(P, 75, 47, UniqueIdV1, std::string)                                       \
    X(P, 76, 51, MailRequestV1, IEMailRequestV1)                                \
    X(P, 77, 52, LogonMediaInfoV1, IELogonMediaInfoV1)                          \
    X(P, 78, 53, ForwardInfoV1, IEForwardInfoV1)                                \
    X(P, 79, 54, QueryIdV1, uint32_t)                                           \
    X(P, 80, 263, WindowMsgV1, IEWindowMsgV1)                                   \
    X(P, 81, 56, GroupAcknowledgeV1, uint32_t)                                  \
    X(Z, 82, 57, DisablePingTestV1, IEEmpty)                                    \
    X(Z, 83, 70, SAREnabledV1, IEEmpty)                                         \
    X(R, 84, 60, ContactGroupV1, IEContactGroupV1)                              \
    X(L, 85, 60, ContactGroupV1, IEContactGroupV1)                              \
    X(P, 86, 106, ContactGroupNrV1, uint64_t)                                   \
    X(P, 87, 61, ApprovalTextV1, std::string)                                   \
    X(P, 88, 62, SessionTypeV1, uint32_t)                                       \
    X(P, 89, 67, StartForwardInfoV1, IEStartForwardInfoV1)                      \
    X(P, 90, 63, P2PForwardOriginalCallIdV1, uint32_t)                          \
    X(Z, 91, 64, OverruleForwardingV1, IEEmpty)                                 \
    X(Z, 92, 65, ForwardingActiveV1, IEEmpty)                                   \
    X(P, 93, 66, ChatTextV1, std::string)                                       \
    X(P, 94, 72, GenericTextV1, std::string)                                    \
    X(P, 95, 74, RtpPayLoadTypeV1, IECountedUint32)                             \
    X(Z, 96, 75, FairUsePolicyExceededV1, IEEmpty)                              \
    X(Z, 97, 76, UsingHttpsConnectionV1, IEEmpty)                               \
    X(P, 98, 78, GatewaySpecifierV1, uint32_t)                                  \
    X(P, 99, 79, NodeSpecifierV1, uint32_t)                                     \
    X(P, 100, 138, WanSpecifierV2, IEWanSpecifierV2)                            \
    X(P, 101, 84, UseP2PProxyV1, IEUseP2PProxyV1)                               \
    X(P, 102, 105, FreeDaysExpirationInfoV1, IEFreeDaysExpirationInfoV1)        \
    X(P, 103, 87, VoucherExpirationInfoV1, IEVoucherExpirationInfoV1)           \
    X(P, 104, 88, QueuedMessageV1, IEQueuedMessageV1)                           \
    X(P, 105, 91, QueuedMessageV2, IEQueuedMessageV2)                           \
    X(P, 106, 89, ClickToCallChargeInfoV1, IEClickToCallChargeInfoV1)           \
    X(P, 107, 90, BinaryDataV1, IEBinaryBlob)                                   \
    X(P, 108, 322, NgAdditionalCallControlVoipBearerMessageV1, IEBinaryBlob)    \
    X(P, 109, 323, NgErrorServerMessage, IEBinaryBlob)                          \
    X(P, 110, 92, EndLocationV1, uint32_t)                                      \
    X(Z, 111, 93, DemoV1, IEEmpty)                                              \
    X(Z, 112, 265, NoEmailV1, IEEmpty)                                          \
    X(P, 113, 94, GuidV1, std::string)                                          \
    X(P, 114, 95, SmsChargeInfoV1, uint64_t)                                    \
    X(P, 115, 96, PhoneNrInfoV1, IEPhoneNrInfoV1)                               \
    X(P, 116, 97, ClientTypeV1, uint32_t)                                       \
    X(P, 117, 98, MaxTariffV1, uint64_t)                                        \
    X(P, 118, 99, ClickToCallTypeV1, uint32_t)                                  \
    X(P, 119, 101, AlternativeChargeInfoV2, IEAlternativeChargeInfoV2)          \
    X(P, 120, 133, CallerIdV2, IECallerIdV2)                                    \
    X(P, 121, 103, SmsRequestTypeV1, uint32_t)                                  \
    X(P, 122, 277, DialoutRequestTypeV1, uint32_t)                              \
    X(P, 123, 104, VerificationInfoV1, IEVerificationInfoV1)                    \
    X(P, 124, 107, ContactTypeV1, EContactType)                                 \
    X(P, 125, 108, DpcV1, uint32_t)                                             \
    X(P, 126, 109, NodeGroupV1, std::string)                                    \
    X(Z, 127, 110, SystemUsernameV1, IEEmpty)                                   \
    X(P, 128, 111, MediaAddressV1, IEIPv4Endpoint)                              \
    X(P, 129, 155, SmsResultV1, uint32_t)                                       \
    X(P, 130, 115, VerificationCodeV1, std::string)                             \
    X(P, 131, 283, Tag283, std::string)                                         \
    X(P, 132, 285, Tag285, uint32_t)                                            \
    X(P, 133, 118, VerificationCallDurationV1, uint32_t)                        \
    X(P, 134, 116, CarrierNumberV1, uint32_t)                                   \
    X(S, 135, 117, SmsBillingStatisticsInfoV1, IESmsBillingStatisticsInfoV1)    \
    X(P, 136, 119, UserServerStatsV1, IEUserServerStatsV1)                      \
    X(P, 137, 120, RtpRfc2833InfoV1, IERtpRfc2833InfoV1)                        \
    X(P, 138, 121, DtmfInfoV1, IEDtmfInfoV1)                                    \
    X(P, 139, 122, CodecInfoV1, IECodecInfoV1)                                  \
    X(P, 140, 123, MediaFrameInfoV1, IECountedUint32)                           \
    X(P, 141, 124, Q850CauseValueV1, uint8_t)                                   \
    X(P, 142, 259, AutoModifyContactStatsV1, IEAutoModifyContactStatsV1)        \
    X(P, 143, 125, SmsBillingStatisticsInfoV2, IESmsBillingStatisticsInfoV2)    \
    X(P, 144, 150, SmsVcardV1, IESmsVcardV1)                                    \
    X(P, 145, 134, LeastCostChargeInfoV1, IEChargeInfoV1)                       \
    X(P, 146, 135, LeastCostClickToCallChargeInfoV1, IEClickToCallChargeInfoV1) \
    X(P, 147, 136, LeastCostSmsChargeInfoV1, uint64_t)                          \
    X(P, 148, 137, ExtendedChargeInfoV1, uint32_t)                              \
    X(S, 149, 140, ContactAttributesV1, IEContactAttributesV1)                  \
    X(P, 150, 317, ContactAttributesV2, IEContactAttributesV2)                  \
    X(P, 151, 141, DisplayPictureChecksumV1, uint32_t)                          \
    X(P, 152, 147, CallDurationV1, uint32_t)                                    \
    X(P, 153, 148, Service_ONumberV1, std::string)                              \
    X(P, 154, 149, Tag149, IETag149)                                            \
    X(P, 155, 151, Tag151, uint32_t)                                            \
    X(Z, 156, 152, Tag152, IEEmpty)                                             \
    X(P, 157, 153, Tag153, IETag153)                                            \
    X(P, 158, 154, PrefixV1, std::string)                                       \
    X(P, 159, 157, SPRuleIdV1, uint32_t)                                        \
    X(P, 160, 159, AccountCreationDateV1, TDateTimeValue)                       \
    X(R, 161, 257, SmsCarrierExcludeV1, IESmsCarrierExcludeV1)                  \
    X(L, 162, 257, SmsCarrierExcludeV1, IESmsCarrierExcludeV1)                  \
    X(Z, 163, 261, Tag261, IEEmpty)                                             \
    X(TS, 164, 262, ResellerName, IETaggedString)                               \
    X(TS, 165, 314, Tag314, IETaggedString)                                     \
    X(Z, 166, 266, ChangeEmailWithoutVerification, IEEmpty)                     \
    X(Z, 167, 267, VerificationToOldMailAddressSent, IEEmpty)                   \
    X(Z, 168, 270, DoNotCreateZelAccountV1, IEEmpty)                            \
    X(P, 169, 271, ZelUserPropertiesV1, bool)                                   \
    X(Z, 170, 272, Tag272, IEEmpty)                                             \
    X(P, 171, 273, ValidateDateV1, TDateValue)                                  \
    X(TS, 172, 274, ServiceProcessorV1, IETaggedString)                         \
    X(TS, 173, 275, ResellerModuleV1, IETaggedString)                           \
    X(TS, 174, 276, SpecifierV1, IETaggedString)                                \
    X(P, 175, 278, T38InfoV1, IET38InfoV1)                                      \
    X(TS, 176, 280, LanguageCodeV1, IETaggedString)                             \
    X(P, 177, 281, VerifyTypeV1, IEVerifyTypeV1)                                \
    X(P, 178, 282, ProcessOriginV1, IEProcessOriginV1)                          \
    X(P, 179, 284, MyGeoNumberId, uint32_t)                                     \
    X(P, 180, 286, CurrencyDetails, IECurrencyDetails)                          \
    X(TS, 181, 287, InitialsV1, IETaggedString)                                 \
    X(TS, 182, 288, RemarkV1, IETaggedString)                                   \
    X(S, 183, 289, AccountStatusV1, int32_t)                                    \
    X(P, 184, 316, AccountStatusV2, IEAccountStatusV2)                          \
    X(P, 185, 290, SubscriptionMutationV1, IESubscriptionMutationV1)            \
    X(P, 186, 296, Tag296, bool)                                                \
    X(P, 187, 291, ConnectionMethodV1, EConnectionMethod)                       \
    X(P, 188, 292, HttpsProxyAddressV1, IEIPv4Endpoint)                         \
    X(P, 189, 293, SubscriptionIdentifier, uint64_t)                            \
    X(Z, 190, 294, HttpsProxyAbleV1, IEEmpty)                                   \
    X(P, 191, 295, ChargedV1, bool)                                             \
    X(S, 192, 297, ConnectionTypeV1, EConnectionType)                           \
    X(P, 193, 315, ConnectionTypeV2, IEConnectionTypeV2)                        \
    X(P, 194, 298, TotalChargeV1, uint64_t)                                     \
    X(P, 195, 299, VerificationStatusV1, uint32_t)                              \
    X(Z, 196, 300, ClientTxAddressAndCoMediaV1, IEEmpty)                        \
    X(P, 197, 301, PlatformIdV1, CVoipCommonTypes::EPlatform)                   \
    X(P, 198, 308, Tag308, IETag308)                                            \
    X(TU, 199, 303, QuilloraLabelTypeV1, IETaggedUint32)                        \
    X(TS, 200, 304, QuilloraLabelNameV1, IETaggedString)                        \
    X(TU, 201, 305, Tag305, IETaggedUint32)                                     \
    X(TU, 202, 306, Tag306, IETaggedUint32)                                     \
    X(TU, 203, 307, Tag307, IETaggedUint32)                                     \
    X(TU, 204, 309, SmsPartCountV1, IETaggedUint32)                             \
    X(W, 205, 310, Tag310, bool)                                                \
    X(P, 206, 311, Tag311, IETag311)                                            \
    X(TU, 207, 312, Tag312, IETaggedUint32)                                     \
    X(TS, 208, 313, VoipGatewayCapabilityPrefixV1, IETaggedString)              \
    X(TU, 209, 318, CustomCallIsoCountryV1, IETaggedUint32)                     \
    X(P, 210, 320, VoipStatReferenceV1, IEVoipStatReferenceV1)                  \
    X(P, 211, 321, VoipStatReferenceV2, IEVoipStatReferenceV2)                  \
    X(TU, 212, 324, AudioViaZup, IETaggedUint32)

// Number of presence flags.
#define TALMO_SIGNALING_FLAG_COUNT 213

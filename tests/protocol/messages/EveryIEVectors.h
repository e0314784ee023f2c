/*
 * Builds expected wire bytes by hand, apart from the encoder, for use with checks such as
 * ExpectRoundTrip. Each function joins IE records made by the helpers of MessageBytes.h, which
 * turn a name into an 8-byte identifier and put a length and a version byte before the members.
 * Members carry no name or type of their own, so their order and width here are the format itself.
 * The records must also stand in the order in which the message class encodes them, because the
 * round trip compares all bytes. CallControlEveryIE nests three of the other vectors.
 */
#pragma once
// Byte forms of the messages that the envelope carries, each with every IE
// present and a value in every field.
#include "MessageBytes.h"

namespace msgtest {

// The record of MessageType takes 17 bytes: 8 of identifier, 4 of length, the version byte and 4
// of value, with the length field holding 5. The 64-bit value has eight different bytes, so a swap
// of its halves or of single bytes shows.
inline Bytes NotificationEveryIE() {
    return Cat({
        Ie("MessageType", {I32(1)}),
        Ie("UserName", {Str("alice")}),
        Ie("SessionID", {U32(0xDEADBEEF)}),
        Ie("NotificationID", {U64(0x0102030405060708ull)}),
        Ie("ResourceSessionID", {U32(17)}),
        Ie("Result", {Bool(false), Str("later"), I32(4)}),
    });
}

// Binary and text members differ: Bin counts just its 2 bytes, while Str counts the closing zero
// too, so the 4-letter text has length 5 and takes 9 bytes.
inline Bytes PortalEveryIE() {
    return Cat({
        Ie("MessageType", {I32(3)}),
        Ie("FailDescription", {Str("gone")}),
        Ie("SessionId", {U32(42), Bool(true)}),
        Ie("PayLoad", {Bin({0xCA, 0xFE})}),
    });
}

// Outbound has no members, so its contents are the version byte alone and its presence is the
// information. The list of references is a count of 3 followed by three 8-byte values, 28 bytes in
// all. The time stamp takes 7 bytes, starting with 07 E8 for the year.
inline Bytes ChatEveryIE() {
    return Cat({
        Ie("MessageType", {I32(101)}),
        Ie("Outbound"),
        Ie("Result", {Bool(true), Str("fine")}),
        Ie("Error", {I32(12), Str("no route")}),
        Ie("Source", {Str("alice")}),
        Ie("Destination", {Str("bob")}),
        Ie("UniqueReference", {I64(-9)}),
        Ie("UniqueReferenceList", {Array({I64(1), I64(2), I64(3)})}),
        Ie("UtcTimestamp", {DateTime(2024, 5, 6, 7, 8, 9)}),
        Ie("Data", {Bin({'h', 'i'})}),
        Ie("QueuedInfo", {Bool(true)}),
    });
}

// ChargeInfoA and ChargeInfoB have the same layout, so each gets its own values; mixing up the two
// would show in the dump.
inline Bytes Phone2PhoneEveryIE() {
    return Cat({
        Ie("MessageType", {I32(9)}),
        Ie("TotalChargeForCall", {I64(250), U32(65)}),
        Ie("ChargeInfoA", {U64(1), U64(2), U32(60)}),
        Ie("ChargeInfoB", {U64(3), U64(4), U32(30)}),
        Ie("ANumber", {Str("+3120")}),
        Ie("BNumber", {Str("+4930")}),
        Ie("EndCause", {I32(9)}),
        Ie("IECallId", {U32(12)}),
        Ie("CEndLocation", {I32(11)}),
    });
}

// This message is a single record, so nothing is joined. A decimal is an 8-byte mantissa and a
// 4-byte count of places: 52370216 with 6 places stands for 52.370216, and the negative mantissa
// covers the sign.
inline Bytes LocationEveryIE() {
    return Ie("Details", {I32(3), I32(3), I32(1), Decimal(52370216, 6), Decimal(-4895168, 6), Str("alice"),
                          Str("dev-1"), Str("4.2.1234"), I32(20416), I32(204), Str("home-wifi")});
}

// The Guid travels as text, 36 characters with a length field of 37. CharacterCount is a plain
// number that must be kept in step with Text by hand; it is 2, while the length field of Text
// holds 3.
inline Bytes SmsEveryIE() {
    return Cat({
        Ie("MessageType", {I32(2)}),
        Ie("ANumber", {Str("+3161")}),
        Ie("BNumber", {Str("+4917")}),
        Ie("Text", {Str("Hi")}),
        Ie("Guid", {Str("0f8fad5b-d9cb-469f-a165-70867728950e")}),
        Ie("Result", {I32(15), Str("low")}),
        Ie("CharacterCount", {U32(2)}),
    });
}

// Ip writes four bare bytes with no length before them. The contents of GeoRequestInformation are
// thus 1 + 10 + 10 + 4 + 4 = 29 bytes, each 5-character text taking 10.
inline Bytes GsmProxyEveryIE() {
    return Cat({
        Ie("MessageType", {I32(1)}),
        Ie("ResponseError", {I32(36)}),
        Ie("UserInformation", {Str("alice"), Str("gsm-secret")}),
        Ie("GeoRequestInformation", {Str("+3161"), Str("+4930"), I32(204), Ip(192, 0, 2, 33)}),
        Ie("GeoRequestIsoCountryInformation", {I32(528)}),
        Ie("GeoRequestCurrentProviderInfo", {I32(204), I32(16)}),
        Ie("GeoResponseInformation", {Str("+3185")}),
        Ie("DeviceAndAppInfo", {I32(-1), Str("maker"), Str("phone"), Str("app"), Str("1.0")}),
    });
}

// CallControlEveryIE embeds these bytes, so a change here changes that vector as well. The records
// add up to 17 + 23 + 13 + 23 + 17 = 93 bytes.
inline Bytes SimpleCallControlEveryIE() {
    return Cat({
        Ie("MessageType", {I32(2)}),
        Ie("ANumber", {Str("+3120")}),
        Ie("ANumberPresentationNotAllowed"),
        Ie("BNumber", {Str("+4930")}),
        Ie("EndCause", {I32(6)}),
    });
}

// An array record has no version byte before its count; each element brings its own length and
// version byte instead. For PayLoadInfo that is a count of 2 and two elements of 4 + 10 bytes, so
// 32 bytes of contents. An array of one element keeps the same form with a count of 1.
inline Bytes BearerEveryIE() {
    return Cat({
        IeArray("PayLoadInfo", {{I32(8), U8(8), U32(20)}, {I32(0), U8(0), U32(30)}}),
        Ie("MediaAddress", {Ip(198, 51, 100, 7), U32(40000)}),
        Ie("Rfc2833PayloadType", {U8(101)}),
        Ie("Rfc2833Disabled"),
        Ie("T38", {U32(512), U32(14400)}),
        Ie("UseHttpsConnection"),
        Ie("HttpsProxyAddress", {Ip(203, 0, 113, 9), U32(443)}),
        Ie("Encryption", {I32(2), Bin({0x11, 0x22, 0x33, 0x44}), Bin({0x55, 0x66})}),
        Ie("StunInfo", {Str("lufrag"), Str("rufrag"), Str("local-ice-pw"), Str("remote-ice-pw")}),
        IeArray("IceCandidate", {{Ip(192, 0, 2, 1), U32(5000), U32(2130706431)}}),
        Ie("Dtls", {I32(1), I32(3), Bin(Bytes(32, 0xAB))}),
    });
}

// UniqueCallReference is larger than 32 bits can hold, so both halves of the 64-bit field are
// non-zero, and the charge is negative to cover the sign.
inline Bytes AdditionalEveryIE() {
    return Cat({
        Ie("MessageType", {I32(4)}),
        Ie("Dtmf", {Str("12#")}),
        Ie("DtmfGenerationBSideOnly"),
        Ie("TotalChargeForCall", {I64(-15), U32(61)}),
        Ie("TotalChargeUnknown"),
        Ie("ChargeInfo", {U64(10), U64(20), U32(60)}),
        Ie("EndCause", {I32(5)}),
        Ie("Reference", {U32(77), Bool(true)}),
        Ie("UniqueCallReference", {U64(1234567890123ull)}),
        Ie("CurrencyDetails", {Str("EUR"), I64(100000)}),
        Ie("VoipStatReference", {Str("client"), U32(1), U32(528), U32(1136), Ip(10, 0, 0, 1)}),
        Ie("VoiceQualityStatistics", {U32(1000), U32(999), Bool(false)}),
        Ie("UDPZUPStatistics", {U32(120), U32(100), Ip(203, 0, 113, 1)}),
    });
}

// A call-control message holding all three nested messages.
inline Bytes CallControlEveryIE() {
    // Each member is a whole message behind its own 4-byte length, inside an ordinary record. For
    // the first one the length is 93, and the contents around it are 1 + 4 + 93 = 98 bytes.
    return Cat({
        Ie("SimpleCallControlMessage", {MessageOf({SimpleCallControlEveryIE()})}),
        Ie("AdditionalCallControlVoipBearerMessage", {MessageOf({BearerEveryIE()})}),
        Ie("AdditionalTavVoipSignalingMessage", {MessageOf({AdditionalEveryIE()})}),
    });
}

// Covers the member forms that the other vectors lack. Each nested IE in AutoLoginProperties is a
// presence byte, a length of 5, a version byte and a 4-byte value, 10 bytes together; an absent
// one would be a single 0.
inline Bytes AccountEveryIE() {
    // QuennixContact holds two field arrays inside one array element, each with its own count, so
    // a wrong count there would shift every member after it. OwnIp gives its bounds as 32-bit
    // numbers, which big-endian order turns into the same four bytes that Ip would write.
    return Cat({
        Ie("MessageType", {I32(43)}),
        Ie("PasswordNonce", {U64(123456789), Str("nonce")}),
        Ie("AutoLoginInfo", {I64(1), I64(-2), I64(3)}),
        Ie("AutoLoginProperties", {NestedIe({U32(5)}), NestedIe({U32(3600)})}),
        Ie("UserInfo", {Str("alice"), Str("hunter2")}),
        Ie("UserResponse", {I32(17)}),
        Ie("ClientStatus", {I32(20), Str("lunch")}),
        Ie("VersionInformation", {Str("app"), U32(4), U32(2), U32(1234), I32(-1), I32(1)}),
        Ie("ZelProductInformation", {U32(77)}),
        Ie("UsedLabelName", {Str("label")}),
        Ie("BalanceInformation", {I64(-500), Str("EUR")}),
        IeArray("SubscriptionInformation", {{Str("100 minutes")}}),
        Ie("Country", {I32(528)}),
        Ie("Result", {Bool(false), I32(99), Str("nope")}),
        Ie("Error", {I32(3), Str("err")}),
        Ie("AuthenticationToken", {I64(987654321)}),
        Ie("Url", {Str("https://example.org/")}),
        Ie("UserName", {Str("alice")}),
        Ie("VerificationType", {I32(2)}),
        Ie("VerificationCode", {Str("1234")}),
        Ie("DeviceIdentifier", {Str("dev-1")}),
        Ie("PushToken", {Str("push-secret")}),
        Ie("ConnectionType", {I32(2), Str("cell")}),
        IeArray("Contact", {{Str("+311"), Str("Ann")}, {Str("+312"), Str("Ben")}}),
        IeArray("RegisteredContact", {{Str("+31 6 1"), Str("+3161")}}),
        Ie("InvitationInformation", {Str("+313"), Str("alice"), I32(3)}),
        Ie("DeviceModelInformation", {Str("model")}),
        Ie("DevicePlatformInformation", {Str("12.1")}),
        Ie("AliveResponseRequest"),
        Ie("ReconnectRequest"),
        IeArray("QuennixContact", {{Str("Ann"), Str("B"), Str("Cee"), Str("ACME"), Array({I32(3), I32(9)}),
                                    Array({Str("+3161"), Str("+3120")}), Str("ann@example.org"), Str("Main 1"),
                                    Str("1000"), Str("Amsterdam"), Str("NH"), U32(528)}}),
        IeArray("LabelInfo", {{U32(1), U32(2), U32(3), Str("label")}}),
        Ie("VoipInNr", {Str("+3185")}),
        Ie("QueryId", {U32(9)}),
        IeArray("PhoneNrInfo", {{I32(5), Str("+3162"), Bool(true)}, {I32(9), Str("+3163"), Bool(false)}}),
        IeArray("PhoneNumber", {{I32(1), Str("+3120")}}),
        Ie("Options", {Bool(true), Bool(false), Bool(true), Bool(false), Bool(true), Bool(false)}),
        IeArray("IPhoneInAppPurchaseProduct", {{Str("credit.5")}}),
        IeArray("InAppPurchaseProduct", {{Str("credit.5"), U32(500)}}),
        Ie("ClientReference", {U32(11)}),
        Ie("PaymentId", {Str("pid"), Str("tid"), Str("5,00 EUR"), Str("5.00"), Str("EUR"), Str("978")}),
        Ie("PaymentData", {Bin({9, 9, 9, 9})}),
        Ie("EmailAddress", {Str("a@example.org")}),
        Ie("PurchaseStateData", {Str("data"), Str("sig")}),
        Ie("NotificationConfirmation", {Array({Str("n1"), Str("n2")})}),
        Ie("CallIsActive", {U64(0xFFFFFFFFFFFFFFFFull)}),
        Ie("DontSendContacts"),
        Ie("Feedback", {I32(100), Str("alice"), I32(1), Str("drops"), Str("network")}),
        IeArray("ProviderInfo", {{I32(0), Str("own"), Str("reg.example.org"), U32(5060), Str("proxy"), U32(5061)}}),
        Ie("SIPProviderName", {Str("sip")}),
        IeArray("SIPProviderNameArrayElement", {{Str("a")}, {Str("b")}}),
        Ie("SIPProviderDetails", {Str("proxy"), U32(5060), Str("registrar"), U32(5061)}),
        Ie("ThirdPartySIPProviderProcedureResult", {I32(2)}),
        IeArray("OwnIp", {{U32(0xC0000200), U32(0xC00002FF)}}),
        Ie("ProductInfo", {U32(1), U32(2)}),
    });
}

}  // namespace msgtest

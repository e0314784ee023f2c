/*
 * Gives call-control IE fields their names and hands Register one function per enum that turns its
 * numbers into text. The lookup tables and functions come first; the IE constructors then call
 * SetName on their own fields and register the functions for their own enums. Since this happens
 * in constructors, it is repeated for each object built. The numbers in the tables have to match
 * the enumerators in the header, because nothing here checks one against the other.
 */
#include "protocol/messages/CallControlMessage.h"

namespace {

using MessageNames::Find;
using MessageNames::Register;
using MessageNames::SValueName;
using Simple = CSimpleCallControlMessage;
using Bearer = CAdditionalCallControlVoipBearerMessage;
using Additional = CAdditionalTavVoipSignalingMessage;

constexpr SValueName kSimpleMessageTypes[] = {{1, "Start"}, {2, "Ringing"}, {3, "Connected"}, {4, "End"}};
// Takes the enum type rather than an int, so the pointer given to Register belongs to this one
// enum. That keeps equal numbers apart: 1 is "Start" here but "DTMF" in kAdditionalMessageTypes.
// "Unknown" is the text for a number without a row, such as 9.
const char* SimpleMessageTypeName(Simple::CMessageType::EMessageType value) {
    return Find(kSimpleMessageTypes, value, "Unknown");
}

// Rows 6 and 7 carry an instruction instead of a plain name, so whoever reads the text sees that
// the cause was put in the wrong message; the real name stands in brackets at the end.
constexpr SValueName kSimpleEndCauses[] = {
    {1, "Normal"},
    {2, "Busy"},
    {3, "NoAnswer"},
    {4, "SystemFailure"},
    {5, "ExternalProtocolCause"},
    {6, "MOVE CAUSE TO \"AdditionalTavVoipSignalingMessage\" AND USE VALUE \"ExternalProtocolCause\"!!! (NotFound)"},
    {7,
     "MOVE CAUSE TO \"AdditionalTavVoipSignalingMessage\" AND USE VALUE \"ExternalProtocolCause\"!!! (BalanceTooLow)"},
};
const char* SimpleEndCauseName(Simple::CEndCause::EEndCause value) { return Find(kSimpleEndCauses, value, "Unknown"); }

// These texts are spelled for readers and differ from the enumerators: HmacSha1_80 is 2 and reads
// "HMAC SHA1 80". Code should compare numbers, not texts.
constexpr SValueName kAuthenticationTypes[] = {{0, "None"}, {1, "HMAC SHA1 32"}, {2, "HMAC SHA1 80"}};
const char* AuthenticationTypeName(Bearer::CEncryption::EAuthenticationType value) {
    return Find(kAuthenticationTypes, value, "Unknown");
}

constexpr SValueName kModes[] = {{0, "eClient"}, {1, "eServer"}};
const char* ModeName(Bearer::CIEDtls::EMode value) { return Find(kModes, value, "Unknown"); }

// Zero has a row here, so an unset-looking 0 reads "None"; in kSimpleEndCauses, which starts at 1,
// a 0 has no row and reads "Unknown".
constexpr SValueName kHashFunctions[] = {{0, "None"},   {1, "SHA1"},   {2, "SHA224"}, {3, "SHA256"},
                                         {4, "SHA384"}, {5, "SHA512"}, {6, "MD5"},    {7, "MD2"}};
const char* HashFunctionName(Bearer::CIEDtls::EHashFunction value) { return Find(kHashFunctions, value, "Unknown"); }

constexpr SValueName kAdditionalMessageTypes[] = {
    {1, "DTMF"}, {2, "TotalCharge"}, {3, "Charge"}, {4, "VoiceQualityStatistics"}};
const char* AdditionalMessageTypeName(Additional::CMessageType::EMessageType value) {
    return Find(kAdditionalMessageTypes, value, "Unknown");
}

constexpr SValueName kAdditionalEndCauses[] = {
    {1, "NotFound"},         {2, "BalanceTooLow"},       {3, "InvalidNumber"},
    {4, "SIP_Unauthorized"}, {5, "SIP_PaymentRequired"}, {6, "SIP_Unspecified_Error"},
};
const char* AdditionalEndCauseName(Additional::CEndCause::EEndCause value) {
    return Find(kAdditionalEndCauses, value, "Unknown");
}

}  // namespace

// ---- CSimpleCallControlMessage ------------------------------------------------

Simple::CMessageType::CMessageType() {
    m_eMessageType.SetName("eMessageType");
    Register(&SimpleMessageTypeName);
}

Simple::CANumber::CANumber() { m_sNumber.SetName("sNumber"); }

Simple::CBNumber::CBNumber() { m_sNumber.SetName("sNumber"); }

Simple::CEndCause::CEndCause() {
    m_eValue.SetName("eValue");
    Register(&SimpleEndCauseName);
}

// ---- CAdditionalCallControlVoipBearerMessage ------------------------------------

Bearer::CPayLoadInfo::CPayLoadInfo() {
    m_eCodec.SetName("eCodec");
    m_btPayloadType.SetName("btPayloadType");
    m_eFrameSize.SetName("eFrameSize");
    // ECodec has no enumerators and so no table to search; the Unknown template, instantiated for
    // this enum, is registered in place of a lookup function.
    Register(&MessageNames::Unknown<ECodec>);
}

Bearer::CMediaAddress::CMediaAddress() {
    m_cIPAddress.SetName("cIPAddress");
    m_uiPort.SetName("uiPort");
}

Bearer::CRfc2833PayloadType::CRfc2833PayloadType() { m_btRfc2833PayloadType.SetName("btRfc2833PayloadType"); }

Bearer::CT38::CT38() {
    m_uiFaxMaxDatagram.SetName("uiFaxMaxDatagram");
    m_uiFaxSpeed.SetName("uiFaxSpeed");
}

Bearer::CHttpsProxyAddress::CHttpsProxyAddress() {
    // CMediaAddress and CIceCandidate use the same two field names, so only the surrounding IE
    // tells the three addresses apart.
    m_cIPAddress.SetName("cIPAddress");
    m_uiPort.SetName("uiPort");
}

Bearer::CEncryption::CEncryption() {
    m_eAuthenticationType.SetName("eAuthenticationType");
    m_btKey.SetName("btKey");
    m_btSalt.SetName("btSalt");
    // Media keys never go into dumps.
    m_btKey.MakeSecret();
    // The mark is set field by field. The authentication type is left unmarked, and a new field
    // with key material needs its own MakeSecret call.
    m_btSalt.MakeSecret();
    Register(&AuthenticationTypeName);
}

Bearer::CStunInfo::CStunInfo() {
    m_sLocalUFrag.SetName("sLocalUFrag");
    m_sRemoteUFrag.SetName("sRemoteUFrag");
    m_sLocalPassword.SetName("sLocalPassword");
    m_sRemotePassword.SetName("sRemotePassword");
    // Only the two passwords are marked; the user fragments stay readable, which still lets a dump
    // be matched to a session.
    m_sLocalPassword.MakeSecret();
    m_sRemotePassword.MakeSecret();
}

Bearer::CIceCandidate::CIceCandidate() {
    m_cIPAddress.SetName("cIPAddress");
    m_uiPort.SetName("uiPort");
    m_uiPriority.SetName("uiPriority");
}

Bearer::CIEDtls::CIEDtls() {
    m_mode.SetName("Mode");
    m_hashFunction.SetName("HashFunction");
    m_fingerprint.SetName("Fingerprint");
    // The two enum fields have different types, so each needs its own function; ModeName cannot
    // supply text for a hash function number.
    Register(&ModeName);
    Register(&HashFunctionName);
}

// ---- CAdditionalTavVoipSignalingMessage -----------------------------------------

Additional::CMessageType::CMessageType() {
    m_eMessageType.SetName("eMessageType");
    Register(&AdditionalMessageTypeName);
}

Additional::CDtmf::CDtmf() { m_sDtmf.SetName("sDtmf"); }

Additional::CTotalChargeForCall::CTotalChargeForCall() {
    m_i64Charge.SetName("i64Charge");
    // The name set here begins with an underscore, unlike the other names in this class, so a text
    // search has to include it.
    m_uiCallDuration.SetName("_uiCallDuration");
}

Additional::CChargeInfo::CChargeInfo() {
    m_ui64SetupCharge.SetName("ui64SetupCharge");
    m_ui64Tariff.SetName("ui64Tariff");
    m_uiTariffInterval.SetName("uiTariffInterval");
}

Additional::CEndCause::CEndCause() {
    m_eValue.SetName("eValue");
    Register(&AdditionalEndCauseName);
}

Additional::CUniqueCallReference::CUniqueCallReference() { m_uiReference.SetName("uiReference"); }

Additional::CCurrencyDetails::CCurrencyDetails() {
    m_sCurrency.SetName("sCurrency");
    m_i64CurrencyConversion.SetName("i64CurrencyConversion");
}

Additional::CVoipStatReference::CVoipStatReference() {
    m_sGenerationPoint.SetName("sGenerationPoint");
    m_uiTransactionNumber.SetName("uiTransactionNumber");
    m_uiUsrISOCountry.SetName("uiUsrISOCountry");
    m_uiASN.SetName("uiASN");
    m_ipGateway.SetName("ipGateway");
}

Additional::CVoiceQualityStatistics::CVoiceQualityStatistics() {
    m_uiReceivedPackets.SetName("uiReceivedPackets");
    m_uiTransmittedPackets.SetName("uiTransmittedPackets");
    m_bZUP.SetName("bZUP");
}

Additional::CUDPZUPStatistics::CUDPZUPStatistics() {
    m_uiTotalDurationSeconds.SetName("uiTotalDurationSeconds");
    m_uiUDPDurationSeconds.SetName("uiUDPDurationSeconds");
    m_ipZupProxy.SetName("ipZupProxy");
}

// ---- CCallControlMessage --------------------------------------------------------

CCallControlMessage::CSimpleCallControlMessage::CSimpleCallControlMessage() { m_cMessage.SetName("cMessage"); }

// The aliases at the top mean the global message classes. The wrapper IEs have the same class
// names, so they are reached through CCallControlMessage; Bearer:: would select the wrapped
// message instead.
CCallControlMessage::CAdditionalCallControlVoipBearerMessage::CAdditionalCallControlVoipBearerMessage() {
    m_cMessage.SetName("cMessage");
}

CCallControlMessage::CAdditionalTavVoipSignalingMessage::CAdditionalTavVoipSignalingMessage() {
    m_cMessage.SetName("cMessage");
}

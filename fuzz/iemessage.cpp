// Fuzzes the information-element decoder: decode, encode, decode again. The
// second decode must succeed and its encoding and dump must equal the first
// ones; a failed decode must leave a message that encodes and dumps safely.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/messaging/Messaging.h"

using namespace Tav::Ng::Messaging;

namespace {

enum class EColour : int32_t { Red = 1, Green = 2 };
const char* ColourName(EColour c) { return c == EColour::Red ? "Red" : c == EColour::Green ? "Green" : "Unknown"; }

class CTextIE : public CIE {
public:
    TAV_NG_IE(CTextIE, "Text")
    CTextIE() { m_value.SetName("Value"); }
    CStringField m_value;
};

class CDateIE : public CIE {
public:
    TAV_NG_IE(CDateIE, "Date")
    CDateField m_value;
};

class CAmountIE : public CIE {
public:
    TAV_NG_IE(CAmountIE, "Amount")
    CDecimalField m_value;
};

class CAddressIE : public CIE {
public:
    TAV_NG_IE(CAddressIE, "Address")
    CIPAddressField m_value;
};

class CLocationIE : public CIE {
public:
    TAV_NG_IE(CLocationIE, "Location")
    CIntField m_country;
    CStringField m_city;
};

class CCallerIE : public CIE {
public:
    TAV_NG_IE(CCallerIE, "Caller")
    CStringField m_name;
    CLocationIE m_location;
};

class CBandwidthStatsElement : public CIEArrayElement {
public:
    TAV_NG_IE(CBandwidthStatsElement, "BandwidthStatsElement")
    CUnsignedIntField m_kbps;
    CStringField m_server;
};

class CNumbersIE : public CIE {
public:
    TAV_NG_IE(CNumbersIE, "Numbers")
    Fields::FieldArray m_texts;
    CFieldArray<CIntField> m_codes;
};

class CProfileIE : public CIE {
public:
    TAV_NG_IE(CProfileIE, "Profile")
    CIntField m_a;
    CStringField m_b;
    CIntField m_c;
};

class CEntryElement : public CIEArrayElement {
public:
    TAV_NG_IE(CEntryElement, "Entry")
    CIntField m_value;
    CLocationIE m_location;
};

class CStampIE : public CIE {
public:
    TAV_NG_IE(CStampIE, "Stamp")
    CStampIE() {
        m_password.SetName("Password");
        CEnumFieldSpecificFeatures<EColour>::RegisterNameFunction(&ColourName);
    }
    CDateTimeField m_when;
    CBoolField m_flag;
    CByteField m_byte;
    CInt64Field m_int64;
    CUnsignedInt64Field m_unsigned64;
    CBinaryField m_blob;
    CEnumField<EColour> m_colour;
    CFieldArray<CInt64Field> m_int64s;
    CFieldArray<CEnumField<EColour>> m_colours;
    CStringField m_password;
    CIEArray<CEntryElement> m_entries;
};

// Version 2 of its definition retired the middle member.
class CLimitsIE : public CIE {
public:
    TAV_NG_IE(CLimitsIE, "Limits")
    CLimitsIE() {
        GetMemberList().SetVersion(2);
        GetMemberList().RetireField(m_old, 2);
    }
    CIntField m_low;
    CStringField m_old;
    CIntField m_high;
};

class CInnerIE : public CIE {
public:
    TAV_NG_IE(CInnerIE, "Inner")
    CStringField m_text;
    CBinaryField m_blob;
};

class CInnerMessage : public CMessage {
public:
    CInnerMessage() { BuildIETable(); }
    CInnerIE m_inner;
    CIEArray<CEntryElement> m_entries;
};

class CHolderIE : public CIE {
public:
    TAV_NG_IE(CHolderIE, "Holder")
    CIntField m_before;
    CMessageField<CInnerMessage> m_nested;
    CIntField m_after;
};

class CFuzzMessage : public CMessage {
public:
    CFuzzMessage() { BuildIETable(); }
    CTextIE m_text;
    CDateIE m_date;
    CAmountIE m_amount;
    CAddressIE m_address;
    CCallerIE m_caller;
    CIEArray<CBandwidthStatsElement> m_bandwidth;
    CNumbersIE m_numbers;
    CProfileIE m_profile;
    CStampIE m_stamp;
    CLimitsIE m_limits;
    CHolderIE m_holder;
};

std::vector<uint8_t> EncodeOrDie(CFuzzMessage& message) {
    if (!message.Encode()) std::abort();
    const uint8_t* bytes = CMessage::GetEncodeBuffer() + message.GetHeaderSize();
    return {bytes, bytes + message.GetEncodedSize()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    static CFuzzMessage first;  // reused, as the program reuses its messages
    static CFuzzMessage second;
    if (!first.Decode(data, static_cast<uint32_t>(size))) {
        // What a failed decode leaves must still encode and dump safely.
        EncodeOrDie(first);
        (void)first.Dump();
        return 0;
    }
    const std::vector<uint8_t> encoded = EncodeOrDie(first);
    const std::string dump = first.Dump();
    if (!second.Decode(encoded.data(), static_cast<uint32_t>(encoded.size()))) std::abort();
    if (EncodeOrDie(second) != encoded) std::abort();
    if (second.Dump() != dump) std::abort();
    return 0;
}

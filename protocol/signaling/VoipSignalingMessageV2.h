#pragma once
// CVoipSignalingMessageV2: the client's main signalling message.
//
// Byte form, from the start of Buffer after Encode:
//   R reserved bytes (0, the caller's), a flags byte (bit 0: the bytes after
//   it will be enciphered), then tag-length-value elements (uint16 tag,
//   uint16 value length, value; big-endian), the unknown elements kept from a
//   decode, and EndOfMessage (tag 46, length 0).
// One encoded message holds at most 65,535 bytes, reserved bytes included.
//
// The object is a plain value holder: every element has a value member
// named after it (UserInfoV2) and a presence flag (UserInfoV2Present); the
// four repeatable elements also have a list (UserInfoV2List, flag
// UserInfoV2ListPresent). A member is meaningful only while its flag is set.
// Senders fill only the newest version of an element: the encoder writes the
// older versions from it, and the decoder fills newer versions from older
// ones it receives.
//
// Every codec operation returns a bool; on failure ErrorCode says why
// (EError). Encode and Decode clear ErrorCode when they start, so after a
// failure it always names that failure. A failed Decode concerns that one
// message only: the caller drops it. ErrMandatoryMissing means the message
// lacks an element its type needs; the header's PeerFlag is chosen by the
// sender and says nothing about the route the bytes came by.
//
// The object has no lock: one thread uses it at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/signaling/SignalingCatalogue.h"
#include "protocol/signaling/SignalingTypes.h"

// The presence flags, in presence-index order.
struct CVoipSignalingPresence {
#define TALMO_SIG_FLAG_ONE(index, tag, Name, Type) bool Name##Present = false;
#define TALMO_SIG_FLAG_LIST(index, tag, Name, Type) bool Name##ListPresent = false;
#define TALMO_SIG_FLAG_P TALMO_SIG_FLAG_ONE
#define TALMO_SIG_FLAG_S TALMO_SIG_FLAG_ONE
#define TALMO_SIG_FLAG_R TALMO_SIG_FLAG_ONE
#define TALMO_SIG_FLAG_L TALMO_SIG_FLAG_LIST
#define TALMO_SIG_FLAG_Z TALMO_SIG_FLAG_ONE
#define TALMO_SIG_FLAG_TS TALMO_SIG_FLAG_ONE
#define TALMO_SIG_FLAG_TU TALMO_SIG_FLAG_ONE
#define TALMO_SIG_FLAG_W TALMO_SIG_FLAG_ONE
#define TALMO_SIG_FLAG(kind, index, tag, Name, Type) TALMO_SIG_FLAG_##kind(index, tag, Name, Type)
    TALMO_SIGNALING_ELEMENTS(TALMO_SIG_FLAG)
#undef TALMO_SIG_FLAG
#undef TALMO_SIG_FLAG_L
#undef TALMO_SIG_FLAG_LIST
#undef TALMO_SIG_FLAG_ONE
#undef TALMO_SIG_FLAG_P
#undef TALMO_SIG_FLAG_R
#undef TALMO_SIG_FLAG_S
#undef TALMO_SIG_FLAG_TS
#undef TALMO_SIG_FLAG_TU
#undef TALMO_SIG_FLAG_W
#undef TALMO_SIG_FLAG_Z

    // Number of presence flags.
    static constexpr int kFlagCount = TALMO_SIGNALING_FLAG_COUNT;
    // The flag of presence index `index` (0 to kFlagCount - 1).
    bool& Flag(int index);
    bool Flag(int index) const;
    // How many flags are set.
    int CountFlags() const;
};

class CVoipSignalingMessageV2 : public CVoipSignalingTypes, public CVoipSignalingPresence {
public:
    // With initialBufferSize 0 there is no buffer until the first Encode.
    explicit CVoipSignalingMessageV2(uint32_t initialBufferSize = 0);
    // A copy has no buffer; the source's encoded bytes are not copied.
    CVoipSignalingMessageV2(const CVoipSignalingMessageV2& other);
    // Makes this message carry exactly what `other` carries: every flag, the
    // values of present elements, the lists whose flag is set and the unknown
    // elements. ErrorCode, Buffer, BufferSize, EncodedLength and Position stay.
    CVoipSignalingMessageV2& operator=(const CVoipSignalingMessageV2& other);
    ~CVoipSignalingMessageV2();

    // Clears the message for reuse: header fields but SenderName, every flag,
    // ResultV1, the lists, SourceV3's first flag, CallerIdV2's flag and the
    // unknown elements. Other values stay but are unreachable.
    void Reset();

    // Bit 0 of the flags byte: the bytes after it are enciphered.
    static bool IsEncrypted(uint8_t firstByte) { return (firstByte & 1) != 0; }
    uint32_t GetBufferSize() const { return BufferSize; }

    // ---- Encoding ------------------------------------------------------------
    // Writes the message into Buffer: `reservedBytes` zero bytes, the flags
    // byte (1 when `encrypted`), the present elements and EndOfMessage.
    // `process` selects the mandatory-element rules; `headerText`, when
    // given, replaces SenderName. EncodedLength is the length written,
    // reserved bytes included.
    bool Encode();
    bool Encode(EProcess process, uint32_t reservedBytes, bool encrypted);
    bool Encode(EProcess process, const char* headerText, uint32_t reservedBytes, bool encrypted);
    bool Encode(EProcess process, std::string headerText, uint32_t reservedBytes, bool encrypted);

    // The number of bytes Encode writes from the flags byte through
    // EndOfMessage. Cuts bounded texts and fills older element versions from
    // newer ones, as Encode does; sets no flag.
    uint32_t GetEncodedLength();

    // ---- Decoding ------------------------------------------------------------
    // Reads a message from `buffer` (its flags byte first; deciphered by the
    // caller). With `strict` every element must consume exactly its declared
    // length. Bytes after EndOfMessage are ignored. Input longer than 65,535
    // bytes is refused (ErrTooLong).
    bool Decode(EProcess process, const uint8_t* buffer, size_t length, bool strict);
    // Decode with process 0 and strict.
    bool DecodeFromBuffer(const uint8_t* buffer, size_t length);

    // True when the message has what its type requires for `process`; else
    // ErrorCode = ErrMandatoryMissing.
    bool CheckMandatoryIEs(bool encoding, EProcess process);

    // Text form for logs: one line per set presence flag (the element's name
    // and values) and one per unknown element, joined by line feeds. Texts are
    // quoted with control bytes escaped; passwords, the verification code and
    // the crypto key are hidden, and blobs and unknown elements show only
    // their length.
    std::string Dump() const;

    // The element name of a tag, or "unknown".
    static const char* GetIEName(uint16_t tag);

    // ---- Field codecs ----------------------------------------------------------
    // Writers write at Position into Buffer; readers read at Position from
    // the bytes given to SetInput (Decode sets them). `limit` is the number of
    // usable bytes; every call stops at it and advances Position by what it
    // wrote or read.
    void SetInput(const uint8_t* bytes) { m_input = bytes; }
    bool WriteU8(uint16_t limit, uint8_t value);
    bool ReadU8(uint16_t limit, uint8_t& value);
    bool WriteBool(uint16_t limit, bool value);
    bool ReadBool(uint16_t limit, bool& value);
    bool WriteU16(uint16_t limit, uint16_t value);
    bool ReadU16(uint16_t limit, uint16_t& value);
    bool WriteI16(uint16_t limit, int16_t value);
    bool ReadI16(uint16_t limit, int16_t& value);
    bool WriteU32(uint16_t limit, uint32_t value);
    bool ReadU32(uint16_t limit, uint32_t& value);
    bool WriteI32(uint16_t limit, int32_t value);
    bool ReadI32(uint16_t limit, int32_t& value);
    bool WriteU64(uint16_t limit, uint64_t value);
    bool ReadU64(uint16_t limit, uint64_t& value);
    // Cuts `text` in place to bound - 1 characters first.
    bool WriteBoundedString(uint16_t limit, std::string& text, uint16_t bound);
    bool ReadBoundedString(uint16_t limit, std::string& text, uint16_t bound);
    bool WriteString(uint16_t limit, const std::string& text);
    bool ReadString(uint16_t limit, std::string& text);
    bool WriteIPv4Endpoint(uint16_t limit, const IEIPv4Endpoint& value);
    bool ReadIPv4Endpoint(uint16_t limit, IEIPv4Endpoint& value);
    bool WriteIPv6Endpoint(uint16_t limit, const IEIPv6Endpoint& value);
    bool ReadIPv6Endpoint(uint16_t limit, IEIPv6Endpoint& value);
    bool WriteDate(uint16_t limit, const TDateValue& value);
    bool ReadDate(uint16_t limit, TDateValue& value);
    bool WriteTime(uint16_t limit, const TTimeValue& value);
    bool ReadTime(uint16_t limit, TTimeValue& value);
    bool WriteDateTime(uint16_t limit, const TDateTimeValue& value);
    bool ReadDateTime(uint16_t limit, TDateTimeValue& value);
    bool WriteInterval(uint16_t limit, const IEInterval& value);
    bool ReadInterval(uint16_t limit, IEInterval& value);

    // ---- Element codecs ------------------------------------------------------
    // For every element: GetLength<Name> (the value's byte count; cuts bounded
    // texts in place), Write<Name> and Read<Name>, on the value only (no tag or
    // length), at Position as the field codecs.
#define TALMO_SIG_CODEC_VALUE(index, tag, Name, Type) \
    uint16_t GetLength##Name(Type& value);            \
    bool Write##Name(Type& value, uint16_t limit);    \
    bool Read##Name(uint16_t limit, Type& value);
#define TALMO_SIG_CODEC_EMPTY(index, tag, Name, Type) \
    uint16_t GetLength##Name() { return 0; }          \
    bool Write##Name(uint16_t) { return true; }       \
    bool Read##Name(uint16_t) { return true; }
#define TALMO_SIG_CODEC_NONE(index, tag, Name, Type)
#define TALMO_SIG_CODEC_P TALMO_SIG_CODEC_VALUE
#define TALMO_SIG_CODEC_S TALMO_SIG_CODEC_VALUE
#define TALMO_SIG_CODEC_R TALMO_SIG_CODEC_VALUE
#define TALMO_SIG_CODEC_W TALMO_SIG_CODEC_VALUE
#define TALMO_SIG_CODEC_Z TALMO_SIG_CODEC_EMPTY
#define TALMO_SIG_CODEC_L TALMO_SIG_CODEC_NONE
#define TALMO_SIG_CODEC_TS TALMO_SIG_CODEC_NONE
#define TALMO_SIG_CODEC_TU TALMO_SIG_CODEC_NONE
#define TALMO_SIG_CODEC(kind, index, tag, Name, Type) TALMO_SIG_CODEC_##kind(index, tag, Name, Type)
    TALMO_SIGNALING_ELEMENTS(TALMO_SIG_CODEC)
#undef TALMO_SIG_CODEC
#undef TALMO_SIG_CODEC_EMPTY
#undef TALMO_SIG_CODEC_L
#undef TALMO_SIG_CODEC_NONE
#undef TALMO_SIG_CODEC_P
#undef TALMO_SIG_CODEC_R
#undef TALMO_SIG_CODEC_S
#undef TALMO_SIG_CODEC_TS
#undef TALMO_SIG_CODEC_TU
#undef TALMO_SIG_CODEC_VALUE
#undef TALMO_SIG_CODEC_W
#undef TALMO_SIG_CODEC_Z
    uint16_t GetLengthHeaderV1(IEHeader& value);
    bool WriteHeaderV1(IEHeader& value, uint16_t limit);
    bool ReadHeaderV1(uint16_t limit, IEHeader& value);

    // Tagged values: the writers write the whole element (the value's own tag,
    // the length and the value); the readers read the value only.
    uint16_t GetLengthTaggedString(const IETaggedString& value);
    bool WriteTaggedString(IETaggedString& value, uint16_t limit);
    bool ReadTaggedString(uint16_t limit, IETaggedString& value);
    uint16_t GetLengthTaggedUint32(const IETaggedUint32& value);
    bool WriteTaggedUint32(IETaggedUint32& value, uint16_t limit);
    bool ReadTaggedUint32(uint16_t limit, IETaggedUint32& value);

    // Unknown elements: the stored bytes. ReadUnknown reads value.Data.size()
    // bytes.
    uint16_t GetLengthUnknown(const IEUnknown& value);
    bool WriteUnknown(const IEUnknown& value, uint16_t limit);
    bool ReadUnknown(uint16_t limit, IEUnknown& value);

    // ---- Operations on an encoded message ------------------------------------
    // Each walks the elements of deciphered bytes (flags byte first) without
    // decoding them and changes no value of this message. They stop at
    // EndOfMessage and fail when an element runs past the end.
    //
    // Overwrites the sequence number of every header element in place.
    bool PatchSequenceNumber(uint8_t* bytes, size_t length, uint32_t sequenceNumber);
    // The header: HeaderV2 when there is one, else HeaderV1 with PeerFlag false.
    bool PeekHeader(const uint8_t* bytes, size_t length, IEHeader& header);
    // Overwrites the value of the first ClientIdentifierV1.
    bool PatchClientIdentifier(uint8_t* bytes, size_t length, const IEClientIdentifierV1& value);
    // The value of the first ResultV1.
    bool PeekResult(const uint8_t* bytes, size_t length, IEResultV1& result);
    // UsernameV1 and ClientIdentifierV1 values; the caller clears the found flags.
    bool PeekUsernameAndClientIdentifier(const uint8_t* bytes, size_t length, bool& usernameFound,
                                         IEUsernameV1& username, bool& clientIdentifierFound,
                                         IEClientIdentifierV1& clientIdentifier);

    // ---- Lists ---------------------------------------------------------------
    // Append a copy to the list and set the list's flag; the single value
    // and its flag stay as they are.
    bool AddUsernameV1(const IEUsernameV1& value);
    bool AddUserInfoV2(const IEUserInfoV2& value);
    bool AddContactGroupV1(const IEContactGroupV1& value);
    bool AddSmsCarrierExcludeV1(const IESmsCarrierExcludeV1& value);

    // ---- State -----------------------------------------------------------------
    std::unique_ptr<uint8_t[]> Buffer;  // the encode buffer
    uint32_t EncodedLength = 0;         // bytes of the last successful Encode, reserved bytes included
    uint32_t ErrorCode = 0;             // EError of the last failure
    std::vector<IEUnknown> UnknownElements;

    // Element values (HeaderV2 is the header).
#define TALMO_SIG_MEMBER_VALUE(index, tag, Name, Type) Type Name{};
#define TALMO_SIG_MEMBER_TAGGED(index, tag, Name, Type) Type Name{tag};
#define TALMO_SIG_MEMBER_LIST(index, tag, Name, Type) std::vector<Type> Name##List;
#define TALMO_SIG_MEMBER_NONE(index, tag, Name, Type)
#define TALMO_SIG_MEMBER_P TALMO_SIG_MEMBER_VALUE
#define TALMO_SIG_MEMBER_S TALMO_SIG_MEMBER_VALUE
#define TALMO_SIG_MEMBER_R TALMO_SIG_MEMBER_VALUE
#define TALMO_SIG_MEMBER_W TALMO_SIG_MEMBER_VALUE
#define TALMO_SIG_MEMBER_TS TALMO_SIG_MEMBER_TAGGED
#define TALMO_SIG_MEMBER_TU TALMO_SIG_MEMBER_TAGGED
#define TALMO_SIG_MEMBER_L TALMO_SIG_MEMBER_LIST
#define TALMO_SIG_MEMBER_Z TALMO_SIG_MEMBER_NONE
#define TALMO_SIG_MEMBER(kind, index, tag, Name, Type) TALMO_SIG_MEMBER_##kind(index, tag, Name, Type)
    TALMO_SIGNALING_ELEMENTS(TALMO_SIG_MEMBER)
#undef TALMO_SIG_MEMBER
#undef TALMO_SIG_MEMBER_L
#undef TALMO_SIG_MEMBER_LIST
#undef TALMO_SIG_MEMBER_NONE
#undef TALMO_SIG_MEMBER_P
#undef TALMO_SIG_MEMBER_R
#undef TALMO_SIG_MEMBER_S
#undef TALMO_SIG_MEMBER_TAGGED
#undef TALMO_SIG_MEMBER_TS
#undef TALMO_SIG_MEMBER_TU
#undef TALMO_SIG_MEMBER_VALUE
#undef TALMO_SIG_MEMBER_W
#undef TALMO_SIG_MEMBER_Z

    uint32_t BufferSize = 0;  // capacity of Buffer
    uint16_t Position = 0;    // codec cursor

private:
    template <class Op>
    bool WalkElements(Op& op);
    template <class Op>
    bool WalkUserElements(Op& op);
    template <class Op>
    bool WalkSessionElements(Op& op);
    template <class Op>
    bool WalkCallElements(Op& op);
    template <class Op>
    bool WalkBalanceElements(Op& op);
    template <class Op>
    bool WalkSessionInfoElements(Op& op);
    template <class Op>
    bool WalkServiceElements(Op& op);
    template <class Op>
    bool WalkSmsElements(Op& op);
    template <class Op>
    bool WalkAccountElements(Op& op);
    template <class Op>
    bool WalkTrailingElements(Op& op);
    size_t MeasureEncoding();
    bool DecodeElement(uint16_t tag, uint16_t declared, size_t limit);
    void DeriveAfterDecode();
    template <class Fn>
    bool WalkEncoded(const uint8_t* bytes, size_t length, Fn&& onElement);
    template <class Fn>
    bool ReadWith(uint16_t limit, Fn&& fn);
    template <class Fn>
    bool WriteWith(uint16_t limit, Fn&& fn);

    const uint8_t* m_input = nullptr;  // the bytes the readers read
};

// The amount of a BalanceV4 value as a decimal number of currency units,
// cut (not rounded) after the second decimal: the amount counts 1/100,000 of
// the unit and is shown negated ("%d.%02d", with "-" when the negated amount
// is below zero and the digits are not all 0). With `withValue` false the
// empty text.
std::string FormatBalanceAmount(const CVoipSignalingMessageV2::IEBalanceV4& value, bool withValue);

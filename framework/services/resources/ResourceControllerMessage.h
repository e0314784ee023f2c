#pragma once
// CResourceControllerMessage: the message resource controllers exchange over
// a configured TCP connection. It is a flat run of elements, each a 1-byte
// tag, a 2-byte big-endian value length L and L value bytes; the transport
// frame ends the message (no count, no terminator). Every number is
// big-endian.
//
//   tag  value                                       L on encode        decode rule
//    0   type byte                                   1                  L = 1
//    1   identity text, NUL, byte 1                  chars + 2          L >= 2; NUL (5), own identity (6), 1 (7)
//    2   hello code byte                             1                  L = 1
//    3   resource kind byte                          1                  L = 1
//    4   distribution flag byte                      1                  L = 1
//    5   resource name, NUL                          chars + 1          ends with NUL (5)
//    6   quota (32 bits)                             4                  L = 4
//    8   data bytes (short form, kind 0)             data length        any L; skipped after a 13
//    9   request number (32 bits), side byte         5                  L = 5
//   10   result byte                                 1                  L = 1
//   11   request identifier (32 bits)                4                  L = 4
//   12   units in use (32 bits)                      4                  L = 4
//   13   kind byte, length (32 bits), data bytes     data length + 5    L >= 5, length <= L - 5
//   14   instance specifier, NUL                     chars + 1          ends with NUL (5)
//   15   a, b (32 bits each), name, NUL              chars + 9          L >= 8, ends with NUL (5); c = 0;
//                                                                       skipped after a 25
//   16   byte                                        1                  L = 1
//   17   byte                                        1                  L = 1
//   18   byte, len16, text, len16, text              chars + 5          texts inside L; kept to 49 chars
//   19   resource handle (64 bits)                   8                  L = 8
//   20   attribute byte                              1                  L = 1
//   21   3 x (len16, text): application, instance,   chars + 6          texts inside L; kept to 49 chars
//        computer
//   22   nothing (marker)                            0                  L = 0
//   23   per-peer value (32 bits)                    4                  L = 4
//   24   total (32 bits)                             4                  L = 4
//   25   a, b, c (32 bits each), name, NUL           chars + 13         L >= 12, ends with NUL (5)
//   32   time stamp, seconds since 1970 (32 bits)    4                  L = 4
//
// Other tags are skipped. A defined element whose value would run past the
// input is refused (3); one or two trailing bytes that cannot hold a tag and
// a length are ignored. A text element without its terminating zero byte,
// the empty one included, is refused (5). No value read ever reaches beyond
// its own element. A value that does not fit the 16-bit length (more than
// 65535 bytes) cannot be encoded (3).
//
// One object serves for every message a controller builds or receives: the
// element values stay from message to message; Reset clears only the
// presence flags, the resource name, the item list and the data block, so a
// builder sets the value of every element whose flag it sets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tav::Ng::ResourceController {

class CResourceControllerMessage {
public:
    enum EResult : int32_t {
        rcOk = 0,
        rcTypeNotEncodable = 2,  // types 2, 3, 13, 18 and above 19
        rcBadLength = 3,         // a length wrong for its tag, a value past the input, a value over 65535 bytes
        rcValidationFailed = 4,
        rcNotTerminated = 5,    // a text without its terminating zero byte
        rcWrongIdentity = 6,    // element 1 names another protocol
        rcBadIdentityFlag = 7,  // the byte after the identity text is not 1
    };

    enum ETag : uint8_t {
        tagType = 0,
        tagIdentity = 1,
        tagHello = 2,
        tagKind = 3,
        tagDistribution = 4,
        tagResourceName = 5,
        tagQuota = 6,
        tagDataShort = 8,
        tagRequestReference = 9,
        tagResult = 10,
        tagRequestId = 11,
        tagUnitsInUse = 12,
        tagDataLong = 13,
        tagInstance = 14,
        tagItemShort = 15,
        tagByte16 = 16,
        tagByte17 = 17,
        tagTexts18 = 18,
        tagHandle = 19,
        tagAttribute = 20,
        tagSender = 21,
        tagMarker = 22,
        tagPerPeer = 23,
        tagTotal = 24,
        tagItemLong = 25,
        tagTimeStamp = 32,
    };

    // The types the controller speaks; 7, 8, 9, 14 and 16 are encoded and
    // validated as well, 18 only validated.
    enum EType : uint8_t {
        mtHello = 0,
        mtBye = 1,
        mtResourceOffer = 4,
        mtQuotaIncrease = 5,
        mtResourceWithdrawn = 6,
        mtRequest = 10,
        mtResponse = 11,
        mtRelease = 12,
        mtRequestData = 15,
        mtCancel = 17,
        mtResourceReport = 19,
    };

    static constexpr const char* kIdentity = "ResourceController";
    static constexpr uint32_t kInitialCapacity = 2048;
    static constexpr uint32_t kReservedItems = 30;
    static constexpr uint32_t kMaxValueLength = 65535;
    // Texts of elements 18 and 21 are kept to this many characters.
    static constexpr size_t kShortTextLength = 49;

    // One value with its presence flag.
    template <class T>
    struct TElement {
        T value{};
        bool present = false;
        void Set(const T& v) {
            value = v;
            present = true;
        }
    };

    struct TRequestReference {
        uint32_t number = 0;
        // 0: the request is served by the receiver; 1: the receiver
        // originated it.
        uint8_t side = 0;
    };
    struct TTexts18 {
        uint8_t byte = 0;
        std::string first;
        std::string second;
    };
    struct TSender {
        std::string application;
        std::string instance;
        std::string computer;
    };
    // A resource's item: elements 25 (a, b, c) and 15 (a, b).
    struct TItem {
        std::string name;
        uint32_t a = 0;
        uint32_t b = 0;
        uint32_t c = 0;
    };
    // The data block. Decoded, it points into the received bytes (the
    // caller keeps them while it uses the block); to encode, it points to
    // the caller's bytes, which must stay until Encode returns.
    struct TDataBlock {
        bool present = false;
        uint8_t kind = 0;
        uint32_t length = 0;
        const uint8_t* data = nullptr;
    };

    CResourceControllerMessage();
    CResourceControllerMessage(const CResourceControllerMessage&) = delete;
    CResourceControllerMessage& operator=(const CResourceControllerMessage&) = delete;

    // Clears every presence flag, the resource name, the items and the data
    // block.
    void Reset();
    // Validation on with mode 1 or 3 (any other mode checks nothing).
    void SetValidation(uint32_t mode);
    bool IsValidationOn() const { return m_bValidation; }
    uint32_t GetValidationMode() const { return m_validationMode; }

    // rcOk with the message in GetBuffer()/GetEncodedLength(); any other
    // result leaves no valid message in the buffer.
    EResult Encode();
    // Reset, then reads the elements of `length` bytes at `data`. On a
    // failure the elements read before the failing one stay set.
    EResult Decode(uint32_t length, const uint8_t* data);

    const uint8_t* GetBuffer() const { return m_buffer.get(); }
    uint32_t GetEncodedLength() const { return m_encodedLength; }
    uint32_t GetCapacity() const { return m_capacity; }
    const std::string& GetIdentity() const { return m_identity; }

    // True when the message has what its type needs in `mode` (the table
    // of the decoder and the encoder's check).
    bool HasRequiredElements(uint32_t mode) const;

    // The elements.
    TElement<uint8_t> m_type;
    bool m_bIdentity = false;  // element 1 (decoded and matching)
    TElement<uint8_t> m_hello;
    TElement<uint8_t> m_kind;
    TElement<uint8_t> m_distribution;
    TElement<std::string> m_resourceName;
    TElement<uint32_t> m_quota;
    TElement<TRequestReference> m_requestReference;
    TElement<uint8_t> m_result;
    TElement<uint32_t> m_requestId;
    TElement<uint32_t> m_unitsInUse;
    TElement<std::string> m_instance;
    TElement<uint8_t> m_byte16;
    TElement<uint8_t> m_byte17;
    TElement<TTexts18> m_texts18;
    TElement<uint64_t> m_handle;
    TElement<uint8_t> m_attribute;
    TElement<TSender> m_sender;
    bool m_bMarker = false;  // element 22
    TElement<uint32_t> m_perPeer;
    TElement<uint32_t> m_total;
    TElement<uint32_t> m_timeStamp;
    std::vector<TItem> m_items;
    TDataBlock m_data;

private:
    // Room for one element of `valueLength` bytes at the cursor; doubles
    // the buffer as often as needed.
    void Reserve(uint32_t valueLength);
    // Writes tag and length; the value follows at the cursor.
    uint8_t* Begin(uint8_t tag, uint32_t valueLength);
    void PutByte(uint8_t tag, uint8_t value);
    void Put32(uint8_t tag, uint32_t value);
    void PutText(uint8_t tag, const std::string& text);
    void PutItemLong(const TItem& item);
    void PutItemShort(const TItem& item);
    void PutDataLong();
    void PutDataShort();
    void PutTexts18();
    void PutSender();
    void PutOptionals();
    // rcBadLength when a set element would not fit the length field.
    EResult CheckLengths() const;
    EResult DecodeElement(uint8_t tag, const uint8_t* value, uint32_t length);

    std::string m_identity;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_capacity = 0;
    uint32_t m_encodedLength = 0;
    uint32_t m_cursor = 0;
    uint32_t m_inputLength = 0;
    bool m_bValidation = false;
    uint32_t m_validationMode = 0;
    bool m_bLongItemSeen = false;
};

}  // namespace Tav::Ng::ResourceController

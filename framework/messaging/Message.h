#pragma once
// Messages of the information-element encoding. A message class derives
// from CMessage, declares its IEs as data members (declaration order is wire
// order) and calls BuildIETable as the last step of its constructor:
//
//   class CExampleMessage : public CMessage {
//   public:
//       CExampleMessage() { BuildIETable(); }
//       CResultIE m_result;
//       CUserNameIE m_userName;
//   };
//
// On the wire a message is a flat sequence of IE records: the IE's 8-byte
// hash, a 4-byte big-endian content length and the contents. Absent IEs are
// not written; records with an unknown hash are kept and written back.
//
// All messages share one encode buffer, one coding context and one
// construction stack; callers hold the framework lock around every
// construction, encoding, decoding and dump.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/messaging/Coding.h"
#include "framework/messaging/IE.h"

namespace Tav::Ng::Messaging {

class CBinaryField;
class CDecodedIEs;
class CMessageHolder;

// Where the IEs of a message lie (offsets from the message object's first
// byte, in table order) and their hashes. Every object of a message class
// has the same one: the first object's is kept for the class and shared by
// the later ones, which thus build no table of their own.
struct CIETableLayout {
    std::vector<intptr_t> offsets;
    std::vector<uint64_t> hashes;
};

class CMessage {
public:
    // Text field ids and code of the status message a failed decode posts.
    static constexpr uint32_t kDecodeFailureStatusType = 3;
    static constexpr uint32_t kDecodeFailureStatusCode = 1159;
    static constexpr uint32_t kDefinitionTextField = 1106;
    static constexpr uint32_t kIENameTextField = 1534;

    CMessage();
    CMessage(const CMessage&) = delete;
    // Copies the kept unknown IEs; the derived class then assigns its IEs.
    CMessage& operator=(const CMessage& other);
    virtual ~CMessage();

    // Clears every IE and drops the kept unknown IEs.
    virtual void Clear();
    // Encodes the IEs at `offset` of the buffer of the encoding in progress
    // (or of the shared buffer when none is); the coding context's ok flag
    // tells whether they fitted.
    virtual void EncodeAt(uint32_t offset);
    // Encodes the IEs into the shared encode buffer behind the header bytes;
    // the buffer grows until the message fits. False only when it would have
    // to grow beyond its maximum size.
    virtual bool Encode();
    // Decodes a message carried in a binary field of another message.
    virtual bool DecodeBuffer(const CBinaryField& field);
    virtual bool DecodeRaw(const uint8_t* data, uint32_t length);
    // True when every IE record was well formed and every known IE decoded;
    // otherwise GetErrorText says why.
    virtual bool Decode(const uint8_t* data, uint32_t length);

    // Builds the IE table once (computing the IE hashes); two IEs with one
    // hash stop the program.
    void BuildIETable();

    // The shared encode buffer's first byte (the header bytes, then the IEs).
    static uint8_t* GetEncodeBuffer();
    uint32_t GetEncodedSize() const { return m_encodedSize; }
    void SetHeaderSize(uint32_t bytes) { m_headerSize = bytes; }
    uint32_t GetHeaderSize() const { return m_headerSize; }
    uint32_t GetTotalSize() const { return m_headerSize + m_encodedSize; }
    const std::string& GetErrorText() const { return m_errorText; }

    // Indented multi-line text of the present IEs; secret values masked.
    std::string Dump(int indent = 0) const;
    // The error text, then " - Message definition contains IEs:" and the
    // IE names in brackets.
    std::string GetDefinitionText() const;
    void CopyUnknownIEs(const CMessage& other);

    bool IsHolderActive(const CMessageHolder* holder) const { return m_activeHolder == holder; }
    void ActivateHolder(CMessageHolder* holder);
    void ReleaseHolder(CMessageHolder* holder);

    static CCodingContext& GetCodingContext() { return Messaging::GetCodingContext(); }

    // The IEs in table order and the kept unknown IE records.
    size_t GetIECount() const;
    CIEMessageMethods& GetIE(size_t index) const;
    const std::vector<std::vector<uint8_t>>& GetUnknownIEs() const { return m_unknownIEs; }

    // Encodes the IEs at `destination` within `room` bytes, as a message
    // nested in another one's encoding; false when they do not fit.
    bool EncodeInto(uint8_t* destination, uint32_t room);

    // Called by the construction stack when this message stops being the
    // message under construction: keeps the IEs listed for it so far.
    void KeepConstructedIEs(std::span<CIEMessageMethods* const> ies);

private:
    CIEMessageMethods* IEAt(size_t index) const {
        return reinterpret_cast<CIEMessageMethods*>(reinterpret_cast<uintptr_t>(this) + m_layout->offsets[index]);
    }
    void BuildLayout(std::span<CIEMessageMethods* const> ies);

    bool EncodeIEs(uint8_t* destination, uint32_t room);
    // Clears the IEs a decode has not decoded.
    void ClearOthers(const CDecodedIEs& decoded);
    bool EncodeGrowing(CEncodeBuffer& buffer, uint32_t offset);
    void PostDecodeFailure(const char* ieName) const;
    bool DecodeFailure(const char* ieName);

    mutable bool m_tableBuilt = false;
    // The IE table: the class's layout, or (for an IE list that differs
    // from it) the object's own.
    const CIETableLayout* m_layout = nullptr;
    std::unique_ptr<CIETableLayout> m_ownLayout;
    // The IEs listed while this message was under construction, when it
    // stopped being so before it built its table.
    std::vector<CIEMessageMethods*> m_keptIEs;
    uint32_t m_headerSize = 0;
    uint32_t m_largestEncodedSize = 1000;
    CMessageHolder* m_activeHolder = nullptr;
    uint32_t m_encodedSize = 0;
    std::vector<std::vector<uint8_t>> m_unknownIEs;
    std::string m_errorText;
    size_t m_searchStart = 0;
    // Set while Decode calls Clear: Clear then leaves the IEs to Decode,
    // and says so in m_clearsDeferred.
    bool m_decodeClears = false;
    bool m_clearsDeferred = false;
};

// One owner's state of a message object that several owners share: the
// state travels between the message and its holders encoded.
class CMessageHolder : public CEncodeBuffer {
public:
    CMessageHolder() = default;
    CMessageHolder(const CMessageHolder&) = delete;
    CMessageHolder& operator=(const CMessageHolder&) = delete;
    ~CMessageHolder();

    void Attach(CMessage& message);
    // The shared message, holding this holder's state.
    CMessage* GetMessage();

private:
    friend class CMessage;
    uint32_t m_usedSize = 0;
    bool m_attached = false;
    CMessage* m_message = nullptr;
};

}  // namespace Tav::Ng::Messaging

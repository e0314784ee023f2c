// Reading and patching single elements inside an encoded message.
#include "platform/bytes/Bytes.h"
#include "protocol/signaling/MessageAccess.h"

using namespace signaling_codec;

using Msg = CVoipSignalingMessageV2;

namespace {

enum class EWalk { Next, Done, Failed };

// The tag that tells an element callback that the walk has reached the end.
constexpr int kEndOfWalk = -1;

// Reads one value that must lie within its element; on failure ErrorCode
// takes the reader's error.
template <class Fn>
bool ReadElementValue(Msg& message, const uint8_t* bytes, size_t start, size_t declared, Fn&& visit) {
    CReadVisitor reader(bytes, start, start + declared);
    visit(reader);
    if (reader.error != 0) {
        message.ErrorCode = reader.error;
        return false;
    }
    return true;
}

}  // namespace

// Calls onElement(tag, value offset, declared length) for each element up to
// EndOfMessage, then onElement(kEndOfWalk, ...). False when a tag or length cannot be read (ErrorCode
// ErrReadUnderflow), an element runs past the end (ErrorCode unchanged) or
// onElement says so; otherwise the walk's own result at the end.
template <class Fn>
bool Msg::WalkEncoded(const uint8_t* bytes, size_t length, Fn&& onElement) {
    if (bytes == nullptr || length > kMaxMessageLength) {
        ErrorCode = bytes == nullptr ? ErrReadUnderflow : ErrTooLong;
        return false;
    }
    size_t pos = 1;
    while (pos < length) {
        if (length - pos < 4) {
            ErrorCode = ErrReadUnderflow;
            Position = static_cast<uint16_t>(pos);
            return false;
        }
        const uint16_t tag = platform::bytes::GetBe16(bytes + pos);
        const uint16_t declared = platform::bytes::GetBe16(bytes + pos + 2);
        pos += 4;
        Position = static_cast<uint16_t>(pos);
        if (declared > length - pos) return false;
        if (tag == tagEndOfMessage) break;
        switch (onElement(tag, pos, declared)) {
            case EWalk::Next:
                break;
            case EWalk::Done:
                return true;
            case EWalk::Failed:
                return false;
        }
        pos += declared;
        Position = static_cast<uint16_t>(pos);
    }
    return onElement(kEndOfWalk, pos, 0) == EWalk::Done;
}

bool Msg::PatchSequenceNumber(uint8_t* bytes, size_t length, uint32_t sequenceNumber) {
    bool foundV2 = false;
    bool foundV1 = false;
    return WalkEncoded(bytes, length, [&](int tag, size_t start, size_t declared) {
        if (tag == kEndOfWalk) return foundV1 || foundV2 ? EWalk::Done : EWalk::Failed;
        if (tag != tagHeaderV2 && tag != tagHeaderV1) return EWalk::Next;
        IEHeader scratch;
        const bool read =
            tag == tagHeaderV2
                ? ReadElementValue(*this, bytes, start, declared, [&](auto& v) { VisitHeaderV2(v, scratch); })
                : ReadElementValue(*this, bytes, start, declared, [&](auto& v) { VisitHeaderV1(v, scratch); });
        if (!read) return EWalk::Failed;
        // Only the four sequence-number bytes change: the version (2 bytes)
        // and the session id (4 bytes) come first.
        platform::bytes::PutBe32(bytes + start + 6, sequenceNumber);
        (tag == tagHeaderV2 ? foundV2 : foundV1) = true;
        return foundV1 && foundV2 ? EWalk::Done : EWalk::Next;
    });
}

bool Msg::PeekHeader(const uint8_t* bytes, size_t length, IEHeader& header) {
    bool copied = false;
    return WalkEncoded(bytes, length, [&](int tag, size_t start, size_t declared) {
        if (tag == kEndOfWalk) return copied ? EWalk::Done : EWalk::Failed;
        IEHeader scratch;
        if (tag == tagHeaderV2) {
            if (!ReadElementValue(*this, bytes, start, declared, [&](auto& v) { VisitHeaderV2(v, scratch); }))
                return EWalk::Failed;
            header = scratch;
            return EWalk::Done;
        }
        if (tag == tagHeaderV1) {
            if (!ReadElementValue(*this, bytes, start, declared, [&](auto& v) { VisitHeaderV1(v, scratch); }))
                return EWalk::Failed;
            header.HeaderVersion = scratch.HeaderVersion;
            header.SessionId = scratch.SessionId;
            header.SequenceNumber = scratch.SequenceNumber;
            header.MessageType = scratch.MessageType;
            header.SenderName = scratch.SenderName;
            header.PeerFlag = false;
            copied = true;
        }
        return EWalk::Next;
    });
}

bool Msg::PatchClientIdentifier(uint8_t* bytes, size_t length, const IEClientIdentifierV1& value) {
    return WalkEncoded(bytes, length, [&](int tag, size_t start, size_t declared) {
        if (tag == kEndOfWalk) return EWalk::Failed;
        if (tag != tagClientIdentifierV1) return EWalk::Next;
        IEClientIdentifierV1 scratch;
        if (!ReadElementValue(*this, bytes, start, declared, [&](auto& v) { VisitClientIdentifierV1(v, scratch); }))
            return EWalk::Failed;
        IEClientIdentifierV1 copy = value;
        CWriteVisitor writer(bytes, start, start + declared);
        VisitClientIdentifierV1(writer, copy);
        if (writer.error != 0) {
            ErrorCode = writer.error;
            return EWalk::Failed;
        }
        return EWalk::Done;
    });
}

bool Msg::PeekResult(const uint8_t* bytes, size_t length, IEResultV1& result) {
    return WalkEncoded(bytes, length, [&](int tag, size_t start, size_t declared) {
        if (tag == kEndOfWalk) return EWalk::Failed;
        if (tag != tagResultV1) return EWalk::Next;
        IEResultV1 scratch;
        if (!ReadElementValue(*this, bytes, start, declared, [&](auto& v) { VisitResultV1(v, scratch); }))
            return EWalk::Failed;
        result = std::move(scratch);
        return EWalk::Done;
    });
}

bool Msg::PeekUsernameAndClientIdentifier(const uint8_t* bytes, size_t length, bool& usernameFound,
                                          IEUsernameV1& username, bool& clientIdentifierFound,
                                          IEClientIdentifierV1& clientIdentifier) {
    return WalkEncoded(bytes, length, [&](int tag, size_t start, size_t declared) {
        switch (tag) {
            case kEndOfWalk:
                return EWalk::Done;
            case tagHeaderV2: {
                IEHeader scratch;  // only checked
                if (!ReadElementValue(*this, bytes, start, declared, [&](auto& v) { VisitHeaderV2(v, scratch); }))
                    return EWalk::Failed;
                break;
            }
            case tagUsernameV1: {
                IEUsernameV1 scratch;
                if (!ReadElementValue(*this, bytes, start, declared, [&](auto& v) { VisitUsernameV1(v, scratch); }))
                    return EWalk::Failed;
                username = std::move(scratch);
                usernameFound = true;
                break;
            }
            case tagClientIdentifierV1: {
                IEClientIdentifierV1 scratch;
                if (!ReadElementValue(*this, bytes, start, declared,
                                      [&](auto& v) { VisitClientIdentifierV1(v, scratch); }))
                    return EWalk::Failed;
                clientIdentifier = scratch;
                clientIdentifierFound = true;
                break;
            }
            default:
                break;
        }
        return usernameFound && clientIdentifierFound ? EWalk::Done : EWalk::Next;
    });
}

#pragma once
// Runs a field visitor at the message's Position. Internal to
// protocol/signaling.
#include <algorithm>

#include "protocol/signaling/ElementCodecs.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

// Reads from the input set by SetInput or Decode; a missing input reads nothing.
template <class Fn>
bool CVoipSignalingMessageV2::ReadWith(uint16_t limit, Fn&& fn) {
    signaling_codec::CReadVisitor reader(m_input, Position, m_input != nullptr ? limit : 0);
    fn(reader);
    Position = static_cast<uint16_t>(reader.pos);
    if (reader.error != 0) {
        ErrorCode = reader.error;
        return false;
    }
    return true;
}

// Writes into Buffer, never beyond its capacity whatever `limit` says.
template <class Fn>
bool CVoipSignalingMessageV2::WriteWith(uint16_t limit, Fn&& fn) {
    const size_t usable = Buffer ? std::min<size_t>(limit, BufferSize) : 0;
    signaling_codec::CWriteVisitor writer(Buffer.get(), Position, usable);
    fn(writer);
    Position = static_cast<uint16_t>(writer.pos);
    if (writer.error != 0) {
        ErrorCode = writer.error;
        return false;
    }
    return true;
}

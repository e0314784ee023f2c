#pragma once
// The envelope on its roads between the client and the connection server:
// wrapping a signalling message for the connection-server session,
// unwrapping what that session delivers, the flags byte of frames on the
// call router's server route, and the confirmation of user notifications.
// The call router and the session kernel call these; they hold the framework
// lock around every call (the envelope objects and the encode buffer are
// shared).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/messages/QuennixAndConnectionServerMessage.h"

namespace EnvelopeRoute {

// Bits of the flags byte that starts every frame on the server route, and
// every encoded signalling message.
inline constexpr uint8_t kFlagEncrypted = 0x01;  // the bytes after it are enciphered
inline constexpr uint8_t kFlagEnvelope = 0x02;   // the bytes after it are one envelope

// The text of the delivery confirmation of a user notification.
inline constexpr const char* kNotificationDelivered = "Response from quennix, notification delivered";

// The session cipher of the route.
class IRouteCipher {
public:
    virtual ~IRouteCipher() = default;
    // Deciphers `length` bytes in place.
    virtual void Decipher(uint8_t* bytes, size_t length) = 0;
};

// ---- Connection-server session ------------------------------------------------

// Makes `envelope` carry exactly one encoded signalling message (flags byte
// first; the bytes the signalling encoder reserves in front of it are not
// part of it) and encodes it: the result is CMessage::GetEncodeBuffer(),
// envelope.GetEncodedSize() bytes, 17 more than the message. The envelope
// refers to the message's bytes without copying them, so they must stay
// unchanged until the encoding has been handed on. False when it could not
// be encoded.
bool WrapSignalingMessage(CQuennixAndConnectionServerMessage& envelope, const uint8_t* message, uint32_t length);

enum class EUnwrapResult {
    SignalingMessage,    // `signaling` holds the carried message
    DecodeFailed,        // the bytes are no envelope: drop them
    NoSignalingMessage,  // an envelope without a signalling message: drop it
};

// Decodes one delivery of the connection-server session into `envelope`
// and copies the signalling message it carries into `signaling`; when bit 0
// of its flags byte is set and there is a cipher, the bytes after the flags
// byte are deciphered there. The envelope's other IEs are left to the
// caller, who ignores them.
EUnwrapResult UnwrapDelivery(CQuennixAndConnectionServerMessage& envelope, const uint8_t* data, uint32_t length,
                             IRouteCipher* cipher, std::vector<uint8_t>& signaling);

// ---- Server route --------------------------------------------------------------

// The router's first step for a frame of the server route (flags byte
// first): deciphers the bytes after the flags byte in place when bit 0 is
// set and there is a cipher. False for an empty frame.
bool DecipherFrame(uint8_t* frame, size_t length, IRouteCipher* cipher);

// Bit 1: the frame holds an envelope behind its flags byte; otherwise the
// frame is itself one signalling message.
inline bool IsEnvelopeFrame(uint8_t flags) { return (flags & kFlagEnvelope) != 0; }

// What the kernel does with the contents of an envelope frame.
class IEnvelopeFrameHandler {
public:
    virtual ~IEnvelopeFrameHandler() = default;
    // The signalling message that the envelope carries, flags byte first;
    // to be decoded and routed like one received in a frame of its own.
    virtual void OnSignalingMessage(const uint8_t* message, size_t length) = 0;
    // A frame to send on the server route as it is (the confirmation).
    virtual void SendFrame(const uint8_t* frame, size_t length) = 0;
};

// Handles an envelope frame of the server route (flags byte first, already
// deciphered): decodes the envelope behind the flags byte into `envelope`,
// hands its signalling message on and then, when it carries a user
// notification, confirms the notification and sends the whole envelope back
// (EncodeEnvelopeFrame). False, with nothing handed on or sent, when the
// envelope does not decode.
bool HandleEnvelopeFrame(const uint8_t* frame, size_t length, CQuennixAndConnectionServerMessage& envelope,
                         IEnvelopeFrameHandler& handler);

// ---- Notifications ---------------------------------------------------------------

// Fills in the delivery confirmation of the notification that `envelope`
// carries: its "Result" present, success true, result 1
// (notificationDelivered) and the confirmation text; every other IE stays as
// received. False, with nothing changed, when it carries none.
bool ConfirmNotificationDelivery(CQuennixAndConnectionServerMessage& envelope);

// Encodes `envelope` as a frame of the server route: the flags byte 2 (an
// envelope, not enciphered), then the envelope. False when it could not be
// encoded.
bool EncodeEnvelopeFrame(CQuennixAndConnectionServerMessage& envelope, std::vector<uint8_t>& frame);

}  // namespace EnvelopeRoute

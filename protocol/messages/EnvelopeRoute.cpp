/*
 * Moves signalling messages and notification confirmations in and out of envelopes. The session
 * path wraps and unwraps single messages; on the server route a deciphered frame is decoded, its
 * signalling message handed on and a notification answered. Encoding goes through one shared
 * buffer, so a result is used or copied before the next encoding.
 */
#include "protocol/messages/EnvelopeRoute.h"

namespace EnvelopeRoute {

bool WrapSignalingMessage(CQuennixAndConnectionServerMessage& envelope, const uint8_t* message, uint32_t length) {
    // The envelope object is reused; without this, IEs from its last use would be encoded too.
    envelope.Clear();
    envelope.m_cVoipSignalingMessage.SetPresent(true);
    envelope.m_cVoipSignalingMessage.m_cMessage.SetData(message, length, false);
    return envelope.Encode();
}

EUnwrapResult UnwrapDelivery(CQuennixAndConnectionServerMessage& envelope, const uint8_t* data, uint32_t length,
                             IRouteCipher* cipher, std::vector<uint8_t>& signaling) {
    // Cleared first, so both failure results leave it empty.
    signaling.clear();
    if (!envelope.Decode(data, length)) return EUnwrapResult::DecodeFailed;
    if (!envelope.m_cVoipSignalingMessage.IsPresent()) return EUnwrapResult::NoSignalingMessage;
    const NgMessaging::CBinaryField& bytes = envelope.m_cVoipSignalingMessage.m_cMessage;
    signaling.assign(bytes.GetData(), bytes.GetData() + bytes.GetLength());
    // An empty carried message skips this and still returns SignalingMessage, so callers check for
    // emptiness.
    if (!signaling.empty() && (signaling[0] & kFlagEncrypted) != 0 && cipher != nullptr) {
        cipher->Decipher(signaling.data() + 1, signaling.size() - 1);
    }
    return EUnwrapResult::SignalingMessage;
}

bool DecipherFrame(uint8_t* frame, size_t length, IRouteCipher* cipher) {
    if (length == 0) return false;
    // Bit 0 stays set afterwards, so a second call would decipher again. For 01 AA BB the cipher
    // gets two bytes.
    if ((frame[0] & kFlagEncrypted) != 0 && cipher != nullptr) cipher->Decipher(frame + 1, length - 1);
    return true;
}

bool HandleEnvelopeFrame(const uint8_t* frame, size_t length, CQuennixAndConnectionServerMessage& envelope,
                         IEnvelopeFrameHandler& handler) {
    // The zero test comes first because length - 1 would wrap; the second test keeps the cast from
    // truncating.
    if (length == 0 || length - 1 > UINT32_MAX) return false;
    if (!envelope.Decode(frame + 1, static_cast<uint32_t>(length - 1))) return false;
    if (envelope.m_cVoipSignalingMessage.IsPresent()) {
        const NgMessaging::CBinaryField& bytes = envelope.m_cVoipSignalingMessage.m_cMessage;
        // The pointer leads into the envelope, which is still needed below, so the handler must
        // not reuse that envelope.
        handler.OnSignalingMessage(bytes.GetData(), bytes.GetLength());
    }
    if (ConfirmNotificationDelivery(envelope)) {
        std::vector<uint8_t> confirmation;
        // If encoding fails, nothing is sent but the result is still true.
        if (EncodeEnvelopeFrame(envelope, confirmation)) handler.SendFrame(confirmation.data(), confirmation.size());
    }
    return true;
}

bool ConfirmNotificationDelivery(CQuennixAndConnectionServerMessage& envelope) {
    if (!envelope.m_cUserNotificationClientMessage.IsPresent()) return false;
    CUserNotificationClientMessage::IEResult& result = envelope.m_cUserNotificationClientMessage.m_cMessage->m_ieResult;
    result.SetPresent(true);
    result.m_success = true;
    result.m_result = CUserNotificationClientMessage::IEResult::notificationDelivered;
    result.m_description = kNotificationDelivered;
    return true;
}

bool EncodeEnvelopeFrame(CQuennixAndConnectionServerMessage& envelope, std::vector<uint8_t>& frame) {
    frame.clear();
    const uint32_t headerSize = envelope.GetHeaderSize();
    envelope.SetHeaderSize(1);
    const bool ok = envelope.Encode();
    // Restored before the result is tested, so a failed encoding also leaves the shared envelope
    // as it was.
    envelope.SetHeaderSize(headerSize);
    if (!ok) return false;
    uint8_t* bytes = NgMessaging::CMessage::GetEncodeBuffer();
    bytes[0] = kFlagEnvelope;
    // The encoded size excludes the flags byte: 40 encoded bytes make a frame of 41, starting with
    // 0x02.
    frame.assign(bytes, bytes + 1 + envelope.GetEncodedSize());
    return true;
}

}  // namespace EnvelopeRoute

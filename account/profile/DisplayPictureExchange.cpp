/*
 * Decides both sides of a picture exchange, while the transfer itself is driven through
 * IPictureTransfer. The receiver goes from OnOffer through OnBytes to OnStored or OnFailed, and
 * m_finished makes the first ending the one that counts. The sender waits for a session state that
 * permits an offer, makes at most one, and closes the session when it may not or cannot offer.
 */
#include "account/profile/DisplayPictureExchange.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/files/SafeName.h"
#include "platform/gdi/ImageCodec.h"

namespace account {

namespace {

// A PNG of at most kPictureSideLimit on each side.
bool IsAcceptablePicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    // A missing, empty or shorter file compares unequal here too, so it never reaches the decoder.
    if (bytes.compare(0, 8, kPngSignature, 8) != 0) return false;
    platform::gdi::ImageLimits limits;
    limits.maxSide = kPictureSideLimit;
    limits.maxFrames = 1;
    platform::gdi::DecodedImage decoded;
    return platform::gdi::DecodeImage(bytes.data(), bytes.size(), &decoded, limits, nullptr);
}

}  // namespace

std::string PeerPicturePath(const std::string& folder, const std::string& user) {
    std::string name = user;
    for (char& c : name)
        if (c == '*') c = '@';
    return folder + "/" + platform::files::SafeFileName(name) + ".png";
}

// ---- receiver

CDisplayPictureReceiver::CDisplayPictureReceiver(IPictureTransfer& transfer, std::string peer, TEnvironment environment)
    : m_transfer(transfer), m_peer(std::move(peer)), m_environment(std::move(environment)) {}

void CDisplayPictureReceiver::OnOffer(uint64_t size, int32_t state, bool ready) {
    // With allowThroughServer off, state 5 is refused even when ready, and state 4 passes only
    // when ready; with it on, neither is looked at.
    const bool sessionAllowed = m_environment.allowThroughServer || (ready && state == pssDirect);
    if (!sessionAllowed || size >= kPictureSizeLimit || m_environment.cacheFolder.empty() || m_peer.empty()) {
        m_transfer.Reject();
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(m_environment.cacheFolder, error);
    m_offered = size;
    m_received = 0;
    m_path = PeerPicturePath(m_environment.cacheFolder, m_peer);
    m_transfer.Accept(m_path);
}

void CDisplayPictureReceiver::OnBytes(uint64_t bytes) {
    m_received += bytes;
    // More than was offered: the peer is not sending the picture it named.
    if (m_received > m_offered) OnFailed();
}

void CDisplayPictureReceiver::OnFailed() {
    // Without this, a failure reported after OnStored would delete the picture just kept.
    if (m_finished) return;
    std::error_code error;
    if (!m_path.empty()) std::filesystem::remove(m_path, error);
    Finish();
}

bool CDisplayPictureReceiver::Acceptable() const {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(m_path, error);
    // The order matters: the size checks come first, so the decoder's input, read whole into
    // memory, stays below 51,200 bytes.
    return !error && size == m_received && size <= m_offered && size < kPictureSizeLimit && IsAcceptablePicture(m_path);
}

void CDisplayPictureReceiver::OnStored() {
    if (m_finished) return;
    if (m_path.empty() || !Acceptable()) return OnFailed();
    m_kept = true;
    // A picture from a peer who is not a contact stays in the cache, but nobody is told.
    if (m_environment.isContact && m_environment.isContact(m_peer) && m_environment.announce)
        m_environment.announce(m_peer);
    Finish();
}

void CDisplayPictureReceiver::Finish() {
    // Set before Close, so that a call the closing brings about finds the receiver finished.
    m_finished = true;
    m_transfer.Close();
}

// ---- sender

CDisplayPictureSender::CDisplayPictureSender(IPictureTransfer& transfer, std::string peer, TEnvironment environment)
    : m_transfer(transfer), m_peer(std::move(peer)), m_environment(std::move(environment)) {}

void CDisplayPictureSender::OnSessionState(int32_t state) {
    switch (state) {
        case pssGone:
            m_gone = true;
            return;
        case pssDirect:
            return Offer();
        case pssThroughServer:
            if (m_environment.allowThroughServer) return Offer();
            return m_transfer.Close();
        default:
            return;
    }
}

void CDisplayPictureSender::Offer() {
    // A session can report both state 5 and state 4; the second must not start another transfer.
    if (m_offered) return;
    // Only the user's contacts see his picture.
    const bool contact = m_environment.isContact && m_environment.isContact(m_peer);
    // SendFile comes last, so the file is touched only for a contact and a known path; if it
    // fails, m_offered stays false.
    if (!contact || m_environment.ownPicturePath.empty() || !m_transfer.SendFile(m_environment.ownPicturePath))
        return m_transfer.Close();
    m_offered = true;
}

void CDisplayPictureSender::OnTransferEnded() { m_transfer.Close(); }

}  // namespace account

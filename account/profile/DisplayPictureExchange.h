#pragma once
// Display pictures between users: the receiver fetches a contact's picture
// over a display-picture session and keeps it in the picture cache; the
// sender offers this user's own picture to a contact whose session asks
// for it. Both speak through a small transfer interface over the session's
// one file transfer, so that they do not depend on how the transfer is
// carried.
//
// What comes from the peer is checked: an offer of 51,200 bytes or more is
// refused, the file gets a safe name made from the peer's user name, the
// bytes that arrive are counted against the offer, and the file stays only
// when it decodes as a PNG of at most 1024 x 1024 pixels. The sender serves
// contacts only.
#include <cstdint>
#include <functional>
#include <string>

namespace account {

// The session's file transfer, as the two classes use it.
class IPictureTransfer {
public:
    // Offers the file at `path` to the peer; false when it cannot be read.
    virtual bool SendFile(const std::string& path) = 0;
    // Takes the offered file into `path`.
    virtual void Accept(const std::string& path) = 0;
    virtual void Reject() = 0;
    // Ends the session (reason 1).
    virtual void Close() = 0;

protected:
    ~IPictureTransfer() = default;
};

// The session states that matter here.
enum EPictureSessionState : int32_t { pssGone = 0, pssDirect = 4, pssThroughServer = 5 };

inline constexpr uint64_t kPictureSizeLimit = 51200;  // a picture is smaller
inline constexpr int kPictureSideLimit = 1024;

// The picture cache's file of `user`: "*" written as "@", then made a safe
// file name; `folder` + "/" + that + ".png".
std::string PeerPicturePath(const std::string& folder, const std::string& user);

class CDisplayPictureReceiver {
public:
    struct TEnvironment {
        std::string cacheFolder;         // "Display Pictures" of the application-data folder; empty: unknown
        bool allowThroughServer = true;  // ALLOWDISPLAYPICTURETHROUGHCS
        std::function<bool(const std::string& user)> isContact;
        std::function<void(const std::string& user)> announce;  // the picture of `user` is stored
    };
    CDisplayPictureReceiver(IPictureTransfer& transfer, std::string peer, TEnvironment environment);

    // The peer offers a file of `size` bytes over a session in `state`
    // (`ready` whether it is ready).
    void OnOffer(uint64_t size, int32_t state, bool ready);
    // `bytes` more arrived.
    void OnBytes(uint64_t bytes);
    // The transfer failed or was refused.
    void OnFailed();
    // The file is complete at the accepted path.
    void OnStored();

    bool IsFinished() const { return m_finished; }
    bool WasKept() const { return m_kept; }

private:
    void Finish();
    bool Acceptable() const;

    IPictureTransfer& m_transfer;
    std::string m_peer;
    TEnvironment m_environment;
    std::string m_path;
    uint64_t m_offered = 0;
    uint64_t m_received = 0;
    bool m_finished = false;
    bool m_kept = false;
};

class CDisplayPictureSender {
public:
    struct TEnvironment {
        std::string ownPicturePath;  // the "MyDisplayPicture" file; empty: none
        bool allowThroughServer = true;
        std::function<bool(const std::string& user)> isContact;
    };
    CDisplayPictureSender(IPictureTransfer& transfer, std::string peer, TEnvironment environment);

    // The session's new state.
    void OnSessionState(int32_t state);
    // The transfer failed, was refused or delivered: the session ends.
    void OnTransferEnded();
    // The session is gone: the sender may go.
    bool IsGone() const { return m_gone; }
    bool HasOffered() const { return m_offered; }

private:
    void Offer();

    IPictureTransfer& m_transfer;
    std::string m_peer;
    TEnvironment m_environment;
    bool m_offered = false;
    bool m_gone = false;
};

}  // namespace account

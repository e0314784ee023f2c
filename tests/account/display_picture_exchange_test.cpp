// Display pictures between two users over an in-memory transfer standing
// for the session's file transfer: what the receiver keeps and what it
// refuses, and to whom the sender offers the user's own picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "account/profile/DisplayPictureExchange.h"
#include "platform/gdi/ImageCodec.h"
#include "tests/support/Home.h"

namespace {

namespace fs = std::filesystem;
using account::CDisplayPictureReceiver;
using account::CDisplayPictureSender;

std::string PngBytes(int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFF336699);
    platform::gdi::HBITMAP bitmap = platform::gdi::CreateBitmapFromPixels(width, height, pixels.data());
    std::string bytes;
    EXPECT_TRUE(platform::gdi::EncodeImage(bitmap, platform::gdi::ImageFormat::Png, &bytes));
    platform::gdi::DeleteObject(bitmap);
    return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One session's transfer, both ends in memory: the sender's offer reaches
// the receiver, which accepts into its path; the bytes then arrive in
// pieces. `declared` lets the sending side lie about the size.
class MemoryTransfer {
public:
    struct End final : account::IPictureTransfer {
        MemoryTransfer* link = nullptr;
        bool sending = false;
        bool SendFile(const std::string& path) override { return link->Offer(path); }
        void Accept(const std::string& path) override { link->accepted = path; }
        void Reject() override { link->rejected = true; }
        void Close() override { ++link->closes; }
    };
    MemoryTransfer() {
        sender.link = receiverEnd.link = this;
        sender.sending = true;
    }
    bool Offer(const std::string& path) {
        if (!fs::exists(path)) return false;
        bytes = ReadFile(path);
        offered = true;
        return true;
    }
    // Carries what was offered to `receiver` over a session in `state`.
    void Carry(CDisplayPictureReceiver& receiver, int32_t state = account::pssDirect, int64_t declared = -1) {
        receiver.OnOffer(declared >= 0 ? uint64_t(declared) : bytes.size(), state, true);
        if (accepted.empty()) return;
        std::ofstream out(accepted, std::ios::binary);
        for (size_t at = 0; at < bytes.size() && !receiver.IsFinished(); at += 4096) {
            const std::string piece = bytes.substr(at, 4096);
            out << piece;
            out.flush();
            receiver.OnBytes(piece.size());
        }
        out.close();
        if (!receiver.IsFinished()) receiver.OnStored();
    }
    End sender, receiverEnd;
    std::string bytes, accepted;
    bool offered = false, rejected = false;
    int closes = 0;
};

class PictureExchange : public ::testing::Test {
protected:
    CDisplayPictureReceiver::TEnvironment AliceSide() {
        CDisplayPictureReceiver::TEnvironment e;
        e.cacheFolder = (home.Path() / "alice" / "Display Pictures").string();
        e.isContact = [](const std::string& user) { return user == "bob" || user == "b*b"; };
        e.announce = [this](const std::string& user) { announced.push_back(user); };
        return e;
    }
    CDisplayPictureSender::TEnvironment BobSide(const std::string& picture) {
        CDisplayPictureSender::TEnvironment e;
        e.ownPicturePath = picture;
        e.isContact = [](const std::string& user) { return user == "alice"; };
        return e;
    }
    fs::path Picture(const std::string& bytes) {
        const fs::path path = home.Path() / "bob-own.png";
        WriteFile(path, bytes);
        return path;
    }
    testsupport::TemporaryFolder home;
    std::vector<std::string> announced;
};

TEST_F(PictureExchange, BobsPictureReachesAlicesCacheAndIsAnnounced) {
    MemoryTransfer transfer;
    CDisplayPictureSender sender(transfer.sender, "alice", BobSide(Picture(PngBytes(96, 96)).string()));
    CDisplayPictureReceiver receiver(transfer.receiverEnd, "bob", AliceSide());
    sender.OnSessionState(account::pssDirect);
    ASSERT_TRUE(transfer.offered);
    transfer.Carry(receiver);
    EXPECT_TRUE(receiver.WasKept());
    const fs::path stored = fs::path(AliceSide().cacheFolder) / "bob.png";
    EXPECT_EQ(ReadFile(stored), PngBytes(96, 96));
    EXPECT_EQ(announced, std::vector<std::string>{"bob"});
    EXPECT_EQ(transfer.closes, 1);  // the receiver ends the session
    sender.OnSessionState(account::pssGone);
    EXPECT_TRUE(sender.IsGone());
}

TEST_F(PictureExchange, OffersOf51200BytesOrMoreAreRefused) {
    for (const auto& [size, taken] : {std::pair{51199, true}, std::pair{51200, false}}) {
        MemoryTransfer transfer;
        CDisplayPictureReceiver receiver(transfer.receiverEnd, "bob", AliceSide());
        receiver.OnOffer(uint64_t(size), account::pssDirect, true);
        EXPECT_EQ(!transfer.accepted.empty(), taken) << size;
        EXPECT_EQ(transfer.rejected, !taken) << size;
    }
}

TEST_F(PictureExchange, WhatIsNoSmallPngOrMoreThanOfferedIsNotKept) {
    std::string jpeg;
    {
        std::vector<uint32_t> pixels(16 * 16, 0xFF000000);
        platform::gdi::HBITMAP bitmap = platform::gdi::CreateBitmapFromPixels(16, 16, pixels.data());
        ASSERT_TRUE(platform::gdi::EncodeImage(bitmap, platform::gdi::ImageFormat::Jpeg, &jpeg));
        platform::gdi::DeleteObject(bitmap);
    }
    struct Case {
        const char* what;
        std::string bytes;
        int64_t declared;
    };
    for (const Case& c :
         {Case{"a JPEG", jpeg, -1}, Case{"a PNG too wide", PngBytes(1025, 4), -1},
          Case{"no picture", std::string(5000, 'x'), -1}, Case{"more than offered", PngBytes(96, 96), 100}}) {
        SCOPED_TRACE(c.what);
        MemoryTransfer transfer;
        transfer.bytes = c.bytes;
        CDisplayPictureReceiver receiver(transfer.receiverEnd, "bob", AliceSide());
        transfer.Carry(receiver, account::pssDirect, c.declared);
        EXPECT_TRUE(receiver.IsFinished());
        EXPECT_FALSE(receiver.WasKept());
        EXPECT_FALSE(fs::exists(transfer.accepted));
        EXPECT_TRUE(announced.empty());
    }
}

TEST_F(PictureExchange, ThroughTheServerOnlyWhenTheServiceAllowsIt) {
    for (const bool allowed : {true, false}) {
        MemoryTransfer transfer;
        CDisplayPictureSender::TEnvironment bob = BobSide(Picture(PngBytes(8, 8)).string());
        bob.allowThroughServer = allowed;
        CDisplayPictureSender sender(transfer.sender, "alice", bob);
        sender.OnSessionState(account::pssThroughServer);
        EXPECT_EQ(transfer.offered, allowed);
        EXPECT_EQ(transfer.closes, allowed ? 0 : 1);
        CDisplayPictureReceiver::TEnvironment alice = AliceSide();
        alice.allowThroughServer = allowed;
        CDisplayPictureReceiver receiver(transfer.receiverEnd, "bob", alice);
        receiver.OnOffer(100, account::pssThroughServer, true);
        EXPECT_EQ(transfer.rejected, !allowed);
    }
}

TEST_F(PictureExchange, OnlyContactsAreServedAndStrangersAreNotAnnounced) {
    MemoryTransfer toStranger;
    CDisplayPictureSender sender(toStranger.sender, "mallory", BobSide(Picture(PngBytes(8, 8)).string()));
    sender.OnSessionState(account::pssDirect);
    EXPECT_FALSE(toStranger.offered);
    EXPECT_EQ(toStranger.closes, 1);

    // A stranger's picture is kept under a name of its own, without a word.
    MemoryTransfer fromStranger;
    fromStranger.bytes = PngBytes(8, 8);
    CDisplayPictureReceiver receiver(fromStranger.receiverEnd, "../eve", AliceSide());
    fromStranger.Carry(receiver);
    EXPECT_TRUE(receiver.WasKept());
    EXPECT_EQ(fs::path(fromStranger.accepted).parent_path(), fs::path(AliceSide().cacheFolder));
    EXPECT_TRUE(announced.empty());
}

TEST_F(PictureExchange, AStarInTheUserNameIsWrittenAsAnAt) {
    EXPECT_EQ(account::PeerPicturePath("/c", "b*b"), "/c/b@b.png");
    EXPECT_EQ(account::PeerPicturePath("/c", "bob"), "/c/bob.png");
    EXPECT_EQ(fs::path(account::PeerPicturePath("/c", "..")).parent_path(), fs::path("/c"));
}

}  // namespace

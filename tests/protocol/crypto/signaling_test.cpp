// The signalling cipher: containers, keys, message mode and stream mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto_test_support.h"
#include "protocol/crypto/Rc4.h"
#include "protocol/crypto/SignalingEncryption.h"

namespace crypto_test {
namespace {

using Blob = CVoipSignalingTypes::IECryptoKeyV1;

// Checks the signalling cipher from the key files on disk up to the encrypted bytes. The tests on
// CryptoTest look at how a key pair is stored, shared, exported and refused. The tests on this
// fixture start with m_client, m_service and m_call already holding one session key, and compare
// results with plain text XORed with m_stream, the expected key stream. Message mode restarts that
// stream for every message, while stream mode keeps a sending and a receiving position in each
// object, so the order of stream calls matters until ResetStreams.
class KeyedPairTest : public KeyedTest {
protected:
    // Key-stream bytes [from, from + length).
    Bytes Stream(size_t from, size_t length) const {
        // Precondition: m_stream holds at least from + length bytes. The furthest range asked for
        // in these tests is 0 to 1400, for the longest message.
        return Bytes(m_stream.begin() + static_cast<std::ptrdiff_t>(from),
                     m_stream.begin() + static_cast<std::ptrdiff_t>(from + length));
    }
    static Bytes Payload(size_t length, uint8_t seed) {
        Bytes b(length);
        // The cast wraps at 256 and 7 is odd, so the pattern repeats only after 256 bytes: seed 3
        // gives 3, 10, 17 and so on.
        for (size_t n = 0; n < length; ++n) b[n] = static_cast<uint8_t>(seed + n * 7);
        return b;
    }
    static Bytes Xor(Bytes a, const Bytes& b) {
        // b must be at least as long as a, whose length sets the loop. a is a copy, so the
        // caller's bytes stay as they were.
        for (size_t n = 0; n < a.size(); ++n) a[n] ^= b[n];
        return a;
    }
};

TEST_F(CryptoTest, ContainerKeepsItsPairFromOneObjectToTheNextInPrivateFiles) {
    uint8_t first[100], second[100];
    uint32_t firstLength = 0, secondLength = 0;
    {
        // This object lives only inside the block, so the second one below has to find the pair in
        // the container's files.
        CSignalingEncryption a;
        ASSERT_TRUE(a.Init(kSignalingKeyContainer, PROV_RSA_FULL));
        EXPECT_FALSE(a.Init(kSignalingKeyContainer, PROV_RSA_FULL)) << "a second Init fails";
        EXPECT_EQ(a.GetLastError(), static_cast<uint32_t>(ECryptoError::AlreadyInitialised));
        ASSERT_TRUE(a.GetPublicKeyBlob(first, sizeof(first), firstLength));
    }
    CSignalingEncryption b;
    ASSERT_TRUE(b.Init(kSignalingKeyContainer, PROV_RSA_FULL));
    ASSERT_TRUE(b.GetPublicKeyBlob(second, sizeof(second), secondLength));
    EXPECT_EQ(ToHex(first, firstLength), ToHex(second, secondLength));

    const fs::path folder = KeysFolder() / kSignalingKeyContainer;
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(folder / "exchange.pem"), 0600u);
    EXPECT_EQ(Mode(KeysFolder()), 0700u);
}

TEST_F(CryptoTest, TwoGeneratorsAtOnceAgreeOnTheFirstStoredPair) {
    protocol_crypto::CKeyContainer one, two;
    ASSERT_TRUE(one.Open("race", true));
    ASSERT_TRUE(two.Open("race", false));
    protocol_crypto::PkeyPtr first = one.GenerateKey(protocol_crypto::EKeySlot::Exchange, 512);
    // The second request must hand back the pair already stored. If it replaced the pair, the
    // first caller would go on with a key that no longer matches the disk.
    protocol_crypto::PkeyPtr second = two.GenerateKey(protocol_crypto::EKeySlot::Exchange, 512);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(EVP_PKEY_eq(first.get(), second.get()), 1);
    protocol_crypto::PkeyPtr stored = one.GetKey(protocol_crypto::EKeySlot::Exchange);
    ASSERT_TRUE(stored);
    EXPECT_EQ(EVP_PKEY_eq(first.get(), stored.get()), 1);
    // No temporary files are left behind.
    size_t files = 0;
    // is_regular_file adds 0 or 1 for each entry, so the sum is the number of files in the
    // container.
    for (const auto& entry : fs::directory_iterator(KeysFolder() / "race")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(CryptoTest, ConfigFolderBehindASymbolicLinkServesButALinkedContainerDoesNot) {
    // TALMO_HOME reached through a link: fine.
    fs::create_directories(Home() / "real");
    fs::create_symlink(Home() / "real", Home() / "linked");
    {
        testsupport::ScopedEnvironment linked;
        linked.Set("TALMO_HOME", (Home() / "linked").string());
        CSignalingEncryption e;
        EXPECT_TRUE(e.Init(kSignalingKeyContainer, PROV_RSA_FULL));
        EXPECT_TRUE(e.LoadExchangeKey());
    }
    // Looked up through the real folder, which shows that the key was written behind the link.
    EXPECT_TRUE(fs::exists(Home() / "real" / ".config" / "talmo" / "keys" / kSignalingKeyContainer / "exchange.pem"));

    // A container folder that is a link to somewhere else: refused.
    fs::create_directories(KeysFolder());
    fs::create_directories(Home() / "elsewhere");
    // Here the link is the container folder itself, not a parent of the key folder as above.
    fs::create_symlink(Home() / "elsewhere", KeysFolder() / "linked");
    CSignalingEncryption e;
    EXPECT_FALSE(e.Init("linked", PROV_RSA_FULL));
}

TEST_F(CryptoTest, ContainerNamesThatLeaveTheKeyFolderAreRefused) {
    // None of these names a direct child of the key folder: they stand for its parent, the folder
    // itself, or a path with a separator in it.
    for (const char* name : {"..", ".", "a/b", "../x"}) {
        CSignalingEncryption e;
        EXPECT_FALSE(e.Init(name, PROV_RSA_FULL)) << name;
    }
}

TEST_F(CryptoTest, PublicKeyBlobAndTextRespectTheirLimits) {
    CSignalingEncryption e;
    uint8_t buffer[100];
    // 7 is a marker: a refused export must leave the length alone, just as it leaves the 0xEE
    // bytes in the buffer.
    uint32_t length = 7;
    EXPECT_FALSE(e.GetPublicKeyBlob(buffer, sizeof(buffer), length)) << "before Init";
    ASSERT_TRUE(e.Init(kSignalingKeyContainer, PROV_RSA_FULL));
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    // The blob of a 512-bit pair takes 84 bytes, 20 of headers and 64 of modulus, so 83 is one
    // byte short.
    EXPECT_FALSE(e.GetPublicKeyBlob(buffer, 83, length));
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(buffer[0], 0xEE) << "the buffer stays untouched";

    std::string text = "PK:";
    // The digits go after what text already holds: 3 characters of prefix and 84 bytes at two
    // digits each make 171, well under the limit of 510.
    ASSERT_TRUE(e.GetPublicKeyText(text, 507 + 3));
    EXPECT_EQ(text.size(), 3u + 168u);
    ASSERT_TRUE(e.GetPublicKeyBlob(buffer, sizeof(buffer), length));
    EXPECT_EQ(text.substr(3), ToHex(buffer, length));
    std::string cut;
    // 50 bytes give 100 digits, which still fit; the 51st takes the text to 102 and ends the call.
    // The partial text stays in the string, so a caller must check the result before using it.
    EXPECT_FALSE(e.GetPublicKeyText(cut, 100));
    EXPECT_EQ(cut.size(), 102u) << "false after the 51st byte";
}

TEST_F(CryptoTest, LargerPairInTheContainerGivesABlobThatDoesNotFitTheMessageField) {
    CSignalingEncryption stored;
    ASSERT_TRUE(stored.OpenStoredSecretKey());  // a 1024-bit pair
    CSignalingEncryption e;
    // The container already has a pair, so Init takes over the 1024-bit one and makes no smaller
    // pair of its own.
    ASSERT_TRUE(e.Init(kStoredSecretKeyContainer, PROV_RSA_FULL));
    Blob blob;
    EXPECT_FALSE(e.GetPublicKeyBlob(blob));
    EXPECT_EQ(blob.Length, 0u);
    uint8_t big[200];
    uint32_t length = 0;
    ASSERT_TRUE(e.GetPublicKeyBlob(big, sizeof(big), length));
    // 20 bytes of headers and 128 of modulus. With enough room the same pair exports normally, so
    // the refusal above was about size alone.
    EXPECT_EQ(length, 148u);
}

TEST_F(CryptoTest, EveryKeyedOperationFailsWithoutItsKeyAndLeavesTheData) {
    CSignalingEncryption e;
    ASSERT_TRUE(e.Init(kSignalingKeyContainer, PROV_RSA_FULL));
    CSignalingEncryption peer;
    ASSERT_TRUE(peer.Init("peer", PROV_RSA_FULL));
    Blob peerKey, answer;
    ASSERT_TRUE(peer.GetPublicKeyBlob(peerKey));
    const Bytes plain = Bytes(20, 0x42);
    Bytes data = plain;
    // Init has opened a key pair, but there is no session key yet, and that is what these calls
    // need.
    EXPECT_FALSE(e.Encrypt(data.data(), 20, true, 0));
    EXPECT_FALSE(e.Encrypt(data.data(), 20, false, 0));
    EXPECT_FALSE(e.Decrypt(data.data(), 20, false, 0));
    EXPECT_FALSE(e.DecryptRtpPayload(data.data(), 20, 1, 0));
    EXPECT_EQ(e.GetLastError(), static_cast<uint32_t>(ECryptoError::NoKey));
    // The called side of a peer exchange: messages and media (stream mode)
    // both ways with the key it made, and the caller that imports the
    // answer reads what it sent and is read by it.
    ASSERT_TRUE(e.CreateSessionKey(peerKey, answer));
    EXPECT_TRUE(e.Encrypt(data.data(), 20, true, 0));
    EXPECT_TRUE(e.Decrypt(data.data(), 20, true, 0));
    // This covers the refused calls above as well: had one of them changed data, the round trip
    // would return the changed bytes and not plain.
    EXPECT_EQ(data, plain);
    ASSERT_TRUE(peer.ImportPeerKey(answer));
    Bytes media = plain;
    ASSERT_TRUE(e.Encrypt(media.data(), 20, false, 0));
    EXPECT_NE(media, plain);
    ASSERT_TRUE(peer.DecryptRtpPayload(media.data(), 20, 1, 0));
    EXPECT_EQ(media, plain);
    // The sending stream of peer is separate from the receiving stream it has just used, so it
    // still starts at position 0, as does the receiving stream of e.
    ASSERT_TRUE(peer.Encrypt(media.data(), 20, false, 0));
    ASSERT_TRUE(e.DecryptRtpPayload(media.data(), 20, 1, 0));
    EXPECT_EQ(media, plain);
    // Too small an answer buffer: no key changes hands.
    CSignalingEncryption fresh;
    ASSERT_TRUE(fresh.Init("fresh", PROV_RSA_FULL));
    uint8_t small[75];
    uint32_t length = 0;
    EXPECT_FALSE(fresh.CreateSessionKey(peerKey.Key.data(), peerKey.Length, small, sizeof(small), length));
    // The failed exchange must not leave a usable key behind, so encryption fails just as it does
    // before any exchange.
    EXPECT_FALSE(fresh.Encrypt(data.data(), 20, true, 0));
}

TEST_F(KeyedPairTest, MessageModeUsesTheFirstKeyStreamBytesForEveryMessage) {
    struct Case {
        size_t length;
    } cases[] = {{1}, {16}, {203}, {1400}};
    for (const Case& c : cases) {
        const Bytes plain = Payload(c.length, 3);
        Bytes one = plain, two = plain;
        ASSERT_TRUE(m_client.Encrypt(one.data(), static_cast<uint32_t>(c.length), true, 0));
        // Message mode ignores the offset: 12345 must give the same bytes as 0 above.
        ASSERT_TRUE(m_client.Encrypt(two.data(), static_cast<uint32_t>(c.length), true, 12345));
        EXPECT_EQ(one, two) << "same key, same plain text: same cipher text";
        EXPECT_EQ(one, Xor(plain, Stream(0, c.length)));
        // The other side and a call with the same key read it.
        Bytes back = one;
        ASSERT_TRUE(m_service.Decrypt(back.data(), static_cast<uint32_t>(c.length), true, 0));
        EXPECT_EQ(back, plain);
        back = one;
        ASSERT_TRUE(m_call.Decrypt(back.data(), static_cast<uint32_t>(c.length), true, 0));
        EXPECT_EQ(back, plain);
    }
}

// Stream mode: where in the key stream each payload lands, sending and
// receiving, for a run of (offset, length) steps.
TEST_F(KeyedPairTest, StreamModeKeyStreamPositions) {
    // Expected positions follow one rule: when the offset lies ahead, the position advances in
    // whole payload lengths until it reaches or passes the offset. After 38 bytes at 0, offset 160
    // is 122 ahead, so four steps of 38 lead to 38 + 152 = 190. That payload ends at 228, and
    // three more steps lead to 342 for offset 320.
    struct Step {
        uint32_t offset;
        uint32_t length;
        size_t position;       // key-stream position the payload is encrypted at
        bool received = true;  // the receiver's stream mode decrypts it at its offset
    };
    // The overshoot case starts its second step at position 20: reaching offset 1000 in steps of
    // 30 takes 33 of them, so the payload lands at 20 + 990 = 1010. It ends at 1040, exactly the
    // next offset, so nothing is skipped there.
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"160-byte payloads at their time stamps", {{0, 160, 0}, {160, 160, 160}, {320, 160, 320}}},
        {"38-byte payloads advance in steps of 38", {{0, 38, 0}, {160, 38, 190}, {320, 38, 342}}},
        // The receiver refuses what lies behind its position: RTP payloads longer
        // than their samples need DecryptRtpPayload.
        {"320-byte payloads pass the time stamps", {{0, 320, 0}, {160, 320, 320, false}}},
        {"an offset behind the position skips nothing", {{0, 100, 0}, {50, 100, 100, false}}},
        {"a gap not a multiple of the length overshoots", {{0, 20, 0}, {1000, 30, 1010}, {1040, 20, 1040}}},
        {"a start past 0", {{480, 160, 480}, {640, 160, 640}}},
    };
    for (const Case& c : cases) {
        // The cases share the fixture's objects, so both ends must return to position 0 or the
        // expected positions would be off from the second case on.
        m_client.ResetStreams();
        m_call.ResetStreams();
        for (const Step& s : c.steps) {
            const Bytes plain = Payload(s.length, static_cast<uint8_t>(s.offset));
            Bytes data = plain;
            ASSERT_TRUE(m_client.Encrypt(data.data(), s.length, false, s.offset)) << c.what;
            EXPECT_EQ(data, Xor(plain, Stream(s.position, s.length))) << c.what << " at offset " << s.offset;
            EXPECT_EQ(m_client.GetSendPosition(), s.position + s.length) << c.what;
            const Bytes sent = data;
            // The receiver follows the same step rule and lands where the sender did, even after
            // an overshoot. If the offset is behind its position it refuses, and the data must
            // still be the cipher text.
            EXPECT_EQ(m_call.Decrypt(data.data(), s.length, false, s.offset), s.received) << c.what;
            EXPECT_EQ(data, s.received ? plain : sent) << c.what << " round trip at offset " << s.offset;
        }
    }
}

TEST_F(KeyedPairTest, StreamModeReceiverRefusesOffsetsBehindOrTooFarAhead) {
    Bytes data = Payload(160, 1);
    const Bytes before = data;
    ASSERT_TRUE(m_client.Decrypt(data.data(), 160, false, 0));
    // The first call decrypted in place, so the input is restored before the refusals are compared
    // with it.
    data = before;
    EXPECT_FALSE(m_client.Decrypt(data.data(), 160, false, 100)) << "behind the position";
    EXPECT_EQ(data, before);
    EXPECT_EQ(m_client.GetReceivePosition(), 160u);
    EXPECT_EQ(m_client.GetLastError(), static_cast<uint32_t>(ECryptoError::Refused));
    // The position is 160, so this offset is exactly 4800000 ahead and refused; 4799999 ahead,
    // below, is still accepted.
    EXPECT_FALSE(m_client.Decrypt(data.data(), 160, false, 160 + 4800000));
    EXPECT_EQ(data, before);
    EXPECT_EQ(m_client.GetReceivePosition(), 160u);
    // With a length of 1 the skip lands exactly on the offset, and the byte read then takes the
    // position to 4800160.
    ASSERT_TRUE(m_client.Decrypt(data.data(), 1, false, 160 + 4799999));
    EXPECT_EQ(m_client.GetReceivePosition(), 160u + 4799999u + 1u);
}

TEST_F(KeyedPairTest, EmptyStreamPayloadsChangeNothing) {
    uint8_t none = 0;
    // Skips are counted in payload lengths, so an empty payload has no step to advance by. The
    // call succeeds, and offset 5000 moves neither position.
    EXPECT_TRUE(m_client.Encrypt(&none, 0, false, 5000));
    EXPECT_TRUE(m_client.Decrypt(&none, 0, false, 5000));
    EXPECT_EQ(m_client.GetSendPosition(), 0u);
    EXPECT_EQ(m_client.GetReceivePosition(), 0u);
}

TEST_F(KeyedPairTest, ResetStreamsStartsBothStreamsAgain) {
    Bytes data = Payload(500, 9);
    ASSERT_TRUE(m_client.Encrypt(data.data(), 500, false, 0));
    ASSERT_TRUE(m_client.Decrypt(data.data(), 500, false, 0));
    m_client.ResetStreams();
    EXPECT_EQ(m_client.GetSendPosition(), 0u);
    EXPECT_EQ(m_client.GetReceivePosition(), 0u);
    const Bytes plain = Payload(64, 4);
    data = plain;
    ASSERT_TRUE(m_client.Encrypt(data.data(), 64, false, 0));
    // Comparing the bytes shows that the cipher itself is back at the start of the key stream, not
    // just the reported position.
    EXPECT_EQ(data, Xor(plain, Stream(0, 64)));
    data = plain;
    ASSERT_TRUE(m_client.Decrypt(data.data(), 64, false, 0));
    EXPECT_EQ(data, Xor(plain, Stream(0, 64)));
}

TEST_F(KeyedPairTest, ANewKeyLeavesTheStreamPositions) {
    Bytes data = Payload(100, 2);
    ASSERT_TRUE(m_client.Encrypt(data.data(), 100, false, 0));
    Blob publicKey, sessionKey;
    ASSERT_TRUE(m_client.GetPublicKeyBlob(publicKey));
    ASSERT_TRUE(m_service.CreateSessionKey(publicKey, sessionKey));
    ASSERT_TRUE(m_client.ImportPeerKey(sessionKey));
    // Importing a key does not rewind: the position stays at the 100 bytes sent under the previous
    // key. Going back to 0 is a separate step, ResetStreams.
    EXPECT_EQ(m_client.GetSendPosition(), 100u);
}

}  // namespace
}  // namespace crypto_test

// The key blobs against OpenSSL's own tools: a public-key blob we write is
// read by "openssl rsa -inform MSBLOB", a session key we wrap is unwrapped by
// "openssl pkeyutl", and we unwrap what OpenSSL wrapped.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>

#include "crypto_test_support.h"
#include "protocol/crypto/KeyBlobs.h"
#include "protocol/crypto/Rc4.h"
#include "protocol/crypto/SignalingEncryption.h"

namespace crypto_test {
namespace {

using protocol_crypto::PkeyPtr;

// Public and session keys cross between the project's code and the openssl command line through
// files in the scratch folder, and the results are compared as PEM or hex text. In the session-key
// tests one CSignalingEncryption object holds an RSA key pair while another, or openssl, wraps an
// RC4 key under its public half. RSA numbers lie little-endian in the blobs and big-endian in
// openssl's files, so the wrapped key is reversed on the way across. Two further tests alter good
// blobs and expect a refusal, for session keys without loss of the key in use.
std::string PublicPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The memory still belongs to the BIO and is not null-terminated, so it is copied by length
    // before BIO_free releases it.
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

// The message-mode cipher text of `plain` under a raw RC4 key.
Bytes Rc4Of(const Bytes& key, Bytes plain) {
    // A new cipher starts at key-stream position 0. Process works in place, on this function's own
    // copy of `plain`, so the caller's bytes stay as they were.
    protocol_crypto::CRc4 rc4;
    EXPECT_TRUE(rc4.SetKey(key.data(), key.size()));
    rc4.Process(plain.data(), plain.size());
    return plain;
}

class KeyBlobTest : public CryptoTest {
protected:
    void SetUp() override {
        CryptoTest::SetUp();
        // A skip in SetUp keeps the test body from running, so without openssl the whole fixture
        // is skipped, even the tests that run no command.
        if (!HaveCommand("openssl")) GTEST_SKIP() << "openssl is not installed (scripts/deps.sh)";
    }
    // The private key of a container as a PEM file. Tests call GetPublicKeyBlob or LoadExchangeKey
    // on the container's object before they hand this path to openssl.
    fs::path ExchangePem(const std::string& container) const { return KeysFolder() / container / "exchange.pem"; }
};

TEST_F(KeyBlobTest, PublicKeyBlobIsReadByOpenSsl) {
    CSignalingEncryption ours;
    ASSERT_TRUE(ours.Init("A", PROV_RSA_FULL));
    uint8_t blob[100] = {};
    uint32_t length = 0;
    ASSERT_TRUE(ours.GetPublicKeyBlob(blob, sizeof(blob), length));
    // 20 header bytes plus a 512-bit modulus of 64 bytes. The buffer is larger, so from here on
    // `length` and not sizeof(blob) says how much counts.
    ASSERT_EQ(length, 84u);
    // Header: PUBLICKEYBLOB, version 2, RSA key exchange, "RSA1", 512 bits, 65537.
    EXPECT_EQ(ToHex(blob, 20),
              "0602000000a40000"
              "525341310002000001000100");
    WriteFile(Scratch("pub.blob"), blob, length);

    std::string text, pem;
    ASSERT_TRUE(
        RunCommand("openssl rsa -pubin -inform MSBLOB -in '" + Scratch("pub.blob").string() + "' -text -noout", &text));
    EXPECT_NE(text.find("Public-Key: (512 bit)"), std::string::npos) << text;
    EXPECT_NE(text.find("Exponent: 65537"), std::string::npos) << text;
    // The same key as the private key in the container.
    ASSERT_TRUE(
        RunCommand("openssl rsa -pubin -inform MSBLOB -in '" + Scratch("pub.blob").string() + "' -pubout", &pem));
    std::string fromPrivate;
    // Both commands print the public half in the same PEM form, so equal text means equal modulus
    // and exponent.
    ASSERT_TRUE(RunCommand("openssl rsa -in '" + ExchangePem("A").string() + "' -pubout", &fromPrivate));
    EXPECT_EQ(pem, fromPrivate);
}

TEST_F(KeyBlobTest, PublicKeyBlobWrittenByOpenSslIsRead) {
    const fs::path pem = Scratch("key.pem"), blob = Scratch("key.blob");
    ASSERT_TRUE(RunCommand("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out '" + pem.string() + "'"));
    ASSERT_TRUE(
        RunCommand("openssl rsa -in '" + pem.string() + "' -pubout -outform MSBLOB -out '" + blob.string() + "'"));
    const Bytes bytes = ReadFile(blob);
    // 20 header bytes plus 1024 / 8 = 128 of modulus. With a key size other than 512 bits, the
    // reader has to follow the bit count in the header.
    ASSERT_EQ(bytes.size(), 148u);
    PkeyPtr key = protocol_crypto::ReadPublicKeyBlob(bytes.data(), bytes.size());
    ASSERT_TRUE(key);
    std::string expected;
    ASSERT_TRUE(RunCommand("openssl rsa -in '" + pem.string() + "' -pubout", &expected));
    EXPECT_EQ(PublicPem(key.get()), expected);
    // And written back byte for byte.
    Bytes again;
    ASSERT_TRUE(protocol_crypto::WritePublicKeyBlob(key.get(), again));
    EXPECT_EQ(ToHex(again), ToHex(bytes));
}

TEST_F(KeyBlobTest, MalformedPublicKeyBlobsAreRefused) {
    PkeyPtr key = protocol_crypto::GenerateRsaKey(512);
    ASSERT_TRUE(key);
    Bytes good;
    ASSERT_TRUE(protocol_crypto::WritePublicKeyBlob(key.get(), good));
    // The unchanged blob must be accepted first, otherwise the refusals below would prove nothing
    // about the changed byte.
    ASSERT_TRUE(protocol_crypto::ReadPublicKeyBlob(good.data(), good.size()));
    // Each case overwrites one byte at offset `at`. Numbers are little-endian: 512 bits are stored
    // as 00 02 00 00, so 0x08 at byte 12 claims 0x0208 = 520 bits, which 64 bytes can't hold. Byte
    // 16 turns the exponent 65537 into 65538, byte 20 is the lowest byte of the modulus, and byte
    // 83 is its highest, so a zero there leaves fewer than 512 bits.
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"type", 0, 0x07},           {"version", 1, 3},          {"reserved", 2, 1},
        {"algorithm", 5, 0x66},      {"magic", 11, '2'},         {"bits", 12, 0x08},
        {"even exponent", 16, 0x02}, {"even modulus", 20, 0x02}, {"short modulus", 83, 0x00},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(protocol_crypto::ReadPublicKeyBlob(bad.data(), bad.size())) << c.what;
    }
    // The lengths stand for nothing at all, a header one byte short, a header without modulus, a
    // modulus one byte short, and one surplus zero byte. The size must match exactly, not merely
    // suffice.
    for (size_t length : {size_t{0}, size_t{19}, size_t{20}, size_t{83}, size_t{85}}) {
        Bytes cut = good;
        cut.resize(length);
        EXPECT_FALSE(protocol_crypto::ReadPublicKeyBlob(cut.data(), cut.size())) << length;
    }
}

TEST_F(KeyBlobTest, SessionKeyWeWrapIsUnwrappedByOpenSsl) {
    CSignalingEncryption holder, creator;
    ASSERT_TRUE(holder.Init("holder", PROV_RSA_FULL));
    ASSERT_TRUE(creator.Init("creator", PROV_RSA_FULL));
    CVoipSignalingTypes::IECryptoKeyV1 publicKey, answer;
    ASSERT_TRUE(holder.GetPublicKeyBlob(publicKey));
    ASSERT_TRUE(creator.CreateSessionKey(publicKey, answer));
    // 12 header bytes plus one RSA block, which is as long as the 512-bit modulus: 64 bytes.
    ASSERT_EQ(answer.Length, 76u);
    // SIMPLEBLOB, version 2, RC4, under RSA key exchange.
    EXPECT_EQ(ToHex(answer.Key.data(), 12),
              "0102000001680000"
              "00a40000");

    // The encrypted key is little-endian; OpenSSL wants it big-endian.
    Bytes wrapped(answer.Key.begin() + 12, answer.Key.begin() + answer.Length);
    std::reverse(wrapped.begin(), wrapped.end());
    WriteFile(Scratch("wrapped.bin"), wrapped);
    ASSERT_TRUE(RunCommand("openssl pkeyutl -decrypt -inkey '" + ExchangePem("holder").string() + "' -in '" +
                           Scratch("wrapped.bin").string() + "' -out '" + Scratch("key.bin").string() + "'"));
    const Bytes key = ReadFile(Scratch("key.bin"));
    ASSERT_EQ(key.size(), 16u);

    // The creator's message key is that key, and the holder imports it.
    const Bytes plain = {'h', 'e', 'l', 'l', 'o', ' ', 's', 'e', 'r', 'v', 'e', 'r'};
    Bytes message = plain;
    // The comparison is with a fresh RC4 run, so message mode has to start at the beginning of the
    // key stream.
    ASSERT_TRUE(creator.Encrypt(message.data(), static_cast<uint32_t>(message.size()), true, 0));
    EXPECT_EQ(ToHex(message), ToHex(Rc4Of(key, plain)));
    // The holder unwraps the blob with its private key. This has to come before Decrypt, which
    // then works in place and must give the plain text back.
    ASSERT_TRUE(holder.ImportPeerKey(answer));
    ASSERT_TRUE(holder.Decrypt(message.data(), static_cast<uint32_t>(message.size()), true, 0));
    EXPECT_EQ(ToHex(message), ToHex(plain));
}

TEST_F(KeyBlobTest, SessionKeyOpenSslWrappedIsUnwrappedByUs) {
    CSignalingEncryption holder;
    ASSERT_TRUE(holder.Init("holder", PROV_RSA_FULL));
    ASSERT_TRUE(holder.LoadExchangeKey());
    const Bytes key = FromHex("00112233445566778899aabbccddeeff");
    WriteFile(Scratch("key.bin"), key);
    ASSERT_TRUE(RunCommand("openssl rsa -in '" + ExchangePem("holder").string() + "' -pubout -out '" +
                           Scratch("pub.pem").string() + "'"));
    ASSERT_TRUE(RunCommand("openssl pkeyutl -encrypt -pubin -inkey '" + Scratch("pub.pem").string() +
                           "' -pkeyopt rsa_padding_mode:pkcs1 -in '" + Scratch("key.bin").string() + "' -out '" +
                           Scratch("wrapped.bin").string() + "'"));
    Bytes wrapped = ReadFile(Scratch("wrapped.bin"));
    ASSERT_EQ(wrapped.size(), 64u);
    // The opposite direction to the test above: openssl's big-endian block becomes little-endian
    // before it goes behind the 12-byte header, 76 bytes in all.
    std::reverse(wrapped.begin(), wrapped.end());
    Bytes blob = FromHex(
        "0102000001680000"
        "00a40000");
    blob.insert(blob.end(), wrapped.begin(), wrapped.end());
    ASSERT_TRUE(holder.ImportPeerKey(blob.data(), static_cast<uint32_t>(blob.size())));

    // 300 bytes take the cipher once round its 256-byte state and beyond.
    const Bytes plain(300, 0x5A);
    for (bool whole : {true, false}) {
        Bytes data = plain;
        // Stream mode keeps its position between calls. Starting both modes from the beginning
        // with offset 0 lets one expected cipher text serve for both.
        holder.ResetStreams();
        ASSERT_TRUE(holder.Encrypt(data.data(), static_cast<uint32_t>(data.size()), whole, 0));
        EXPECT_EQ(ToHex(data), ToHex(Rc4Of(key, plain))) << (whole ? "message mode" : "stream mode");
    }
}

TEST_F(KeyBlobTest, SessionKeyBlobsThatAreNotOursAreRefusedAndKeepTheKey) {
    CSignalingEncryption holder, other, creator;
    ASSERT_TRUE(holder.Init("holder", PROV_RSA_FULL));
    ASSERT_TRUE(other.Init("other", PROV_RSA_FULL));
    ASSERT_TRUE(creator.Init("creator", PROV_RSA_FULL));
    CVoipSignalingTypes::IECryptoKeyV1 holderKey, otherKey, good, forOther;
    ASSERT_TRUE(holder.GetPublicKeyBlob(holderKey));
    ASSERT_TRUE(other.GetPublicKeyBlob(otherKey));
    ASSERT_TRUE(creator.CreateSessionKey(holderKey, good));
    ASSERT_TRUE(holder.ImportPeerKey(good));
    Bytes before(32, 1);
    // These 32 encrypted bytes serve as a fingerprint of the imported key: the same plain text
    // gives them again only while that key is in use.
    ASSERT_TRUE(holder.Encrypt(before.data(), 32, true, 0));

    CSignalingEncryption creator2;
    ASSERT_TRUE(creator2.Init("creator", PROV_RSA_FULL));
    // This blob is well formed in header and length, but wrapped for `other`, so the holder's
    // private key does not fit it.
    ASSERT_TRUE(creator2.CreateSessionKey(otherKey, forOther));
    struct Case {
        const char* what;
        Bytes blob;
    };
    std::vector<Case> cases;
    cases.push_back({"under another key", Bytes(forOther.Key.begin(), forOther.Key.begin() + forOther.Length)});
    // Only the first Length bytes of the key array belong to the blob.
    Bytes g(good.Key.begin(), good.Key.begin() + good.Length);
    Bytes t = g;
    t[0] = 0x06;
    cases.push_back({"wrong type", t});
    t = g;
    t[4] = 0x02;
    cases.push_back({"wrong algorithm", t});
    t = g;
    t.pop_back();
    cases.push_back({"short", t});
    t = g;
    // Byte 40 lies in the encrypted block, bytes 12 to 75, so the header still reads correctly and
    // the fault shows only on unwrapping.
    t[40] ^= 0xFF;
    cases.push_back({"damaged", t});
    cases.push_back({"empty", Bytes()});
    // The same holder goes through all cases, so each refusal must leave its key untouched for the
    // next comparison.
    for (const Case& c : cases) {
        EXPECT_FALSE(holder.ImportPeerKey(c.blob.data(), static_cast<uint32_t>(c.blob.size()))) << c.what;
        Bytes after(32, 1);
        ASSERT_TRUE(holder.Encrypt(after.data(), 32, true, 0));
        EXPECT_EQ(ToHex(after), ToHex(before)) << c.what;
    }
    CVoipSignalingTypes::IECryptoKeyV1 overlong = good;
    // The bytes are still those of the accepted blob; only the stated length changes, from 76 to
    // 101.
    overlong.Length = 101;
    EXPECT_FALSE(holder.ImportPeerKey(overlong));
}

}  // namespace
}  // namespace crypto_test

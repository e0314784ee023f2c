// The media payload cipher: the AES-CM keystream and key derivation of RFC
// 3711 (appendix B.2 and B.3), roll-over counts across the wrap, late and
// replayed packets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/crypto/AesCm.h"

namespace {

std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t length) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

TEST(AesCm, KeystreamOfRfc3711) {
    const auto key = Hex("2B7E151628AED2A6ABF7158809CF4F3C");
    const auto salt = Hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD");
    CAesCm cipher;
    ASSERT_EQ(cipher.SetKey(key.data(), true), 0);
    // Sequence 0, SSRC 0, roll-over 0: the keystream itself.
    std::vector<uint8_t> stream(0xFF02 * 16, 0);
    ASSERT_EQ(cipher.Encrypt(stream.data(), stream.size(), 0, 0, salt.data()), 0);
    EXPECT_EQ(ToHex(stream.data(), 48),
              "E03EAD0935C95E80E166B16DD92B4EB4D23513162B02D0F72A43A2FE4A5F97AB41E95B3BB0A2E8DD477901E4FCA894C0");
    EXPECT_EQ(ToHex(stream.data() + 0xFEFF * 16, 48),
              "EC8CDF7398607CB0F2D21675EA9EA1E4362B7C3C6773516318A077D7FC5073AE6A2CC3787889374FBEB4C81B17BA6C44");
}

TEST(AesCm, KeyDerivationOfRfc3711) {
    const auto masterKey = Hex("E1F97A0D3E018BE0D64FA32C06DE4139");
    const auto masterSalt = Hex("0EC675AD498AFEEBB6960B3AABE6");
    uint8_t key[16] = {};
    uint8_t salt[14] = {};
    ASSERT_EQ(CAesCmSession::DeriveKeys(masterKey.data(), masterSalt.data(), 0, key, salt), 0);
    EXPECT_EQ(ToHex(key, 16), "C61E7A93744F39EE10734AFE3FF7A087");
    EXPECT_EQ(ToHex(salt, 14), "30CBBC08863D8C85D49DB34A9AE1");
}

TEST(AesCm, SessionKeysFromAZeroSalt) {
    const auto masterKey = Hex("2B7E151628AED2A6ABF7158809CF4F3C");
    const std::vector<uint8_t> zeroSalt(14, 0);
    uint8_t key[16] = {};
    uint8_t salt[14] = {};
    ASSERT_EQ(CAesCmSession::DeriveKeys(masterKey.data(), zeroSalt.data(), 0, key, salt), 0);
    // AES-128 of the zero block (FIPS-197 key) and of the block with byte 7 = 2.
    CAesCm plain;
    ASSERT_EQ(plain.SetKey(masterKey.data(), true), 0);
    uint8_t zero[16] = {};
    uint8_t block[16] = {};
    ASSERT_EQ(plain.Transform(block, 16, zero), 0);
    EXPECT_EQ(ToHex(key, 16), ToHex(block, 16));
    uint8_t labelled[16] = {};
    labelled[7] = 2;
    uint8_t second[16] = {};
    ASSERT_EQ(plain.Transform(second, 16, labelled), 0);
    EXPECT_EQ(ToHex(salt, 14), ToHex(second, 14));
}

TEST(AesCm, RollOverAcrossTheWrap) {
    CAesCm send;
    CAesCm receive;
    const std::pair<uint16_t, uint32_t> packets[] = {{65534, 0}, {65535, 0}, {0, 1}, {1, 1}};
    for (const auto& [sequence, rollOver] : packets) {
        EXPECT_EQ(send.NextSendIndex(sequence), rollOver) << sequence;
        EXPECT_EQ(receive.NextReceiveIndex(sequence), rollOver) << sequence;
    }
    // A late packet from before the wrap keeps the count it was sent with.
    EXPECT_EQ(receive.NextReceiveIndex(65533), 0u);
    EXPECT_EQ(receive.NextReceiveIndex(2), 1u);
    // A jump of more than half the numbers from a low one is from before the wrap.
    EXPECT_EQ(receive.NextReceiveIndex(40000), 0u);
    // Counting up again, the next wrap counts.
    for (const uint16_t sequence : {20000, 40000, 60000}) EXPECT_EQ(receive.NextReceiveIndex(sequence), 1u);
    EXPECT_EQ(receive.NextReceiveIndex(5), 2u);
}

TEST(AesCmSession, ProtectUnprotectAcrossTheWrap) {
    const auto masterKey = Hex("E1F97A0D3E018BE0D64FA32C06DE4139");
    const std::vector<uint8_t> zeroSalt(14, 0);
    CAesCmSession sender;
    CAesCmSession receiver;
    ASSERT_EQ(sender.Setup(masterKey.data(), zeroSalt.data(), 0), 0);
    ASSERT_EQ(receiver.Setup(masterKey.data(), zeroSalt.data(), 0), 0);
    std::vector<std::vector<uint8_t>> sent;
    const uint16_t sequences[] = {65534, 65535, 0, 1};
    for (const uint16_t sequence : sequences) {
        std::vector<uint8_t> payload(17, static_cast<uint8_t>(sequence));
        ASSERT_EQ(sender.Protect(payload.data(), payload.size(), sequence, 0x12345678), 0);
        EXPECT_NE(payload, std::vector<uint8_t>(17, static_cast<uint8_t>(sequence)));
        sent.push_back(payload);
    }
    // Received out of order: 65535 after 0.
    const size_t order[] = {0, 2, 1, 3};
    for (const size_t i : order) {
        std::vector<uint8_t> payload = sent[i];
        ASSERT_EQ(receiver.Unprotect(payload.data(), payload.size(), sequences[i], 0x12345678), 0) << i;
        EXPECT_EQ(payload, std::vector<uint8_t>(17, static_cast<uint8_t>(sequences[i]))) << i;
    }
    // A replay is dropped and left as it came.
    std::vector<uint8_t> replay = sent[1];
    EXPECT_LT(receiver.Unprotect(replay.data(), replay.size(), sequences[1], 0x12345678), 0);
    EXPECT_EQ(replay, sent[1]);

    // 17 bytes take two counter blocks whose last 16 bits differ by 1.
    const auto key = Hex("2B7E151628AED2A6ABF7158809CF4F3C");
    const auto salt = Hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD");
    CAesCm cipher;
    ASSERT_EQ(cipher.SetKey(key.data(), true), 0);
    std::vector<uint8_t> stream(17, 0);
    ASSERT_EQ(cipher.Encrypt(stream.data(), stream.size(), 0, 0, salt.data()), 0);
    EXPECT_EQ(ToHex(stream.data(), 17), "E03EAD0935C95E80E166B16DD92B4EB4D2");

    sender.Release();
    EXPECT_FALSE(sender.IsSetUp());
    std::vector<uint8_t> payload(4, 0);
    EXPECT_LT(sender.Protect(payload.data(), payload.size(), 2, 1), 0);
}

}  // namespace

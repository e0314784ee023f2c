// Our RC4 against the key streams of RFC 6229.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto_test_support.h"
#include "protocol/crypto/Rc4.h"

namespace crypto_test {
namespace {

using protocol_crypto::CRc4;

// Checks CRc4 against published key streams for a 5-byte and a 16-byte key, stored as pairs of
// offset and hex text. RC4 XORs its key stream onto the data, so processing zero bytes yields the
// stream itself, and the tests read it that way. The same vectors are used twice, once in a single
// long run and once with each offset reached in pieces. The other tests cover restarting, copying
// and the limits on key length.
struct CStreamVector {
    const char* key;
    std::vector<std::pair<size_t, const char*>> stream;  // offset, 16 bytes
};

const std::vector<CStreamVector>& Rfc6229() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<CStreamVector> vectors = {
        {"0102030405",
         {{0x0000, "b2396305f03dc027ccc3524a0a1118a8"},
          {0x0010, "6982944f18fc82d589c403a47a0d0919"},
          {0x00f0, "28cb1132c96ce286421dcaadb8b69eae"},
          {0x0100, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
          {0x01f0, "42b7d0cdd918a8a33dd51781c81f4041"},
          {0x0200, "6459844432a7da923cfb3eb4980661f6"},
          {0x02f0, "ec10327bde2beefd18f9277680457e22"},
          {0x0300, "eb62638d4f0ba1fe9fca20e05bf8ff2b"},
          {0x03f0, "45129048e6a0ed0b56b490338f078da5"},
          {0x0400, "30abbcc7c20b01609f23ee2d5f6bb7df"},
          {0x05f0, "3294f744d8f9790507e70f62e5bbceea"},
          {0x0600, "d8729db41882259bee4f825325f5a130"},
          {0x07f0, "1eb14a0c13b3bf47fa2a0ba93ad45b8b"},
          {0x0800, "cc582f8ba9f265e2b1be9112e975d2d7"},
          {0x0bf0, "f2e30f9bd102ecbf75aaade9bc35c43c"},
          {0x0c00, "ec0e11c479dc329dc8da7968fe965681"},
          {0x0ff0, "068326a2118416d21f9d04b2cd1ca050"},
          {0x1000, "ff25b58995996707e51fbdf08b34d875"}}},
        {"0102030405060708090a0b0c0d0e0f10",
         {{0x0000, "9ac7cc9a609d1ef7b2932899cde41b97"},
          {0x0010, "5248c4959014126a6e8a84f11d1a9e1c"},
          {0x00f0, "065902e4b620f6cc36c8589f66432f2b"},
          {0x0100, "d39d566bc6bce3010768151549f3873f"},
          {0x01f0, "b6d1e6c4a5e4771cad79538df295fb11"},
          {0x0200, "c68c1d5c559a974123df1dbc52a43b89"},
          {0x02f0, "c5ecf88de897fd57fed301701b82a259"},
          {0x0300, "eccbe13de1fcc91c11a0b26c0bc8fa4d"},
          {0x03f0, "e7a72574f8782ae26aabcf9ebcd66065"},
          {0x0400, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
          {0x05f0, "b40110c4190b5622a96116b0017ed297"},
          {0x0600, "ffa0b514647ec04f6306b892ae661181"},
          {0x07f0, "d03d1bc03cd33d70dff9fa5d71963ebd"},
          {0x0800, "8a44126411eaa78bd51e8d87a8879bf5"},
          {0x0bf0, "fabeb76028ade2d0e48722e46c4615a3"},
          {0x0c00, "c05d88abd50357f935a63c59ee537623"},
          {0x0ff0, "ff38265c1642c1abe8d3c2fe5e572bf8"},
          {0x1000, "a36a4c301ae8ac13610ccbc12256cacc"}}},
    };
    return vectors;
}

TEST(Rc4, KeyStreamsMatchRfc6229) {
    for (const CStreamVector& v : Rfc6229()) {
        const Bytes key = FromHex(v.key);
        CRc4 rc4;
        ASSERT_TRUE(rc4.SetKey(key.data(), key.size()));
        // 0x1010 bytes reach exactly to the end of the last block, which starts at 0x1000 and is
        // 16 bytes long.
        Bytes stream(0x1010, 0);
        rc4.Process(stream.data(), stream.size());
        for (const auto& [offset, expected] : v.stream)
            EXPECT_EQ(ToHex(stream.data() + offset, 16), ToHex(FromHex(expected))) << v.key << " at " << offset;
    }
}

TEST(Rc4, SkippingAndSplittingGiveTheSameStreamAsOneRun) {
    for (const CStreamVector& v : Rfc6229()) {
        const Bytes key = FromHex(v.key);
        for (const auto& [offset, expected] : v.stream) {
            // Every offset gets a new cipher, since the position only moves forward while a stream
            // is being read.
            CRc4 skipped;
            ASSERT_TRUE(skipped.SetKey(key.data(), key.size()));
            // Reach the offset in uneven pieces: some skipped, some processed.
            size_t at = 0;
            // The pieces are 1, 4, 13, 40, 121 and so on, odd and even in turn, so processing and
            // skipping alternate. For offset 240 they add up to 179; the next piece, 364, would go
            // too far, which leaves 61 bytes for the Skip after the loop.
            for (size_t piece = 1; at + piece <= offset; piece = piece * 3 + 1) {
                Bytes scratch(piece);
                if (piece % 2)
                    skipped.Process(scratch.data(), scratch.size());
                else
                    skipped.Skip(piece);
                at += piece;
            }
            // At offset 0 the loop does not run and this skips 0 bytes, which must leave the
            // stream at its start.
            skipped.Skip(offset - at);
            uint8_t block[16] = {};
            skipped.Process(block, sizeof(block));
            EXPECT_EQ(ToHex(block, 16), ToHex(FromHex(expected))) << v.key << " at " << offset;
        }
    }
}

TEST(Rc4, RestartBeginsTheStreamAgainAndCopiesAreIndependent) {
    const Bytes key = FromHex("0102030405060708090a0b0c0d0e0f10");
    CRc4 rc4;
    ASSERT_TRUE(rc4.SetKey(key.data(), key.size()));
    rc4.Skip(1000);
    // The copy is taken at position 1000, before the restart, and has to keep that position.
    CRc4 copy = rc4;
    // Restart needs no new SetKey: the object goes back to the start of the stream of the key it
    // already has.
    rc4.Restart();
    uint8_t first[16] = {};
    rc4.Process(first, 16);
    EXPECT_EQ(ToHex(first, 16), "9ac7cc9a609d1ef7b2932899cde41b97");
    uint8_t later[16] = {};
    copy.Process(later, 16);
    // If the copy shared its state with the original, it would not go on from position 1000 and
    // the blocks could not be relied on to differ.
    EXPECT_NE(ToHex(later, 16), ToHex(first, 16));
}

TEST(Rc4, RefusesEmptyAndOverlongKeys) {
    CRc4 rc4;
    // One byte more than the longest key allowed, so that the overlong call still refers to memory
    // that exists.
    uint8_t key[257] = {};
    EXPECT_FALSE(rc4.SetKey(key, 0));
    EXPECT_FALSE(rc4.SetKey(key, 257));
    // A refused key must not leave the object looking as if it had one.
    EXPECT_FALSE(rc4.HasKey());
    // 256 bytes, the size of the RC4 state, is the longest key and must still be accepted.
    EXPECT_TRUE(rc4.SetKey(key, 256));
    rc4.Clear();
    EXPECT_FALSE(rc4.HasKey());
}

}  // namespace
}  // namespace crypto_test

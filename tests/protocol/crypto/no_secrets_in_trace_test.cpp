// Failures of the cipher and of stored secrets are traced, but no key, blob,
// pass phrase or plain text ever reaches the trace file.
#include <gtest/gtest.h>

#include <string>

#include "crypto_test_support.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Storage.h"
#include "protocol/crypto/SignalingEncryption.h"
#include "protocol/crypto/StoredSecrets.h"

namespace crypto_test {
namespace {

using Tav::Ng::Storage::IStorageInterface;

// Provokes failures in the key exchange and in the reading of stored secrets while log and trace
// are on, then searches the written files for the secrets involved. SetUp points both outputs at
// the test's home folder and switches them on before it starts the logging facade. These are
// process-wide singletons, so TearDown stops the writer and switches local output off again.
// TraceText also stops the writer, so the test calls it after the last operation it wants traced.
class TraceCaptureTest : public CryptoTest {
protected:
    void SetUp() override {
        CryptoTest::SetUp();
        Tav::Ng::Storage::SetApplicationIdentity({"Talmo", 1, "1.0"});
        Tav::Ng::Storage::CStorage& storage = Tav::Ng::Storage::CStorage::GetInstance();
        for (int32_t kind : {IStorageInterface::eLog, IStorageInterface::eTrace}) {
            storage.SetDirectory(kind, Home().string());
            storage.SetLocalEnabled(kind, true);
        }
        Tav::Ng::LogTrace::CLog::GetInstance().SetEnabled(true, false);
        Tav::Ng::LogTrace::CTrace::GetInstance().SetEnabled(true, false);
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Start();
    }
    void TearDown() override {
        Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
        // The storage object outlives the fixture; left enabled, it would go on writing files for
        // later tests in the same process.
        for (int32_t kind : {IStorageInterface::eLog, IStorageInterface::eTrace})
            Tav::Ng::Storage::CStorage::GetInstance().SetLocalEnabled(kind, false);
        CryptoTest::TearDown();
    }
    // Everything written to the trace so far.
    std::string TraceText() {
        // Stopped before the read, so that the file is not read while the writer is still at work
        // on it.
        Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
        const Bytes bytes = ReadFile(Tav::Ng::LogTrace::CTrace::GetInstance().GetFilePath());
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(TraceCaptureTest, FailuresAreTracedWithoutSecrets) {
    const std::string password = "Sw0rdfish-Password";
    const std::string passPhrase = "Phrase-Of-Passage-42";

    CSignalingEncryption holder, creator;
    ASSERT_TRUE(holder.Init(kSignalingKeyContainer, PROV_RSA_FULL));
    ASSERT_TRUE(creator.Init("service", PROV_RSA_FULL));
    CVoipSignalingTypes::IECryptoKeyV1 publicKey, sessionKey;
    ASSERT_TRUE(holder.GetPublicKeyBlob(publicKey));
    ASSERT_TRUE(creator.CreateSessionKey(publicKey, sessionKey));
    CVoipSignalingTypes::IECryptoKeyV1 damaged = sessionKey;
    // Byte 30 lies behind the 12-byte header, in the encrypted key, so the blob looks right until
    // it is unwrapped.
    damaged.Key[30] ^= 0x55;
    EXPECT_FALSE(holder.ImportPeerKey(damaged));
    // The good blob must still be accepted after the damaged one, which puts a real session key
    // through the traced code.
    ASSERT_TRUE(holder.ImportPeerKey(sessionKey));
    Bytes badPeer(publicKey.Key.begin(), publicKey.Key.begin() + publicKey.Length);
    // Byte 8 is the first letter of the "RSA1" mark in the public-key blob; without it the peer's
    // key can't be read and no session key is made.
    badPeer[8] = 0;
    uint8_t out[100];
    uint32_t outLength = 0;
    EXPECT_FALSE(
        creator.CreateSessionKey(badPeer.data(), static_cast<uint32_t>(badPeer.size()), out, sizeof(out), outLength));

    CStoredSecrets secrets;
    std::string stored, text;
    ASSERT_TRUE(secrets.Protect(password, stored));
    // One flipped bit is enough: Read must report the secret as unreadable instead of returning
    // altered text.
    stored[17] ^= 0x01;
    EXPECT_EQ(secrets.Read(stored, EOldPassPhrase::Account, text), EStoredSecretRead::Unreadable);
    Bytes scrambled;
    // This round trip succeeds, so password and pass phrase also pass through the code on its
    // normal path before the trace is searched.
    ASSERT_TRUE(EncryptBytesWithPassPhrase(passPhrase, reinterpret_cast<const uint8_t*>(password.data()),
                                           password.size(), scrambled));
    ASSERT_TRUE(DecryptWithPassPhrase(passPhrase, scrambled.data(), scrambled.size(), text));

    const std::string trace = TraceText();
    // The failures must be found first. With an empty trace file, the search for secrets below
    // would succeed without showing anything.
    EXPECT_NE(trace.find("CSignalingEncryption::ImportPeerKey failed"), std::string::npos) << trace;
    EXPECT_NE(trace.find("CSignalingEncryption::CreateSessionKey failed"), std::string::npos) << trace;
    EXPECT_NE(trace.find("CSignalingEncryption::DecryptString failed"), std::string::npos) << trace;
    // Key blobs and the stored secret are looked for as hex, the passwords and phrases as plain
    // text. No entry may be empty, since find reports an empty string at position 0. The failure
    // message does not print the secret itself.
    for (const std::string& secret :
         {password, passPhrase, ToHex(sessionKey.Key.data(), sessionKey.Length),
          ToHex(publicKey.Key.data(), publicKey.Length), ToHex(Bytes(stored.begin(), stored.end())),
          GetOldPassPhrase(EOldPassPhrase::Account)})
        EXPECT_EQ(trace.find(secret), std::string::npos) << "a secret in the trace";
    // Nor in the log.
    Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
    const Bytes log = ReadFile(Tav::Ng::LogTrace::CLog::GetInstance().GetFilePath());
    EXPECT_EQ(std::string(log.begin(), log.end()).find(password), std::string::npos);
}

}  // namespace
}  // namespace crypto_test

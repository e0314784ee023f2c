#include "protocol/crypto/StoredSecrets.h"

#include <openssl/evp.h>

#include "TalmoVersion.h"
#include "platform/registry/Registry.h"
#include "protocol/crypto/CryptoLog.h"
#include "protocol/crypto/KeyBlobs.h"
#include "protocol/crypto/Rc4.h"

namespace {

// The values older versions were built with; they must never change, or
// values stored by those versions become unreadable.
constexpr const char* kBuiltInOldPassPhrases[] = {
    "Vq7#Lm2!Rz9@Kd4$Wt6%Hb",  // account: 22 characters
    "Np3&Xs8*Gf5^Jc1(Ty0)",    // proxy: 20 characters
};

constexpr unsigned kDefaultKeyBits = 1024;

bool PassPhraseProcess(std::string_view passPhrase, const uint8_t* data, size_t length, std::vector<uint8_t>& out,
                       bool zeroFirst) {
    uint8_t key[16];
    protocol_crypto::CRc4 rc4;
    const bool keyed = protocol_crypto::PassPhraseKey(passPhrase, key) && rc4.SetKey(key, sizeof(key));
    OPENSSL_cleanse(key, sizeof(key));
    if (!keyed || (data == nullptr && length != 0)) {
        out.clear();
        protocol_crypto::TraceFailure("pass-phrase scrambling", ECryptoError::Library);
        return false;
    }
    std::vector<uint8_t> buffer(length);
    if (zeroFirst) std::fill(buffer.begin(), buffer.end(), 0);
    if (length != 0) std::copy(data, data + length, buffer.begin());
    rc4.Process(buffer.data(), buffer.size());
    if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
    out = std::move(buffer);
    return true;
}

}  // namespace

namespace protocol_crypto {

bool PassPhraseKey(std::string_view passPhrase, uint8_t (&key)[16]) {
    unsigned int size = 0;
    return EVP_Digest(passPhrase.data(), passPhrase.size(), key, &size, EVP_md5(), nullptr) == 1 && size == 16;
}

}  // namespace protocol_crypto

bool AcquireDefaultProvider(protocol_crypto::CKeyContainer& provider) { return provider.Open("", true); }

bool EnsureDefaultKeyPairs() {
    protocol_crypto::CKeyContainer container;
    if (!AcquireDefaultProvider(container)) return false;
    for (protocol_crypto::EKeySlot slot : {protocol_crypto::EKeySlot::Signature, protocol_crypto::EKeySlot::Exchange}) {
        if (!container.GetOrGenerateKey(slot, kDefaultKeyBits)) {
            protocol_crypto::TraceFailure("EnsureDefaultKeyPairs", ECryptoError::KeyStore);
            return false;
        }
    }
    return true;
}

bool EncryptBytesWithPassPhrase(std::string_view passPhrase, const uint8_t* data, size_t length,
                                std::vector<uint8_t>& out) {
    return PassPhraseProcess(passPhrase, data, length, out, true);
}

bool DecryptBytesWithPassPhrase(std::string_view passPhrase, const uint8_t* data, size_t length,
                                std::vector<uint8_t>& out) {
    return PassPhraseProcess(passPhrase, data, length, out, false);
}

bool DecryptWithPassPhrase(std::string_view passPhrase, const uint8_t* data, size_t length, std::string& text) {
    protocol_crypto::CSecretBytes plain;
    if (!PassPhraseProcess(passPhrase, data, length, plain.Bytes(), false)) return false;
    const auto& bytes = plain.Bytes();
    size_t end = 0;
    while (end < bytes.size() && bytes[end] != 0) ++end;
    text.assign(reinterpret_cast<const char*>(bytes.data()), end);
    return true;
}

std::string OldPassPhraseKeyPath() {
    return std::string("Software\\") + TALMO_COMPANY_NAME + "\\" + TALMO_PRODUCT_NAME + "\\Security";
}

std::string GetOldPassPhrase(EOldPassPhrase which) {
    const size_t index = which == EOldPassPhrase::Account ? 0 : 1;
    platform::registry::Key key;
    std::string value;
    if (platform::registry::Key::Open(platform::registry::Hive::CurrentUser, OldPassPhraseKeyPath(), key) ==
            platform::registry::Error::Ok &&
        key.QueryString(kOldPassPhraseValueNames[index], value) == platform::registry::Error::Ok)
        return value;
    return kBuiltInOldPassPhrases[index];
}

CStoredSecrets::CStoredSecrets() { m_ready = m_keys.OpenStoredSecretKey(); }

EStoredSecretRead CStoredSecrets::Read(std::string_view stored, EOldPassPhrase oldPassPhrase, std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(stored.data());
    if (stored.size() >= kMinKeyPairFormLength) {
        if (m_ready && m_keys.DecryptString(bytes, static_cast<uint32_t>(stored.size()), text))
            return EStoredSecretRead::Read;
        return EStoredSecretRead::Unreadable;
    }
    if (DecryptWithPassPhrase(GetOldPassPhrase(oldPassPhrase), bytes, stored.size(), text))
        return EStoredSecretRead::ReadOldForm;
    return EStoredSecretRead::Unreadable;
}

bool CStoredSecrets::Protect(const std::string& text, std::string& stored) {
    std::vector<uint8_t> bytes;
    if (!m_ready || !m_keys.EncryptString(text, bytes)) return false;
    stored.assign(bytes.begin(), bytes.end());
    return true;
}

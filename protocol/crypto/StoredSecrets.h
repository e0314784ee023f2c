#pragma once
// Protection of the secrets the client keeps on the user's machine.
//
// New values are kept in key-pair form: RSA under the stored-secret key pair,
// which is generated once per installation and lives in a 0600 file of the
// user's config folder (KeyContainer.h). Older versions scrambled values with
// RC4 under the MD5 digest of a pass phrase built into the program; those
// pass phrases are now settings whose defaults are the old values, used only
// to read such values, which the caller stores again in key-pair form at its
// next save.
//
// The pass-phrase helpers serve the older form and the configuration store's
// own scrambling. None of these functions logs a pass phrase or a value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/crypto/KeyContainer.h"
#include "protocol/crypto/SignalingEncryption.h"

// The default key container holds a signature pair and a key-exchange pair.
bool EnsureDefaultKeyPairs();
// Opens (or creates) the default key container.
bool AcquireDefaultProvider(protocol_crypto::CKeyContainer& provider);

// RC4 under the MD5 digest of the pass phrase's characters (an empty pass
// phrase is valid), from the start of the key stream every time; the result
// has the length of the input. A wrong pass phrase is not detected.
bool EncryptBytesWithPassPhrase(std::string_view passPhrase, const uint8_t* data, size_t length,
                                std::vector<uint8_t>& out);
bool DecryptBytesWithPassPhrase(std::string_view passPhrase, const uint8_t* data, size_t length,
                                std::vector<uint8_t>& out);
// The plain bytes as a text, up to the first zero byte (or all of them);
// `text` is unchanged on failure.
bool DecryptWithPassPhrase(std::string_view passPhrase, const uint8_t* data, size_t length, std::string& text);

namespace protocol_crypto {
// The RC4 key of a pass phrase: its MD5 digest.
bool PassPhraseKey(std::string_view passPhrase, uint8_t (&key)[16]);
}  // namespace protocol_crypto

// The pass phrases of values stored by older versions.
enum class EOldPassPhrase { Account, Proxy };
// The setting HKCU\Software\<company>\<product>\Security, value
// "AccountPassPhrase" or "ProxyPassPhrase", when it is set; else the value
// older versions were built with.
std::string GetOldPassPhrase(EOldPassPhrase which);
// The key and value name of that setting.
inline constexpr const char* kOldPassPhraseValueNames[] = {"AccountPassPhrase", "ProxyPassPhrase"};
std::string OldPassPhraseKeyPath();

enum class EStoredSecretRead {
    Read,         // a value in key-pair form
    ReadOldForm,  // a value in the older pass-phrase form: store it again with Protect
    Unreadable,   // neither: the caller deletes the value
};

// The stored-secret key pair, opened when the object is built.
class CStoredSecrets {
public:
    // Values this long or longer are in key-pair form; shorter ones are older
    // pass-phrase values.
    static constexpr size_t kMinKeyPairFormLength = 45;

    CStoredSecrets();
    bool IsReady() const { return m_ready; }

    // The text of a stored value (the bytes of a binary value).
    EStoredSecretRead Read(std::string_view stored, EOldPassPhrase oldPassPhrase, std::string& text);
    // The key-pair form of the text; false when there is no key or the text
    // is too long (more than 116 characters).
    bool Protect(const std::string& text, std::string& stored);

private:
    CSignalingEncryption m_keys;
    bool m_ready = false;
};

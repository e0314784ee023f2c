#pragma once
// Named key containers of the user: RSA key pairs kept from one run to the
// next, one folder per container under the user's config folder
//   <config folder>/keys/<container name>/exchange.pem    key-exchange pair
//   <config folder>/keys/<container name>/signature.pem   signature pair
// (the default container, whose name is empty, is the folder "default").
// Folders are 0700 and files 0600; the config folder is the registry's
// (TALMO_HOME moves it). A pair is written once: when two processes
// generate one at the same moment, the first file wins and both use it.
#include <string>

#include "protocol/crypto/CryptoTypes.h"

namespace protocol_crypto {

enum class EKeySlot { Exchange, Signature };

class CKeyContainer {
public:
    // Opens the container; with `create` also when it does not exist yet
    // (making its folder). False for a name that is not a plain folder name.
    bool Open(const std::string& name, bool create);
    bool IsOpen() const { return !m_folder.empty(); }
    const std::string& Folder() const { return m_folder; }

    // The stored pair of the slot; null when there is none (or it can't be read).
    PkeyPtr GetKey(EKeySlot slot) const;
    // Generates a pair of `bits` bits and stores it, unless another one got
    // there first; returns the stored pair (null on failure).
    PkeyPtr GenerateKey(EKeySlot slot, unsigned bits) const;
    // The stored pair, or a new one of `bits` bits when there is none.
    PkeyPtr GetOrGenerateKey(EKeySlot slot, unsigned bits) const;

    // The folder that holds every container.
    static std::string RootFolder();

private:
    std::string SlotPath(EKeySlot slot) const;
    std::string m_folder;
};

}  // namespace protocol_crypto

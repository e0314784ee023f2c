// Fuzzes the decryption of configuration values: any text must be refused
// or decrypt into a text that encrypts back into the same cipher text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/configuration/encryption/AesV2.h"

using Aes = Tav::Ng::Encryption::AesV2::_Private::AesImplementation;

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void Check(Aes& aes, const std::string& cipherHex) {
    std::string text;
    if (!aes.Decrypt(cipherHex, text)) return;
    std::string again;
    if (!aes.Encrypt(text, again, true) || again != Lower(cipherHex)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Aes aes(Aes::kDefaultKey, Aes::kDefaultIv);
    const std::string input(reinterpret_cast<const char*>(data), size);
    // As stored text, and as cipher bytes (which reach the padding and
    // plain-text checks far more often).
    Check(aes, input);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : input) hex += {kDigits[b >> 4], kDigits[b & 15]};
    Check(aes, hex);
    return 0;
}

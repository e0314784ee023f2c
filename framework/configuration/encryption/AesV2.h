#pragma once
// Encryption of configuration values: AES-256 in CBC mode with PKCS#7
// padding, the cipher text written as lower-case hexadecimal ("%02x" per
// byte), exactly what `openssl enc -aes-256-cbc -K <key hex> -iv <iv hex>`
// gives for the same key and initialisation vector.
//
// The key (32 printable characters, taken byte for byte) and the
// initialisation vector (16) come from the framework parameters "aeskey"
// and "aesiv"; without them the values every installation has always used
// apply, so values stored before still read. A key or vector of another
// length makes every operation fail.
//
// Decrypt answers false for anything that is not a value this class wrote
// with the same key: text that is not an even number of hexadecimal digits,
// a length that is not whole blocks, bad padding, and a plain text with a
// NUL or invalid UTF-8. The stored form carries no MAC, so these checks
// are what there is: a garbled block passes them only by rare chance, and a
// wrong initialisation vector, which changes only the first block by a
// XOR, is not noticed in ASCII text.
//
// Nothing here logs a value, plain or encrypted.
#include <atomic>
#include <string>

namespace Tav::Ng::Encryption {

class AesV2 {
public:
    virtual ~AesV2() = default;
    // The text (raw: its bytes as they are; otherwise as UTF-8, invalid
    // sequences replaced by U+FFFD) encrypted into lower-case hex. False
    // for the empty text; `cipherHex` is untouched on failure.
    virtual bool Encrypt(const std::string& text, std::string& cipherHex, bool raw) = 0;
    // The text that Encrypt turned into `cipherHex`. `text` is untouched on
    // failure.
    virtual bool Decrypt(const std::string& cipherHex, std::string& text) = 0;

    struct _Private;
};

struct AesV2::_Private {
    class AesImplementation;
};

class AesV2::_Private::AesImplementation final : public AesV2 {
public:
    static constexpr const char* kKeyParameter = "aeskey";
    static constexpr const char* kIvParameter = "aesiv";
    static constexpr const char* kDefaultKey = "F1Bds+yYVXa!jkG+*!CmomR5Dfp2Bkm+";
    static constexpr const char* kDefaultIv = "Gg#zr^3IgTL9-Otc";

    // The framework's instance, with the key and vector of the framework
    // parameters; built on first use, destroyed at exit.
    static AesImplementation& GetInstance();

    AesImplementation(std::string key, std::string iv);
    // Wipes the key material.
    ~AesImplementation() override;
    AesImplementation(const AesImplementation&) = delete;
    AesImplementation& operator=(const AesImplementation&) = delete;

    bool Encrypt(const std::string& text, std::string& cipherHex, bool raw) override;
    bool Decrypt(const std::string& cipherHex, std::string& text) override;

    // The outcome of the latest operation.
    bool GetLastResult() const { return m_lastResult; }

private:
    bool KeyUsable() const;

    std::string m_key;
    std::string m_iv;
    std::atomic<bool> m_lastResult{false};
};

}  // namespace Tav::Ng::Encryption

#include "framework/configuration/encryption/AesV2.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "framework/configuration/Framework.h"

namespace Tav::Ng::Encryption {

namespace {

constexpr size_t kKeyLength = 32;
constexpr size_t kIvLength = 16;
constexpr size_t kBlock = 16;

static_assert(std::char_traits<char>::length(AesV2::_Private::AesImplementation::kDefaultKey) == kKeyLength);
static_assert(std::char_traits<char>::length(AesV2::_Private::AesImplementation::kDefaultIv) == kIvLength);

// A buffer that is wiped before it goes.
struct SecretBytes {
    std::vector<unsigned char> bytes;
    explicit SecretBytes(size_t size) : bytes(size) {}
    ~SecretBytes() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Length of the well-formed UTF-8 character at `at`, or 0.
size_t Utf8Length(const unsigned char* s, size_t size, size_t at) {
    const unsigned char lead = s[at];
    if (lead < 0x80) return 1;
    size_t length;
    uint32_t cp;
    uint32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (size - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((s[at + i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[at + i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// The text as UTF-8, each byte of an invalid sequence replaced by U+FFFD
// (the round trip over UTF-16 that the plain text has always taken).
std::string ToUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8Length(s, text.size(), i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

// A plain text that Encrypt can have produced: no NUL, valid UTF-8.
bool PlausibleText(const unsigned char* s, size_t size) {
    for (size_t i = 0; i < size;) {
        if (s[i] == 0) return false;
        const size_t length = Utf8Length(s, size, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

using AesImplementation = AesV2::_Private::AesImplementation;

AesImplementation& AesImplementation::GetInstance() {
    static AesImplementation instance(Configuration::GetParameter(kKeyParameter, kDefaultKey),
                                      Configuration::GetParameter(kIvParameter, kDefaultIv));
    return instance;
}

AesImplementation::AesImplementation(std::string key, std::string iv) : m_key(std::move(key)), m_iv(std::move(iv)) {}

AesImplementation::~AesImplementation() {
    if (!m_key.empty()) OPENSSL_cleanse(m_key.data(), m_key.size());
    if (!m_iv.empty()) OPENSSL_cleanse(m_iv.data(), m_iv.size());
}

bool AesImplementation::KeyUsable() const { return m_key.size() == kKeyLength && m_iv.size() == kIvLength; }

bool AesImplementation::Encrypt(const std::string& text, std::string& cipherHex, bool raw) {
    m_lastResult = false;
    if (text.empty() || !KeyUsable()) return false;
    std::string plain = raw ? text : ToUtf8(text);
    const auto wipePlain = [&plain] { OPENSSL_cleanse(plain.data(), plain.size()); };

    CipherContext context(EVP_CIPHER_CTX_new());
    SecretBytes out(plain.size() + kBlock);
    int written = 0;
    int final = 0;
    const bool ok =
        context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(m_key.data()),
                           reinterpret_cast<const unsigned char*>(m_iv.data())) == 1 &&
        EVP_EncryptUpdate(context.get(), out.bytes.data(), &written,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), out.bytes.data() + written, &final) == 1;
    wipePlain();
    if (!ok) return false;

    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(static_cast<size_t>(written + final) * 2);
    for (int i = 0; i < written + final; ++i) {
        hex.push_back(digits[out.bytes[static_cast<size_t>(i)] >> 4]);
        hex.push_back(digits[out.bytes[static_cast<size_t>(i)] & 0x0F]);
    }
    cipherHex = std::move(hex);
    m_lastResult = true;
    return true;
}

bool AesImplementation::Decrypt(const std::string& cipherHex, std::string& text) {
    m_lastResult = false;
    if (cipherHex.empty() || !KeyUsable()) return false;
    if (cipherHex.size() % 2 != 0) return false;
    const size_t size = cipherHex.size() / 2;
    if (size % kBlock != 0) return false;
    std::vector<unsigned char> cipher(size);
    for (size_t i = 0; i < size; ++i) {
        const int high = HexDigit(cipherHex[2 * i]);
        const int low = HexDigit(cipherHex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        cipher[i] = static_cast<unsigned char>(high << 4 | low);
    }

    CipherContext context(EVP_CIPHER_CTX_new());
    SecretBytes plain(size + kBlock);
    int written = 0;
    int final = 0;
    const bool ok = context &&
                    EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                                       reinterpret_cast<const unsigned char*>(m_key.data()),
                                       reinterpret_cast<const unsigned char*>(m_iv.data())) == 1 &&
                    EVP_DecryptUpdate(context.get(), plain.bytes.data(), &written, cipher.data(),
                                      static_cast<int>(cipher.size())) == 1 &&
                    EVP_DecryptFinal_ex(context.get(), plain.bytes.data() + written, &final) == 1;
    if (!ok) return false;
    const size_t length = static_cast<size_t>(written + final);
    if (length == 0 || !PlausibleText(plain.bytes.data(), length)) return false;
    text.assign(reinterpret_cast<const char*>(plain.bytes.data()), length);
    m_lastResult = true;
    return true;
}

}  // namespace Tav::Ng::Encryption

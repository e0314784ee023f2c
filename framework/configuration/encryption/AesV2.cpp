#include "framework/configuration/encryption/AesV2.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "framework/configuration/Framework.h"
#include "platform/text/Utf8.h"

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

// A plain text that Encrypt can have produced: no NUL, valid UTF-8.
bool PlausibleText(const unsigned char* s, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(s), size);
    return text.find('\0') == std::string_view::npos && platform::text::IsValidUtf8(text);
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
    std::string plain = raw ? text : platform::text::ReplaceInvalidUtf8(text);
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

#include "ui/shell/MD5Checksum.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ui::shell {

struct CMD5Checksum::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

CMD5Checksum::CMD5Checksum() : m_context(std::make_unique<Context>()) { Restart(); }

CMD5Checksum::~CMD5Checksum() = default;

void CMD5Checksum::Restart() {
    // Without MD5 nothing this object promises can be kept.
    if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx, EVP_md5(), nullptr) != 1) std::abort();
}

void CMD5Checksum::Update(const void* data, size_t length) {
    if (length) EVP_DigestUpdate(m_context->ctx, data, length);
}

void CMD5Checksum::FinalBytes(std::array<uint8_t, 16>& digest) {
    unsigned size = 0;
    EVP_DigestFinal_ex(m_context->ctx, digest.data(), &size);
    Restart();
}

std::string CMD5Checksum::FinalHex() {
    std::array<uint8_t, 16> digest{};
    FinalBytes(digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

namespace {
uint64_t BigEndian64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}
}  // namespace

uint64_t CMD5Checksum::FinalHash64() {
    std::array<uint8_t, 16> digest{};
    FinalBytes(digest);
    return BigEndian64(digest.data());
}

void CMD5Checksum::FinalHalves(uint64_t& first, uint64_t& second) {
    std::array<uint8_t, 16> digest{};
    FinalBytes(digest);
    first = BigEndian64(digest.data());
    second = BigEndian64(digest.data() + 8);
}

std::string ComputeMD5Hex(const void* data, size_t length) {
    CMD5Checksum md5;
    md5.Update(data, length);
    return md5.FinalHex();
}

void ComputeMD5HexOfText(std::string_view text, std::string& hex) { hex = ComputeMD5Hex(text.data(), text.size()); }

bool ComputeMD5HexOfFile(const std::string& path, std::string& hex) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    CMD5Checksum md5;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) md5.Update(block, static_cast<size_t>(in.gcount()));
    if (in.bad()) return false;
    hex = md5.FinalHex();
    return true;
}

}  // namespace ui::shell

#pragma once
// Shared helpers of the crypto tests: a temporary TALMO_HOME for every test,
// hex text, files and the openssl command.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "protocol/crypto/SignalingEncryption.h"
#include "tests/support/Home.h"

namespace crypto_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0) continue;
        if (high < 0)
            high = v;
        else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::string ToHex(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t n = 0; n < length; ++n) {
        out += digits[data[n] >> 4];
        out += digits[data[n] & 15];
    }
    return out;
}
inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

inline void WriteFile(const fs::path& path, const void* data, size_t length) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
}
inline void WriteFile(const fs::path& path, const Bytes& bytes) { WriteFile(path, bytes.data(), bytes.size()); }
inline Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command; its standard output, and whether it exited 0.
inline bool RunCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return false;
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
    const int status = ::pclose(pipe);
    if (output != nullptr) *output = text;
    return status == 0;
}

inline bool HaveCommand(const std::string& name) { return RunCommand("command -v " + name + " >/dev/null"); }

inline unsigned Mode(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

// Every test runs with its own TALMO_HOME, so key containers and settings
// land in a temporary folder.
class CryptoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scopedHome.emplace("talmo-crypto").Made());
        m_home = m_scopedHome->Path();
    }
    void TearDown() override { m_scopedHome.reset(); }
    fs::path Home() const { return m_home; }
    fs::path KeysFolder() const { return m_home / ".config" / "talmo" / "keys"; }
    fs::path Scratch(const std::string& name) const { return m_home / name; }

private:
    fs::path m_home;
    std::optional<testsupport::ScopedTalmoHome> m_scopedHome;
};

// After the key exchange of the connect message: the service made a session
// key for the client's exchange pair, and the client and one of its calls
// (same container) imported it. The key's stream, read through message mode.
class KeyedTest : public CryptoTest {
protected:
    void SetUp() override {
        CryptoTest::SetUp();
        ASSERT_TRUE(m_client.Init(kSignalingKeyContainer, PROV_RSA_FULL));
        ASSERT_TRUE(m_call.Init(kSignalingKeyContainer, PROV_RSA_FULL));
        ASSERT_TRUE(m_service.Init("service", PROV_RSA_FULL));
        CVoipSignalingTypes::IECryptoKeyV1 publicKey, sessionKey;
        ASSERT_TRUE(m_client.GetPublicKeyBlob(publicKey));
        ASSERT_TRUE(m_service.CreateSessionKey(publicKey, sessionKey));
        ASSERT_TRUE(m_client.ImportPeerKey(sessionKey));
        ASSERT_TRUE(m_call.ImportPeerKey(sessionKey));
        m_stream.assign(1 << 16, 0);
        ASSERT_TRUE(m_service.Encrypt(m_stream.data(), static_cast<uint32_t>(m_stream.size()), true, 0));
    }

    CSignalingEncryption m_client, m_call, m_service;
    Bytes m_stream;
};

}  // namespace crypto_test

// Value encryption, checked against the openssl command line tool.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ConfigFixture.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/encryption/AesV2.h"

// Encrypts sample texts with the framework's AES and compares the hex cipher with the output of
// the openssl tool, which runs as a child process over temporary files. The comparison can be
// exact because key and iv are given, so the same text gives the same bytes. Each text then goes
// back through both decryptions. Plain tests cover refused input, damaged ciphers, bytes that are
// not UTF-8 and silence in the log. A refused call has to return false and leave the caller's
// output string as it was, which the marker "untouched" shows.
extern char** environ;

namespace config_test {
namespace {

using Aes = Tav::Ng::Encryption::AesV2::_Private::AesImplementation;

// Two lower-case digits per byte, high half first: 0xAF gives "af". The loop variable is unsigned
// because a negative char would index before the table.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// `openssl enc -aes-256-cbc [-d] -K <key hex> -iv <iv hex>` over `input`;
// nothing when it fails.
std::optional<std::string> OpenSsl(const std::string& key, const std::string& iv, const std::string& input,
                                   bool decrypt) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/talmo-aes-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return std::nullopt;
    const std::string in = std::string(folder) + "/in";
    const std::string out = std::string(folder) + "/out";
    // The temporary stream closes at the end of this statement, so the input is on disk before
    // openssl starts.
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> args = {"openssl", "enc", "-aes-256-cbc", "-K", Hex(key), "-iv", Hex(iv),
                                     "-in",     in,    "-out",         out};
    if (decrypt) args.push_back("-d");
    // The pointers lead into the strings of args, so args must be complete, with -d included,
    // before they are collected, and must not change until the process has started.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    std::optional<std::string> result;
    // No shell is involved, so the arguments need no quoting. A tool that cannot be started leaves
    // the result empty, as does a non-zero exit.
    if (::posix_spawnp(&pid, "openssl", nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            std::ifstream file(out, std::ios::binary);
            result = std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    // The output has been read by now; the folder goes on failure too.
    std::filesystem::remove_all(folder);
    return result;
}

struct Plain {
    const char* what;
    std::string text;
    // Length of the cipher in hex digits. Padding adds 1 to 16 bytes, so n bytes of text give (n /
    // 16 + 1) * 32 digits: 15 bytes give 32, 16 bytes already give 64, and 1000 bytes give 63
    // blocks or 2016 digits. n counts bytes, so "ü" counts twice.
    size_t hexDigits;
};

const std::vector<Plain>& Plains() {
    static const std::vector<Plain> plains = {
        {"one character", "a", 32},
        {"abc", "abc", 32},
        {"fifteen characters", "123456789012345", 32},
        {"exactly one block", "0123456789abcdef", 64},
        {"one more than a block", "0123456789abcdefg", 64},
        {"exactly two blocks", std::string(32, 'x'), 96},
        {"a password", "s3cr3t p@ssw0rd;'\"\\", 64},
        {"UTF-8 beyond ASCII", "Grüße, €100 — ok", 64},
        {"a long text", std::string(1000, 'L'), 2016},
    };
    return plains;
}

class AesAgainstOpenSsl : public ::testing::TestWithParam<Plain> {};

TEST_P(AesAgainstOpenSsl, GivesWhatOpensslGivesAndReadsBack) {
    const Plain& plain = GetParam();
    // The second pair has the sizes AES-256 in CBC mode needs, a key of 32 bytes and an iv of 16,
    // and shows that the constructor's arguments are really used.
    for (const auto& [key, iv] : {std::pair<std::string, std::string>{Aes::kDefaultKey, Aes::kDefaultIv},
                                  {"0123456789abcdef0123456789ABCDEF", "fedcba9876543210"}}) {
        Aes aes(key, iv);
        const std::optional<std::string> expected = OpenSsl(key, iv, plain.text, false);
        ASSERT_TRUE(expected.has_value()) << "openssl enc failed";
        // The sample texts are valid UTF-8, so both modes must give the same cipher.
        for (bool raw : {false, true}) {
            std::string cipher;
            ASSERT_TRUE(aes.Encrypt(plain.text, cipher, raw));
            EXPECT_EQ(cipher, Hex(*expected)) << (raw ? "raw" : "UTF-8");
            EXPECT_EQ(cipher.size(), plain.hexDigits);
            EXPECT_EQ(cipher.find_first_not_of("0123456789abcdef"), std::string::npos);
            std::string back;
            ASSERT_TRUE(aes.Decrypt(cipher, back));
            EXPECT_EQ(back, plain.text);
        }
        // openssl reads ours back too.
        std::string cipher;
        ASSERT_TRUE(aes.Encrypt(plain.text, cipher, false));
        std::string bytes;
        for (size_t i = 0; i < cipher.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(cipher.substr(i, 2), nullptr, 16)));
        // An empty result compares unequal to the text, so a failing openssl fails the test as
        // well.
        EXPECT_EQ(OpenSsl(key, iv, bytes, true), plain.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, AesAgainstOpenSsl, ::testing::ValuesIn(Plains()),
                         [](const ::testing::TestParamInfo<Plain>& info) {
                             std::string name;
                             // GoogleTest allows no blanks or hyphens in these names: "UTF-8
                             // beyond ASCII" becomes "UTF8beyondASCII". The names must still
                             // differ after that.
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

TEST(Aes, TheFrameworkInstanceUsesTheBuiltInKeyWithoutParameters) {
    Aes reference(Aes::kDefaultKey, Aes::kDefaultIv);
    std::string ours, theirs;
    ASSERT_TRUE(Aes::GetInstance().Encrypt("stored before", ours, false));
    ASSERT_TRUE(reference.Encrypt("stored before", theirs, false));
    EXPECT_EQ(ours, theirs);
}

TEST(Aes, EncryptionRefusesWhatItCannotDo) {
    Aes aes(Aes::kDefaultKey, Aes::kDefaultIv);
    std::string out = "untouched";
    EXPECT_FALSE(aes.Encrypt("", out, false));
    EXPECT_FALSE(aes.Encrypt("", out, true));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(aes.GetLastResult());
    for (const auto& [key, iv] :
         {std::pair<std::string, std::string>{"short key", Aes::kDefaultIv}, {Aes::kDefaultKey, "short iv"}}) {
        // A key or iv of the wrong length is reported by the calls, not by the constructor. The
        // cipher below is one whole block of valid hex, so its form gives no reason to refuse it.
        Aes bad(key, iv);
        EXPECT_FALSE(bad.Encrypt("abc", out, false));
        EXPECT_FALSE(bad.Decrypt("00112233445566778899aabbccddeeff", out));
        EXPECT_EQ(out, "untouched");
    }
}

// 0xFF never occurs in UTF-8. With raw off it is replaced by U+FFFD, the bytes EF BF BD, so three
// bytes go in and five come back.
TEST(Aes, TextThatIsNoUtf8IsEncryptedAsUtf8WithReplacements) {
    Aes aes(Aes::kDefaultKey, Aes::kDefaultIv);
    std::string cipher, back;
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    ASSERT_TRUE(
        aes.Encrypt("a\xFF"
                    "b",
                    cipher, false));
    ASSERT_TRUE(aes.Decrypt(cipher, back));
    EXPECT_EQ(back,
              "a\xEF\xBF\xBD"
              "b");
}

TEST(Aes, AWrongOrDamagedValueIsAnErrorNeverAText) {
    Aes aes(Aes::kDefaultKey, Aes::kDefaultIv);
    Aes otherKey("0123456789abcdef0123456789ABCDEF", Aes::kDefaultIv);
    std::string one, two, three;
    ASSERT_TRUE(aes.Encrypt("abc", one, false));
    ASSERT_TRUE(aes.Encrypt("a value of two blocks", two, false));
    ASSERT_TRUE(aes.Encrypt(std::string(40, 'p'), three, false));
    // Always changes the digit and keeps it valid hex, so the refusal cannot come from the digit
    // check.
    const auto flip = [](std::string hex, size_t digit) {
        hex[digit] = hex[digit] == '0' ? '1' : '0';
        return hex;
    };

    struct Case {
        const char* what;
        Aes* aes;
        std::string cipher;
    };
    // Some cases get past the simpler checks. Cutting "a value of two blocks" to one block leaves
    // a text ending in "b", 0x62, which is no padding length. Digit 5 of two garbles the first
    // block and alters byte 18 of the text, but the padding starts at byte 21 and stays good, so
    // the garbled text itself has to give the damage away. Keys and texts are fixed, so the
    // outcome is the same on each run; other values could by chance decrypt to something
    // acceptable.
    const Case cases[] = {
        {"empty", &aes, ""},
        {"odd number of digits", &aes, one + "0"},
        {"a character that is no hex digit", &aes, one.substr(0, 31) + "g"},
        {"blanks", &aes, one.substr(0, 16) + " " + one.substr(17)},
        {"half a block", &aes, one.substr(0, 16)},
        {"a block and a half", &aes, two.substr(0, 48)},
        {"the last block cut off", &aes, two.substr(0, 32)},
        {"a block added", &aes, one + one},
        {"a flipped digit in the last block", &aes, flip(one, 30)},
        {"a flipped digit in the first of two blocks", &aes, flip(two, 5)},
        {"a flipped digit in the middle block", &aes, flip(three, 40)},
        {"a flipped digit in the last of three", &aes, flip(three, 90)},
        {"blocks swapped", &aes, three.substr(32, 32) + three.substr(0, 32) + three.substr(64)},
        {"zero bytes", &aes, std::string(32, '0')},
        {"another key", &otherKey, two},
        {"another key, one block", &otherKey, one},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_FALSE(c.aes->Decrypt(c.cipher, out)) << c.what << ": " << out;
        EXPECT_EQ(out, "untouched") << c.what;
        EXPECT_FALSE(c.aes->GetLastResult()) << c.what;
    }
    // Upper-case digits are the same value.
    std::string upper = two, back;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(aes.Decrypt(upper, back));
    EXPECT_EQ(back, "a value of two blocks");
}

}  // namespace
}  // namespace config_test

namespace config_test {
namespace {

TEST(Aes, NothingIsLogged) {
    // There is no ConfigTest fixture here to restore the overrides, so the test keeps its own
    // copy.
    const cfg::CFrameworkTestOverrides saved = cfg::FrameworkTestOverrides();
    std::vector<std::string> lines;
    cfg::FrameworkTestOverrides().log = [&](const std::string& line) { lines.push_back(line); };
    Aes aes(Aes::kDefaultKey, Aes::kDefaultIv);
    std::string cipher, plain;
    ASSERT_TRUE(aes.Encrypt("my secret", cipher, false));
    ASSERT_TRUE(aes.Decrypt(cipher, plain));
    // Without its first byte the cipher is no whole block; this failure and the wrong key below
    // must stay out of the log too.
    EXPECT_FALSE(aes.Decrypt(cipher.substr(2), plain));
    Aes wrong("0123456789abcdef0123456789ABCDEF", Aes::kDefaultIv);
    EXPECT_FALSE(wrong.Decrypt(cipher, plain));
    cfg::FrameworkTestOverrides() = saved;
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace config_test

#pragma once
// Process-wide state of the message codec: the shared encode buffer, the
// coding context through which nested coders report, and the nesting depth.
//
// The codec has no lock of its own. Callers hold the framework lock around
// every construction, encoding, decoding and dump of a message, which
// serialises all users of this state.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tav::Ng::Messaging {

// A byte block that encodings are written into. Growing drops the contents.
class CEncodeBuffer {
public:
    // Size of the process-wide buffer when it is created.
    static constexpr uint32_t kInitialSize = 100000;
    // No buffer grows beyond this; an encoding that needs more fails.
    static constexpr uint32_t kMaximumSize = 0x80000000u;

    CEncodeBuffer() = default;
    CEncodeBuffer(const CEncodeBuffer&) = delete;
    CEncodeBuffer& operator=(const CEncodeBuffer&) = delete;
    ~CEncodeBuffer() = default;

    // Allocates `size` bytes, only when the buffer has no block yet.
    void Reserve(uint32_t size);
    // Frees the block and allocates one of twice the capacity (the contents
    // are not kept); false when the buffer is already at its maximum size.
    bool Grow();

    uint8_t* GetData() const { return m_block.get(); }
    uint32_t GetCapacity() const { return m_capacity; }

    // The buffer every outermost encoding writes into.
    static CEncodeBuffer& GetInstance();

private:
    std::unique_ptr<uint8_t[]> m_block;
    uint32_t m_capacity = 0;
};

// Shared by all coders of one outermost encoding or decoding.
class CCodingContext {
public:
    // Buffer the outermost encoding writes into.
    CEncodeBuffer* m_currentBuffer = nullptr;
    // Error text of the outermost message being coded (none outside coding).
    std::string* m_errorText = nullptr;
    // Cleared when some output did not fit.
    bool m_ok = true;
    // Spaces a dump indents per nesting level.
    int32_t m_dumpIndentStep = 2;
    // Set when a decoder reported an error text since the flag was cleared.
    bool m_errorReported = false;

    bool IsOk() const { return m_ok; }
    // Writes the error text of the outermost message (printf pattern).
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

CCodingContext& GetCodingContext();

// Nesting depth of encode and decode calls in progress (1: outermost).
void CodingDepthEnter();
void CodingDepthLeave();
bool IsOutermostCoding();
int32_t GetCodingDepth();

// What a coder answers instead of a length when it fails (no room left, or
// malformed input).
inline constexpr uint32_t kCodingFailed = 0xFFFFFFFFu;

// Messages nested in messages deeper than this are refused by the decoder.
inline constexpr int32_t kMaximumCodingDepth = 32;

class CCodingDepthGuard {
public:
    CCodingDepthGuard() { CodingDepthEnter(); }
    ~CCodingDepthGuard() { CodingDepthLeave(); }
    CCodingDepthGuard(const CCodingDepthGuard&) = delete;
    CCodingDepthGuard& operator=(const CCodingDepthGuard&) = delete;
};

// Appends min(count, 99) spaces.
void AppendIndent(int count, std::string& text);
// Appends a printf-formatted text.
void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormatV(std::string& text, const char* format, va_list args);

// Stops the program at once: a message class is defined wrongly (two IEs
// with one hash, a field outside every IE). Input cannot cause it.
[[noreturn]] void FatalDefinitionError(const char* what, const char* name);

// True for names of credentials (passwords, keys, tokens, salts, secrets,
// PINs): fields so named, or inside IEs so named, are never dumped.
bool IsCredentialName(std::string_view name);

// A failed decode posts a status message of status type 3 and code 1159
// with text fields (field id, text) through the core's status poster
// (Startup::CModuleHooks::StatusPoster); while status messages are off
// (the client) nothing is posted.

}  // namespace Tav::Ng::Messaging

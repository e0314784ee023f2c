#include "settings/Resources.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/text/Utf16.h"
#include "platform/win/Resources.h"

namespace {

constexpr uint16_t kPopupItem = 0x0010;
constexpr uint32_t kSetFontStyle = 0x0040;

// Reads little-endian fields of a resource; once a read runs past the end
// every later read fails too.
class ResourceReader {
public:
    explicit ResourceReader(std::string_view data) : m_data(data) {}

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return !m_ok || m_at >= m_data.size(); }
    uint16_t U16() {
        if (!Need(2)) return 0;
        const auto value = static_cast<uint16_t>(Byte(m_at) | Byte(m_at + 1) << 8);
        m_at += 2;
        return value;
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | static_cast<uint32_t>(U16()) << 16;
    }
    void Skip(size_t bytes) {
        if (Need(bytes)) m_at += bytes;
    }
    // To the next multiple of 4 from the start (the end may come first).
    void Align4() {
        if (m_ok) m_at = std::min(m_data.size(), m_at + (4 - m_at % 4) % 4);
    }
    // A zero-terminated UTF-16 string.
    std::string String() {
        std::vector<uint16_t> units;
        for (uint16_t unit = U16(); m_ok && unit != 0; unit = U16()) units.push_back(unit);
        return platform::text::Utf16ToUtf8(units);
    }
    // 0x0000: none; 0xFFFF and an ordinal; else a string. True for a string.
    bool StringOrOrdinal(std::string& text) {
        text.clear();
        if (!Need(2)) return false;
        if (Byte(m_at) == 0 && Byte(m_at + 1) == 0) return U16(), false;
        if (Byte(m_at) == 0xFF && Byte(m_at + 1) == 0xFF) return U16(), U16(), false;
        text = String();
        return m_ok;
    }
    std::string Counted(size_t count) {
        std::vector<uint16_t> units;
        for (size_t i = 0; i < count && m_ok; ++i) units.push_back(U16());
        return m_ok ? platform::text::Utf16ToUtf8(units) : std::string();
    }

private:
    uint32_t Byte(size_t at) const { return static_cast<unsigned char>(m_data[at]); }
    bool Need(size_t bytes) {
        m_ok = m_ok && bytes <= m_data.size() - m_at;
        return m_ok;
    }

    std::string_view m_data;
    size_t m_at = 0;
    bool m_ok = true;
};

bool IsOwnModule(const std::string& path) {
    if (path.empty()) return true;
    char* own = ::realpath("/proc/self/exe", nullptr);
    char* given = ::realpath(path.c_str(), nullptr);
    const bool same = own != nullptr && given != nullptr && std::string(own) == given;
    std::free(own);
    std::free(given);
    return same;
}

}  // namespace

void CollectDialogTexts(std::string_view resource, std::vector<std::string>& texts) {
    ResourceReader r(resource);
    r.U16();  // version
    if (r.U16() != 0xFFFF) return;
    r.Skip(8);  // help id, extended style
    const uint32_t style = r.U32();
    const uint16_t controls = r.U16();
    r.Skip(8);  // x, y, cx, cy
    std::string text;
    r.StringOrOrdinal(text);  // menu
    r.StringOrOrdinal(text);  // window class
    text = r.String();
    if (!r.Ok()) return;
    texts.push_back(text);
    if (style & kSetFontStyle) {
        r.Skip(6);  // point size, weight, italic, character set
        r.String();
    }
    r.Align4();
    for (uint16_t i = 0; i < controls && r.Ok(); ++i) {
        r.Skip(24);               // help id, extended style, style, x, y, cx, cy, id
        r.StringOrOrdinal(text);  // class
        const bool titled = r.StringOrOrdinal(text);
        r.Skip(r.U16());  // creation data
        r.Align4();
        if (titled && r.Ok() && !text.empty()) texts.push_back(text);
    }
}

void CollectMenuTexts(std::string_view resource, std::vector<std::string>& texts) {
    ResourceReader r(resource);
    r.U16();
    r.U16();
    while (!r.AtEnd()) {
        const uint16_t flags = r.U16();
        if (!(flags & kPopupItem)) r.U16();  // command id
        std::string text = r.String();
        if (r.Ok()) texts.push_back(std::move(text));
    }
}

void CollectStringTableTexts(std::string_view resource, std::vector<std::string>& texts) {
    ResourceReader r(resource);
    for (int i = 0; i < 16; ++i) {
        std::string text = r.Counted(r.U16());
        if (!r.Ok()) return;
        texts.push_back(std::move(text));
    }
}

CResources::~CResources() {
    if (m_bLoaded) Unload();
}

int32_t CResources::Load(const std::string& modulePath) {
    if (!IsOwnModule(modulePath)) return 0;
    for (const auto& [id, type] : platform::win::ListResources()) {
        std::string_view bytes;
        if (!platform::win::FindResourceBytes(id, type, &bytes)) continue;
        if (type == "DIALOG") CollectDialogTexts(bytes, m_texts);
        if (type == "MENU") CollectMenuTexts(bytes, m_texts);
        if (type == "STRING") CollectStringTableTexts(bytes, m_texts);
    }
    m_bLoaded = 1;
    return m_bLoaded;
}

void CResources::Unload() { m_bLoaded = 0; }

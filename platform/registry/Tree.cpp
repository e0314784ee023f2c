#include "platform/registry/Tree.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::registry::detail {

namespace {

// Upper-casing of characters beyond ASCII follows the C.UTF-8 locale's
// tables; without them only ASCII letters are folded.
locale_t UpperCaseLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Decodes one well-formed UTF-8 character at `at`: its length, or 0 when the
// bytes there are not one (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view s, size_t at, char32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(at + i);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Characters, counted as UTF-8 lead bytes.
size_t CharCount(std::string_view s) {
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

template <class Entry>
bool Before(const Entry& a, const Entry& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
}

template <class Vector>
auto LowerBound(Vector& entries, std::string_view folded) {
    return std::lower_bound(entries.begin(), entries.end(), folded,
                            [](const auto& entry, std::string_view f) { return entry.folded < f; });
}

template <class Vector>
auto Lookup(Vector& entries, std::string_view folded) -> decltype(&entries[0]) {
    auto it = LowerBound(entries, folded);
    return it != entries.end() && it->folded == folded ? &*it : nullptr;
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
uint32_t GetU32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}
uint64_t GetU64(std::string_view s, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

constexpr char kMagic[8] = {'T', 'A', 'L', 'M', 'O', 'R', 'E', 'G'};

void EncodeNode(const Node& node, std::string& out) {
    PutU32(out, static_cast<uint32_t>(node.name.size()));
    out += node.name;
    PutU32(out, static_cast<uint32_t>(node.values.size()));
    for (const ValueEntry& v : node.values) {
        PutU32(out, static_cast<uint32_t>(v.name.size()));
        out += v.name;
        PutU32(out, static_cast<uint32_t>(v.value.type));
        PutU32(out, static_cast<uint32_t>(v.value.data.size()));
        out += v.value.data;
    }
    PutU32(out, static_cast<uint32_t>(node.children.size()));
    for (const Node& child : node.children) EncodeNode(child, out);
}

size_t EncodedSize(const Node& node) {
    size_t size = 12 + node.name.size();
    for (const ValueEntry& v : node.values) size += 12 + v.name.size() + v.value.data.size();
    for (const Node& child : node.children) size += EncodedSize(child);
    return size;
}

class Reader {
public:
    explicit Reader(std::string_view body) : m_body(body) {}
    size_t Offset() const { return m_at; }
    size_t Remaining() const { return m_body.size() - m_at; }
    bool U32(uint32_t& v) {
        if (Remaining() < 4) return false;
        v = GetU32(m_body, m_at);
        m_at += 4;
        return true;
    }
    bool Bytes(uint32_t n, std::string& out) {
        if (Remaining() < n) return false;
        out.assign(m_body.substr(m_at, n));
        m_at += n;
        return true;
    }

private:
    std::string_view m_body;
    size_t m_at = 0;
};

constexpr size_t kMinEntryBytes = 12;  // the three numbers of an empty key or value

bool DecodeNode(Reader& in, Node& node, size_t depth) {
    uint32_t length = 0;
    if (!in.U32(length) || !in.Bytes(length, node.name)) return false;
    if (depth == 0 ? !node.name.empty() : !IsValidKeyName(node.name)) return false;
    node.folded = FoldName(node.name);

    uint32_t count = 0;
    if (!in.U32(count) || count > in.Remaining() / kMinEntryBytes) return false;
    node.values.resize(count);
    for (ValueEntry& v : node.values) {
        uint32_t type = 0;
        if (!in.U32(length) || !in.Bytes(length, v.name) || !IsValidValueName(v.name)) return false;
        if (!in.U32(type) || !in.U32(length) || !in.Bytes(length, v.value.data)) return false;
        v.value.type = static_cast<ValueType>(type);
        v.folded = FoldName(v.name);
    }

    if (!in.U32(count) || count > in.Remaining() / kMinEntryBytes) return false;
    if (count > 0 && depth == kMaxDepth) return false;
    node.children.resize(count);
    for (Node& child : node.children) {
        if (!DecodeNode(in, child, depth + 1)) return false;
    }
    // Files are written in order; folding tables of another C library may
    // order (or even pair) names differently, which costs nothing but a sort.
    auto byName = [](const auto& a, const auto& b) { return Before(a, b); };
    if (!std::is_sorted(node.values.begin(), node.values.end(), byName))
        std::sort(node.values.begin(), node.values.end(), byName);
    if (!std::is_sorted(node.children.begin(), node.children.end(), byName))
        std::sort(node.children.begin(), node.children.end(), byName);
    return true;
}

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

}  // namespace

std::string FoldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = DecodeUtf8(name, i, cp);
        if (length == 0) {
            // 0xFF never occurs in UTF-8, so a marked byte equals no character.
            out.push_back('\xFF');
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (locale_t locale = UpperCaseLocale()) {
            const wint_t upper = towupper_l(static_cast<wint_t>(cp), locale);
            if (upper <= 0x10FFFF && !(upper >= 0xD800 && upper <= 0xDFFF)) cp = static_cast<char32_t>(upper);
        }
        AppendUtf8(out, cp);
        i += length;
    }
    return out;
}

bool IsValidKeyName(std::string_view name) {
    return !name.empty() && name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           CharCount(name) <= kMaxKeyNameChars;
}

bool IsValidValueName(std::string_view name) {
    return name.find('\0') == std::string_view::npos && CharCount(name) <= kMaxValueNameChars;
}

Error SplitPath(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return Error::Ok;
    if (path.front() == '\\') return Error::InvalidArgument;
    while (true) {
        const size_t end = path.find('\\');
        const std::string_view name = path.substr(0, end);
        if (!IsValidKeyName(name) || names.size() == kMaxDepth) {
            names.clear();
            return Error::InvalidArgument;
        }
        names.emplace_back(name);
        if (end == std::string_view::npos) return Error::Ok;
        path.remove_prefix(end + 1);
    }
}

Node* Node::FindChild(std::string_view foldedName) { return Lookup(children, foldedName); }
const Node* Node::FindChild(std::string_view foldedName) const { return Lookup(children, foldedName); }

Node& Node::AddChild(std::string_view childName, std::string foldedName) {
    auto it = LowerBound(children, foldedName);
    it = children.insert(it, Node{});
    it->name = childName;
    it->folded = std::move(foldedName);
    return *it;
}

bool Node::RemoveChild(std::string_view foldedName) {
    auto it = LowerBound(children, foldedName);
    if (it == children.end() || it->folded != foldedName) return false;
    children.erase(it);
    return true;
}

ValueEntry* Node::FindValue(std::string_view foldedName) { return Lookup(values, foldedName); }
const ValueEntry* Node::FindValue(std::string_view foldedName) const { return Lookup(values, foldedName); }

void Node::SetValue(std::string_view valueName, std::string foldedName, Value value) {
    auto it = LowerBound(values, foldedName);
    if (it != values.end() && it->folded == foldedName) {
        it->value = std::move(value);
        return;
    }
    values.insert(it, ValueEntry{std::string(valueName), std::move(foldedName), std::move(value)});
}

bool Node::RemoveValue(std::string_view foldedName) {
    auto it = LowerBound(values, foldedName);
    if (it == values.end() || it->folded != foldedName) return false;
    values.erase(it);
    return true;
}

const Node* Node::Find(const std::vector<std::string>& foldedPath) const {
    const Node* node = this;
    for (const std::string& name : foldedPath) {
        node = node->FindChild(name);
        if (!node) return nullptr;
    }
    return node;
}

Node* Node::Find(const std::vector<std::string>& foldedPath) {
    return const_cast<Node*>(static_cast<const Node*>(this)->Find(foldedPath));
}

uint32_t Crc32(std::string_view bytes) {
    const auto& table = CrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string Encode(const Node& root, uint64_t stamp) {
    std::string out;
    out.reserve(kHeaderSize + EncodedSize(root));
    out.append(kMagic, sizeof kMagic);
    out.append(kHeaderSize - sizeof kMagic, '\0');
    EncodeNode(root, out);
    const std::string_view body = std::string_view(out).substr(kHeaderSize);
    std::string header;
    PutU32(header, kFormatVersion);
    PutU32(header, Crc32(body));
    PutU64(header, stamp);
    PutU64(header, body.size());
    out.replace(sizeof kMagic, header.size(), header);
    return out;
}

bool DecodeHeader(std::string_view bytes, Header& header) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    header.version = GetU32(bytes, 8);
    header.checksum = GetU32(bytes, 12);
    header.stamp = GetU64(bytes, 16);
    header.bodyLength = GetU64(bytes, 24);
    return header.version == kFormatVersion;
}

bool Decode(std::string_view file, Node& root, uint64_t& stamp, std::string* reason) {
    const auto fail = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    Header header;
    if (file.size() < kHeaderSize) return fail("shorter than its header");
    if (!DecodeHeader(file, header)) return fail("unknown header");
    if (header.bodyLength != file.size() - kHeaderSize) return fail("length does not match the header");
    const std::string_view body = file.substr(kHeaderSize);
    if (Crc32(body) != header.checksum) return fail("checksum does not match");
    Node decoded;
    Reader in(body);
    if (!DecodeNode(in, decoded, 0)) return fail("malformed key tree near byte " + std::to_string(in.Offset()));
    if (in.Remaining() != 0) return fail("bytes after the key tree");
    root = std::move(decoded);
    stamp = header.stamp;
    return true;
}

}  // namespace platform::registry::detail

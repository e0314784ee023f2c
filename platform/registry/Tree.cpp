#include "platform/registry/Tree.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bytes/Bytes.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"

namespace platform::registry::detail {

namespace {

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

void PutU32(std::string& out, uint32_t v) { platform::bytes::AppendLe(out, v); }
void PutU64(std::string& out, uint64_t v) { platform::bytes::AppendLe(out, v); }
uint32_t GetU32(std::string_view s, size_t at) { return platform::bytes::GetLe32(platform::bytes::U8(s.data() + at)); }
uint64_t GetU64(std::string_view s, size_t at) { return platform::bytes::GetLe64(platform::bytes::U8(s.data() + at)); }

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

// The file's numbers are little-endian.
class Reader {
public:
    explicit Reader(std::string_view body) : m_in(body) {}
    size_t Offset() const { return m_in.Offset(); }
    size_t Remaining() const { return m_in.Remaining(); }
    bool U32(uint32_t& v) { return m_in.Le32(v); }
    bool Bytes(uint32_t n, std::string& out) { return m_in.Bytes(n, out); }

private:
    platform::bytes::Reader m_in;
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
        const size_t length = text::DecodeUtf8(name, i, cp);
        if (length == 0) {
            // 0xFF never occurs in UTF-8, so a marked byte equals no character.
            out.push_back('\xFF');
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        text::AppendUtf8(out, text::UpperCaseCharacter(text::FoldCharacter(cp)));
        i += length;
    }
    return out;
}

bool IsValidKeyName(std::string_view name) {
    return !name.empty() && name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           text::CountLeadBytes(name) <= kMaxKeyNameChars;
}

bool IsValidValueName(std::string_view name) {
    return name.find('\0') == std::string_view::npos && text::CountLeadBytes(name) <= kMaxValueNameChars;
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

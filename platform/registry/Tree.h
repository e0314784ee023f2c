#pragma once
// The registry's key tree in memory and its file form (see Registry.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace platform::registry::detail {

inline constexpr size_t kMaxKeyNameChars = 255;
inline constexpr size_t kMaxValueNameChars = 16383;
inline constexpr size_t kMaxDepth = 512;
inline constexpr size_t kMaxDataBytes = 0xFFFFFFFFu;

// The name with every character upper-cased (UTF-8; bytes that are no valid
// UTF-8 stay as they are, marked so that they never equal a character).
std::string FoldName(std::string_view name);
bool IsValidKeyName(std::string_view name);
bool IsValidValueName(std::string_view name);

// Splits a path into key names: InvalidArgument for a leading backslash, an
// empty name between two backslashes, a bad name or too many levels.
// Trailing backslashes are ignored; "" gives no names.
Error SplitPath(std::string_view path, std::vector<std::string>& names);

struct ValueEntry {
    std::string name;    // as created
    std::string folded;  // FoldName(name)
    Value value;
};

struct Node {
    std::string name;
    std::string folded;
    std::vector<Node> children;      // ordered by (folded, name)
    std::vector<ValueEntry> values;  // ordered by (folded, name)

    Node* FindChild(std::string_view foldedName);
    const Node* FindChild(std::string_view foldedName) const;
    // Inserts a child in order; the caller made sure that none has this name.
    Node& AddChild(std::string_view childName, std::string foldedName);
    bool RemoveChild(std::string_view foldedName);

    ValueEntry* FindValue(std::string_view foldedName);
    const ValueEntry* FindValue(std::string_view foldedName) const;
    // Sets a value; an existing value keeps the case of its name.
    void SetValue(std::string_view valueName, std::string foldedName, Value value);
    bool RemoveValue(std::string_view foldedName);

    // The key at the folded path below this one, or null.
    const Node* Find(const std::vector<std::string>& foldedPath) const;
    Node* Find(const std::vector<std::string>& foldedPath);
};

inline constexpr size_t kHeaderSize = 32;
// The largest hive file that is read or written (header included).
inline constexpr uint64_t kMaxFileBytes = 64u << 20;
inline constexpr uint32_t kFormatVersion = 1;

struct Header {
    uint32_t version = 0;
    uint32_t checksum = 0;
    uint64_t stamp = 0;
    uint64_t bodyLength = 0;
};

uint32_t Crc32(std::string_view bytes);

// The whole file for the tree.
std::string Encode(const Node& root, uint64_t stamp);
// Reads the header from the first kHeaderSize bytes; false when they are
// too short, the magic is wrong or the version unknown.
bool DecodeHeader(std::string_view bytes, Header& header);
// Reads a whole file; false (with the reason) when it fails any check.
bool Decode(std::string_view file, Node& root, uint64_t& stamp, std::string* reason = nullptr);

}  // namespace platform::registry::detail

#include "platform/registry/Registry.h"

#include <cstdio>

#include "platform/bytes/Bytes.h"
#include "platform/registry/Store.h"
#include "platform/registry/Tree.h"

namespace platform::registry {

using detail::FoldName;
using detail::Node;

namespace {

template <class T>
std::string LittleEndian(T value) {
    std::string out;
    bytes::AppendLe(out, value);
    return out;
}

}  // namespace

const char* ErrorName(Error error) {
    switch (error) {
        case Error::Ok:
            return "ok";
        case Error::NotFound:
            return "not found";
        case Error::WrongType:
            return "wrong type";
        case Error::InvalidArgument:
            return "invalid argument";
        case Error::NotOpen:
            return "no key open";
        case Error::Access:
            return "access denied";
        case Error::Damaged:
            return "damaged file";
        case Error::Io:
            return "input/output error";
    }
    return "unknown error";
}

std::string ValueTypeName(ValueType type) {
    switch (type) {
        case ValueType::None:
            return "REG_NONE";
        case ValueType::String:
            return "REG_SZ";
        case ValueType::ExpandString:
            return "REG_EXPAND_SZ";
        case ValueType::Binary:
            return "REG_BINARY";
        case ValueType::Dword:
            return "REG_DWORD";
        case ValueType::DwordBigEndian:
            return "REG_DWORD_BIG_ENDIAN";
        case ValueType::Link:
            return "REG_LINK";
        case ValueType::MultiString:
            return "REG_MULTI_SZ";
        case ValueType::Qword:
            return "REG_QWORD";
    }
    char text[24];
    std::snprintf(text, sizeof text, "REG_0x%X", static_cast<unsigned>(type));
    return text;
}

// Opening and creating share one walk: the base path must exist; the names
// after it are looked up, or created when `create` is set.
Error Key::OpenIn(std::shared_ptr<Store> store, Hive hive, const std::vector<std::string>& base, std::string_view path,
                  bool create, bool* created, Key& out) {
    std::vector<std::string> names;
    Error error = detail::SplitPath(path, names);
    if (error != Error::Ok) return error;
    if (base.size() + names.size() > detail::kMaxDepth) return Error::InvalidArgument;
    std::vector<std::string> folded = base;
    for (const std::string& name : names) folded.push_back(FoldName(name));

    std::string display;
    bool isNew = false;
    if (!create) {
        error = store->Read([&](const Node& root) {
            const Node* node = &root;
            for (const std::string& f : folded) {
                node = node->FindChild(f);
                if (!node) return Error::NotFound;
                if (!display.empty()) display += '\\';
                display += node->name;
            }
            return Error::Ok;
        });
    } else {
        error = store->Write([&](Node& root, bool& changed) {
            Node* node = &root;
            for (size_t i = 0; i < folded.size(); ++i) {
                Node* child = node->FindChild(folded[i]);
                if (!child && i < base.size()) return Error::NotFound;  // the key this one hangs from is gone
                isNew = child == nullptr;
                node = child ? child : &node->AddChild(names[i - base.size()], folded[i]);
                changed = changed || isNew;
                if (!display.empty()) display += '\\';
                display += node->name;
            }
            return Error::Ok;
        });
    }
    if (error != Error::Ok) return error;
    if (created) *created = isNew;
    out.m_store = std::move(store);
    out.m_hive = hive;
    out.m_folded = std::move(folded);
    out.m_path = std::move(display);
    return Error::Ok;
}

Error Key::Open(Hive hive, std::string_view path, Key& out) {
    out.Close();
    Error error = Error::Ok;
    std::shared_ptr<Store> store = StoreFor(hive, error);
    return store ? OpenIn(std::move(store), hive, {}, path, false, nullptr, out) : error;
}

Error Key::Create(Hive hive, std::string_view path, Key& out, bool* created) {
    out.Close();
    Error error = Error::Ok;
    std::shared_ptr<Store> store = StoreFor(hive, error);
    return store ? OpenIn(std::move(store), hive, {}, path, true, created, out) : error;
}

Error Key::OpenSubKey(std::string_view path, Key& out) const {
    Key key;  // `out` may be this very key
    const Error error = m_store ? OpenIn(m_store, m_hive, m_folded, path, false, nullptr, key) : Error::NotOpen;
    out = std::move(key);
    return error;
}

Error Key::CreateSubKey(std::string_view path, Key& out, bool* created) const {
    Key key;
    const Error error = m_store ? OpenIn(m_store, m_hive, m_folded, path, true, created, key) : Error::NotOpen;
    out = std::move(key);
    return error;
}

void Key::Close() {
    m_store.reset();
    m_folded.clear();
    m_path.clear();
}

Error Key::QueryValue(std::string_view name, Value& out) const {
    if (!m_store) return Error::NotOpen;
    if (!detail::IsValidValueName(name)) return Error::InvalidArgument;
    const std::string folded = FoldName(name);
    return m_store->Read([&](const Node& root) {
        const Node* node = root.Find(m_folded);
        if (!node) return Error::NotFound;
        const detail::ValueEntry* entry = node->FindValue(folded);
        if (!entry) return Error::NotFound;
        out = entry->value;
        return Error::Ok;
    });
}

Error Key::QueryDword(std::string_view name, uint32_t& out) const {
    Value value;
    Error error = QueryValue(name, value);
    if (error != Error::Ok) return error;
    if (value.type != ValueType::Dword || value.data.size() != 4) return Error::WrongType;
    out = bytes::GetLe32(bytes::U8(value.data.data()));
    return Error::Ok;
}

Error Key::QueryQword(std::string_view name, uint64_t& out) const {
    Value value;
    Error error = QueryValue(name, value);
    if (error != Error::Ok) return error;
    if (value.type != ValueType::Qword || value.data.size() != 8) return Error::WrongType;
    out = bytes::GetLe64(bytes::U8(value.data.data()));
    return Error::Ok;
}

Error Key::QueryString(std::string_view name, std::string& out) const {
    Value value;
    Error error = QueryValue(name, value);
    if (error != Error::Ok) return error;
    if (value.type != ValueType::String) return Error::WrongType;
    const size_t end = value.data.find('\0');
    if (end != std::string::npos) value.data.resize(end);
    out = std::move(value.data);
    return Error::Ok;
}

Error Key::QueryBinary(std::string_view name, std::string& out) const {
    Value value;
    Error error = QueryValue(name, value);
    if (error != Error::Ok) return error;
    if (value.type != ValueType::Binary) return Error::WrongType;
    out = std::move(value.data);
    return Error::Ok;
}

Error Key::SetValue(std::string_view name, ValueType type, std::string_view data) const {
    if (!m_store) return Error::NotOpen;
    if (!detail::IsValidValueName(name) || data.size() > detail::kMaxDataBytes) return Error::InvalidArgument;
    std::string folded = FoldName(name);
    return m_store->Write([&](Node& root, bool& changed) {
        Node* node = root.Find(m_folded);
        if (!node) return Error::NotFound;
        const detail::ValueEntry* entry = node->FindValue(folded);
        if (entry && entry->value.type == type && entry->value.data == data) return Error::Ok;
        node->SetValue(name, std::move(folded), Value{type, std::string(data)});
        changed = true;
        return Error::Ok;
    });
}

Error Key::SetDword(std::string_view name, uint32_t value) const {
    return SetValue(name, ValueType::Dword, LittleEndian<uint32_t>(value));
}

Error Key::SetQword(std::string_view name, uint64_t value) const {
    return SetValue(name, ValueType::Qword, LittleEndian<uint64_t>(value));
}

Error Key::SetString(std::string_view name, std::string_view text) const {
    if (text.find('\0') != std::string_view::npos) return Error::InvalidArgument;
    std::string data(text);
    data.push_back('\0');
    return SetValue(name, ValueType::String, data);
}

Error Key::SetBinary(std::string_view name, std::string_view bytes) const {
    return SetValue(name, ValueType::Binary, bytes);
}

Error Key::DeleteValue(std::string_view name) const {
    if (!m_store) return Error::NotOpen;
    if (!detail::IsValidValueName(name)) return Error::InvalidArgument;
    const std::string folded = FoldName(name);
    return m_store->Write([&](Node& root, bool& changed) {
        Node* node = root.Find(m_folded);
        if (!node || !node->RemoveValue(folded)) return Error::NotFound;
        changed = true;
        return Error::Ok;
    });
}

Error Key::EnumSubKey(size_t index, std::string& name) const {
    if (!m_store) return Error::NotOpen;
    return m_store->Read([&](const Node& root) {
        const Node* node = root.Find(m_folded);
        if (!node || index >= node->children.size()) return Error::NotFound;
        name = node->children[index].name;
        return Error::Ok;
    });
}

Error Key::EnumValue(size_t index, std::string& name, Value* value) const {
    if (!m_store) return Error::NotOpen;
    return m_store->Read([&](const Node& root) {
        const Node* node = root.Find(m_folded);
        if (!node || index >= node->values.size()) return Error::NotFound;
        name = node->values[index].name;
        if (value) *value = node->values[index].value;
        return Error::Ok;
    });
}

Error Key::GetSubKeyNames(std::vector<std::string>& names) const {
    if (!m_store) return Error::NotOpen;
    return m_store->Read([&](const Node& root) {
        const Node* node = root.Find(m_folded);
        if (!node) return Error::NotFound;
        names.clear();
        for (const Node& child : node->children) names.push_back(child.name);
        return Error::Ok;
    });
}

Error Key::GetValueNames(std::vector<std::string>& names) const {
    if (!m_store) return Error::NotOpen;
    return m_store->Read([&](const Node& root) {
        const Node* node = root.Find(m_folded);
        if (!node) return Error::NotFound;
        names.clear();
        for (const detail::ValueEntry& entry : node->values) names.push_back(entry.name);
        return Error::Ok;
    });
}

Error Key::DeleteTree(std::string_view path) const {
    if (!m_store) return Error::NotOpen;
    std::vector<std::string> names;
    Error error = detail::SplitPath(path, names);
    if (error != Error::Ok) return error;
    std::vector<std::string> target = m_folded;
    for (const std::string& name : names) target.push_back(FoldName(name));
    if (target.empty()) return Error::InvalidArgument;  // the hive's root stays
    if (target.size() > detail::kMaxDepth) return Error::InvalidArgument;
    const std::string last = target.back();
    target.pop_back();
    return m_store->Write([&](Node& root, bool& changed) {
        Node* parent = root.Find(target);
        if (!parent || !parent->RemoveChild(last)) return Error::NotFound;
        changed = true;
        return Error::Ok;
    });
}

Error DeleteKeyTree(Hive hive, std::string_view path) {
    Key root;
    Error error = Key::Open(hive, "", root);
    return error == Error::Ok ? root.DeleteTree(path) : error;
}

WriteBatch::WriteBatch(Hive hive) {
    Error ignored = Error::Ok;
    m_store = StoreFor(hive, ignored);
    if (m_store) m_store->BeginBatch();
}

WriteBatch::~WriteBatch() { Commit(); }

Error WriteBatch::Commit() {
    if (!m_store) return Error::Ok;
    const Error error = m_store->EndBatch();
    m_store.reset();
    return error;
}

}  // namespace platform::registry

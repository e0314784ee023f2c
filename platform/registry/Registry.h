#pragma once
// A registry of our own: a tree of keys holding typed values, one file per
// hive, shared by every process of the user.
//
// Hives and files
//   HKEY_CURRENT_USER   <folder>/user.registry
//   HKEY_LOCAL_MACHINE  <folder>/machine.registry (per user here too: the
//                       program has no machine-wide state of its own)
//   <folder> is the program's configuration folder (platform::paths::
//   ConfigFolder: ~/.config/talmo as TALMO_HOME and XDG_CONFIG_HOME move
//   it). Folders are created 0700, files 0600.
//
// Names
//   Key and value names compare case-insensitively (each character upper-
//   cased, as the Windows registry does), and keep the case they were
//   created with. A path is a list of key names separated by backslashes;
//   it must not begin with a backslash nor hold an empty name in the middle
//   (trailing backslashes are ignored). A key name is 1 to 255 characters
//   without backslash or NUL; a value name is 0 to 16383 characters without
//   NUL (the empty name is the key's default value); keys nest at most 512
//   deep.
//
// Values
//   A value is a type number and raw bytes, kept exactly as given. The typed
//   setters store a DWORD as 4 bytes and a QWORD as 8 bytes little-endian,
//   and a string as its bytes followed by one NUL. Sub-keys and values are
//   enumerated in the order of their upper-cased names.
//
// Sharing and safety
//   Every call sees the current file: a reader re-reads the file when its
//   write stamp changed. A write takes an exclusive flock on <file>.lock,
//   re-reads the file if another process changed it, applies the change,
//   and replaces the file: it writes <file>.tmp, fsyncs it, renames it over
//   the file and fsyncs the folder. A reader therefore always sees a whole
//   old or a whole new tree, also when a writer was killed half-way.
//   A WriteBatch gathers many writes into one such replacement.
//   A file that fails its checks is reported as Error::Damaged to the call
//   that met it, renamed to <file>.damaged-YYYYmmdd-HHMMSS[-N] and announced
//   on stderr; the hive then starts empty. It is never emptied, nor written
//   over: when it can't be renamed it stays, and every call reports it.
//
// File format (all numbers little-endian)
//   header, 32 bytes:
//     0  magic       "TALMOREG"
//     8  version     u32, 1
//     12 checksum    u32, CRC-32 (IEEE 802.3) of the body
//     16 stamp       u64, random, new for every write
//     24 body length u64; the file is exactly 32 + body length bytes
//   body: the root key (its name is empty) as
//     key   := u32 name length, name, u32 value count, value*, u32 sub-key count, key*
//     value := u32 name length, name, u32 type, u32 data length, data
//   sub-keys and values in the order of their upper-cased names.
//
// Threads: every operation may be called from any thread. A Key is a handle
// (the hive and the path of the key); copies are further handles to the same
// key. A handle whose key was deleted reports NotFound.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Error {
    Ok = 0,
    NotFound,         // key or value missing; past the end of an enumeration
    WrongType,        // a typed read met a value of another type or size
    InvalidArgument,  // a malformed path or name, or data too large
    NotOpen,          // the handle holds no key
    Access,           // the file system refused (permissions, read-only)
    Damaged,          // the hive's file failed its checks and was set aside
    Io,               // any other failure of the file system
};
const char* ErrorName(Error error);

enum class Hive { CurrentUser, LocalMachine };

// Value types, numbered as the Windows registry numbers them. Other numbers
// are stored and returned as they are.
enum class ValueType : uint32_t {
    None = 0,
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ (never expanded here)
    Binary = 3,        // REG_BINARY
    Dword = 4,         // REG_DWORD, little-endian
    DwordBigEndian = 5,
    Link = 6,
    MultiString = 7,  // REG_MULTI_SZ: NUL-terminated strings, then one more NUL
    Qword = 11,       // REG_QWORD, little-endian
};
// "REG_SZ", "REG_DWORD", ...; "REG_0x%X" for others.
std::string ValueTypeName(ValueType type);

struct Value {
    ValueType type = ValueType::None;
    std::string data;  // raw bytes
    bool operator==(const Value&) const = default;
};

class Store;

class Key {
public:
    Key() = default;

    // Opens an existing key of the hive ("" is the hive's root key).
    static Error Open(Hive hive, std::string_view path, Key& out);
    // Opens the key, creating it and every missing key above it.
    // `created`, when given, tells whether the key itself was new.
    static Error Create(Hive hive, std::string_view path, Key& out, bool* created = nullptr);
    // The same relative to this key.
    Error OpenSubKey(std::string_view path, Key& out) const;
    Error CreateSubKey(std::string_view path, Key& out, bool* created = nullptr) const;
    // On failure `out` holds no key.

    bool IsOpen() const { return m_store != nullptr; }
    void Close();
    Hive GetHive() const { return m_hive; }
    // The path below the hive, with names in the case they were created in.
    const std::string& Path() const { return m_path; }

    Error QueryValue(std::string_view name, Value& out) const;
    // Typed reads: WrongType unless the value is of exactly that type (and
    // of 4 or 8 bytes for the numbers). `out` is untouched on failure.
    Error QueryDword(std::string_view name, uint32_t& out) const;
    Error QueryQword(std::string_view name, uint64_t& out) const;
    // A REG_SZ value up to its first NUL.
    Error QueryString(std::string_view name, std::string& out) const;
    Error QueryBinary(std::string_view name, std::string& out) const;

    Error SetValue(std::string_view name, ValueType type, std::string_view data) const;
    Error SetDword(std::string_view name, uint32_t value) const;
    Error SetQword(std::string_view name, uint64_t value) const;
    // REG_SZ with a terminating NUL; a text holding NUL is InvalidArgument.
    Error SetString(std::string_view name, std::string_view text) const;
    Error SetBinary(std::string_view name, std::string_view bytes) const;
    Error DeleteValue(std::string_view name) const;

    // Enumeration by index; NotFound past the last one.
    Error EnumSubKey(size_t index, std::string& name) const;
    Error EnumValue(size_t index, std::string& name, Value* value = nullptr) const;
    Error GetSubKeyNames(std::vector<std::string>& names) const;
    Error GetValueNames(std::vector<std::string>& names) const;

    // Deletes this key's sub-key at `path` with everything below it; an
    // empty path deletes this key itself. The hive's root can't be deleted.
    Error DeleteTree(std::string_view path) const;

private:
    static Error OpenIn(std::shared_ptr<Store> store, Hive hive, const std::vector<std::string>& base,
                        std::string_view path, bool create, bool* created, Key& out);

    std::shared_ptr<Store> m_store;
    Hive m_hive = Hive::CurrentUser;
    std::vector<std::string> m_folded;  // upper-cased names from the root
    std::string m_path;
};

// Deletes hive\path with everything below it.
Error DeleteKeyTree(Hive hive, std::string_view path);

// A scope whose writes to the hive (from any thread of the process) replace
// its file once, at the end, instead of once each: many values saved
// together cost one write. Meanwhile the hive is locked against other
// processes' writers; this process reads what the scope changed, the others
// read the old file, and the old file is what stays when the process dies
// before the end. Each write still reports its own checks; the file's
// replacement reports through Commit (a destructor can only drop it).
// Scopes nest: the outermost one writes.
class WriteBatch {
public:
    explicit WriteBatch(Hive hive);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Ends the scope now; later calls return Ok and do nothing.
    Error Commit();

private:
    std::shared_ptr<Store> m_store;
};

// The folder the hives live in (from the environment, as above), and a
// hive's file in it.
std::string StoreFolder();
std::string HiveFilePath(Hive hive);

}  // namespace platform::registry

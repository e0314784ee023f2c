#pragma once
// Information elements: the interface every IE and array element offers,
// the operations a message needs of an IE, the member list that holds an
// IE's fields and nested IEs, and the base classes of IEs and array
// elements.
//
// An IE class derives from CIE, names itself and reports its size (both
// with TAV_NG_IE), declares its members as data members and gives the
// fields their names in its constructor:
//
//   class CResultIE : public CIE {
//   public:
//       TAV_NG_IE(CResultIE, "Result")
//       CResultIE() { m_code.SetName("Code"); m_text.SetName("Text"); }
//       CIntField m_code;
//       CStringField m_text;
//   };
//
// Declaration order is wire order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/messaging/Construction.h"
#include "framework/messaging/IEHash.h"

namespace Tav::Ng::Messaging {

class CEncodableField;
class CFieldIEMethods;
class CMessage;

// Implements the two operations of IUserIE for an IE or element class.
#define TAV_NG_IE(ClassName, IEName)                                                    \
    const char* GetName() const override { return IEName; }                             \
    size_t GetSize() const override { return sizeof(ClassName); }                       \
    uint64_t GetNameHash() const override {                                             \
        static const uint64_t s_nameHash = ::Tav::Ng::Messaging::ComputeIEHash(IEName); \
        return s_nameHash;                                                              \
    }

// Interface of every IE class and every IE array element.
class IUserIE {
public:
    virtual ~IUserIE() = default;
    // The IE's fixed name; its MD5-based hash identifies it on the wire.
    virtual const char* GetName() const = 0;
    // Size of the concrete object: members whose address lies inside
    // [this, this + GetSize()) belong to it while it is constructed.
    virtual size_t GetSize() const = 0;
    // The hash of the name. TAV_NG_IE computes it once per class, the
    // first time an object of the class asks for it.
    virtual uint64_t GetNameHash() const { return ComputeIEHash(GetName()); }
};

// What a message or an enclosing IE needs of an IE or an IE array.
class CIEMessageMethods {
public:
    // Attaches the new IE to the IE or element under construction that
    // contains it, else to the message under construction.
    inline explicit CIEMessageMethods(IUserIE* owner);
    CIEMessageMethods(const CIEMessageMethods&) = delete;
    CIEMessageMethods& operator=(const CIEMessageMethods&) = delete;
    virtual ~CIEMessageMethods() = default;

    virtual bool IsEqual(const CIEMessageMethods& other) const = 0;
    virtual bool IsPresent() const = 0;
    // Marks the IE absent and empties what must be emptied.
    virtual void Clear() = 0;
    // Writes the IE contents: the bytes written, or kCodingFailed when the
    // room is too small.
    virtual uint32_t Encode(uint8_t* output, uint32_t room) = 0;
    // Reads the IE contents; false on malformed contents.
    virtual bool Decode(const uint8_t* input, uint32_t length) = 0;
    virtual void Copy(const CIEMessageMethods& other) = 0;
    // Appends the dump; `secretScope` masks every value (an IE of credentials).
    virtual void Dump(int indent, std::string& text, bool secretScope) const = 0;
    virtual void Definition(std::string& text) const = 0;

    void UpdateHash();
    // The hash; computed on first use when UpdateHash has not run.
    uint64_t GetHash() const { return m_hashValid ? m_hash : ComputeHash(); }
    IUserIE* GetOwner() const { return m_owner; }
    const char* GetName() const { return m_owner->GetName(); }

protected:
    uint64_t ComputeHash() const;
    // Attaches to the innermost owner under construction that contains the
    // IE, else to the message under construction.
    void AttachToOwner(CConstructionStack& stack);

    IUserIE* m_owner;
    mutable uint64_t m_hash = 0;
    mutable bool m_hashValid = false;
};

// The members of an IE or array element, in declaration order.
class CMemberList {
public:
    // Becomes the top owner of the construction stack: the fields built
    // next are its owner's.
    explicit CMemberList(IUserIE* owner) : m_owner(owner) { CConstructionStack::GetInstance().SetTopOwner(this); }
    CMemberList(const CMemberList&) = delete;
    CMemberList& operator=(const CMemberList&) = delete;
    ~CMemberList() { CConstructionStack::GetInstance().Forget(this); }

    // Lists a field; `dynamic`: what its HasDynamicContent answers.
    inline void AddField(CFieldIEMethods* field, bool dynamic);
    void AddIE(CIEMessageMethods* ie) {
        m_entries.push_back({nullptr, ie, nullptr, false, true});
        ++m_clearableCount;
    }
    bool Contains(const void* address) const {
        // Within the extent last measured: the owner only grows while it is
        // constructed (a derived class's object contains its base's).
        const auto p = reinterpret_cast<uintptr_t>(address);
        if (p >= m_extentStart && p < m_extentEnd) return true;
        return ContainsMeasured(p);
    }

    // True when the address lies outside the owner as last measured and
    // the owner is still of the class it was then: outside for certain.
    bool IsOutsideMeasured(const void* address) const {
        const auto p = reinterpret_cast<uintptr_t>(address);
        if (p >= m_extentStart && p < m_extentEnd) return false;
        const IUserIE& owner = *m_owner;  // never null
        return &typeid(owner) == m_extentType;
    }

    // Empties nested IEs and fields with dynamic content and drops the kept
    // unknown trailing bytes; plain fields keep their values.
    void Clear() {
        if (m_clearableCount != 0) ClearMembers();
        DropUnknownBytes();
    }
    // The bytes written, or kCodingFailed when the room is too small.
    uint32_t Encode(uint8_t* output, uint32_t room);
    // Sets every member: each is read, reset (the contents end before it)
    // or, when the sender has none of it, cleared; so a decode needs no
    // Clear before it.
    bool Decode(const uint8_t* input, uint32_t length);
    // A nested IE: its presence byte and, when present, its length and
    // contents. The bytes written or consumed, or kCodingFailed.
    static uint32_t EncodeNestedIE(CIEMessageMethods& ie, uint8_t* output, uint32_t room);
    static uint32_t DecodeNestedIE(CIEMessageMethods& ie, const uint8_t* input, uint32_t length);
    bool IsEqual(const CMemberList& other) const;
    void CopyMembers(const CMemberList& other);
    // Definition version, retired count and kept unknown trailing bytes.
    void CopyFrom(const CMemberList& other);
    void DropUnknownBytes() {
        if (!m_unknownBytes.empty()) m_unknownBytes.clear();
    }

    void Dump(int indent, std::string& text, bool secretScope) const;
    void Definition(std::string& text) const;

    // The definition's version (1 unless the IE's constructor sets it).
    void SetVersion(uint32_t version) { m_version = version; }
    uint32_t GetVersion() const { return m_version; }
    // Marks a member field as dropped by the definition of `sinceVersion`:
    // it keeps its member number, is never written and is read only from
    // senders older than that version.
    void RetireField(CFieldIEMethods& field, uint32_t sinceVersion);
    uint32_t GetRetiredCount() const { return m_retiredCount; }

    const std::vector<uint8_t>& GetUnknownBytes() const { return m_unknownBytes; }
    IUserIE* GetOwner() const { return m_owner; }
    size_t GetMemberCount() const { return m_entries.size(); }

private:
    // A field (with its codec and flags at hand) or a nested IE.
    struct Entry {
        CFieldIEMethods* field;
        CIEMessageMethods* ie;
        CEncodableField* codec;
        bool retired;
        bool clearable;  // emptied by Clear
    };
    // The entries: most IEs have a few members, which are kept in the
    // object itself; more go to one block on the heap.
    class CEntries {
    public:
        CEntries() = default;
        CEntries(const CEntries&) = delete;
        CEntries& operator=(const CEntries&) = delete;
        void push_back(const Entry& entry) {
            if (m_size == m_capacity) [[unlikely]]
                Grow();
            m_data[m_size++] = entry;
        }
        Entry* begin() { return m_data; }
        Entry* end() { return m_data + m_size; }
        const Entry* begin() const { return m_data; }
        const Entry* end() const { return m_data + m_size; }
        size_t size() const { return m_size; }
        const Entry& operator[](size_t index) const { return m_data[index]; }

    private:
        void Grow();
        static constexpr size_t kInline = 3;
        Entry m_inline[kInline];
        Entry* m_data = m_inline;
        size_t m_size = 0;
        size_t m_capacity = kInline;
        std::unique_ptr<Entry[]> m_heap;
    };
    friend class CIE;
    uint32_t EncodeHere(uint8_t* output, uint32_t room);
    bool DecodeHere(const uint8_t* input, uint32_t length);
    void ResetEntry(const Entry& entry);
    // Writes one member not retired (a field's value or a nested IE): the
    // bytes written, or kCodingFailed.
    static uint32_t EncodeMember(const Entry& entry, uint8_t* output, uint32_t room);
    // Reads one member: the bytes consumed, or kCodingFailed.
    static uint32_t DecodeMember(const Entry& entry, const uint8_t* input, uint32_t length);
    // Writes the members with a definition header or with retired members
    // (also when the room is too small for the version byte).
    [[gnu::noinline]] uint32_t EncodeOtherForm(uint8_t* output, uint32_t room);
    // Reads the members as a sender of another definition version (or of
    // this one, when members are retired) wrote them, from the version
    // byte on (also when there is none).
    [[gnu::noinline]] bool DecodeOtherForm(const uint8_t* input, uint32_t length);
    // Keeps the bytes after `position` (members of a newer definition), or
    // drops those kept when there are none.
    void KeepUnknownBytes(const uint8_t* input, uint32_t position, uint32_t length);
    // Appends the kept unknown trailing bytes after the `n` written; the
    // total length, or kCodingFailed.
    uint32_t AppendUnknownBytes(uint8_t* output, uint32_t room, uint32_t n) const;
    void ClearMembers();
    // Empties a nested IE or a field with dynamic content.
    static void ClearEntry(const Entry& entry);
    bool ContainsMeasured(uintptr_t address) const {
        // The owner may be under construction: its dynamic type is the
        // class whose members are being built, which is what GetSize must
        // measure.
        const IUserIE& owner = *m_owner;  // never null
        const std::type_info* type = &typeid(owner);
        if (type != m_extentType) {
            m_extentStart = reinterpret_cast<uintptr_t>(dynamic_cast<const void*>(&owner));
            m_extentEnd = m_extentStart + owner.GetSize();
            m_extentType = type;
        }
        return m_extentStart <= address && address < m_extentEnd;
    }

    IUserIE* m_owner;
    // The owner's object as last measured by Contains, and the class it
    // was then: measured again only when the owner has become a derived
    // class since.
    mutable uintptr_t m_extentStart = 0;
    mutable uintptr_t m_extentEnd = 0;
    mutable const std::type_info* m_extentType = nullptr;
    CEntries m_entries;
    uint32_t m_clearableCount = 0;
    uint32_t m_version = 1;
    uint32_t m_retiredCount = 0;
    std::vector<uint8_t> m_unknownBytes;
};

inline CIEMessageMethods::CIEMessageMethods(IUserIE* owner) : m_owner(owner) {
    CConstructionStack& stack = CConstructionStack::GetInstance();
    CMemberList* enclosing = stack.GetTopOwner();
    if (enclosing == nullptr || (enclosing->IsOutsideMeasured(this) && !stack.HasEnclosingOwner())) {
        // The usual case: one of the message's own IEs, not inside any IE
        // under construction.
        stack.AddMessageIE(this);
    } else {
        AttachToOwner(stack);
    }
}

// Base of every IE class.
class CIE : public IUserIE {
public:
    class CPrivate final : public CIEMessageMethods {
    public:
        explicit CPrivate(CIE* ie) : CIEMessageMethods(ie), m_ie(ie) {}
        bool IsEqual(const CIEMessageMethods& other) const override;
        bool IsPresent() const override { return m_ie->m_present; }
        void Clear() override;
        uint32_t Encode(uint8_t* output, uint32_t room) override;
        bool Decode(const uint8_t* input, uint32_t length) override;
        void Copy(const CIEMessageMethods& other) override;
        void Dump(int indent, std::string& text, bool secretScope) const override;
        void Definition(std::string& text) const override;

    private:
        CIE* m_ie;
    };

    [[gnu::always_inline]] CIE() : m_private(this), m_members(this) {}
    // A copy attaches itself like a new IE and takes the other's state; the
    // derived class's copy constructor then copies the fields.
    CIE(const CIE& other);
    // Copies the present flag, definition version, retired count and kept
    // unknown trailing bytes; the derived class then assigns its fields.
    CIE& operator=(const CIE& other);
    ~CIE() override = default;

    bool IsPresent() const { return m_present; }
    void SetPresent(bool present) { m_present = present; }

    CMemberList& GetMemberList() { return m_members; }
    const CMemberList& GetMemberList() const { return m_members; }
    CIEMessageMethods& GetMessageMethods() { return m_private; }
    const CIEMessageMethods& GetMessageMethods() const { return m_private; }

private:
    CPrivate m_private;
    bool m_present = false;
    CMemberList m_members;
};

// Base of the element classes of IE arrays.
class CIEArrayElement : public IUserIE {
public:
    CIEArrayElement() : m_members(this) {}
    CIEArrayElement(const CIEArrayElement& other);
    CIEArrayElement& operator=(const CIEArrayElement& other);
    ~CIEArrayElement() override = default;

    void Clear() { m_members.Clear(); }
    CMemberList& GetMemberList() { return m_members; }
    const CMemberList& GetMemberList() const { return m_members; }

private:
    CMemberList m_members;
};

// Replaces '.' and '\'' by 'x' (names inside definition texts).
std::string DefinitionName(const std::string& name);

}  // namespace Tav::Ng::Messaging

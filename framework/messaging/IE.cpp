/*
 * Turns lists of fields and nested IEs into bytes and back, and compares, copies, clears and dumps
 * them. Members enter a CMemberList while their owner is constructed, and that order is both the
 * wire order and the numbering used for retired fields. An IE hands its work to its member list,
 * which calls a field's codec or recurses into a nested IE. Contents start with a version byte;
 * from version 2 a list of retired fields follows. Encode and Decode handle the plain layout
 * inline and leave other cases to EncodeOtherForm and DecodeOtherForm, which must agree on the
 * layout.
 */
#include "framework/messaging/IE.h"

#include <algorithm>
#include <cstring>

#include "framework/messaging/Coding.h"
#include "framework/messaging/Construction.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/IEHash.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/Wire.h"

namespace Tav::Ng::Messaging {

// CIE::CPrivate::Definition puts the name between quotes and closes its parts with dots, so a
// quote or dot inside a name would blur those boundaries: "a.b'c" becomes "axbxc".
std::string DefinitionName(const std::string& name) {
    std::string result = name;
    for (char& c : result) {
        if (c == '.' || c == '\'') c = 'x';
    }
    return result;
}

// --- CIEMessageMethods ------------------------------------------------------

void CIEMessageMethods::AttachToOwner(CConstructionStack& stack) {
    // Owners that do not contain the IE are finished: their slots go.
    for (CMemberList* enclosing = stack.GetTopOwner();; enclosing = stack.GetTopOwner()) {
        // Containment decides the nesting: the IE becomes a member of the innermost owner that
        // encloses it.
        if (enclosing != nullptr && enclosing->Contains(this)) {
            stack.PushOwner();
            enclosing->AddIE(this);
            return;
        }
        // The outermost owner is left on the stack even when it does not contain the IE; the loop
        // ends there and the IE goes to the message.
        if (enclosing == nullptr || !stack.HasEnclosingOwner()) break;
        stack.PopOwner();
    }
    // Not inside any IE under construction: one of the message's own IEs.
    stack.AddMessageIE(this);
}

// Recomputes the hash whether or not the stored one was marked valid.
void CIEMessageMethods::UpdateHash() {
    m_hash = m_owner->GetNameHash();
    m_hashValid = true;
}

// Const because it only fills the cached hash from the owner's name hash.
uint64_t CIEMessageMethods::ComputeHash() const {
    m_hash = m_owner->GetNameHash();
    m_hashValid = true;
    return m_hash;
}

// --- CMemberList -------------------------------------------------------------

void CMemberList::CEntries::Grow() {
    // Doubling needs a capacity above zero to start from. Growth moves the entries, so no pointer
    // or iterator into the list may be held across an added member.
    const size_t capacity = m_capacity * 2;
    auto block = std::make_unique<Entry[]>(capacity);
    // The copy must come before m_heap is replaced: m_data may point into the old heap block,
    // which that assignment frees.
    std::copy(m_data, m_data + m_size, block.get());
    m_heap = std::move(block);
    m_data = m_heap.get();
    m_capacity = capacity;
}

void CMemberList::ClearMembers() {
    for (const Entry& entry : m_entries) ClearEntry(entry);
}

// Clearing is weaker than ResetEntry: an entry not marked clearable, such as an integer field,
// keeps its old value.
void CMemberList::ClearEntry(const Entry& entry) {
    if (!entry.clearable) return;
    if (entry.ie != nullptr) {
        entry.ie->Clear();
    } else {
        entry.field->ClearContent();
    }
}

// Must be called after the field has attached itself, since it is looked up by address. Both the
// entry and the field carry the retired flag: encoding and decoding read the entry's, comparing,
// copying and dumping the field's.
void CMemberList::RetireField(CFieldIEMethods& field, uint32_t sinceVersion) {
    auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.field == &field; });
    if (entry == m_entries.end()) FatalDefinitionError("retired field is no member of", m_owner->GetName());
    // Retiring the same field again updates its version but must not count it twice, because the
    // count sets the size of the header.
    if (!entry->retired) ++m_retiredCount;
    entry->retired = true;
    field.SetRetired(sinceVersion);
}

uint32_t CMemberList::Encode(uint8_t* output, uint32_t room) { return EncodeHere(output, room); }

// The body of Encode, also inlined where an IE encodes its members.
inline uint32_t CMemberList::EncodeHere(uint8_t* output, uint32_t room) {
    // A header is needed from version 2 on, and retired fields must be left out at any version;
    // the loop below does neither.
    if (m_retiredCount != 0 || m_version >= 2 || room < 1) [[unlikely]]
        return EncodeOtherForm(output, room);
    // The common case: every member is written, with no header.
    output[0] = static_cast<uint8_t>(m_version);
    uint32_t n = 1;
    for (const Entry& entry : m_entries) {
        // A member reports no more bytes than it was given, so n stays within room and the
        // subtraction cannot wrap.
        const uint32_t k = EncodeMember(entry, output + n, room - n);
        if (k == kCodingFailed) return kCodingFailed;
        n += k;
    }
    if (!m_unknownBytes.empty()) [[unlikely]]
        return AppendUnknownBytes(output, room, n);
    return n;
}

// Writes the form with retired fields left out. Example: version 3, with members 2 and 4 retired
// since versions 2 and 3, gives the header 3, 2, 2, 2, 4: version, lowest retiring version, count,
// then the member numbers. Members 1, 3 and any later ones follow from byte 5. Below version 2 the
// retired fields are skipped without being listed.
uint32_t CMemberList::EncodeOtherForm(uint8_t* output, uint32_t room) {
    if (room < 1) return kCodingFailed;
    output[0] = static_cast<uint8_t>(m_version);
    uint32_t n = 1;
    const bool header = m_version >= 2;
    if (header) {
        if (room < m_retiredCount + 3) return kCodingFailed;
        output[2] = static_cast<uint8_t>(m_retiredCount);
        n = m_retiredCount + 3;
    }
    // Numbers start at 1 and count nested IEs and retired fields too, so a member keeps its number
    // when an earlier one is retired. DecodeOtherForm counts the same way.
    uint32_t number = 1;
    uint32_t slot = 0;
    uint32_t lowest = 0;
    bool anyRetired = false;
    for (const Entry& entry : m_entries) {
        if (entry.codec != nullptr && entry.retired) {
            const uint32_t since = entry.field->GetRetiredSince();
            // The slot test keeps the list inside the bytes reserved for it, ahead of the members
            // already written.
            if (header && slot < m_retiredCount) output[3 + slot] = static_cast<uint8_t>(number);
            ++slot;
            lowest = anyRetired ? std::min(lowest, since) : since;
            anyRetired = true;
        } else {
            const uint32_t k = EncodeMember(entry, output + n, room - n);
            if (k == kCodingFailed) return kCodingFailed;
            n += k;
        }
        ++number;
    }
    // Filled in last, since the lowest version is known only after all entries were seen; 0 means
    // nothing is retired.
    if (header) output[1] = static_cast<uint8_t>(anyRetired ? lowest : 0);
    return AppendUnknownBytes(output, room, n);
}

// An entry with a codec is a field; one without is a nested IE.
uint32_t CMemberList::EncodeMember(const Entry& entry, uint8_t* output, uint32_t room) {
    if (entry.codec != nullptr) return entry.codec->Encode(output, room);
    return EncodeNestedIE(*entry.ie, output, room);
}

// An absent IE takes the single byte 0. A present one takes the byte 1, a 32-bit length and its
// contents, so 7 bytes of contents make 12 in all.
uint32_t CMemberList::EncodeNestedIE(CIEMessageMethods& ie, uint8_t* output, uint32_t room) {
    if (!ie.IsPresent()) {
        if (room < 1) return kCodingFailed;
        output[0] = 0;
        return 1;
    }
    if (room < 5) return kCodingFailed;
    output[0] = 1;
    const uint32_t k = ie.Encode(output + 5, room - 5);
    if (k == kCodingFailed) return kCodingFailed;
    // The length goes in after the contents, whose size is not known before they are encoded.
    Wire::Put32(output + 1, k);
    return k + 5;
}

// Expects n to be at most room; otherwise the subtraction would wrap and the check would pass.
uint32_t CMemberList::AppendUnknownBytes(uint8_t* output, uint32_t room, uint32_t n) const {
    if (!m_unknownBytes.empty()) {
        if (m_unknownBytes.size() > room - n) return kCodingFailed;
        std::memcpy(output + n, m_unknownBytes.data(), m_unknownBytes.size());
        n += static_cast<uint32_t>(m_unknownBytes.size());
    }
    return n;
}

// Used for a member the sender did not supply: a field takes its type's default and an IE becomes
// absent, so nothing from an earlier decode shows through.
void CMemberList::ResetEntry(const Entry& entry) {
    if (entry.codec != nullptr) {
        entry.codec->Reset();
    } else {
        entry.ie->Clear();
    }
}

uint32_t CMemberList::DecodeNestedIE(CIEMessageMethods& ie, const uint8_t* input, uint32_t length) {
    if (length < 1) return kCodingFailed;
    // Any byte other than 1 reads as absent and uses up just that byte.
    if (input[0] != 1) {
        ie.Clear();
        return 1;
    }
    if (length < 5) return kCodingFailed;
    const uint32_t n = Wire::Get32(input + 1);
    // Compared by subtraction, as n + 5 could overflow for a huge length. With 12 bytes available,
    // n may be at most 7.
    if (n > length - 5) return kCodingFailed;
    if (!ie.Decode(input + 5, n)) return kCodingFailed;
    // The step follows the stated length, not what the IE understood; bytes it does not know stay
    // in its own member list and the outer members remain aligned.
    return n + 5;
}

bool CMemberList::Decode(const uint8_t* input, uint32_t length) { return DecodeHere(input, length); }

// The body of Decode, also inlined where an IE decodes its members.
inline bool CMemberList::DecodeHere(const uint8_t* input, uint32_t length) {
    // Without the same version, a version below 2 and no retired fields, the members cannot simply
    // be read one after another.
    if (length < 1 || input[0] != m_version || m_version >= 2 || m_retiredCount != 0) [[unlikely]]
        return DecodeOtherForm(input, length);
    // The common case: the sender has this definition, one with no header.
    uint32_t position = 1;
    for (const Entry& entry : m_entries) {
        // Contents may end between members, and the remaining ones are then reset; ending inside a
        // member is a failure. Members read before a failure keep their new values.
        if (position == length) {
            ResetEntry(entry);
            continue;
        }
        const uint32_t k = DecodeMember(entry, input + position, length - position);
        if (k == kCodingFailed) return false;
        position += k;
    }
    KeepUnknownBytes(input, position, length);
    return true;
}

void CMemberList::KeepUnknownBytes(const uint8_t* input, uint32_t position, uint32_t length) {
    if (position < length) [[unlikely]] {
        // Members appended by a newer definition: kept and sent on unchanged.
        m_unknownBytes.assign(input + position, input + length);
    } else {
        // Bytes kept from an earlier decode into this object would otherwise be appended to its
        // next encoding.
        DropUnknownBytes();
    }
}

uint32_t CMemberList::DecodeMember(const Entry& entry, const uint8_t* input, uint32_t length) {
    if (entry.codec != nullptr) return entry.codec->Decode(input, length);
    return DecodeNestedIE(*entry.ie, input, length);
}

bool CMemberList::DecodeOtherForm(const uint8_t* input, uint32_t length) {
    if (length < 1) return false;
    uint32_t position = 1;
    const uint32_t version = input[0];
    uint32_t retired = 0;
    uint32_t lowest = 0;
    if (version >= 2) {
        // Ensures the whole list of retired numbers is present, so position starts within length
        // and the later subtractions cannot wrap.
        if (length < 3 || input[2] > length - 3) return false;
        lowest = input[1];
        retired = input[2];
        position = retired + 3;
    }
    uint32_t number = 1;
    uint32_t slot = 0;
    for (const Entry& entry : m_entries) {
        // Stays 0 for a member that is skipped or reset, so position does not move.
        uint32_t k = 0;
        // Reads the member (false when malformed).
        auto read = [&] {
            k = DecodeMember(entry, input + position, length - position);
            return k != kCodingFailed;
        };
        // A field retired since version 3 is still in the bytes of a version 2 sender and must be
        // read to reach the members after it.
        if (version < m_version) {
            // An older sender: its contents may end before our members do.
            if (position == length) {
                ResetEntry(entry);
            } else if (entry.retired && version >= entry.field->GetRetiredSince()) {
                // The sender no longer had it either.
                ClearEntry(entry);
            } else if (!read()) {
                return false;
            }
        } else if (version > m_version) {
            // A newer sender lists the members it has retired.
            if (entry.retired) {
                // A field retired here takes a slot in the sender's list only if its version is
                // not below the lowest the sender states. With the header 3, 2, 2, 2, 4 and member
                // 2 retired here since version 2, slot moves to 1, ready to match member 4.
                if (entry.field->GetRetiredSince() >= lowest) ++slot;
                ClearEntry(entry);
            } else if (entry.codec != nullptr && slot < retired && input[3 + slot] == number) {
                // Retired by the sender but still in use here: no bytes were sent for it, so it
                // takes its default.
                ResetEntry(entry);
                ++slot;
            } else if (!read()) {
                return false;
            }
            ++number;
        } else {
            // With equal versions both sides have retired the same fields, so the sender's list
            // need not be consulted.
            if (position == length) {
                ResetEntry(entry);
            } else if (entry.retired) {
                ++slot;
                ClearEntry(entry);
            } else if (!read()) {
                return false;
            }
        }
        position += k;
    }
    KeepUnknownBytes(input, position, length);
    return true;
}

// Both lists must come from the same definition: the codecs cast their counterpart without
// checking its type, and only field against IE is told apart here. Versions and unknown bytes do
// not count.
bool CMemberList::IsEqual(const CMemberList& other) const {
    if (m_entries.size() != other.m_entries.size()) return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& a = m_entries[i];
        const Entry& b = other.m_entries[i];
        if (a.field != nullptr) {
            if (b.field == nullptr) return false;
            if (a.field->IsRetired() || b.field->IsRetired()) {
                // Two retired fields are equal whatever values they hold; one retired on one side
                // only makes the lists differ.
                if (a.field->IsRetired() != b.field->IsRetired()) return false;
                continue;
            }
            if (!a.field->GetEncodable()->IsEqual(*b.field->GetEncodable())) return false;
        } else {
            if (b.ie == nullptr) return false;
            if (a.ie->IsPresent() != b.ie->IsPresent()) return false;
            if (a.ie->IsPresent() && !a.ie->IsEqual(*b.ie)) return false;
        }
    }
    return true;
}

// Copies values position by position and needs lists of the same definition, as IsEqual does.
// Version, retired count and unknown bytes are left to CopyFrom.
void CMemberList::CopyMembers(const CMemberList& other) {
    const size_t count = std::min(m_entries.size(), other.m_entries.size());
    for (size_t i = 0; i < count; ++i) {
        const Entry& a = m_entries[i];
        const Entry& b = other.m_entries[i];
        if (a.field != nullptr && b.field != nullptr) {
            if (!b.field->IsRetired() && !a.field->IsRetired()) a.field->GetEncodable()->Copy(*b.field->GetEncodable());
        } else if (a.ie != nullptr && b.ie != nullptr) {
            // An IE absent in the source is passed over, not cleared: one present here stays
            // present with its values.
            if (b.ie->IsPresent()) a.ie->Copy(*b.ie);
        }
    }
}

// Takes the list's own state but no entries, because those point to the fields and IEs of the
// object they belong to.
void CMemberList::CopyFrom(const CMemberList& other) {
    if (this == &other) return;
    m_version = other.m_version;
    m_retiredCount = other.m_retiredCount;
    m_unknownBytes = other.m_unknownBytes;
}

void CMemberList::Dump(int indent, std::string& text, bool secretScope) const {
    for (const Entry& entry : m_entries) {
        if (entry.ie != nullptr) {
            if (entry.ie->IsPresent()) entry.ie->Dump(indent, text, secretScope);
        } else if (!entry.field->IsRetired()) {
            // Once an enclosing IE is secret, every field below it is masked, whatever its own
            // name.
            entry.field->DumpLine(indent, text, secretScope || entry.field->IsSecret());
        }
    }
    if (!m_unknownBytes.empty()) {
        AppendIndent(indent, text);
        // Only the length is shown, since nothing here tells whether the bytes hold a secret.
        AppendFormat(text, "Unknown member(s), length %u\n", static_cast<unsigned>(m_unknownBytes.size()));
    }
}

void CMemberList::Definition(std::string& text) const {
    text += 'm';
    for (const Entry& entry : m_entries) {
        if (entry.ie != nullptr) {
            entry.ie->Definition(text);
        } else {
            entry.field->Definition(text);
        }
    }
    text += '.';
}

// --- CIE -----------------------------------------------------------------------

CIE::CIE(const CIE& other) : IUserIE(), m_private(this), m_present(other.m_present), m_members(this) {
    // The copied fields attach themselves to this new list as they are constructed. AddField notes
    // their retired flags but does not raise the retired count, so the count has to come from
    // here.
    m_members.CopyFrom(other.m_members);
}

CIE& CIE::operator=(const CIE& other) {
    if (this != &other) {
        m_present = other.m_present;
        // Member values are not assigned here; that is left to the assignment of the fields
        // themselves.
        m_members.CopyFrom(other.m_members);
    }
    return *this;
}

bool CIE::CPrivate::IsEqual(const CIEMessageMethods& other) const {
    const CIE& o = *static_cast<const CPrivate&>(other).m_ie;
    // Two absent IEs are equal even if their members still hold different values.
    if (!m_ie->m_present) return !o.m_present;
    return o.m_present && m_ie->m_members.IsEqual(o.m_members);
}

void CIE::CPrivate::Clear() {
    m_ie->m_present = false;
    m_ie->m_members.Clear();
}

uint32_t CIE::CPrivate::Encode(uint8_t* output, uint32_t room) { return m_ie->m_members.EncodeHere(output, room); }

bool CIE::CPrivate::Decode(const uint8_t* input, uint32_t length) {
    const bool ok = m_ie->m_members.DecodeHere(input, length);
    // Set whatever the result, so after a failed decode the IE is present with the members read so
    // far; callers must heed the return value.
    m_ie->m_present = true;
    return ok;
}

void CIE::CPrivate::Copy(const CIEMessageMethods& other) {
    // Presence is not taken from the source; CopyMembers checks it before copying a nested IE.
    m_ie->m_present = true;
    m_ie->m_members.CopyMembers(static_cast<const CPrivate&>(other).m_ie->m_members);
}

void CIE::CPrivate::Dump(int indent, std::string& text, bool secretScope) const {
    AppendIndent(indent, text);
    text += GetName();
    text += ":\n";
    // A credential's name on the IE masks everything inside it, nested IEs included.
    m_ie->m_members.Dump(indent + GetCodingContext().m_dumpIndentStep, text,
                         secretScope || IsCredentialName(GetName()));
}

// Produces I'name',hash, then the member list from m to its dot, then a closing dot of its own.
void CIE::CPrivate::Definition(std::string& text) const {
    text += "I'";
    text += DefinitionName(GetName());
    AppendFormat(text, "',%llu,", static_cast<unsigned long long>(GetHash()));
    m_ie->m_members.Definition(text);
    text += '.';
}

// --- CIEArrayElement ---------------------------------------------------------------

CIEArrayElement::CIEArrayElement(const CIEArrayElement& other) : IUserIE(), m_members(this) {
    // An array element has no presence flag, so the list's state is all there is to take over.
    m_members.CopyFrom(other.m_members);
}

CIEArrayElement& CIEArrayElement::operator=(const CIEArrayElement& other) {
    // Self-assignment needs no test here, as CopyFrom returns at once for its own list.
    m_members.CopyFrom(other.m_members);
    return *this;
}

}  // namespace Tav::Ng::Messaging

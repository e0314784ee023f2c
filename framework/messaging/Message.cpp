#include "framework/messaging/Message.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

#include "framework/core/startup/ModuleHooks.h"
#include "framework/messaging/Construction.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/Wire.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Messaging {

namespace {
// Size of an IE record's header: the 8-byte hash and the 4-byte length.
constexpr uint32_t kRecordHeaderSize = 12;

// Ends the outermost coding's hold on the context: the error text and the
// buffer belong to objects that may go away afterwards.
class COutermostContext {
public:
    COutermostContext(std::string* errorText, CEncodeBuffer* buffer) : m_active(IsOutermostCoding()) {
        if (!m_active) return;
        CCodingContext& context = GetCodingContext();
        context.m_errorText = errorText;
        if (buffer != nullptr) context.m_currentBuffer = buffer;
    }
    ~COutermostContext() {
        if (!m_active) return;
        CCodingContext& context = GetCodingContext();
        context.m_errorText = nullptr;
        context.m_currentBuffer = nullptr;
    }
    COutermostContext(const COutermostContext&) = delete;
    COutermostContext& operator=(const COutermostContext&) = delete;

private:
    bool m_active;
};

// The IE table layouts of the message classes, each kept from the first
// object of its class that built its table. Messages may be built on
// several threads: the classes' layouts are shared under a lock, and each
// thread keeps the ones it used last at hand. A layout, once kept, is never
// changed or freed.
class CLayoutCache {
public:
    // Never destroyed: messages held by other singletons may still be built
    // or used while static objects are destroyed at exit.
    static CLayoutCache& GetInstance() {
        static CLayoutCache* const s_cache = new CLayoutCache;
        return *s_cache;
    }

    const CIETableLayout* Find(const std::type_info* type) {
        Recent& recent = t_recent[Slot(type)];
        if (recent.type == type) return recent.layout;
        const CIETableLayout* layout = nullptr;
        {
            platform::MutexLock lock(m_lock);
            const auto known = m_layouts.find(type);
            if (known != m_layouts.end()) layout = known->second.get();
        }
        if (layout != nullptr) recent = {type, layout};
        return layout;
    }

    // Keeps `layout` for the class unless another thread kept one first.
    void Keep(const std::type_info* type, const CIETableLayout& layout) {
        platform::MutexLock lock(m_lock);
        if (m_layouts.find(type) == m_layouts.end()) {
            m_layouts.emplace(type, std::make_unique<CIETableLayout>(layout));
        }
    }

private:
    struct Recent {
        const std::type_info* type;
        const CIETableLayout* layout;
    };
    static constexpr size_t kRecentSlots = 16;
    static size_t Slot(const std::type_info* type) { return (reinterpret_cast<uintptr_t>(type) >> 4) % kRecentSlots; }

    static thread_local Recent t_recent[kRecentSlots];
    platform::Mutex m_lock;
    std::unordered_map<const std::type_info*, std::unique_ptr<const CIETableLayout>> m_layouts GUARDED_BY(m_lock);
};

thread_local CLayoutCache::Recent CLayoutCache::t_recent[CLayoutCache::kRecentSlots] = {};
}  // namespace

CMessage::CMessage() {
    CConstructionStack& stack = CConstructionStack::GetInstance();
    stack.Clear();
    stack.SetMessage(this);
}

CMessage::~CMessage() {
    if (m_activeHolder != nullptr) m_activeHolder->m_message = nullptr;
    CConstructionStack::GetInstance().Forget(this);
}

CMessage& CMessage::operator=(const CMessage& other) {
    CopyUnknownIEs(other);
    return *this;
}

void CMessage::CopyUnknownIEs(const CMessage& other) {
    if (this != &other) m_unknownIEs = other.m_unknownIEs;
}

void CMessage::KeepConstructedIEs(std::span<CIEMessageMethods* const> ies) {
    if (!m_tableBuilt) m_keptIEs.insert(m_keptIEs.end(), ies.begin(), ies.end());
}

void CMessage::BuildIETable() {
    if (m_tableBuilt) return;
    CConstructionStack& stack = CConstructionStack::GetInstance();
    const CConstructionStack::CIEList* listed = stack.FindMessageIEs(this);
    if (listed != nullptr && !m_keptIEs.empty()) {
        // Listed partly before and partly after another message was under
        // construction in the same frame: all of them, in order.
        const std::span<CIEMessageMethods* const> items = listed->Items();
        m_keptIEs.insert(m_keptIEs.end(), items.begin(), items.end());
        listed = nullptr;
    }
    BuildLayout(listed != nullptr ? listed->Items() : std::span<CIEMessageMethods* const>(m_keptIEs));
    m_keptIEs.clear();
    m_keptIEs.shrink_to_fit();
    m_tableBuilt = true;
    // Any IE constructed from now on belongs to some other message.
    stack.Forget(this);
}

void CMessage::BuildLayout(std::span<CIEMessageMethods* const> ies) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(this);
    auto offsetOf = [base](const CIEMessageMethods* ie) {
        return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(ie) - base);
    };
    // Every object of a class lists the same IEs at the same places: the
    // first one computes the hashes, checks them for duplicates and keeps
    // the layout for the others, which only compare their IEs' places.
    CLayoutCache& cache = CLayoutCache::GetInstance();
    const std::type_info* type = &typeid(*this);
    const CIETableLayout* known = cache.Find(type);
    if (known != nullptr && known->offsets.size() == ies.size()) {
        // The differences OR-ed together: zero only when every IE lies where
        // the class's layout has it.
        uintptr_t differences = 0;
        for (size_t i = 0; i < ies.size(); ++i) {
            differences |= reinterpret_cast<uintptr_t>(ies[i]) - base - static_cast<uintptr_t>(known->offsets[i]);
        }
        if (differences == 0) {
            m_layout = known;
            return;
        }
    }
    auto own = std::make_unique<CIETableLayout>();
    own->offsets.reserve(ies.size());
    own->hashes.reserve(ies.size());
    for (size_t i = 0; i < ies.size(); ++i) {
        ies[i]->UpdateHash();
        own->offsets.push_back(offsetOf(ies[i]));
        own->hashes.push_back(ies[i]->GetHash());
        for (size_t j = 0; j < i; ++j) {
            if (own->hashes[j] == own->hashes[i]) {
                FatalDefinitionError("two IEs of one message class have the same hash", ies[i]->GetName());
            }
        }
    }
    if (known == nullptr) cache.Keep(type, *own);
    m_ownLayout = std::move(own);
    m_layout = m_ownLayout.get();
}

size_t CMessage::GetIECount() const {
    const_cast<CMessage*>(this)->BuildIETable();
    return m_layout->offsets.size();
}

CIEMessageMethods& CMessage::GetIE(size_t index) const {
    const_cast<CMessage*>(this)->BuildIETable();
    if (index >= m_layout->offsets.size()) throw std::out_of_range("CMessage::GetIE");
    return *IEAt(index);
}

void CMessage::Clear() {
    BuildIETable();
    m_unknownIEs.clear();
    if (m_decodeClears) {
        // Decode clears the IEs the bytes do not hold once it is done.
        m_clearsDeferred = true;
        return;
    }
    const size_t count = m_layout->offsets.size();
    for (size_t i = 0; i < count; ++i) IEAt(i)->Clear();
}

uint8_t* CMessage::GetEncodeBuffer() { return CEncodeBuffer::GetInstance().GetData(); }

bool CMessage::EncodeIEs(uint8_t* destination, uint32_t room) {
    BuildIETable();
    CCodingContext& context = GetCodingContext();
    context.m_ok = true;
    uint32_t written = 0;
    const size_t count = m_layout->offsets.size();
    const uint64_t* hashes = m_layout->hashes.data();
    for (size_t i = 0; i < count; ++i) {
        CIEMessageMethods* ie = IEAt(i);
        if (!ie->IsPresent()) continue;
        if (room - written < kRecordHeaderSize) {
            context.m_ok = false;
            break;
        }
        Wire::Put64(destination + written, hashes[i]);
        const uint32_t length =
            ie->Encode(destination + written + kRecordHeaderSize, room - written - kRecordHeaderSize);
        if (length == kCodingFailed) {
            context.m_ok = false;
            break;
        }
        Wire::Put32(destination + written + 8, length);
        written += length + kRecordHeaderSize;
    }
    if (context.m_ok) {
        for (const auto& record : m_unknownIEs) {
            if (record.size() > room - written) {
                context.m_ok = false;
                break;
            }
            std::memcpy(destination + written, record.data(), record.size());
            written += static_cast<uint32_t>(record.size());
        }
    }
    m_encodedSize = written;
    return context.m_ok;
}

bool CMessage::EncodeGrowing(CEncodeBuffer& buffer, uint32_t offset) {
    while (offset >= buffer.GetCapacity()) {
        if (!buffer.Grow()) return false;
    }
    while (!EncodeIEs(buffer.GetData() + offset, buffer.GetCapacity() - offset)) {
        if (!buffer.Grow()) return false;
    }
    return true;
}

bool CMessage::EncodeInto(uint8_t* destination, uint32_t room) {
    CCodingDepthGuard depth;
    return EncodeIEs(destination, room);
}

void CMessage::EncodeAt(uint32_t offset) {
    CCodingDepthGuard depth;
    CCodingContext& context = GetCodingContext();
    if (IsOutermostCoding()) {
        CEncodeBuffer& buffer = CEncodeBuffer::GetInstance();
        COutermostContext outermost(&m_errorText, &buffer);
        context.m_ok = EncodeGrowing(buffer, offset);
        return;
    }
    CEncodeBuffer* buffer = context.m_currentBuffer;
    if (buffer == nullptr || offset >= buffer->GetCapacity()) {
        context.m_ok = false;
        return;
    }
    EncodeIEs(buffer->GetData() + offset, buffer->GetCapacity() - offset);
}

bool CMessage::Encode() {
    CCodingDepthGuard depth;
    if (!IsOutermostCoding()) {
        // The shared buffer is in use by the encoding in progress.
        GetCodingContext().m_ok = false;
        return false;
    }
    CEncodeBuffer& buffer = CEncodeBuffer::GetInstance();
    COutermostContext outermost(&m_errorText, &buffer);
    const bool ok = EncodeGrowing(buffer, m_headerSize);
    GetCodingContext().m_ok = ok;
    return ok;
}

bool CMessage::DecodeBuffer(const CBinaryField& field) { return Decode(field.GetData(), field.GetLength()); }

bool CMessage::DecodeRaw(const uint8_t* data, uint32_t length) { return Decode(data, length); }

// The IEs (by table index) that one decode has decoded. A decoded IE has
// every member set by its decode, so clearing it first is wasted: the
// decode clears only the others, when it is done. A message of more IEs
// than this holds is cleared whole first.
class CDecodedIEs {
public:
    static constexpr size_t kMaximumCount = 256;
    explicit CDecodedIEs(size_t count) : m_words((count + 63) / 64) {}
    void Add(size_t index) { m_bits[index / 64] |= uint64_t{1} << (index % 64); }
    bool Contains(size_t index) const { return (m_bits[index / 64] >> (index % 64)) & 1; }
    // True when all `count` IEs are in the set.
    bool All(size_t count) const {
        for (size_t w = 0; w < m_words; ++w) {
            const size_t bits = std::min<size_t>(64, count - w * 64);
            const uint64_t full = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
            if (m_bits[w] != full) return false;
        }
        return true;
    }

private:
    size_t m_words;
    uint64_t m_bits[kMaximumCount / 64] = {};
};

void CMessage::ClearOthers(const CDecodedIEs& decoded) {
    const size_t count = m_layout->offsets.size();
    if (decoded.All(count)) return;
    for (size_t i = 0; i < count; ++i) {
        if (!decoded.Contains(i)) IEAt(i)->Clear();
    }
}

bool CMessage::Decode(const uint8_t* data, uint32_t length) {
    BuildIETable();
    CCodingDepthGuard depth;
    COutermostContext outermost(&m_errorText, nullptr);
    CCodingContext& context = GetCodingContext();
    const size_t count = m_layout->offsets.size();
    CDecodedIEs decoded(count);
    // Clear runs as it would (a derived class clears its own state too);
    // the IEs it leaves to this decode are cleared on the way out, but for
    // those decoded.
    m_decodeClears = count <= CDecodedIEs::kMaximumCount;
    m_clearsDeferred = false;
    Clear();
    m_decodeClears = false;
    struct CClearOthersOnExit {
        CMessage& message;
        const CDecodedIEs& decoded;
        ~CClearOthersOnExit() {
            if (message.m_clearsDeferred) message.ClearOthers(decoded);
            message.m_clearsDeferred = false;
        }
    } clearOthers{*this, decoded};
    if (GetCodingDepth() > kMaximumCodingDepth) {
        context.ReportError("CMessage::Decode - Messages nested too deep. iCodingDepth %d", GetCodingDepth());
        return DecodeFailure(nullptr);
    }
    uint32_t position = 0;
    while (position < length) {
        if (length - position < kRecordHeaderSize) {
            context.ReportError(
                "CMessage::Decode - IE hash value and length over message boundary. uiMessageLength %u, "
                "uiBufferPosition %u",
                length, position);
            return DecodeFailure(nullptr);
        }
        const uint64_t hash = Wire::Get64(data + position);
        const uint32_t contentLength = Wire::Get32(data + position + 8);
        if (contentLength > length - position - kRecordHeaderSize) {
            context.ReportError(
                "CMessage::Decode - IE contents over message boundary. uiMessageLength %u, uiBufferPosition of "
                "contents %u, uiCurrentIELength %u",
                length, position + kRecordHeaderSize, contentLength);
            return DecodeFailure(nullptr);
        }
        // The table is searched from the IE after the last one found: IEs
        // usually arrive in table order. Hashes are unique, so the result is
        // that of a search from the start.
        CIEMessageMethods* found = nullptr;
        const uint64_t* hashes = m_layout->hashes.data();
        size_t index = m_searchStart;
        for (size_t i = 0; i < count; ++i, ++index) {
            if (index == count) index = 0;
            if (hashes[index] == hash) {
                found = IEAt(index);
                decoded.Add(index);
                m_searchStart = index + 1;
                break;
            }
        }
        const uint8_t* contents = data + position + kRecordHeaderSize;
        if (found != nullptr) {
            context.m_errorReported = false;
            if (!found->Decode(contents, contentLength)) {
                if (!context.m_errorReported) {
                    context.ReportError(
                        "CMessage::Decode - IE contents malformed. IE %s, uiBufferPosition of contents %u, "
                        "uiCurrentIELength %u",
                        found->GetName(), position + kRecordHeaderSize, contentLength);
                }
                return DecodeFailure(found->GetName());
            }
        } else {
            m_unknownIEs.emplace_back(data + position, contents + contentLength);
        }
        position += contentLength + kRecordHeaderSize;
    }
    return true;
}

bool CMessage::DecodeFailure(const char* ieName) {
    if (IsOutermostCoding()) PostDecodeFailure(ieName);
    return false;
}

void CMessage::PostDecodeFailure(const char* ieName) const {
    std::vector<std::pair<uint32_t, std::string>> fields;
    fields.emplace_back(kDefinitionTextField, GetDefinitionText());
    if (ieName != nullptr) fields.emplace_back(kIENameTextField, ieName);
    Startup::CModuleHooks::GetInstance().StatusPoster().PostStatusFields(kDecodeFailureStatusType,
                                                                         kDecodeFailureStatusCode, fields);
}

std::string CMessage::GetDefinitionText() const {
    const_cast<CMessage*>(this)->BuildIETable();
    std::string text = m_errorText;
    text += " - Message definition contains IEs:";
    for (size_t i = 0; i < m_layout->offsets.size(); ++i) {
        text += '[';
        text += IEAt(i)->GetName();
        text += ']';
    }
    return text;
}

std::string CMessage::Dump(int indent) const {
    const_cast<CMessage*>(this)->BuildIETable();
    std::string text;
    for (size_t i = 0; i < m_layout->offsets.size(); ++i) {
        const CIEMessageMethods* ie = IEAt(i);
        if (ie->IsPresent()) ie->Dump(indent, text, false);
    }
    for (const auto& record : m_unknownIEs) {
        AppendIndent(indent, text);
        AppendFormat(text, "Unknown Information Element, length %u\n", static_cast<unsigned>(record.size()));
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void CMessage::ActivateHolder(CMessageHolder* holder) {
    if (m_activeHolder != nullptr && m_activeHolder != holder) {
        CMessageHolder* flushed = m_activeHolder;
        flushed->Reserve(m_largestEncodedSize);
        CCodingDepthGuard depth;
        bool ok = false;
        if (IsOutermostCoding()) {
            COutermostContext outermost(&m_errorText, flushed);
            ok = EncodeGrowing(*flushed, 0);
        } else {
            ok = EncodeIEs(flushed->GetData(), flushed->GetCapacity());
        }
        flushed->m_usedSize = ok ? m_encodedSize : 0;
        m_largestEncodedSize = std::max(m_largestEncodedSize, m_encodedSize);
    }
    m_activeHolder = holder;
}

void CMessage::ReleaseHolder(CMessageHolder* holder) {
    if (m_activeHolder == holder) m_activeHolder = nullptr;
}

// --- CMessageHolder ------------------------------------------------------------

CMessageHolder::~CMessageHolder() {
    if (m_attached && m_message != nullptr) m_message->ReleaseHolder(this);
}

void CMessageHolder::Attach(CMessage& message) {
    m_message = &message;
    m_attached = true;
}

CMessage* CMessageHolder::GetMessage() {
    if (!m_attached || m_message == nullptr) return nullptr;
    if (m_message->IsHolderActive(this)) return m_message;
    CMessage* message = m_message;
    message->ActivateHolder(this);
    if (GetCapacity() != 0) message->Decode(GetData(), m_usedSize);
    return message;
}

}  // namespace Tav::Ng::Messaging

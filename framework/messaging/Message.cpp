#include "framework/messaging/Message.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <unordered_map>

#include "framework/messaging/Construction.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/Wire.h"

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

void CMessage::AddIE(CIEMessageMethods* ie) {
    if (m_tableBuilt) return;
    // One block for the IEs of a typical message.
    if (m_ies.empty()) m_ies.reserve(32);
    m_ies.push_back(ie);
}

void CMessage::BuildIETable() {
    if (m_tableBuilt) return;
    // Every object of a class lists the same IEs: the first one checks the
    // hashes for duplicates and keeps them for the others, which only
    // compare theirs with the kept ones.
    static std::unordered_map<const std::type_info*, std::vector<uint64_t>> s_classHashes;
    const std::type_info* type = &typeid(*this);
    const auto known = s_classHashes.find(type);
    bool same = known != s_classHashes.end() && known->second.size() == m_ies.size();
    for (size_t i = 0; i < m_ies.size(); ++i) {
        m_ies[i]->UpdateHash();
        if (same && known->second[i] != m_ies[i]->GetHash()) same = false;
    }
    if (same) {
        m_hashes = known->second.data();
    } else {
        m_ownHashes.clear();
        m_ownHashes.reserve(m_ies.size());
        for (size_t i = 0; i < m_ies.size(); ++i) {
            m_ownHashes.push_back(m_ies[i]->GetHash());
            for (size_t j = 0; j < i; ++j) {
                if (m_ownHashes[j] == m_ownHashes[i]) {
                    FatalDefinitionError("two IEs of one message class have the same hash", m_ies[i]->GetName());
                }
            }
        }
        if (known == s_classHashes.end()) s_classHashes.emplace(type, m_ownHashes);
        m_hashes = m_ownHashes.data();
    }
    m_tableBuilt = true;
    // Any IE constructed from now on belongs to some other message.
    CConstructionStack::GetInstance().Forget(this);
}

size_t CMessage::GetIECount() const {
    const_cast<CMessage*>(this)->BuildIETable();
    return m_ies.size();
}

CIEMessageMethods& CMessage::GetIE(size_t index) const {
    const_cast<CMessage*>(this)->BuildIETable();
    return *m_ies.at(index);
}

void CMessage::Clear() {
    BuildIETable();
    for (CIEMessageMethods* ie : m_ies) ie->Clear();
    m_unknownIEs.clear();
}

uint8_t* CMessage::GetEncodeBuffer() { return CEncodeBuffer::GetInstance().GetData(); }

bool CMessage::EncodeIEs(uint8_t* destination, uint32_t room) {
    BuildIETable();
    CCodingContext& context = GetCodingContext();
    context.m_ok = true;
    uint32_t written = 0;
    for (size_t i = 0; i < m_ies.size(); ++i) {
        CIEMessageMethods* ie = m_ies[i];
        if (!ie->IsPresent()) continue;
        if (room - written < kRecordHeaderSize) {
            context.m_ok = false;
            break;
        }
        Wire::Put64(destination + written, m_hashes[i]);
        uint32_t length = 0;
        if (!ie->Encode(destination + written + kRecordHeaderSize, room - written - kRecordHeaderSize, length)) {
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

bool CMessage::Decode(const uint8_t* data, uint32_t length) {
    BuildIETable();
    CCodingDepthGuard depth;
    COutermostContext outermost(&m_errorText, nullptr);
    CCodingContext& context = GetCodingContext();
    Clear();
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
        const size_t count = m_ies.size();
        for (size_t i = 0; i < count; ++i) {
            size_t index = m_searchStart + i;
            if (index >= count) index -= count;
            if (m_hashes[index] == hash) {
                found = m_ies[index];
                m_searchStart = index + 1 < count ? index + 1 : 0;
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
    IStatusMessagePoster* poster = GetStatusMessagePoster();
    if (poster == nullptr) return;
    std::vector<std::pair<uint32_t, std::string>> fields;
    fields.emplace_back(kDefinitionTextField, GetDefinitionText());
    if (ieName != nullptr) fields.emplace_back(kIENameTextField, ieName);
    poster->PostStatusMessage(kDecodeFailureStatusType, kDecodeFailureStatusCode, fields);
}

std::string CMessage::GetDefinitionText() const {
    const_cast<CMessage*>(this)->BuildIETable();
    std::string text = m_errorText;
    text += " - Message definition contains IEs:";
    for (const CIEMessageMethods* ie : m_ies) {
        text += '[';
        text += ie->GetName();
        text += ']';
    }
    return text;
}

std::string CMessage::Dump(int indent) const {
    const_cast<CMessage*>(this)->BuildIETable();
    std::string text;
    for (const CIEMessageMethods* ie : m_ies) {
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

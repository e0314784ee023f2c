#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <cstring>
#include <iterator>

namespace {

using FlagPointer = bool CVoipSignalingPresence::*;

#define TALMO_SIG_PTR_ONE(index, tag, Name, Type) &CVoipSignalingPresence::Name##Present,
#define TALMO_SIG_PTR_LIST(index, tag, Name, Type) &CVoipSignalingPresence::Name##ListPresent,
#define TALMO_SIG_PTR_P TALMO_SIG_PTR_ONE
#define TALMO_SIG_PTR_S TALMO_SIG_PTR_ONE
#define TALMO_SIG_PTR_R TALMO_SIG_PTR_ONE
#define TALMO_SIG_PTR_L TALMO_SIG_PTR_LIST
#define TALMO_SIG_PTR_Z TALMO_SIG_PTR_ONE
#define TALMO_SIG_PTR_TS TALMO_SIG_PTR_ONE
#define TALMO_SIG_PTR_TU TALMO_SIG_PTR_ONE
#define TALMO_SIG_PTR_W TALMO_SIG_PTR_ONE
#define TALMO_SIG_PTR(kind, index, tag, Name, Type) TALMO_SIG_PTR_##kind(index, tag, Name, Type)
constexpr FlagPointer kFlagPointers[] = {TALMO_SIGNALING_ELEMENTS(TALMO_SIG_PTR)};
#undef TALMO_SIG_PTR

#define TALMO_SIG_INDEX(kind, index, tag, Name, Type) index,
constexpr int kFlagIndices[] = {TALMO_SIGNALING_ELEMENTS(TALMO_SIG_INDEX)};
#undef TALMO_SIG_INDEX

constexpr bool IndicesInOrder() {
    for (size_t i = 0; i < std::size(kFlagIndices); ++i)
        if (kFlagIndices[i] != static_cast<int>(i)) return false;
    return true;
}
static_assert(std::size(kFlagPointers) == CVoipSignalingPresence::kFlagCount);
static_assert(IndicesInOrder(), "the catalogue lists the flags in presence-index order");

// Elements that have no name of their own are listed as Tag<number>.
constexpr bool IsUnnamed(const char* name) {
    return name[0] == 'T' && name[1] == 'a' && name[2] == 'g' && name[3] >= '0' && name[3] <= '9';
}

}  // namespace

bool& CVoipSignalingPresence::Flag(int index) { return this->*kFlagPointers[index]; }
bool CVoipSignalingPresence::Flag(int index) const { return this->*kFlagPointers[index]; }

int CVoipSignalingPresence::CountFlags() const {
    int count = 0;
    for (const FlagPointer flag : kFlagPointers) count += (this->*flag) ? 1 : 0;
    return count;
}

CVoipSignalingMessageV2::CVoipSignalingMessageV2(uint32_t initialBufferSize) {
    Reset();
    if (initialBufferSize != 0) {
        Buffer = std::make_unique<uint8_t[]>(initialBufferSize);
        BufferSize = initialBufferSize;
    }
}

CVoipSignalingMessageV2::CVoipSignalingMessageV2(const CVoipSignalingMessageV2& other) : CVoipSignalingMessageV2(0) {
    *this = other;
}

CVoipSignalingMessageV2::~CVoipSignalingMessageV2() = default;

void CVoipSignalingMessageV2::Reset() {
    HeaderV2.HeaderVersion = 1;
    HeaderV2.SessionId = 0;
    HeaderV2.SequenceNumber = 0;
    HeaderV2.MessageType = 0;
    HeaderV2.PeerFlag = false;
    static_cast<CVoipSignalingPresence&>(*this) = CVoipSignalingPresence();
    ResultV1.ResultCode = 0;
    ResultV1.ResultText.clear();
    UsernameV1List.clear();
    UserInfoV2List.clear();
    ContactGroupV1List.clear();
    SmsCarrierExcludeV1List.clear();
    SourceV3.FirstFlag = false;
    CallerIdV2.Flag = false;
    UnknownElements.clear();
}

CVoipSignalingMessageV2& CVoipSignalingMessageV2::operator=(const CVoipSignalingMessageV2& other) {
    if (this == &other) return *this;
    Reset();
#define TALMO_SIG_COPY_VALUE(index, tag, Name, Type) \
    if (other.Name##Present) Name = other.Name;
#define TALMO_SIG_COPY_LIST(index, tag, Name, Type) \
    if (other.Name##ListPresent) Name##List = other.Name##List;
#define TALMO_SIG_COPY_NONE(index, tag, Name, Type)
#define TALMO_SIG_COPY_P TALMO_SIG_COPY_VALUE
#define TALMO_SIG_COPY_S TALMO_SIG_COPY_VALUE
#define TALMO_SIG_COPY_R TALMO_SIG_COPY_VALUE
#define TALMO_SIG_COPY_W TALMO_SIG_COPY_VALUE
#define TALMO_SIG_COPY_TS TALMO_SIG_COPY_VALUE
#define TALMO_SIG_COPY_TU TALMO_SIG_COPY_VALUE
#define TALMO_SIG_COPY_L TALMO_SIG_COPY_LIST
#define TALMO_SIG_COPY_Z TALMO_SIG_COPY_NONE
#define TALMO_SIG_COPY(kind, index, tag, Name, Type) TALMO_SIG_COPY_##kind(index, tag, Name, Type)
    TALMO_SIGNALING_ELEMENTS(TALMO_SIG_COPY)
#undef TALMO_SIG_COPY
    UnknownElements = other.UnknownElements;
    static_cast<CVoipSignalingPresence&>(*this) = other;
    return *this;
}

bool CVoipSignalingMessageV2::AddUsernameV1(const IEUsernameV1& value) {
    UsernameV1List.push_back(value);
    UsernameV1ListPresent = true;
    return true;
}

bool CVoipSignalingMessageV2::AddUserInfoV2(const IEUserInfoV2& value) {
    UserInfoV2List.push_back(value);
    UserInfoV2ListPresent = true;
    return true;
}

bool CVoipSignalingMessageV2::AddContactGroupV1(const IEContactGroupV1& value) {
    ContactGroupV1List.push_back(value);
    ContactGroupV1ListPresent = true;
    return true;
}

bool CVoipSignalingMessageV2::AddSmsCarrierExcludeV1(const IESmsCarrierExcludeV1& value) {
    SmsCarrierExcludeV1List.push_back(value);
    SmsCarrierExcludeV1ListPresent = true;
    return true;
}

const char* CVoipSignalingMessageV2::GetIEName(uint16_t tag) {
    switch (tag) {
#define TALMO_SIG_NAME_ONE(index, tag, Name, Type) \
    case tag:                                      \
        return IsUnnamed(#Name) ? "unknown" : #Name;
#define TALMO_SIG_NAME_NONE(index, tag, Name, Type)
#define TALMO_SIG_NAME_P TALMO_SIG_NAME_ONE
#define TALMO_SIG_NAME_S TALMO_SIG_NAME_ONE
#define TALMO_SIG_NAME_R TALMO_SIG_NAME_ONE
#define TALMO_SIG_NAME_L TALMO_SIG_NAME_NONE
#define TALMO_SIG_NAME_Z TALMO_SIG_NAME_ONE
#define TALMO_SIG_NAME_TS TALMO_SIG_NAME_ONE
#define TALMO_SIG_NAME_TU TALMO_SIG_NAME_ONE
#define TALMO_SIG_NAME_W TALMO_SIG_NAME_ONE
#define TALMO_SIG_NAME(kind, index, tag, Name, Type) TALMO_SIG_NAME_##kind(index, tag, Name, Type)
        TALMO_SIGNALING_ELEMENTS(TALMO_SIG_NAME)
#undef TALMO_SIG_NAME
        case tagHeaderV1:
            return "HeaderV1";
        case tagEndOfMessage:
            return "EndOfMessage";
        case tagAlternativeChargeInfoV1:
            return "AlternativeChargeInfoV1";
        default:
            return "unknown";
    }
}

void CVoipSignalingTypes::IEBinaryBlob::Set(const void* bytes, uint16_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (length == 0 || p == nullptr) {
        Data.clear();
        return;
    }
    Data.assign(p, p + length);
}

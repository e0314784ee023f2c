#pragma once
// The telephone and local contacts each account keeps at the test service:
// the record as the client sent it (type, names, numbers, address,
// birthday), the contact's groups and the numbers of the user's own choosing.
// They come back as sent in the answer to the add and at every logon.
// Besides, each account's own call forwarding and local area code.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace testservice {

class CContactRecords {
public:
    struct TRecord {
        CVoipSignalingTypes::IEUserInfoV2 info;
        uint64_t groups = 1;
        bool hasExtraNumbers = false;
        CVoipSignalingTypes::IEPhoneNrInfoV1 extraNumbers;
    };

    // Whether the message's contact is one the service keeps whole (a
    // telephone or local contact; users of the service are the accounts').
    static bool IsKept(const CVoipSignalingMessageV2& message);
    // Keeps the contact of an add (5) or a change (10) for `owner`; the
    // record as kept.
    const TRecord& Keep(const std::string& owner, const CVoipSignalingMessageV2& message);
    // Forgets the contact of a delete (6); false when it was none of these.
    bool Forget(const std::string& owner, const CVoipSignalingMessageV2& message);
    std::vector<const TRecord*> Of(const std::string& owner) const;

    // The record as the contact messages carry it.
    static void Put(const TRecord& record, CVoipSignalingMessageV2& message);

    // The account's own call forwarding and local area code, as the last
    // profile update (9) carrying them set them; a note for the log.
    std::string KeepOwn(const std::string& owner, const CVoipSignalingMessageV2& message);
    // What the configuration gives, unless an update came since.
    void SeedOwn(const std::string& owner, int32_t forwardMode, const std::string& forwardNumber,
                 const std::string& areaCode);
    // Those of `owner` into a logon answer or a profile answer.
    void PutOwn(const std::string& owner, CVoipSignalingMessageV2& message) const;

private:
    using TKey = std::pair<std::string, int32_t>;  // user name, contact type
    static TKey KeyOf(const CVoipSignalingMessageV2& message);
    std::map<std::string, std::map<TKey, TRecord>> m_records;  // by owner
    struct TOwn {
        bool hasForward = false;
        CVoipSignalingTypes::IEForwardInfoV1 forward;
        bool hasAreaCode = false;
        std::string areaCode;
    };
    std::map<std::string, TOwn> m_own;  // by owner
};

}  // namespace testservice

#pragma once
// The user's own phone numbers as the caller-ID choice shows them: the
// account's VoIP-in number, the numbers of his profile (slots 0 to 4) and
// the choice of no caller ID, last. The main window fills the list from the
// user's own contact record; the profile editor marks verified numbers,
// removes deleted ones and moves the caller ID. Request callbacks change it
// on the kernel's threads while the dialog reads it on the GUI thread, so
// every operation takes the framework lock, and readers work on a copy.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"

class CContact;

namespace account {

class CPhoneInfoList {
public:
    enum EPhoneInfoKind : int32_t { pikNumber = 1, pikVoipIn = 2, pikNoCallerId = 3 };
    struct TPhoneInfo {
        std::string m_csNumber;
        int32_t m_iType = 0;
        bool m_bVerified = false;
        int32_t m_iSlot = -1;
        EPhoneInfoKind m_eKind = pikNumber;
        bool operator==(const TPhoneInfo&) const = default;
    };
    // The number text of the no-caller-ID entry.
    static constexpr const char* kNoCallerIdText = "No CallerID";

    static CPhoneInfoList& GetInstance();

    // Empties the list, then: the VoIP-in entry when `own` has a VoIP-in
    // number, one entry per non-empty profile number in slot order, the
    // no-caller-ID entry; the list's caller ID becomes `callerId`.
    void Fill(const CContact& own, const std::string& callerId);
    // Replaces the whole list (tests and the main window's own records).
    void Assign(std::vector<TPhoneInfo> entries, const std::string& callerId);

    int32_t GetCount() const;
    // A copy of entry `index`; an empty entry for an index out of range.
    TPhoneInfo GetAt(int32_t index) const;
    // A copy of every entry, taken at once.
    std::vector<TPhoneInfo> GetEntries() const;
    // The index of the first entry whose number equals `number`, both
    // without their leading and trailing "+"; -1 when none does.
    int32_t FindNumber(const std::string& number) const;
    // Sets the verified flag of every entry with that number.
    void SetVerified(const std::string& number, bool verified);
    // Removes every entry with that number; how many went.
    int32_t RemoveNumber(const std::string& number);

    void SetCallerId(std::string callerId);
    std::string GetCallerId() const;

    // The number without its leading and trailing "+", as entries compare.
    static std::string StripPlus(const std::string& number);

private:
    int32_t FindLocked(const std::string& number) const REQUIRES(TAV_FRAMEWORK_MUTEX);

    std::vector<TPhoneInfo> m_entries GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_callerId GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

}  // namespace account

#pragma once
// What the profile editor's phone table shows, worked out from a copy of
// the user's phone list without touching a window: per row which controls
// are shown, their texts, pictures and states; the tool-tip texts; and
// which row is the caller ID. Row i shows entry i of the list.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "account/profile/PhoneInfoList.h"

namespace ui::account {

using TPhoneInfo = ::account::CPhoneInfoList::TPhoneInfo;
using TPhoneEntries = std::vector<TPhoneInfo>;

inline constexpr int kPhoneRows = 7;
inline constexpr size_t kShownNumberLength = 13;

// The status picture's state: what a click on it does and its tool tip.
enum EPhoneRowState : int { rsNone = 0, rsVoipIn = 1, rsNoCallerId = 2, rsVerified = 3, rsNotVerified = 4 };

struct TPhoneRowView {
    bool typeShown = false, numberShown = false, numberNotify = false;
    bool radioShown = false, radioEnabled = false;
    bool pictureShown = false, handCursor = false;
    bool statusShown = false, verifyShown = false;
    bool buttonShown = false, addShown = false;
    uint32_t picture = 0, buttonIcon = 0;
    EPhoneRowState state = rsNone;
    int32_t slot = 0;
    std::string type, number, status;
};
using TPhoneTable = std::array<TPhoneRowView, kPhoneRows>;

// Every row hidden with its reset texts.
TPhoneTable HiddenPhoneTable();
// The table of `entries`; hidden when custom caller IDs are not allowed or
// there are no entries. `voipIn` is the dialog's VoIP-in number.
TPhoneTable BuildPhoneTable(const TPhoneEntries& entries, const std::string& voipIn, bool allowed);

// The tool tip of the table's control `controlId` (empty: none).
std::string PhoneTableToolTip(int controlId, const TPhoneEntries& entries);

// The row that stands for `callerId`: the last verified entry with that
// number, or the no-caller-ID entry for an empty caller ID or "presentation
// restricted"; `current` when none matches. `kind` becomes the chosen
// entry's kind.
int ChooseCallerIdRow(const TPhoneEntries& entries, const std::string& callerId, int current, int32_t& kind);

// The type column's text of a number type.
std::string PhoneTypeText(int32_t type);

// The ids of the table's controls, per row.
struct TPhoneRowIds {
    static constexpr int kType = 1819;     // rows 0 to 5
    static constexpr int kNumber = 1825;   // rows 0 to 6
    static constexpr int kRadio = 1808;    // rows 0 to 6
    static constexpr int kPicture = 1853;  // rows 0 to 6
    static constexpr int kStatus = 1832;   // rows 0 to 5
    static constexpr int kVerify = 1840;   // rows 0 to 5
    static constexpr int kButton = 1846;   // rows 0 to 6
    static int AddText(int row);           // rows 0 to 6
};

}  // namespace ui::account

/*
 * Works out, as plain data, what the rows of a phone number table show and which tool tips their
 * controls give. BuildPhoneTable starts from the hidden table and switches on the parts a row
 * needs by its entry's kind. The tool tip and caller ID functions index the same kind of list, an
 * entry's position being its row. Nothing is kept between calls, so rows, tips and choice agree
 * only when the caller passes the same entries.
 */
#include "ui/account/PhoneTable.h"

#include "ui/account/ProfilePictures.h"
#include "ui/account/ProfileTexts.h"

namespace ui::account {

using ::account::CPhoneInfoList;

namespace {

// Half-open range: with first 100 and count 7, ids 100 to 106 pass and 107 does not.
bool TableInRange(int id, int first, int count) { return id >= first && id < first + count; }

void ShowVoipIn(TPhoneRowView& row, const std::string& voipIn) {
    row.typeShown = row.numberShown = row.radioShown = row.radioEnabled = true;
    row.type = ProfileText(kTextVoipIn);
    row.number = voipIn;
    row.pictureShown = row.handCursor = true;
    row.picture = kPngQuestion;
    row.state = rsVoipIn;
    // Lies outside the slots 0 to 4 that BuildPhoneTable accepts for numbers.
    row.slot = -1;
}

void ShowNumber(TPhoneRowView& row, const TPhoneInfo& entry) {
    row.typeShown = row.numberShown = row.numberNotify = row.radioShown = true;
    row.pictureShown = row.statusShown = row.buttonShown = true;
    row.slot = entry.m_iSlot;
    row.buttonIcon = kIconDelete;
    // A number of exactly kShownNumberLength characters stays whole; a longer one is cut there and
    // gains three dots. PhoneTableToolTip tests the same bound to offer the full number, so the
    // two must change together.
    row.number = entry.m_csNumber.size() <= kShownNumberLength ? entry.m_csNumber
                                                               : entry.m_csNumber.substr(0, kShownNumberLength) + "...";
    row.type = PhoneTypeText(entry.m_iType);
    // The verify control and a usable radio button exclude each other: an unverified number shows
    // its radio button disabled until m_bVerified is set.
    row.verifyShown = !entry.m_bVerified;
    row.radioEnabled = entry.m_bVerified;
    row.status = ProfileText(entry.m_bVerified ? kTextVerified : kTextNotVerified);
    row.picture = entry.m_bVerified ? kPngVerified : kPngNotVerified;
    row.state = entry.m_bVerified ? rsVerified : rsNotVerified;
}

void ShowNoCallerId(TPhoneRowView& row) {
    row.numberShown = row.radioShown = row.radioEnabled = true;
    row.number = ProfileText(kTextNoCallerId);
    row.pictureShown = row.handCursor = true;
    row.picture = kPngQuestion;
    row.state = rsNoCallerId;
}

// Null means that the row has no entry, which covers a row of -1. Otherwise the result points into
// `entries` and must not outlive it.
const TPhoneInfo* EntryOfRow(int row, const TPhoneEntries& entries) {
    return row >= 0 && static_cast<size_t>(row) < entries.size() ? &entries[static_cast<size_t>(row)] : nullptr;
}

std::string StatusPictureTip(const TPhoneInfo& entry) {
    switch (entry.m_eKind) {
        case CPhoneInfoList::pikVoipIn:
            return ProfileText(kTextVoipInTip);
        case CPhoneInfoList::pikNoCallerId:
            return ProfileText(kTextCallerIdTip);
        case CPhoneInfoList::pikNumber:
            break;
    }
    if (!entry.m_bVerified) return ProfileText(kTextVerifyTip);
    return ProfileText(entry.m_iType == 3 ? kTextVerifiedMobileTip : kTextVerifiedNumberTip);
}

}  // namespace

int TPhoneRowIds::AddText(int row) {
    // The ids do not run on from row to row (row 0 is 1864, row 1 is 1838), so they are looked up,
    // not computed.
    static constexpr int kIds[kPhoneRows] = {1864, 1838, 1839, 1860, 1861, 1862, 1863};
    return row >= 0 && row < kPhoneRows ? kIds[row] : -1;
}

std::string PhoneTypeText(int32_t type) {
    static constexpr const char* kNames[] = {"Home", "Office", "Mobile", "Voip", "Fax"};
    if (type == 0) return "-";
    // Types count from 1 and the array from 0: type 3 gives kNames[2], "Mobile", while 6 or -1
    // gives "Unknown".
    return type >= 1 && type <= 5 ? kNames[type - 1] : "Unknown";
}

TPhoneTable HiddenPhoneTable() {
    TPhoneTable table;
    for (int r = 0; r < kPhoneRows; ++r) {
        TPhoneRowView& row = table[static_cast<size_t>(r)];
        row.number = ProfileText(kTextNoCallerId);
        // The last row gets no type or status text, only a number.
        if (r < kPhoneRows - 1) {
            row.type = ProfileText(kTextHome);
            row.status = ProfileText(kTextNotVerified);
        }
    }
    return table;
}

TPhoneTable BuildPhoneTable(const TPhoneEntries& entries, const std::string& voipIn, bool allowed) {
    TPhoneTable table = HiddenPhoneTable();
    // An empty list shows nothing at all, not even the row for adding a number.
    if (!allowed || entries.empty()) return table;
    int rows = 0, numbers = 0;
    for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(kPhoneRows); ++i) {
        const TPhoneInfo& entry = entries[i];
        TPhoneRowView& row = table[i];
        if (entry.m_eKind == CPhoneInfoList::pikVoipIn) {
            ShowVoipIn(row, voipIn);
        } else if (entry.m_eKind == CPhoneInfoList::pikNumber) {
            if (entry.m_iSlot < 0 || entry.m_iSlot > 4) continue;
            ShowNumber(row, entry);
            ++numbers;
        } else {
            ShowNoCallerId(row);
        }
        ++rows;
    }
    if (numbers < 5 && rows < kPhoneRows) {
        TPhoneRowView& add = table[static_cast<size_t>(rows)];
        add.addShown = add.buttonShown = true;
        add.buttonIcon = kIconAdd;
    }
    return table;
}

std::string PhoneTableToolTip(int controlId, const TPhoneEntries& entries) {
    using Ids = TPhoneRowIds;
    if (TableInRange(controlId, Ids::kButton, kPhoneRows)) {
        const TPhoneInfo* entry = EntryOfRow(controlId - Ids::kButton, entries);
        // A button on a row past the entries is taken as the one that adds a number.
        if (entry == nullptr) return ProfileText(kTextAddNumber);
        return entry->m_eKind == CPhoneInfoList::pikNumber ? ProfileText(kTextDeleteNumber) : std::string();
    }
    // Stays -1 for a control outside the three ranges below, which EntryOfRow turns into null and
    // so an empty tip.
    int row = -1;
    if (TableInRange(controlId, Ids::kNumber, kPhoneRows)) row = controlId - Ids::kNumber;
    if (TableInRange(controlId, Ids::kVerify, kPhoneRows - 1)) row = controlId - Ids::kVerify;
    if (TableInRange(controlId, Ids::kPicture, kPhoneRows)) row = controlId - Ids::kPicture;
    const TPhoneInfo* entry = EntryOfRow(row, entries);
    if (entry == nullptr) return {};
    if (TableInRange(controlId, Ids::kPicture, kPhoneRows)) return StatusPictureTip(*entry);
    if (entry->m_eKind != CPhoneInfoList::pikNumber) return {};
    if (TableInRange(controlId, Ids::kNumber, kPhoneRows))
        return entry->m_csNumber.size() > kShownNumberLength ? entry->m_csNumber : std::string();
    return entry->m_bVerified ? std::string() : ProfileText(kTextVerifyTip);
}

int ChooseCallerIdRow(const TPhoneEntries& entries, const std::string& callerId, int current, int32_t& kind) {
    const bool none = callerId.empty() || callerId == ProfileText(kTextPresentationRestricted);
    int chosen = current;
    for (size_t k = 0; k < entries.size(); ++k) {
        const TPhoneInfo& entry = entries[k];
        const bool matches = entry.m_csNumber == callerId || (none && entry.m_eKind == CPhoneInfoList::pikNoCallerId);
        // An unverified entry is passed over even when its number matches. The loop runs on after
        // a match, so the last of several wins; with none, `current` is returned and `kind` keeps
        // the caller's value.
        if (!matches || !entry.m_bVerified) continue;
        chosen = static_cast<int>(k);
        kind = entry.m_eKind;
    }
    return chosen;
}

}  // namespace ui::account

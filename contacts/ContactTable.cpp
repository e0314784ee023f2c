#include "contacts/ContactTable.h"

#include <ctime>

#include "contacts/ContactServices.h"
#include "countries/PhoneNumbers.h"

using Tav::Ng::Synchronization::CFrameworkLock;
using Sig = CVoipSignalingTypes;

namespace {

constexpr int64_t kStatusSettledSeconds = 5 * 60;

// Names compare as the table's key does: A to Z as a to z, other bytes as they are.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y && !(x >= 'A' && x <= 'Z' && x + 32 == y) && !(y >= 'A' && y <= 'Z' && y + 32 == x)) return false;
    }
    return true;
}

}  // namespace

CContactTable::CContactTable(TNow now)
    : m_now(now ? std::move(now) : TNow([] { return static_cast<int64_t>(std::time(nullptr)); })) {}

CContactTable::~CContactTable() {
    const CFrameworkLock lock;
    RemoveAll();
}

CContact* CContactTable::Find(const std::string& name, int32_t& type) {
    if (type != Sig::ctNone) {
        CContact** slot = nullptr;
        return m_table.LookupRef(TKey::Data(name, static_cast<uint32_t>(type)), slot) ? *slot : nullptr;
    }
    for (const int32_t tried : {Sig::ctUser, Sig::ctPhoneNumber}) {
        CContact** slot = nullptr;
        if (m_table.LookupRef(TKey::Data(name, static_cast<uint32_t>(tried)), slot) && *slot) {
            type = tried;
            return *slot;
        }
    }
    return nullptr;
}

uint32_t CContactTable::PictureByteSum(const std::string& userName) {
    const std::string path = GetContactDisplayPicturePath(userName);
    uint32_t sum = 0;
    if (path.empty() || !ComputeContactFileByteSum(path, sum)) return 0;
    return sum;
}

void CContactTable::Store(std::unique_ptr<CContact> contact) {
    const TKey::Data key(contact->m_UserName, static_cast<uint32_t>(contact->m_ContactType));
    CContact** slot = nullptr;
    if (m_table.LookupRef(key, slot)) {
        if (*slot != contact.get()) {
            delete *slot;
            *slot = contact.release();
        } else {
            contact.release();  // already the table's own
        }
        return;
    }
    CContact* record = contact.get();
    if (m_table.Add(key, record)) contact.release();
}

bool CContactTable::Remove(const std::string& name, int32_t type) {
    CContact** slot = nullptr;
    if (!m_table.LookupRef(TKey::Data(name, static_cast<uint32_t>(type)), slot)) return false;
    CContact* record = *slot;
    m_table.Remove(TKey::Data(name, static_cast<uint32_t>(type)));
    delete record;
    return true;
}

void CContactTable::RemoveAll() {
    WalkInOrder([](CContact& record) {
        delete &record;
        return true;
    });
    m_table.RemoveAll();
}

template <typename TVisit>
void CContactTable::WalkInOrder(TVisit visit) {
    TKey::Data key;
    CContact* record = nullptr;
    for (bool more = m_table.GetHead(key, record); more; more = m_table.GetNextInOrder(key, record))
        if (record && !visit(*record)) return;
}

// --- reading -------------------------------------------------------------------

bool CContactTable::ContactTable_FindContact(const std::string& name, int32_t type, CContact& contact) {
    const CFrameworkLock lock;
    const CContact* stored = Find(name, type);
    if (stored) contact = *stored;
    return stored != nullptr;
}

bool CContactTable::ContactTable_FindContactByName(std::string name, int32_t type, CContact& contact) {
    return ContactTable_FindContact(name, type, contact);
}

bool CContactTable::ContactTable_ContactExists(const std::string& name, int32_t& type) {
    const CFrameworkLock lock;
    return Find(name, type) != nullptr;
}

bool CContactTable::ContactTable_GetDisplayName(const std::string& name, int32_t& type, std::string& text) {
    if (SameName(name, "echo123")) {
        type = Sig::ctUser;
        text = name;
        return true;
    }
    const CFrameworkLock lock;
    const CContact* stored = Find(name, type);
    if (!stored) return false;
    text = stored->m_DisplayName.empty() ? stored->m_UserName : stored->m_DisplayName;
    return true;
}

bool CContactTable::ContactTable_GetFirstContact(CContact& contact) {
    const CFrameworkLock lock;
    TKey::Data key;
    CContact* record = nullptr;
    if (!m_table.GetFirst(key, record) || !record) return false;
    contact = *record;
    return true;
}

bool CContactTable::ContactTable_GetNextContact(CContact& contact) {
    const CFrameworkLock lock;
    TKey::Data key(contact.m_UserName, static_cast<uint32_t>(contact.m_ContactType));
    CContact* record = nullptr;
    if (!m_table.GetNext(key, record) || !record) return false;
    contact = *record;
    return true;
}

int32_t CContactTable::ContactTable_CountContacts() {
    const CFrameworkLock lock;
    int32_t count = 0;
    WalkInOrder([&](const CContact& record) {
        if (record.m_ContactType != Sig::ctUser || record.m_Status != Sig::usApprovalRequested) ++count;
        return true;
    });
    return count;
}

int32_t CContactTable::ContactTable_CountActiveP2PContacts() {
    const CFrameworkLock lock;
    int32_t count = 0;
    WalkInOrder([&](const CContact& record) {
        const int32_t status = record.m_Status;
        if (record.m_ContactType == Sig::ctUser && status != Sig::usOffline && status != Sig::usAppearOffline &&
            status != Sig::usWaitingForApproval && status != Sig::usApprovalRequested)
            ++count;
        return true;
    });
    return count;
}

bool CContactTable::ContactTable_FindUniqueContact(const std::string& text, CContact& contact, bool& ambiguous) {
    ambiguous = false;
    bool found = false;
    const CFrameworkLock lock;
    WalkInOrder([&](const CContact& record) {
        if (!SameName(text, record.m_UserName) && !SameName(text, record.m_DisplayName)) return true;
        if (found) {
            ambiguous = true;
            return false;
        }
        found = true;
        contact = record;
        return true;
    });
    return found;
}

bool CContactTable::ContactTable_FindContactByNumber(const std::string& number, int32_t country, std::string& name,
                                                     int32_t& type, bool& ambiguous, bool preferUserName) {
    ambiguous = false;
    type = Sig::ctNone;
    if (!IsValidPhoneNumber(number, country, false)) return false;
    const auto same = [&](const std::string& stored) {
        return ComparePhoneNumbers(number, stored, country, true, true);
    };
    const auto report = [&](const CContact& record) {
        name = preferUserName || record.m_DisplayName.empty() ? record.m_UserName : record.m_DisplayName;
    };
    bool found = false;
    const CFrameworkLock lock;
    WalkInOrder([&](const CContact& record) {
        if (same(record.m_InNumber)) {
            report(record);
            found = true;
            ambiguous = false;
            type = Sig::ctNone;
            return false;
        }
        bool match = false;
        for (size_t i = 0; i < 5 && !match; ++i) match = same(record.m_Numbers[i]) || same(record.m_ExtraNumbers[i]);
        for (size_t i = 0; i < record.m_FreeNumbers.size() && !match; ++i) match = same(record.m_FreeNumbers[i]);
        if (!match) return true;
        if (found) {
            ambiguous = true;
            return false;
        }
        found = true;
        report(record);
        type = record.m_ContactType;
        return true;
    });
    if (ambiguous) {
        name.clear();
        type = Sig::ctNone;
    }
    return found;
}

bool CContactTable::ContactTable_IsStatusSettled(const std::string& name, int32_t& type) {
    const CFrameworkLock lock;
    const CContact* stored = Find(name, type);
    if (!stored) return false;
    const int64_t now = m_now();
    return now > stored->m_StatusTime && now - stored->m_StatusTime > kStatusSettledSeconds;
}

CContact* CContactTable::ContactTable_LookupContact(const std::string& name, int32_t type) {
    const CFrameworkLock lock;
    return Find(name, type);
}

// --- writing -------------------------------------------------------------------

void CContactTable::ContactTable_StoreContact(std::unique_ptr<CContact> contact) {
    if (!contact) return;
    if (contact->m_ContactType == Sig::ctUser) contact->m_PictureByteSum = PictureByteSum(contact->m_UserName);
    const CFrameworkLock lock;
    Store(std::move(contact));
}

void CContactTable::ContactTable_RenameContact(std::string& oldName, int32_t& type, const CContact& data) {
    uint64_t groupNumber = 1;
    if (data.m_ContactType == Sig::ctUser) oldName = data.m_UserName;
    const CFrameworkLock lock;
    if (!SameName(oldName, data.m_UserName)) {
        if (CContact* old = Find(oldName, type)) {
            groupNumber = old->m_GroupNumber;
            Remove(oldName, type);
        }
        auto renamed = std::make_unique<CContact>(data);
        renamed->m_GroupNumber = groupNumber;
        Store(std::move(renamed));
        return;
    }
    const int32_t asked = type;
    CContact* stored = Find(oldName, type);
    if (!stored) return;
    CContact update(data);
    update.m_GroupNumber = stored->m_GroupNumber;
    if (asked == type || type == Sig::ctUser) update.m_PictureByteSum = stored->m_PictureByteSum;
    *stored = update;
}

bool CContactTable::ContactTable_RemoveContact(const std::string& name, int32_t& type) {
    const CFrameworkLock lock;
    if (!Find(name, type)) return false;
    return Remove(name, type);
}

void CContactTable::ContactTable_RemoveAllContacts() {
    const CFrameworkLock lock;
    RemoveAll();
}

bool CContactTable::ContactTable_SetContactStatus(const std::string& name, int32_t& type, int32_t status) {
    const CFrameworkLock lock;
    CContact* stored = Find(name, type);
    if (stored) stored->m_Status = status;
    return stored != nullptr;
}

bool CContactTable::ContactTable_TouchStatusTime(const std::string& name, int32_t& type) {
    const CFrameworkLock lock;
    CContact* stored = Find(name, type);
    if (stored) stored->m_StatusTime = m_now();
    return stored != nullptr;
}

void CContactTable::ContactTable_AddLocalContact(const std::string& name, const std::vector<std::string>& numbers,
                                                 const std::vector<uint32_t>& types) {
    auto contact = std::make_unique<CContact>();
    contact->m_ContactType = Sig::ctLocal;
    contact->m_UserName = name;
    contact->m_FreeNumbers = numbers;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const uint32_t from = i < types.size() ? types[i] : 0;
        contact->m_FreeNumberTypes.push_back(from == 2   ? Sig::pntHome
                                             : from == 3 ? Sig::pntOffice
                                             : from == 4 ? Sig::pntMobile
                                                         : Sig::pntUnspecified);
    }
    const CFrameworkLock lock;
    Store(std::move(contact));
}

void CContactTable::ContactTable_RemoveLocalContact(const std::string& name) {
    const CFrameworkLock lock;
    Remove(name, Sig::ctLocal);
}

void CContactTable::ContactTable_RefreshPictureByteSum(const std::string& userName) {
    const uint32_t sum = PictureByteSum(userName);
    const CFrameworkLock lock;
    int32_t type = Sig::ctUser;
    if (CContact* stored = Find(userName, type)) stored->m_PictureByteSum = sum;
}

// --- groups --------------------------------------------------------------------

CContactGroupTable::~CContactGroupTable() {
    const CFrameworkLock lock;
    RemoveAll();
}

void CContactGroupTable::RemoveAll() {
    int32_t key = 0;
    CContactGroup* group = nullptr;
    for (bool more = m_table.GetHead(key, group); more; more = m_table.GetNextInOrder(key, group)) delete group;
    m_table.RemoveAll();
}

void CContactGroupTable::ContactGroupTable_StoreGroup(std::unique_ptr<CContactGroup> group) {
    if (!group) return;
    const auto key = static_cast<int32_t>(group->GetOwnNumber());
    const CFrameworkLock lock;
    CContactGroup** slot = nullptr;
    if (m_table.LookupRef(key, slot)) {
        if (*slot != group.get()) delete *slot;
        *slot = group.release();
        return;
    }
    CContactGroup* record = group.get();
    if (m_table.Add(key, record)) group.release();
}

bool CContactGroupTable::ContactGroupTable_UpdateGroup(int32_t key, const CContactGroup& group) {
    if (key != static_cast<int32_t>(group.GetOwnNumber())) return false;
    const CFrameworkLock lock;
    CContactGroup** slot = nullptr;
    if (!m_table.LookupRef(key, slot)) return false;
    **slot = group;
    return true;
}

bool CContactGroupTable::ContactGroupTable_FindGroup(int32_t key, CContactGroup& group) {
    const CFrameworkLock lock;
    CContactGroup** slot = nullptr;
    if (!m_table.LookupRef(key, slot)) return false;
    group = **slot;
    return true;
}

bool CContactGroupTable::ContactGroupTable_GetGroupName(int32_t key, std::string& name) {
    const CFrameworkLock lock;
    CContactGroup** slot = nullptr;
    if (!m_table.LookupRef(key, slot)) return false;
    name = (*slot)->m_Name;
    return true;
}

bool CContactGroupTable::ContactGroupTable_RemoveGroup(int32_t key) {
    const CFrameworkLock lock;
    CContactGroup** slot = nullptr;
    if (!m_table.LookupRef(key, slot)) return false;
    CContactGroup* group = *slot;
    m_table.Remove(key);
    delete group;
    return true;
}

void CContactGroupTable::ContactGroupTable_RemoveAllGroups() {
    const CFrameworkLock lock;
    RemoveAll();
}

int32_t CContactGroupTable::ContactGroupTable_CountGroups() {
    const CFrameworkLock lock;
    return m_table.GetCount();
}

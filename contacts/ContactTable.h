#pragma once
// The contact table and the group table of the logged-on user. The kernel
// owns both: it is the only writer of the server's contacts and groups, the
// main window adds and removes the local contacts, every window reads
// copies. Each operation holds the framework lock from its first to its
// last access, so any thread may call them.
//
// Contacts are keyed by (name, type): the name without regard to the case
// of A to Z (at most 40 characters tell names apart), then the type. A type
// of 0 in a lookup means "not known": a user of the service (1) is tried
// first, then a telephone-number contact (2); a local contact (3) is found
// only when asked for. Operations that take the type by reference write the
// type they found into it when it was 0.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contacts/Contact.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/memdbs/MemDbs.h"

class CContactTable {
public:
    // Seconds since 1970; tests give their own clock.
    using TNow = std::function<int64_t()>;

    explicit CContactTable(TNow now = {});
    ~CContactTable();
    CContactTable(const CContactTable&) = delete;
    CContactTable& operator=(const CContactTable&) = delete;

    // Reading (records are copied out).
    bool ContactTable_FindContact(const std::string& name, int32_t type, CContact& contact);
    bool ContactTable_FindContactByName(std::string name, int32_t type, CContact& contact);
    bool ContactTable_ContactExists(const std::string& name, int32_t& type);
    // The display name, else the user name; "echo123" is always known.
    bool ContactTable_GetDisplayName(const std::string& name, int32_t& type, std::string& text);
    // Walks in key order; GetNext follows the key of the record it is given.
    bool ContactTable_GetFirstContact(CContact& contact);
    bool ContactTable_GetNextContact(CContact& contact);
    // Records, leaving out service users who asked to be added (status 101).
    int32_t ContactTable_CountContacts();
    // Service users who are neither offline, appearing offline nor pending.
    int32_t ContactTable_CountActiveP2PContacts();
    // The record whose user or display name is `text`; `ambiguous` when two are.
    bool ContactTable_FindUniqueContact(const std::string& text, CContact& contact, bool& ambiguous);
    bool ContactTable_FindContactByNumber(const std::string& number, int32_t country, std::string& name, int32_t& type,
                                          bool& ambiguous, bool preferUserName);
    // The record's status has not changed for more than five minutes.
    bool ContactTable_IsStatusSettled(const std::string& name, int32_t& type);
    // The table's own record, valid until it is replaced or removed; for the
    // kernel alone.
    CContact* ContactTable_LookupContact(const std::string& name, int32_t type);

    // Writing.
    void ContactTable_StoreContact(std::unique_ptr<CContact> contact);
    // A contact modified under its previous name `oldName`.
    void ContactTable_RenameContact(std::string& oldName, int32_t& type, const CContact& data);
    bool ContactTable_RemoveContact(const std::string& name, int32_t& type);
    void ContactTable_RemoveAllContacts();
    bool ContactTable_SetContactStatus(const std::string& name, int32_t& type, int32_t status);
    bool ContactTable_TouchStatusTime(const std::string& name, int32_t& type);
    // A contact of the address book; the types are the address book's
    // (2 home, 3 work, 4 mobile).
    void ContactTable_AddLocalContact(const std::string& name, const std::vector<std::string>& numbers,
                                      const std::vector<uint32_t>& types);
    void ContactTable_RemoveLocalContact(const std::string& name);
    void ContactTable_RefreshPictureByteSum(const std::string& userName);

private:
    using TKey = CMemDbsCombi<CMemDbsString<40, 0>, CMemDbsUInt>;
    using TTable = CMemDbs<TKey, CContact*>;

    // The stored record of (name, type), type 0 trying 1 then 2.
    CContact* Find(const std::string& name, int32_t& type) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Store(std::unique_ptr<CContact> contact) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool Remove(const std::string& name, int32_t type) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemoveAll() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Every record in insertion order until `visit` returns false.
    template <typename TVisit>
    void WalkInOrder(TVisit visit) REQUIRES(TAV_FRAMEWORK_MUTEX);
    static uint32_t PictureByteSum(const std::string& userName);

    TNow m_now;
    TTable m_table GUARDED_BY(TAV_FRAMEWORK_MUTEX){TTable::kReplace};
};

class CContactGroupTable {
public:
    CContactGroupTable() = default;
    ~CContactGroupTable();
    CContactGroupTable(const CContactGroupTable&) = delete;
    CContactGroupTable& operator=(const CContactGroupTable&) = delete;

    void ContactGroupTable_StoreGroup(std::unique_ptr<CContactGroup> group);
    bool ContactGroupTable_UpdateGroup(int32_t key, const CContactGroup& group);
    bool ContactGroupTable_FindGroup(int32_t key, CContactGroup& group);
    bool ContactGroupTable_GetGroupName(int32_t key, std::string& name);
    bool ContactGroupTable_RemoveGroup(int32_t key);
    void ContactGroupTable_RemoveAllGroups();
    int32_t ContactGroupTable_CountGroups();

private:
    using TTable = CMemDbs<CMemDbsInt, CContactGroup*>;
    void RemoveAll() REQUIRES(TAV_FRAMEWORK_MUTEX);

    TTable m_table GUARDED_BY(TAV_FRAMEWORK_MUTEX){TTable::kReplace};
};

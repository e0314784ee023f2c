#pragma once
// What the kernel's contact and group codes do to the contacts page. Each
// code names one contact or group: an arrival adds or refreshes its item
// (a telephone contact's name that is also a user of the service, both;
// one who asks to be approved only once the user approved him),
// a presence change refreshes the item of a listed contact, a profile,
// name or group change refreshes the contact's item, a deletion takes out
// its item; the group codes do the same for group headers. Nothing else on
// the list changes: the selection, the open groups and the scroll position
// stay as the user left them. A code without its record changes nothing.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/mainwindow/KernelNotice.h"

class CContactTable;
class CContactGroupTable;

namespace ui::contacts {
class CContactsPage;
}

namespace ui::mainwindow {

struct TContactPageTables {
    std::function<CContactTable*()> contacts;
    std::function<CContactGroupTable*()> groups;
    // The contact sort setting (1 by online status, 2 alphabetical).
    std::function<int32_t()> sortMethod;
    // A contact got an item of its own.
    std::function<void(const std::string&)> listed;
    // A listed contact's item took a new presence (its name, the status it shows).
    std::function<void(const std::string&, int32_t)> presence;
    // The page changed (what counts its contacts counts again).
    std::function<void()> changed;
};

class CContactPageUpdates {
public:
    CContactPageUpdates(ui::contacts::CContactsPage& page, TContactPageTables tables)
        : m_page(page), m_tables(std::move(tables)) {}

    // True when the code is one of the page's (with or without its record).
    bool OnKernelNotify(int32_t code, const CKernelNotice& notice);

private:
    void OnContactReceived(const CKernelTextValue& key);
    void OnStatusChange(const CContactStatusRecord& record);
    void UpdateContact(const std::string& name, int32_t type);
    void OnProfileChange(const CContactProfileRecord& record);
    void OnMessageNamingContact(const CVoipSignalingMessageV2& message);
    void UpdateGroup(int32_t number);
    bool AddOrUpdate(const std::string& oldName, const std::string& name, int32_t type);
    int32_t SortMethod() const;

    ui::contacts::CContactsPage& m_page;
    TContactPageTables m_tables;
};

}  // namespace ui::mainwindow

// Contact and presence queries: the friends searches, the own status, the
// own user name and the properties of one contact ("GET USER").
#include <string>

#include "platform/text/Format.h"
#include "protocol/signaling/names/CountryNames.h"
#include "protocol/signaling/names/LanguageNames.h"
#include "voipapi/VoipApi.h"

namespace {

// Names for the user's own status, used by OwnStatusQuery. They differ from the names for contacts
// in OnlineStatusText: 5 is "NA" here and "NOT AVAILABLE" there, and 7 has a name of its own here
// but counts as "OFFLINE" there.
const char* OwnStatusName(int status) {
    switch (status) {
        case 0:
            return "UNKNOWN";
        case 1:
            return "UNSPECIFIED";
        case 3:
        case 8:
            return "ONLINE";
        case 4:
            return "AWAY";
        case 5:
            return "NA";
        case 6:
            return "BUSY";
        case 7:
            return "APPEAROFFLINE";
        case 100:
            return "WAITINGFORAPPROVAL";
        case 101:
            return "SHOULDBEAPPROVED";
        default:
            return "OFFLINE";
    }
}

// Decides which contacts each of the search commands 5 to 9 lists. A contact with status 6, for
// example, appears for 6 (no filter) and 7, but not for 5, which takes 3 and 4 alone.
bool PassesFriendsFilter(int id, int status) {
    switch (id) {
        case 5:
            return status == 3 || status == 4;
        case 6:
            return true;
        case 7:
            return status == 3 || status == 4 || status == 8 || status == 6 || status == 5;
        case 8:
            return status == 2;
        case 9:
            return status == 0;
        default:
            return false;
    }
}

std::string FullName(const CContact& contact) {
    // The contact record has no separate name parts: its display name, else
    // its user name.
    if (!contact.m_DisplayName.empty()) return contact.m_DisplayName;
    return contact.m_UserName;
}

// m_Numbers and m_NumberTypes run in parallel: the entry at one index gives the number and its
// type. The first number of the type wins, and an empty result means that there is none.
std::string NumberOfType(const CContact& contact, int type) {
    for (size_t i = 0; i < contact.m_Numbers.size(); ++i)
        if (contact.m_NumberTypes[i] == type) return contact.m_Numbers[i];
    return std::string();
}

// Statuses 0 and 1 depend on more than the status: a telephone contact is "VOIPOUT" under protocol
// 6 and "UNKNOWN" under a lower version. The version is shared by all clients, so one client's
// choice changes this text for the others.
const char* OnlineStatusText(const CContact& contact, int protocolVersion) {
    switch (contact.m_Status) {
        case 3:
        case 8:
            return "ONLINE";
        case 4:
            return "AWAY";
        case 0:
        case 1:
            return contact.m_ContactType == CVoipSignalingTypes::ctPhoneNumber && protocolVersion == 6 ? "VOIPOUT"
                                                                                                       : "UNKNOWN";
        case 5:
            return "NOT AVAILABLE";
        case 6:
            return "BUSY";
        case 100:
            return "WAITING FOR APPROVAL";
        case 101:
            return "SHOULD BE APPROVED";
        default:
            return "OFFLINE";
    }
}

}  // namespace

// Fetches the contacts, keeps them as the new contact list and builds the "USERS" line from those
// that pass the filter. The line is also kept in m_friendsReply, from which DefaultReply answers
// command 10.
void CVoipApi::FriendsSearch(const VoipApiCommand& command, std::string& reply) {
    const VoipApiHost host = Host();
    if (host.GetContacts == nullptr) return;
    std::vector<CContact> contacts;
    // Called before the lock is taken, so that a slow host does not hold up the other threads.
    const bool ok = host.GetContacts(host.hostContext, 1, contacts, std::string(), 0);
    platform::RecursiveLock lock(m_lock);
    m_contactList = std::move(contacts);
    m_haveContactList = true;
    if (!ok) {
        // Here reply stays empty, so Dispatch sends nothing for this command; a later command 10
        // gets the bare "USERS ".
        m_friendsReply = "USERS ";
        return;
    }
    std::string text = "USERS ";
    bool first = true;
    // Not a const reference, because the user names of listed contacts are encoded in place.
    // LookUpContact allows for this by comparing the decoded form of each name as well.
    for (CContact& contact : m_contactList) {
        if (!PassesFriendsFilter(command.commandId, contact.m_Status)) continue;
        // The list keeps the names in the form they were sent in.
        EncodeText(contact.m_UserName);
        std::string name = contact.m_UserName;
        // A telephone contact is listed by its first number instead of its user name. The number
        // is encoded in a copy and stays as it was in the record.
        if (contact.m_ContactType == CVoipSignalingTypes::ctPhoneNumber) {
            name = contact.m_Numbers[0];
            EncodeText(name);
        }
        // A flag and not the loop position decides about the comma, because filtered contacts are
        // skipped: if the first contact is left out, the line still starts "USERS b, c".
        if (!first) text += ", ";
        text += name;
        first = false;
    }
    m_friendsReply = text;
    reply = text;
}

// Answers commands 23, 24 and 26 from a fresh copy of the own record. Without a record, 23 and 24
// report "OFFLINE", while 26 leaves the reply empty, so that nothing is sent.
void CVoipApi::OwnStatusQuery(const VoipApiCommand& command, std::string& reply) {
    const VoipApiHost host = Host();
    if (host.GetContacts == nullptr) return;
    std::vector<CContact> own;
    const bool ok = host.GetContacts(host.hostContext, 0, own, std::string(), 0);
    platform::RecursiveLock lock(m_lock);
    m_ownRecord = std::move(own);
    // Both tests are needed: the host can succeed with no record, and front() on an empty vector
    // is undefined.
    const bool obtained = ok && !m_ownRecord.empty();
    const char* status = obtained ? OwnStatusName(m_ownRecord.front().m_Status) : "OFFLINE";
    if (command.commandId == 23) {
        reply = std::string("CONNSTATUS ") + status;
    } else if (command.commandId == 24) {
        reply = std::string("USERSTATUS ") + status;
    } else if (obtained) {
        std::string name = m_ownRecord.front().m_UserName;
        EncodeText(name);
        reply = "CURRENTUSERHANDLE " + name;
    }
}

// Searches the kept list and asks the host only when nothing there matches. The contact is copied
// out, so the caller can read it without the lock; on false it is left unchanged.
bool CVoipApi::LookUpContact(const std::string& handle, CContact& contact) {
    std::string decoded = handle;
    DecodeText(decoded);
    {
        platform::RecursiveLock lock(m_lock);
        for (CContact& entry : m_contactList) {
            // A copy is decoded, because the entry may hold its name in the sending form that
            // FriendsSearch gave it. The entry itself changes only on a match.
            std::string listed = entry.m_UserName;
            DecodeText(listed);
            const bool match =
                entry.m_UserName == decoded || (!decoded.empty() && entry.m_Numbers[0] == decoded) || listed == decoded;
            if (!match) continue;
            // A name held in its sending form gets its own form back.
            if (entry.m_UserName != decoded && listed == decoded) entry.m_UserName = listed;
            contact = entry;
            return true;
        }
    }
    const VoipApiHost host = Host();
    std::vector<CContact> found;
    // The block above has released the lock by now, so the host call does not keep other threads
    // waiting.
    const bool ok = host.GetContacts != nullptr && host.GetContacts(host.hostContext, 2, found, decoded, 0);
    platform::RecursiveLock lock(m_lock);
    m_lookedUpContact = std::move(found);
    if (!ok || m_lookedUpContact.empty()) return false;
    contact = m_lookedUpContact.front();
    return true;
}

// Answers "USER <handle> <property> <value>". For a contact that is not found, some properties
// have a stand-by value, such as "UNKNOWN" or "19000101", and the others return the prefix with no
// value after it.
std::string CVoipApi::GetUserProperty(const std::string& handle, int property) {
    CContact contact;
    bool found = false;
    // Properties 0 and 16 are left out because their answers do not depend on the contact; this
    // spares a possible call to the host.
    if ((property >= 1 && property <= 15) || (property >= 17 && property <= 19)) found = LookUpContact(handle, contact);
    std::string shown = handle;
    if (handle == m_lastUserHandle && property == m_lastUserProperty) DecodeCharacters(shown);
    m_lastUserHandle = shown;
    m_lastUserProperty = property;
    const std::string prefix = "USER " + shown + " " + GetPropertyName(property);
    const auto with = [&prefix](const std::string& value) { return prefix + " " + value; };
    const CContact& info = contact;
    switch (property) {
        case 0:
            return with(shown);
        case 1:
        case 17:
            return with(found ? FullName(contact) : shown);
        case 2:
            // Year, month and day are padded with zeros to eight digits: 7 March 1984 becomes
            // "19840307".
            return with(found ? platform::text::Format("%04d%02d%02d", info.m_Birthday.Year, info.m_Birthday.Month,
                                                       info.m_Birthday.Day)
                              : std::string("19000101"));
        case 3:
            return with(!found ? "UNKNOWN" : info.m_Sex == 1 ? "MALE" : info.m_Sex == 2 ? "FEMALE" : "UNKNOWN");
        case 4:
            return found ? with(GetLanguageName(info.m_Language, "Unknown")) : prefix;
        case 5:
            return found ? with(GetCountryName(info.m_Country, "Unknown")) : prefix;
        case 6:
            return found ? with(info.m_Province) : prefix;
        case 7:
            return found ? with(info.m_City) : prefix;
        case 8:
        case 9:
        case 10:
            // Properties 8, 9 and 10 ask for number types 1, 2 and 3. A contact without a number
            // of that type gives an empty value after the space.
            return found ? with(NumberOfType(contact, property - 7)) : prefix;
        case 11:
            return found ? with(info.m_Url) : prefix;
        case 13:
        case 15:
            return found ? with("TRUE") : prefix;
        case 14: {
            if (!found) return with("0");
            const int status = contact.m_Status;
            // Statuses 0 and 1 give "0", the two approval statuses 100 and 101 give "2", and
            // everything else gives "3", an offline contact included.
            return with(status == 0 || status == 1 ? "0" : status == 100 || status == 101 ? "2" : "3");
        }
        case 16:
            return with("FALSE");
        case 18:
            return with(found ? OnlineStatusText(contact, m_protocolVersion.load()) : "UNKNOWN");
        default:
            return prefix;
    }
}

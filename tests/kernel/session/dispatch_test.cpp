// Server-message dispatch: contacts, groups, presence, balance and the other
// notified messages, the session and user checks, and the connection answers.
#include "tests/kernel/session/loopback_router.h"

namespace kernel_test {
namespace {

class Dispatch : public LoopbackKernelFixture {
protected:
    void SetUp() override {
        LoopbackKernelFixture::SetUp();
        LogOn();
    }
    static CVoipSignalingTypes::IEUserInfoV2 User(const std::string& name, int32_t status = 0) {
        CVoipSignalingTypes::IEUserInfoV2 info;
        info.Username = name;
        info.ContactType = CVoipSignalingTypes::ctUser;
        info.Status = static_cast<CVoipSignalingTypes::EUserStatus>(status);
        return info;
    }
    void AddContact(const std::string& name, int32_t status = 0) {
        Msg m = WithResult(ServerMessage(105), 1);
        m.UserInfoV2Present = true;
        m.UserInfoV2 = User(name, status);
        kernel.DispatchServerMessage(m);
    }
    static Msg Group(int32_t type, int32_t result, uint16_t number, const std::string& name) {
        Msg m = WithResult(ServerMessage(type), result);
        m.ContactGroupV1Present = true;
        m.ContactGroupV1.Group = number;
        m.ContactGroupV1.Name = name;
        return m;
    }
};

TEST_F(Dispatch, CopiesOfMessagesForTheMainWindow) {
    const std::pair<int32_t, int32_t> cases[] = {{20, msgUSStats},
                                                 {28, msgSmsResponse},
                                                 {115, msgBALANCE},
                                                 {301, msgINBOUND_CALL},
                                                 {602, msgQueuedMessage},
                                                 {804, msgBonusQueryResponse},
                                                 {903, msgSubscriptionMutation}};
    for (const auto& [type, code] : cases) {
        window.m_received.clear();
        kernel.DispatchServerMessage(ServerMessage(type));
        ASSERT_EQ(window.Codes(), std::vector<int32_t>{code}) << type;
        ASSERT_TRUE(window.m_received[0].signaling);
        EXPECT_EQ(window.m_received[0].signaling->HeaderV2.MessageType, type);
    }
    Msg status = WithResult(ServerMessage(116), 1);
    status.UserstatusV2Present = true;
    status.UserstatusV2.Status = CVoipSignalingTypes::usOnline;
    window.m_received.clear();
    kernel.DispatchServerMessage(status);
    ASSERT_EQ(window.Codes(), std::vector<int32_t>{msgSTATUS_CHANGE});
    EXPECT_EQ(window.m_received[0].lParam, static_cast<LPARAM>(CVoipSignalingTypes::usOnline));
}

TEST_F(Dispatch, ContactsArriveAreDeletedAndListedInOrder) {
    AddContact("bob");
    CContact stored;
    ASSERT_TRUE(kernel.FindContact("bob", 1, stored));
    auto received = window.Notifications(msgCONTACT_RECEIVED);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->textValue->m_csText, "bob");
    EXPECT_EQ(received[0]->textValue->m_iValue, 1);

    Msg list = ServerMessage(107);
    for (const char* name : {"c1", "c2", "c3"}) list.AddUserInfoV2(User(name));
    window.m_received.clear();
    kernel.DispatchServerMessage(list);
    received = window.Notifications(msgCONTACT_RECEIVED);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0]->textValue->m_csText, "c1");
    EXPECT_EQ(received[2]->textValue->m_csText, "c3");
    EXPECT_EQ(kernel.GetContactCount(), 4);

    Msg deleted = WithResult(ServerMessage(106), 1);
    deleted.UserInfoV2Present = true;
    deleted.UserInfoV2 = User("bob");
    kernel.DispatchServerMessage(deleted);
    EXPECT_FALSE(kernel.FindContact("bob", 1, stored));
    // A contact the table does not hold is still reported deleted.
    deleted.UserInfoV2 = User("nobody");
    kernel.DispatchServerMessage(deleted);
    const auto gone = window.Notifications(msgCONTACT_DELETED);
    ASSERT_EQ(gone.size(), 2u);
    ASSERT_TRUE(gone[1]->contact);
    EXPECT_EQ(gone[1]->contact->m_UserName, "nobody");
}

TEST_F(Dispatch, PresenceAndPictures) {
    AddContact("bob", 1);
    Msg presence = ServerMessage(110);
    presence.UsernameV1Present = true;
    presence.UsernameV1.Username = "bob";
    presence.UserstatusV2Present = true;
    presence.UserstatusV2.Status = CVoipSignalingTypes::usOnline;
    presence.DisplayPictureChecksumV1Present = true;
    presence.DisplayPictureChecksumV1 = 0xABCD;
    presence.ConnectionMethodV1Present = true;
    presence.ConnectionMethodV1 = static_cast<CVoipSignalingTypes::EConnectionMethod>(2);
    kernel.DispatchServerMessage(presence);
    auto status = window.Notifications(msgCONTACT_STATUS_CHANGE);
    ASSERT_EQ(status.size(), 1u);
    ASSERT_TRUE(status[0]->status);
    EXPECT_EQ(status[0]->status->m_csName, "bob");
    EXPECT_EQ(status[0]->status->m_iOldStatus, 1);
    EXPECT_EQ(status[0]->status->m_iNewStatus, CVoipSignalingTypes::usOnline);
    EXPECT_TRUE(status[0]->status->m_bHasConnectionMethod);
    EXPECT_EQ(status[0]->status->m_iConnectionMethod, 2);
    EXPECT_EQ(window.Notifications(msgCONTACT_DISPLAYPICTURE_CHANGE).size(), 1u);
    CContact stored;
    ASSERT_TRUE(kernel.FindContact("bob", 1, stored));
    EXPECT_EQ(stored.m_Status, CVoipSignalingTypes::usOnline);

    // The same checksum again changes nothing; a new one notifies.
    Msg picture = ServerMessage(35);
    picture.UsernameV1Present = true;
    picture.UsernameV1.Username = "bob";
    picture.DisplayPictureChecksumV1Present = true;
    picture.DisplayPictureChecksumV1 = 0xABCD;
    kernel.DispatchServerMessage(picture);
    EXPECT_EQ(window.Notifications(msgCONTACT_DISPLAYPICTURE_CHANGE).size(), 1u);
    picture.DisplayPictureChecksumV1 = 0x1234;
    kernel.DispatchServerMessage(picture);
    const auto pictures = window.Notifications(msgCONTACT_DISPLAYPICTURE_CHANGE);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(*pictures[1]->text, "bob");

    // Presence of someone not in the list changes and sends nothing.
    window.m_received.clear();
    presence.UsernameV1.Username = "stranger";
    kernel.DispatchServerMessage(presence);
    EXPECT_TRUE(window.m_received.empty());
}

TEST_F(Dispatch, ProfilesNamesAndGroupMoves) {
    AddContact("bob");
    // A service user keeps its name: its profile changes in place.
    Msg profile = ServerMessage(111);
    profile.UsernameV1Present = true;
    profile.UsernameV1.Username = "bob";
    profile.UserInfoV2Present = true;
    profile.UserInfoV2 = User("bob");
    profile.UserInfoV2.City = "Delft";
    profile.ForwardingActiveV1Present = true;
    kernel.DispatchServerMessage(profile);
    auto profiles = window.Notifications(msgCONTACT_PROFILE_CHANGE);
    ASSERT_EQ(profiles.size(), 1u);
    ASSERT_TRUE(profiles[0]->profile);
    EXPECT_EQ(profiles[0]->profile->m_csUserInfoName, "bob");
    EXPECT_EQ(profiles[0]->profile->m_csUserName, "bob");
    EXPECT_TRUE(profiles[0]->profile->m_Contact.m_ForwardingActive);
    CContact stored;
    ASSERT_TRUE(kernel.FindContact("bob", 1, stored));
    EXPECT_EQ(stored.m_City, "Delft");

    // A telephone contact renamed moves to its new name with its group.
    Msg phone = WithResult(ServerMessage(105), 1);
    phone.UserInfoV2Present = true;
    phone.UserInfoV2 = User("dave");
    phone.UserInfoV2.ContactType = CVoipSignalingTypes::ctPhoneNumber;
    phone.ContactGroupNrV1Present = true;
    phone.ContactGroupNrV1 = 5;
    kernel.DispatchServerMessage(phone);
    Msg rename = WithResult(ServerMessage(112), 1);
    rename.UsernameV1Present = true;
    rename.UsernameV1.Username = "dave";
    rename.UserInfoV2Present = true;
    rename.UserInfoV2 = phone.UserInfoV2;
    rename.UserInfoV2.Username = "david";
    kernel.DispatchServerMessage(rename);
    profiles = window.Notifications(msgCONTACT_PROFILE_CHANGE);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1]->profile->m_csUserInfoName, "david");
    EXPECT_EQ(profiles[1]->profile->m_csUserName, "dave");
    EXPECT_FALSE(kernel.FindContact("dave", 2, stored));
    ASSERT_TRUE(kernel.FindContact("david", 2, stored));
    EXPECT_EQ(stored.m_GroupNumber, 5u);

    Msg name = WithResult(ServerMessage(128), 1);
    name.UsernameV1Present = true;
    name.UsernameV1.Username = "bob";
    name.DisplayNameV1Present = true;
    name.DisplayNameV1 = "Rob";
    name.ContactTypeV1Present = true;
    name.ContactTypeV1 = CVoipSignalingTypes::ctUser;
    kernel.DispatchServerMessage(name);
    EXPECT_EQ(window.Notifications(msgCONTACT_NAME_CHANGE).size(), 1u);
    ASSERT_TRUE(kernel.FindContact("bob", 1, stored));
    EXPECT_EQ(stored.m_DisplayName, "Rob");

    Msg move = WithResult(ServerMessage(130), 1);
    move.UsernameV1 = name.UsernameV1;
    move.UsernameV1Present = true;
    move.ContactTypeV1Present = true;
    move.ContactTypeV1 = CVoipSignalingTypes::ctUser;
    move.ContactGroupNrV1Present = true;
    move.ContactGroupNrV1 = 12;
    kernel.DispatchServerMessage(move);
    EXPECT_EQ(window.Notifications(msgCONTACT_GROUP_CHANGE).size(), 1u);
    ASSERT_TRUE(kernel.FindContact("bob", 1, stored));
    EXPECT_EQ(stored.m_GroupNumber, 12u);
}

TEST_F(Dispatch, ErrorTextsOfContactAndGroupOperations) {
    struct Case {
        int32_t type;
        int32_t result;
        const char* text;
    };
    const Case cases[] = {
        {112, 2, "Unable to modify the contact, the name already exists."},
        {128, 8, "Unable to modify the contact, the name is invalid."},
        {130, 2, "Unable to modify this contact.\r\nError 2 "},
        {128, 9, "Unable to modify this contact.\r\nError 9 "},
        {124, 35, "Unable to modify the group, the name is invalid."},
        {124, 37, "You have reached the maximum group depth.\r\nNo more subgroups can be added to this group."},
        {124, 40, "Unable to modify this group.\r\nError 40 "},
        {125, 38, "The selected group is not empty.\r\nMove / delete all subitems in order to delete this group."},
        {109, 0, "Sorry, your profile could not be updated."},
    };
    for (const auto& c : cases) {
        window.m_received.clear();
        kernel.DispatchServerMessage(WithResult(ServerMessage(c.type), c.result));
        const auto popups = window.Notifications(msgPopupMessage);
        ASSERT_EQ(popups.size(), 1u) << c.type << " " << c.result;
        EXPECT_EQ(*popups[0]->text, c.text);
    }
    Msg withText = WithResult(ServerMessage(112), 4);
    withText.ResultV1.ResultText = "busy";
    window.m_received.clear();
    kernel.DispatchServerMessage(withText);
    EXPECT_EQ(*window.Notifications(msgPopupMessage).at(0)->text, "Unable to modify this contact.\r\nError 4  (busy)");
}

TEST_F(Dispatch, Groups) {
    Msg list = ServerMessage(126);
    for (uint16_t n : {3, 4}) {
        Msg::IEContactGroupV1 g;
        g.Group = n;
        g.Name = "g" + std::to_string(n);
        list.AddContactGroupV1(g);
    }
    kernel.DispatchServerMessage(list);
    kernel.DispatchServerMessage(Group(123, 1, 5, "new"));
    auto received = window.Notifications(msgCONTACTGROUP_RECEIVED);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(*received[0]->cell, 3);
    EXPECT_EQ(*received[2]->cell, 5);
    EXPECT_EQ(kernel.GetGroupCount(), 3);

    kernel.DispatchServerMessage(Group(124, 1, 4, "renamed"));
    const auto changed = window.Notifications(msgCONTACTGROUP_CHANGE);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]->group->m_Name, "renamed");
    CContactGroup group;
    ASSERT_TRUE(kernel.FindGroup(4, group));
    EXPECT_EQ(group.m_Name, "renamed");

    kernel.DispatchServerMessage(Group(125, 1, 3, "g3"));
    const auto deleted = window.Notifications(msgCONTACTGROUP_DELETED);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]->group->m_Number, 3u);
    EXPECT_FALSE(kernel.FindGroup(3, group));
}

TEST_F(Dispatch, OwnProfile) {
    Msg profile = WithResult(ServerMessage(109), 1);
    profile.EmailAddressV1Present = true;
    profile.EmailAddressV1 = "a@example.org";
    profile.DisplayNameV1Present = true;
    profile.DisplayNameV1 = "Alice";
    kernel.DispatchServerMessage(profile);
    EXPECT_EQ(kernel.GetEmailAddress(), "a@example.org");
    EXPECT_EQ(kernel.GetDisplayName(), "Alice");
    EXPECT_EQ(window.Notifications(msgPROFILE_CHANGE).size(), 1u);
}

TEST_F(Dispatch, SessionAndUserChecks) {
    Msg stale = ServerMessage(115);
    stale.HeaderV2.SessionId = kSession + 1;
    kernel.DispatchServerMessage(stale);
    Msg other = ServerMessage(115);
    other.HeaderV2.SenderName = "mallory";
    kernel.DispatchServerMessage(other);
    EXPECT_TRUE(window.m_received.empty());
    Msg upper = ServerMessage(115);
    upper.HeaderV2.SenderName = "ALICE";
    kernel.DispatchServerMessage(upper);
    EXPECT_EQ(window.Notifications(msgBALANCE).size(), 1u);

    // Server errors come before the session check; the switch order is taken
    // from an older session too.
    Msg error = WithResult(ServerMessage(102), 7);
    error.HeaderV2.SessionId = 1;
    kernel.DispatchServerMessage(error);
    Msg zup = ServerMessage(138);
    zup.HeaderV2.SessionId = 1;
    kernel.DispatchServerMessage(zup);
    const auto events = kernel.TakePostedEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].m_iEvent, evSERVER_ERROR);
    EXPECT_EQ(events[1].m_iEvent, evLOGOFF);
    EXPECT_EQ(events[1].m_iCode, 14);
    EXPECT_EQ(events[1].m_csText, "SwitchToZUP");
    EXPECT_EQ(events[2].m_iEvent, evCONNECT);
    EXPECT_TRUE(kernel.IsSwitchToZup());
}

TEST_F(Dispatch, ConnectionAnswers) {
    // Each answer in the state that waits for it, of this session.
    const auto answer = [this](EConnectionState state, const Msg& m) {
        kernel.SetConnectionState(state);
        kernel.SetSessionNumber(kSession);
        kernel.TakePostedEvents();
        kernel.DispatchServerMessage(m);
        return Events();
    };
    Msg logon = WithResult(ServerMessage(101), 1);
    logon.HeaderV2.SenderName = "mallory";
    EXPECT_TRUE(answer(csLOGGING_ON, logon).empty());
    Msg reg = WithResult(ServerMessage(103), 1);
    reg.HeaderV2.SenderName = "someone-new";
    EXPECT_EQ(answer(csREGISTERING, reg), std::vector<int32_t>{evREGISTER_OK});
    EXPECT_EQ(answer(csLOGGING_ON, WithResult(ServerMessage(101), 2)), std::vector<int32_t>{evLOGON_FAIL});
    EXPECT_EQ(answer(csLOGGING_OFF, ServerMessage(104)), std::vector<int32_t>{evLOGOFF_OK});
    EXPECT_EQ(answer(csLOGGING_ON, ServerMessage(201)), std::vector<int32_t>{evSERVER_ERROR});
    // Not logged on: the logged-on table is not applied.
    EXPECT_TRUE(answer(csLOGGING_ON, ServerMessage(115)).empty());
    EXPECT_TRUE(window.Notifications(msgBALANCE).empty());
    // A connect answer outside the connecting states is ignored.
    EXPECT_TRUE(answer(csLOGGED_ON, WithResult(ServerMessage(203), 1)).empty());
    EXPECT_EQ(answer(csCONNECTING, WithResult(ServerMessage(203), 2)), std::vector<int32_t>{evCONNECT_FAIL});
    Msg popup = ServerMessage(127);
    popup.GenericTextV1Present = true;
    popup.GenericTextV1 = "hello";
    kernel.SetSessionNumber(kSession);
    kernel.DispatchServerMessage(popup);
    EXPECT_EQ(*window.Notifications(msgPopupMessage).at(0)->text, "hello");
}

TEST_F(Dispatch, LoggedOnElsewhereKillsTheTimers) {
    kernel.StartTimer(tmHeartbeat);
    kernel.DispatchServerMessage(ServerMessage(113));
    EXPECT_EQ(Events(), std::vector<int32_t>{evLOGGED_ON_AT_ANOTHER_PLACE});
    EXPECT_FALSE(kernel.IsTimerRunning(tmHeartbeat));
}

// The media key of a logon answer is taken only from a message that passed
// the session and user checks.
TEST_F(Dispatch, MediaKeyOnlyFromCheckedAnswers) {
    auto answer = [](uint32_t session, const char* user, uint8_t fill) {
        Msg m = WithResult(ServerMessage(101), 1);
        m.HeaderV2.SessionId = session;
        m.HeaderV2.SenderName = user;
        m.CryptoKeyV1Present = true;
        m.CryptoKeyV1.Length = 16;
        m.CryptoKeyV1.Key.fill(fill);
        return m;
    };
    uint8_t key[100] = {};
    kernel.DispatchServerMessage(answer(kSession + 1, kUser, 0x11));
    kernel.DispatchServerMessage(answer(kSession, "mallory", 0x22));
    EXPECT_EQ(kernel.GetMediaKey(key, sizeof key), 0u);
    kernel.DispatchServerMessage(answer(kSession, kUser, 0x33));
    ASSERT_EQ(kernel.GetMediaKey(key, sizeof key), 16u);
    EXPECT_EQ(key[0], 0x33);
    EXPECT_EQ(key[15], 0x33);
    kernel.DispatchServerMessage(answer(kSession + 1, kUser, 0x44));
    ASSERT_EQ(kernel.GetMediaKey(key, sizeof key), 16u);
    EXPECT_EQ(key[0], 0x33);
}

TEST_F(Dispatch, PasswordChangedElsewhereLogsOff) {
    kernel.DispatchServerMessage(ServerMessage(114));
    const auto events = kernel.TakePostedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].m_iEvent, evLOGOFF);
    EXPECT_EQ(events[0].m_iCode, 10);
    EXPECT_EQ(events[0].m_csText, "The password was changed from another location");
}

TEST_F(Dispatch, DisabledServerReconnectsSilently) {
    kernel.DispatchServerMessage(WithResult(ServerMessage(102), 16));
    EXPECT_TRUE(kernel.IsLogonSilent());
    EXPECT_EQ(Events(), (std::vector<int32_t>{evLOGOFF, evCONNECT}));
}

}  // namespace
}  // namespace kernel_test

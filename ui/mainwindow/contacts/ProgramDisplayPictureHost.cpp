#include "ui/mainwindow/contacts/ProgramDisplayPictureHost.h"

#include <memory>

#include "account/StoredAccount.h"
#include "account/profile/DisplayPictureSessions.h"
#include "account/profile/ProfileRequests.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "settings/SettingsStore.h"
#include "ui/account/DisplayPictureDlg.h"
#include "ui/chat/ChatWindows.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

std::string CProgramDisplayPictureHost::GetStoredUsername() {
    return ::account::CStoredAccount::GetInstance().GetUsername();
}

bool CProgramDisplayPictureHost::IsLoggedOn() { return CKernel::GetInstance().IsLoggedOn(); }

bool CProgramDisplayPictureHost::RunPictureChooser(const std::string& user, std::string& name) {
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the picture chooser of %s opens", user.c_str());
    return ui::account::RunDisplayPictureChooser(m_owner, user, name) == win::IDOK;
}

std::string CProgramDisplayPictureHost::GetMyDisplayPicture() {
    return ::settings::CSettingsQuennix::GetInstance().GetMyDisplayPicture();
}

void CProgramDisplayPictureHost::SetMyDisplayPicture(const std::string& name) {
    ::settings::CSettingsQuennix::GetInstance().SetMyDisplayPicture(name);
}

void CProgramDisplayPictureHost::SaveSettings() { ::settings::CSettingsQuennix::GetInstance().Save(); }

void CProgramDisplayPictureHost::TellChatWindowsPictureChanged() {
    if (m_chats != nullptr) m_chats->SendToAllWindows(ui::chat::CChatDlg::kOwnPictureChangedMessage, 0, 0);
}

void CProgramDisplayPictureHost::SendDisplayPictureChecksum(uint32_t checksum) {
    const bool sent = ::account::SendDisplayPictureChecksum(CKernel::GetInstance(), checksum);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - own display picture, byte sum %u %s", checksum,
                                             sent ? "announced" : "not announced");
}

int CProgramDisplayPictureHost::ShowMessage(const std::string& text, const std::string& caption, uint32_t type) {
    return ui::shell::AppMessageBox(nullptr, text, caption.c_str(), type);
}

bool CProgramDisplayPictureHost::AreDisplayPicturesOn() {
    return CWebConfig::GetInstance().GetFlag(&CWebConfigSettings::m_bDisplayPictures);
}

bool CProgramDisplayPictureHost::FindUserContact(const std::string& user, CContact& contact) {
    return CKernel::GetInstance().GetContactTable().ContactTable_FindContact(user, CVoipSignalingTypes::ctUser,
                                                                             contact);
}

bool CProgramDisplayPictureHost::IsShownAnywhere(const std::string& user) {
    // The contact list shows every user among the contacts, with its picture.
    CContact contact;
    if (FindUserContact(user, contact)) return true;
    return m_chats != nullptr && m_chats->FindChatDialog(user) != nullptr;
}

bool CProgramDisplayPictureHost::StartPictureTransfer(const std::string& user) {
    ::account::CDisplayPictureSessions* pictures = ::account::GetDisplayPictureSessions();
    if (pictures == nullptr) return false;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the picture of %s is fetched", user.c_str());
    return pictures->Fetch(user);
}

// The contact table takes the picture's byte sum; then a contact changed
// for the main window: it refreshes his item on the contacts page and hands
// the change on to the chat windows, whose window with him shows the new
// picture.
void CProgramDisplayPictureHost::RefreshPicture(const std::string& user) {
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the picture of %s arrived", user.c_str());
    CKernel::GetInstance().GetContactTable().ContactTable_RefreshPictureByteSum(user);
    if (m_owner != nullptr)
        win::SendMessage(m_owner, WM_CONTACT_CHANGED, 0, win::MakePayload(std::make_unique<std::string>(user)));
}

std::string CProgramDisplayPictureHost::GetContactPicturePath(const std::string& user) {
    return GetContactDisplayPicturePath(user);
}

}  // namespace ui::mainwindow

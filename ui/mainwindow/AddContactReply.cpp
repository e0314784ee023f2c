#include "ui/mainwindow/AddContactReply.h"

#include <memory>

#include "TalmoVersion.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;

namespace {

struct TAddContactText {
    uint32_t id;
    const char* text;
};
constexpr TAddContactText kAddContactTexts[] = {
    {557, "Sorry, there was an error on the server, please try again later."},
    {558, "You are not logged on, please (re)logon."},
    {559, "Unable to add contact due to an unknown reason [code:%d]"},
    {570, "User %s was successfully added to your contactlist."},
    {571, "Invalid username specified."},
    {572, "This user is already in your contactlist."},
    {573, "This username could not be found."},
    {574, "Unable to add contact"},
};

std::string AddedName(const CVoipSignalingMessageV2& reply) {
    if (reply.UsernameV1Present) return reply.UsernameV1.Username;
    if (reply.UserInfoV2Present) return reply.UserInfoV2.Username;
    return {};
}

}  // namespace

void RegisterAddContactTexts() {
    for (const TAddContactText& t : kAddContactTexts)
        if (ui::shell::LoadResourceString(t.id).empty()) ui::shell::SetResourceString(t.id, t.text);
}

std::string AddContactResultText(uint32_t status, const CVoipSignalingMessageV2* reply) {
    RegisterAddContactTexts();
    if (status != 0) return ui::shell::LoadTranslatedString(574);
    const int32_t code = reply != nullptr && reply->ResultV1Present ? reply->ResultV1.ResultCode : 0;
    switch (code) {
        case 1:
            return ui::shell::FormatTranslatedString(570, AddedName(*reply).c_str());
        case 2:
            return ui::shell::LoadTranslatedString(572);
        case 3:
            return ui::shell::LoadTranslatedString(573);
        case 4:
            return ui::shell::LoadTranslatedString(557);
        case 7:
            return ui::shell::LoadTranslatedString(558);
        case 8:
            return ui::shell::LoadTranslatedString(571);
        default:
            return ui::shell::FormatTranslatedString(559, code);
    }
}

win::LRESULT CAddContactReply::OnAddContactReply(win::WPARAM wParam, win::LPARAM lParam) {
    // Released on every path when this returns.
    const std::unique_ptr<CVoipSignalingMessageV2> reply = win::TakeMessagePayload<CVoipSignalingMessageV2>(lParam);
    const auto status = static_cast<uint32_t>(wParam & 0xFFFF);
    const bool added = status == 0 && reply && reply->ResultV1Present && reply->ResultV1.ResultCode == 1;
    if (added) m_host.RefreshNames();
    m_host.TellAddContactResult(AddContactResultText(status, reply.get()));
    return 0;
}

void CProgramAddContactReplyHost::TellAddContactResult(const std::string& text) {
    ui::shell::AppMessageBox(m_window.m_hWnd, text, TALMO_PRODUCT_NAME, win::MB_OK);
}

void CProgramAddContactReplyHost::RefreshNames() {
    m_window.SyncContacts();
    m_window.CallListPage().RestartNameLookup();
}

}  // namespace ui::mainwindow

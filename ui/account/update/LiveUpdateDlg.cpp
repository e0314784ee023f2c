/*
 * Drives a software update from a dialog, one step at a time: version check, file list, signed
 * manifest, size of each file, downloads, installation, countdown and restart. Requests answer on
 * worker threads, where the callbacks store a TEvent and post a message; Drain then runs the
 * events on the window's thread under the framework lock. Each answer starts the next step, and
 * the stored request handles decide whether an answer still counts. m_state picks the header's
 * picture and which buttons act. Failures go through ShowError, which cancels what is still
 * running.
 */
#include "ui/account/update/LiveUpdateDlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "account/StoredAccount.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "platform/win/controls/Static.h"
#include "platform/win/dialogs/Dialog.h"
#include "protocol/crypto/ProductInfo.h"
#include "ui/account/AccountServices.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/SkinXml.h"

namespace ui::account {

namespace win = platform::win;
namespace look = platform::win::look;
using Lock = Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

// Wakes the window to empty the event queue. It carries no data, so a message that finds the queue
// already empty does no harm.
constexpr win::UINT kEventMessage = win::WM_APP + 9;
// Header layout in pixels: the 24 px icon is centred at y = (64 - 24) / 2 = 20 and ends at x = 16
// + 24 = 40, which leaves 16 px before the text at 56.
constexpr int kHeaderHeight = 64;
constexpr int kIconLeft = 16;
constexpr int kIconSize = 24;
constexpr int kTextLeft = 56;

// Ids under which the texts are registered and later looked up. A text's placeholders must agree
// in number, type and order with the arguments its callers pass; kTextUpdated, for instance, takes
// a count, the product name and the seconds, in that order.
enum : uint32_t {
    kTextCallsActive = 292,
    kTextChecking = 773,
    kTextClose = 813,
    kTextStarting = 877,
    kTextNoList = 898,
    kTextTryLater = 963,
    kTextNoSize = 964,
    kTextSizing = 965,
    kTextNoCheck = 966,
    kTextDownloadingList = 967,
    kTextUpToDate = 968,
    kTextNoDownload = 969,
    kTextUpdated = 970,
    kTextAvailable = 971,
    kTextDownloading = 972,
    kTextNoRestart = 973,
    kTextNoUnzip = 974,
    kTextNoDelete = 975,
    kTextNoRename = 976,
    kTextNoRights = 977,
    kTextRestarting = 978,
    kTextConnecting = 33121,
    kTextNoConnection = 33122,
    // Why a signed update is refused.
    kTextUnsigned = 64010,
    kTextBadSignature = 64011,
    kTextNoMatch = 64012,
    kTextNotNewer = 64013,
};

struct TText {
    uint32_t id;
    const char* text;
};

// clang-format off
constexpr TText kTexts[] = {
    {kTextCallsActive, "While calls are in progress, the LiveUpdate functionality is blocked."},
    {kTextChecking, "Checking for updates..."},
    {kTextClose, "Close"},
    {kTextStarting, "Starting LiveUpdate..."},
    {kTextNoList, "Unable to get the list of files that need to be updated."},
    {kTextTryLater, "Please try again later."},
    {kTextNoSize, "Sorry, unable to get the size of %s."},
    {kTextSizing, "Getting size of %s..."},
    {kTextNoCheck, "Sorry, unable to check for updates."},
    {kTextDownloadingList, "Downloading list of files that need to be updated..."},
    {kTextUpToDate, "The installed %s software is up-to-date."},
    {kTextNoDownload, "Sorry, %s could not be downloaded."},
    {kTextUpdated, "%d files successfully updated\r\n%s will restart in %d seconds."},
    {kTextAvailable, "Updates are available, click the 'Update Now' button to start the LiveUpdate."},
    {kTextDownloading, "Downloading %s..."},
    {kTextNoRestart, "Unable to restart %s, please restart %s manually."},
    {kTextNoUnzip, "Unable to unzip %s."},
    {kTextNoDelete, "Unable to delete %s."},
    {kTextNoRename, "Unable to rename %s."},
    {kTextNoRights, "Sorry, you do not have the required privileges to update %s.\r\nPlease ask your administrator to perform the update."},
    {kTextRestarting, "Restarting %s..."},
    {kTextConnecting, "Connecting to the version servers..."},
    {kTextNoConnection, "Sorry, unable to connect to the version servers."},
    {kTextUnsigned, "Sorry, the list of update files is not signed."},
    {kTextBadSignature, "Sorry, the list of update files is not signed with the update key."},
    {kTextNoMatch, "Sorry, %s does not match the signed list of update files."},
    {kTextNotNewer, "Sorry, the %s offered is not newer than the installed one."},
};
// clang-format on

// The folder or file is the user's, not read-only, and he may write it.
bool IsUsersAndWritable(const std::string& path) {
    // lstat looks at a link itself, so its own owner counts, while access follows it to the
    // target. The mode bit is tested separately because access lets root write even where the bit
    // is off.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & S_IWUSR) != 0 &&
           ::access(path.c_str(), W_OK) == 0;
}

// A dangling link counts as existing, since lstat does not follow it. CheckInstallRights then
// refuses it, because access fails on the missing target.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Both numbers are whole kilobytes rounded down: 1536 of 4096 bytes gives "1/4 kB", and anything
// below 1024 shows as 0. The largest uint32_t gives seven digits on each side, so the buffer is
// ample.
std::string Kilobytes(uint32_t received, uint32_t size) {
    char text[48];
    std::snprintf(text, sizeof text, "%u/%u kB", received / 1024, size / 1024);
    return text;
}

}  // namespace

// Fills in a built-in text only where the id has none yet, so a text set earlier wins. The once
// flag makes repeated calls, one for each dialog constructed, cheap and thread-safe.
void RegisterLiveUpdateTexts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const TText& t : kTexts)
            if (ui::shell::LoadResourceString(t.id).empty()) ui::shell::SetResourceString(t.id, t.text);
    });
}

// One record for every kind of callback, so that a single queue keeps them in order of arrival.
// Version checker events are matched by check, web requests by request; the transport and manifest
// events carry neither and are matched by the dialog's own state.
struct CDlgLiveUpdateV2::TEvent {
    enum class EKind {
        CheckFailed,
        NewVersion,
        UpToDate,
        Directory,
        File,
        ListComplete,
        Refused,
        Manifest,
        WebFailed,
        Size,
        Progress,
        FileComplete,
        ZupConnected,
        ZupFailed,
    };
    EKind kind = EKind::CheckFailed;
    // Compared with m_pCheck and m_pFileList as an address and not dereferenced here, so an event
    // may outlive its request.
    VersionChecker::CVersionCheckRequest* check = nullptr;
    uintptr_t request = 0;
    // Holds the total size for Size, the bytes so far for Progress and the EManifestResult for
    // Manifest.
    uint32_t value = 0;
    std::string text;
    VersionChecker::CNewFile file;
};

// The checker and the wrapper are chosen from m_services after it has taken over the argument, so
// m_services has to be declared before them in the class. A null one falls back to the shared
// instance; the host has no fallback and must be set.
CDlgLiveUpdateV2::CDlgLiveUpdateV2(TServices services, win::HWND owner)
    : CSkinDialog(false),
      m_services(std::move(services)),
      m_owner(owner),
      m_checker(m_services.checker != nullptr ? *m_services.checker : VersionChecker::CVersionChecker::GetInstance()),
      m_wrapper(m_services.wrapper != nullptr ? *m_services.wrapper : CWebRequestZupWrapper::GetInstance()) {
    RegisterLiveUpdateTexts();
}

// Requests are cancelled while the window still exists, because they call back into this object
// and the callbacks post to m_hWnd.
CDlgLiveUpdateV2::~CDlgLiveUpdateV2() {
    CancelRequests();
    if (m_hWnd != nullptr) DestroyWindow();
}

// ---- the window ----------------------------------------------------------------------------------

bool CDlgLiveUpdateV2::EnsureWindow() {
    // The window is built once and kept; End only hides it, so a later Open comes straight through
    // here.
    if (m_hWnd != nullptr) return true;
    SetViewId("LiveUpdate");
    if (!win::CreateWindowEx(this, win::WS_EX_CONTROLPARENT | win::WS_EX_TOOLWINDOW, win::WS_POPUP | win::WS_CAPTION,
                             win::RECT{0, 0, 480, 300}, m_owner, "Live Update"))
        return false;
    struct TControl {
        const char* className;
        int id;
        const char* skinId;
        const char* text;
        win::DWORD style;
    };
    // Each row ties a control's id, which the message handling and GetDlgItem use, to the name of
    // its skin element. All are created visible; Open hides the two update buttons afterwards.
    const TControl controls[] = {
        {"SysListView32", kListId, "update.list", "",
         win::WS_TABSTOP | win::WS_BORDER | win::LVS_REPORT | win::LVS_SINGLESEL | win::LVS_SHOWSELALWAYS},
        {"Button", kRestartNowId, "update.restart", "Restart Now", win::WS_TABSTOP},
        {"Button", kUpdateNowId, "update.now", "Update Now", win::WS_TABSTOP},
        {"Button", kCancelId, "update.cancel", "Cancel", win::WS_TABSTOP},
    };
    for (const TControl& c : controls) {
        const win::HWND h = win::CreateControl(c.className, win::WS_CHILD | win::WS_VISIBLE | c.style, 0,
                                               win::RECT{0, 0, 40, 24}, m_hWnd, c.id, c.text);
        if (h == nullptr) return false;
        win::SetDlgCtrlID(h, c.id);
        if (AddSkinElement(ui::skin::kSkinText, c.skinId, win::GetWindowObject(h)) == nullptr) return false;
    }
    if (!LoadSkinFromResource(ui::skin::kBuiltinSkinResourceId, 0)) return false;
    CreateSkinControls();
    const win::HWND list = win::GetDlgItem(m_hWnd, kListId);
    // The first argument is the mask of styles to change and the second their new values, so only
    // full-row selection is touched.
    win::SendMessage(list, win::LVM_SETEXTENDEDLISTVIEWSTYLE, win::LVS_EX_FULLROWSELECT, win::LVS_EX_FULLROWSELECT);
    // The order fixes the column numbers used elsewhere: AddRow writes 1 and 2, and the size and
    // download steps write 3.
    const char* const columns[] = {"Name", "Old version", "New version", "Progress"};
    for (int i = 0; i < 4; ++i) {
        // A local copy, because pszText wants a writable buffer. It only has to live until
        // SendMessage returns.
        std::string text = Translated(columns[i]);
        win::LVCOLUMN column;
        column.mask = win::LVCF_TEXT | win::LVCF_WIDTH | win::LVCF_FMT;
        column.cx = i == 0 ? 150 : 100;
        column.pszText = text.data();
        win::SendMessage(list, win::LVM_INSERTCOLUMN, static_cast<win::WPARAM>(i),
                         reinterpret_cast<win::LPARAM>(&column));
    }
    // A view without width means the skin gave the window no usable layout, which counts as
    // failure.
    return GetViewCoordinates().width > 0;
}

// Returns false only when the window could not be made. A start that fails or is blocked still
// returns true, because the dialog is on screen with the reason and waits for the user to close
// it.
bool CDlgLiveUpdateV2::Open(bool updateMode, int32_t reason) {
    Lock lock;
    if (!EnsureWindow()) return false;
    m_bUpdateMode = updateMode;
    m_reason = reason;
    m_bWaitingForZup = false;
    m_endResult = 0;
    // Read again at each opening; the listed names are resolved against this folder and its rights
    // are checked.
    m_folder = m_services.host->GetModuleFolder();
    ShowButton(kUpdateNowId, false);
    ShowButton(kRestartNowId, false);
    SetButtonText(kCancelId, Translated("Cancel"));
    EnableButton(kCancelId, true);
    // These values serve only if GetWorkArea leaves the rectangle as it was.
    win::RECT work{0, 0, 1024, 768};
    win::GetWorkArea(&work);
    win::RECT r{};
    win::GetWindowRect(m_hWnd, &r);
    // Centres the window in the work area: 480 x 300 in 1024 x 768 at the origin lands at (1024 -
    // 480) / 2 = 272 and (768 - 300) / 2 = 234.
    win::MoveWindow(m_hWnd, work.left + (work.right - work.left - (r.right - r.left)) / 2,
                    work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2, r.right - r.left, r.bottom - r.top,
                    1);
    win::ShowWindow(m_hWnd, win::SW_SHOW);
    if (m_services.host->GetActiveCallCount() > 0) {
        // The state is set after the call, since ShowError inside it sets Failed and would
        // overwrite Blocked. Nothing has been requested yet, so closing the dialog is all that is
        // left to do.
        FailAlone(Text(kTextCallsActive));
        m_state = EState::Blocked;
        return true;
    }
    if (updateMode)
        StartUpdate();
    else
        StartVersionCheck();
    return true;
}

// Runs the dialog until End is called and returns the result given there; a loop that stops with
// no result counts as Cancel.
int CDlgLiveUpdateV2::ShowModal(bool updateMode, int32_t reason) {
    if (!Open(updateMode, reason)) return win::IDCANCEL;
    // End cannot stop a loop that has not begun, so a result already set during Open must be
    // returned here or the loop would wait with a hidden window.
    if (m_endResult != 0) return m_endResult;
    win::ModalLoop loop;
    // Valid only while Run is active, as it points at a local; End checks it for null.
    m_loop = &loop;
    loop.Run();
    m_loop = nullptr;
    return m_endResult != 0 ? m_endResult : win::IDCANCEL;
}

// The result is stored before the loop is told to stop, so ShowModal finds it whether or not a
// loop is running. The window is hidden, not destroyed; that is left to the destructor.
void CDlgLiveUpdateV2::End(int result) {
    m_endResult = result;
    KillTimer(kTimer);
    win::ShowWindow(m_hWnd, win::SW_HIDE);
    if (m_loop != nullptr) m_loop->End(result);
}

// ---- texts and the header ------------------------------------------------------------------------

std::string CDlgLiveUpdateV2::Text(uint32_t id) const { return ui::shell::LoadTranslatedString(id); }

// State and text change together because OnDraw derives the picture from one and the header line
// from the other. The repaint is only requested here and happens later.
void CDlgLiveUpdateV2::SetStatus(EState state, const std::string& text) {
    m_state = state;
    m_status = text;
    CLogTraceFacade::GetInstance().LogFormat("CDlgLiveUpdateV2 - %s", text.c_str());
    if (m_hWnd != nullptr) win::InvalidateRect(m_hWnd, nullptr, 1);
}

// Changes the text and keeps the state, so callers that enter a new step set m_state first.
void CDlgLiveUpdateV2::ShowBusy(const std::string& text) { SetStatus(m_state, text); }

// Offering is the one state in which OnUpdateNow reacts, so it is set before the button appears.
void CDlgLiveUpdateV2::ShowUpdateAvailable(const std::string& text) {
    SetStatus(EState::Offering, text);
    ShowButton(kUpdateNowId, true);
    EnableButton(kUpdateNowId, true);
}

// Cancelling comes first: it clears the stored handles, so events of those requests that are
// already queued no longer match in Handle and cannot replace the error with a later step.
void CDlgLiveUpdateV2::ShowError(const std::string& text) {
    CancelRequests();
    SetStatus(EState::Failed, text);
    SetButtonText(kCancelId, Text(kTextClose));
    EnableButton(kCancelId, true);
}

void CDlgLiveUpdateV2::ShowDone(const std::string& text) {
    // A running countdown keeps its state, because OnTick comes through here for each new text and
    // would stop counting if the state became UpToDate.
    SetStatus(m_state == EState::CountingDown ? EState::CountingDown : EState::UpToDate, text);
    SetButtonText(kCancelId, Text(kTextClose));
}

// Adds the advice to try again on a second line. Texts without a placeholder are given an empty
// name; with kTextNoUnzip and "app.dll" the first line reads "Unable to unzip app.dll."
void CDlgLiveUpdateV2::FailWith(uint32_t id, const std::string& name) {
    ShowError(ui::shell::FormatTranslatedString(id, name.c_str()) + "\r\n" + Text(kTextTryLater));
}

// Shows the text as it is, without the advice to try again.
void CDlgLiveUpdateV2::FailAlone(const std::string& text) { ShowError(text); }

void CDlgLiveUpdateV2::ShowButton(int id, bool show) {
    if (win::HWND h = win::GetDlgItem(m_hWnd, id)) win::ShowWindow(h, show ? win::SW_SHOW : win::SW_HIDE);
}

void CDlgLiveUpdateV2::SetButtonText(int id, const std::string& text) { win::SetDlgItemText(m_hWnd, id, text); }

void CDlgLiveUpdateV2::EnableButton(int id, bool enable) {
    if (win::HWND h = win::GetDlgItem(m_hWnd, id)) win::EnableWindow(h, enable ? 1 : 0);
}

void CDlgLiveUpdateV2::OnDraw(platform::gdi::CDC* dc) {
    // The base class paints first, so the header covers whatever the skin drew in the top 64
    // pixels.
    CSkinDialog::OnDraw(dc);
    win::RECT client{};
    win::GetClientRect(m_hWnd, &client);
    dc->FillSolidRect(0, 0, client.right, kHeaderHeight, look::kField);
    dc->FillSolidRect(0, kHeaderHeight, client.right, 1, look::kBorder);
    DrawIcon(*dc, kIconLeft, (kHeaderHeight - kIconSize) / 2);
    platform::gdi::CFont font;
    font.CreatePointFont(90, "DejaVu Sans");
    // The previous font is selected again at the end, because this one is a local and must not
    // stay selected once it is destroyed.
    platform::gdi::CFont* before = dc->SelectObject(&font);
    dc->SetBkMode(platform::gdi::TRANSPARENT);
    dc->SetTextColor(look::kText);
    // The wrapped lines, centred in the header as a block.
    const int width = client.right - look::kMargin - kTextLeft;
    std::string wrapped;
    for (const std::string& line : win::WrapText(*dc, m_status, width)) wrapped += line + "\n";
    // The last line break would count as an extra empty line in the measured height and push the
    // block upwards.
    if (!wrapped.empty()) wrapped.pop_back();
    win::RECT measure{kTextLeft, 0, client.right - look::kMargin, kHeaderHeight};
    // With DT_CALCRECT nothing is drawn; the rectangle only receives the size of the block.
    dc->DrawText(wrapped, &measure, platform::gdi::DT_CALCRECT | platform::gdi::DT_NOPREFIX);
    const int height = measure.bottom - measure.top;
    // A block 30 px high starts at (64 - 30) / 2 = 17. One of 60 px would start at 2 and is held
    // at 4, and what does not fit above the lower margin is cut.
    win::RECT text{kTextLeft, std::max(4, (kHeaderHeight - height) / 2), client.right - look::kMargin,
                   kHeaderHeight - 4};
    dc->DrawText(wrapped, &text, platform::gdi::DT_NOPREFIX | platform::gdi::DT_END_ELLIPSIS);
    dc->SelectObject(before);
}

// The header's picture: a busy ring, a download arrow, an error mark or a
// tick, each a 24 px line icon on a filled circle.
void CDlgLiveUpdateV2::DrawIcon(platform::gdi::CDC& dc, int x, int y) const {
    namespace gdi = platform::gdi;
    // States not covered by these three groups, such as Checking, Sizing, Downloading and
    // Restarting, get the busy ring.
    const bool failed = m_state == EState::Failed || m_state == EState::Blocked;
    const bool done = m_state == EState::UpToDate || m_state == EState::CountingDown;
    const bool offering = m_state == EState::Offering;
    if (!failed && !done && !offering) {
        gdi::CPen ring(gdi::PS_SOLID, 3, look::kStripe);
        gdi::CPen arc(gdi::PS_SOLID, 3, look::kPrimary);
        gdi::CBrush none;
        // Filled with the header's own colour, so the inside of the ring blends into the
        // background.
        none.CreateSolidBrush(look::kField);
        gdi::CBrush* oldBrush = dc.SelectObject(&none);
        gdi::CPen* oldPen = dc.SelectObject(&ring);
        dc.Ellipse(x + 2, y + 2, x + kIconSize - 2, y + kIconSize - 2);
        // The pen returned here is the grey ring's and is ignored; oldPen already holds the one to
        // restore.
        dc.SelectObject(&arc);
        // Runs from the middle of the right edge to the middle of the top edge, which is the upper
        // right quarter in GDI's default counterclockwise direction.
        dc.Arc(x + 2, y + 2, x + kIconSize - 2, y + kIconSize - 2, x + kIconSize, y + kIconSize / 2, x + kIconSize / 2,
               y);
        // The original pen and brush go back before the local ones are destroyed, here and at the
        // end of the method.
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        return;
    }
    // By now one of the three flags is set, so the last colour belongs to Offering.
    const gdi::COLORREF fill = failed ? look::kError : done ? look::kOnlineUnderText : look::kPrimary;
    gdi::CBrush brush;
    brush.CreateSolidBrush(fill);
    gdi::CPen outline(gdi::PS_SOLID, 1, fill);
    gdi::CBrush* oldBrush = dc.SelectObject(&brush);
    gdi::CPen* oldPen = dc.SelectObject(&outline);
    dc.Ellipse(x, y, x + kIconSize, y + kIconSize);
    gdi::CPen mark(gdi::PS_SOLID, 2, look::kField);
    dc.SelectObject(&mark);
    // An exclamation mark: a bar from 6 to 14 and a short dot from 17 to 19, both at the middle of
    // the 24 px box.
    if (failed) {
        dc.MoveTo(x + 12, y + 6);
        dc.LineTo(x + 12, y + 14);
        dc.MoveTo(x + 12, y + 17);
        dc.LineTo(x + 12, y + 19);
    } else if (done) {
        dc.MoveTo(x + 7, y + 12);
        dc.LineTo(x + 11, y + 16);
        dc.LineTo(x + 18, y + 8);
    } else {
        dc.MoveTo(x + 12, y + 6);
        dc.LineTo(x + 12, y + 17);
        dc.MoveTo(x + 7, y + 12);
        dc.LineTo(x + 12, y + 17);
        dc.LineTo(x + 17, y + 12);
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

// ---- the list ------------------------------------------------------------------------------------

void CDlgLiveUpdateV2::SetColumn(size_t index, int column, const std::string& text) {
    // The row goes in the message's first argument and the column in the structure. The text is
    // copied because pszText is not const.
    std::string copy = text;
    win::LVITEM item;
    item.mask = win::LVIF_TEXT;
    item.iItem = static_cast<int>(index);
    item.iSubItem = column;
    item.pszText = copy.data();
    win::SendMessage(win::GetDlgItem(m_hWnd, kListId), win::LVM_SETITEMTEXT, index,
                     reinterpret_cast<win::LPARAM>(&item));
}

// The entry must already be in m_items, since the row number is its last index. Row i therefore
// shows m_items[i], which SetColumn's callers rely on. The progress column stays empty until the
// size is known.
void CDlgLiveUpdateV2::AddRow(const VersionChecker::CNewFile& entry) {
    std::string name = entry.m_csName;
    win::LVITEM item;
    item.mask = win::LVIF_TEXT;
    item.iItem = static_cast<int>(m_items.size() - 1);
    item.pszText = name.data();
    win::SendMessage(win::GetDlgItem(m_hWnd, kListId), win::LVM_INSERTITEM, 0, reinterpret_cast<win::LPARAM>(&item));
    SetColumn(m_items.size() - 1, 1, entry.m_csOldVersion);
    SetColumn(m_items.size() - 1, 2, entry.m_csNewVersion);
}

// ---- events from the worker threads --------------------------------------------------------------

void CDlgLiveUpdateV2::Queue(TEvent event) {
    {
        // Covers only the push, so the lock is free again before the message is posted.
        platform::MutexLock lock(m_eventsLock);
        m_events.push_back(std::move(event));
    }
    // Posting returns at once, so a worker thread does not wait for the window. One message may
    // drain several events and leave nothing for the next.
    win::PostMessage(m_hWnd, kEventMessage, 0, 0);
}

// Takes the whole batch out under the queue's lock and handles it with that lock released, so more
// events can be queued meanwhile; these come with their own message. Events run in order of
// arrival.
void CDlgLiveUpdateV2::Drain() {
    std::vector<TEvent> events;
    {
        platform::MutexLock lock(m_eventsLock);
        events.swap(m_events);
    }
    Lock lock;
    for (const TEvent& event : events) Handle(event);
}

// Reports failures of the version check and of the file list alike; Handle tells them apart by the
// request. The error text is not passed on.
void CDlgLiveUpdateV2::OnVersionCheckFailed(uintptr_t, VersionChecker::CVersionCheckRequest* request,
                                            const std::string&) {
    TEvent event;
    event.kind = TEvent::EKind::CheckFailed;
    event.check = request;
    Queue(std::move(event));
}

void CDlgLiveUpdateV2::OnNewVersionAvailable(uintptr_t, VersionChecker::CVersionCheckRequest* request) {
    TEvent event;
    event.kind = TEvent::EKind::NewVersion;
    event.check = request;
    Queue(std::move(event));
}

void CDlgLiveUpdateV2::OnVersionUpToDate(uintptr_t, VersionChecker::CVersionCheckRequest* request) {
    TEvent event;
    event.kind = TEvent::EKind::UpToDate;
    event.check = request;
    Queue(std::move(event));
}

void CDlgLiveUpdateV2::OnDirectory(uintptr_t, VersionChecker::CVersionCheckRequest* request,
                                   const std::string& directory) {
    TEvent event;
    event.kind = TEvent::EKind::Directory;
    event.check = request;
    event.text = directory;
    Queue(std::move(event));
}

// The entry is copied into the event, because the reference is only relied on during the callback.
void CDlgLiveUpdateV2::OnFile(uintptr_t, VersionChecker::CVersionCheckRequest* request,
                              const VersionChecker::CNewFile& file) {
    TEvent event;
    event.kind = TEvent::EKind::File;
    event.check = request;
    event.file = file;
    Queue(std::move(event));
}

void CDlgLiveUpdateV2::OnFileListComplete(uintptr_t, VersionChecker::CVersionCheckRequest* request) {
    TEvent event;
    event.kind = TEvent::EKind::ListComplete;
    event.check = request;
    Queue(std::move(event));
}

// Carries the name for the log; the refusal itself takes effect when the list is complete.
void CDlgLiveUpdateV2::OnRefusedName(uintptr_t, VersionChecker::CVersionCheckRequest* request,
                                     const std::string& name) {
    TEvent event;
    event.kind = TEvent::EKind::Refused;
    event.check = request;
    event.text = name;
    Queue(std::move(event));
}

// Serves size queries and downloads alike; OnWebFailure decides by the handle what the failure
// means.
void CDlgLiveUpdateV2::OnRequestFailed(void*, uintptr_t request, const std::string&) {
    TEvent event;
    event.kind = TEvent::EKind::WebFailed;
    event.request = request;
    Queue(std::move(event));
}

void CDlgLiveUpdateV2::OnSize(void*, uintptr_t request, uint32_t size) {
    TEvent event;
    event.kind = TEvent::EKind::Size;
    event.request = request;
    event.value = size;
    Queue(std::move(event));
}

void CDlgLiveUpdateV2::OnFileComplete(void*, uintptr_t request) {
    TEvent event;
    event.kind = TEvent::EKind::FileComplete;
    event.request = request;
    Queue(std::move(event));
}

// The total reported here is ignored: the display uses the size found by the earlier size query.
void CDlgLiveUpdateV2::OnFileProgress(void*, uintptr_t request, uint32_t received, uint32_t) {
    TEvent event;
    event.kind = TEvent::EKind::Progress;
    event.request = request;
    event.value = received;
    Queue(std::move(event));
}

// There is no handle to match, so m_bWaitingForZup decides in Handle whether the event still
// matters.
void CDlgLiveUpdateV2::OnZupConnected() {
    TEvent event;
    event.kind = TEvent::EKind::ZupConnected;
    Queue(std::move(event));
}

void CDlgLiveUpdateV2::OnZupFailed() {
    TEvent event;
    event.kind = TEvent::EKind::ZupFailed;
    Queue(std::move(event));
}

// What an event means depends on the request it belongs to: one that was
// cancelled or ended meanwhile is dropped.
void CDlgLiveUpdateV2::Handle(const TEvent& event) {
    using EKind = TEvent::EKind;
    switch (event.kind) {
        case EKind::CheckFailed:
        case EKind::NewVersion:
        case EKind::UpToDate:
            // The null test matters because m_pCheck is null when no check is running, and an
            // event without a request would then match it.
            if (event.check != nullptr && event.check == m_pCheck) OnCheckEvent(event);
            // A failed file list arrives as the same event kind. The handle is cleared before
            // FailWith, so that the request that has just ended is not cancelled.
            if (event.kind == EKind::CheckFailed && event.check != nullptr && event.check == m_pFileList) {
                m_pFileList = nullptr;
                FailWith(kTextNoList, std::string());
            }
            break;
        case EKind::Directory:
        case EKind::File:
        case EKind::Refused:
        case EKind::ListComplete:
            if (event.check != nullptr && event.check == m_pFileList) OnListEvent(event);
            break;
        case EKind::Manifest:
            // The fetch exists only while a result is awaited, so a result queued before a cancel
            // is dropped.
            if (m_manifestFetch != nullptr) OnManifest(static_cast<EManifestResult>(event.value));
            break;
        case EKind::WebFailed:
            OnWebFailure(event.request);
            break;
        case EKind::Size:
            // One size query runs at a time, for the zipped or the plain name, so the answer
            // belongs to m_current. Zero is the mark for no request and must not match an idle
            // handle.
            if (event.request != 0 && (event.request == m_uiZippedSize || event.request == m_uiPlainSize))
                OnSizeKnown(m_current, event.value);
            break;
        case EKind::Progress:
            if (event.request != 0 && event.request == m_uiDownload) OnDownloadProgress(event.value);
            break;
        case EKind::FileComplete:
            if (event.request != 0 && event.request == m_uiDownload) OnDownloadComplete();
            break;
        case EKind::ZupConnected:
            // Ignored once the user has cancelled: OnCancelButton lowers the flag and End hides
            // the window.
            if (!m_bWaitingForZup || !win::IsWindowVisible(m_hWnd)) break;
            m_bWaitingForZup = false;
            SetStatus(EState::Listing, Text(kTextStarting));
            m_bCheckOnly = false;
            StartFileList();
            break;
        case EKind::ZupFailed:
            if (!m_bWaitingForZup || !win::IsWindowVisible(m_hWnd)) break;
            m_bWaitingForZup = false;
            FailWith(kTextNoConnection, std::string());
            break;
    }
}

// ---- the version check and the file list ---------------------------------------------------------

void CDlgLiveUpdateV2::StartVersionCheck() {
    // The state is set first, so a refusal below ends in Failed and is not overwritten.
    SetStatus(EState::Checking, Text(kTextChecking));
    // Makes OnSizeKnown stop at the offer instead of downloading; OnUpdateNow lifts it.
    m_bCheckOnly = true;
    // Updates come only from the service's verified https site.
    if (m_services.host->GetClientUrl().rfind("https://", 0) != 0 ||
        !m_checker.CheckVersion(m_reason, m_services.host->GetUsername(), this, 0, m_pCheck)) {
        // Cleared before FailWith, whose cancelling would otherwise act on a request that never
        // started.
        m_pCheck = nullptr;
        FailWith(kTextNoCheck, std::string());
    }
}

// Starts an update without the prior check. When the zup switch is set and that connection is not
// up, it first waits for it, and the ZupConnected event carries on from here.
void CDlgLiveUpdateV2::StartUpdate() {
    if (m_services.host->HasZupSwitch() && !m_services.host->IsConnectedViaZup()) {
        // Raised before StartZup and lowered if that refuses, since Handle drops the connection
        // events while the flag is down.
        m_bWaitingForZup = true;
        SetStatus(EState::WaitingForZup, Text(kTextConnecting));
        if (!m_services.host->StartZup()) {
            m_bWaitingForZup = false;
            FailWith(kTextNoConnection, std::string());
        }
        return;
    }
    SetStatus(EState::Listing, Text(kTextStarting));
    m_bCheckOnly = false;
    // While m_items is empty this tests the folder alone. The files are tested in StartDownloads,
    // once they are listed.
    if (CheckInstallRights()) StartFileList();
}

void CDlgLiveUpdateV2::StartFileList() {
    m_state = EState::Listing;
    if (m_services.host->GetClientUrl().rfind("https://", 0) != 0 ||
        !m_checker.GetFileList(m_reason, m_services.host->GetUsername(), this, 0, m_pFileList)) {
        m_pFileList = nullptr;
        FailWith(kTextNoList, std::string());
    }
}

void CDlgLiveUpdateV2::OnCheckEvent(const TEvent& event) {
    // The check has ended, so its handle is cleared before the next step or an error message can
    // try to cancel it.
    m_pCheck = nullptr;
    switch (event.kind) {
        // m_bCheckOnly stays true here, so the list and the sizes are fetched but the user is
        // asked before anything is downloaded.
        case TEvent::EKind::NewVersion:
            SetStatus(EState::Listing, Text(kTextDownloadingList));
            StartFileList();
            break;
        case TEvent::EKind::UpToDate:
            ShowDone(ui::shell::FormatTranslatedString(kTextUpToDate, m_services.host->GetProductName().c_str()));
            break;
        default:
            FailWith(kTextNoCheck, std::string());
            break;
    }
}

void CDlgLiveUpdateV2::OnListEvent(const TEvent& event) {
    switch (event.kind) {
        case TEvent::EKind::Directory:
            // Becomes the middle of each address: "v2" is kept as "/v2" and gives the client URL
            // followed by "/v2/app.dll".
            m_directory = "/" + event.text;
            break;
        case TEvent::EKind::File:
            AddFile(event.file);
            break;
        case TEvent::EKind::Refused:
            CLogTraceFacade::GetInstance().LogFormat("CDlgLiveUpdateV2 - refused name %s", event.text.c_str());
            // Only remembered here; OnListComplete then rejects the whole list, not just this
            // entry.
            m_bUnsafeName = true;
            break;
        // Handle passes four kinds to this method, so what remains is ListComplete.
        default:
            m_pFileList = nullptr;
            OnListComplete();
            break;
    }
}

// Turns a list entry into an item to download, with its row. Obsolete entries are set aside and
// get neither. Duplicates are found by the resolved target path rather than by the listed name.
void CDlgLiveUpdateV2::AddFile(const VersionChecker::CNewFile& entry) {
    if (entry.m_bObsolete) {
        m_obsolete.push_back(entry);
        return;
    }
    // A name must stay inside the installation folder: the download goes
    // beside its target.
    const std::optional<std::string> target = ResolveInstallPath(m_folder, entry.m_csName);
    if (!target) {
        CLogTraceFacade::GetInstance().LogFormat("CDlgLiveUpdateV2::AddFile - refused name %s", entry.m_csName.c_str());
        m_bUnsafeName = true;
        return;
    }
    // A file named twice is updated once: its old copy must not be lost to
    // a second round.
    for (const TItem& listed : m_items)
        if (listed.file->m_pEntry->m_csPath == *target) return;
    // The file object sits behind a pointer, so its address stays the same when m_items grows; it
    // is handed to the web requests as their context.
    TItem item;
    item.file = std::make_unique<CUpdateFile>();
    item.file->m_pEntry = std::make_unique<VersionChecker::CNewFile>(entry);
    // The copied entry gets the resolved path, from which the name of the download and the rights
    // check are derived.
    item.file->m_pEntry->m_csPath = *target;
    item.file->m_csFolder = m_folder;
    // A pointer rather than a copy, as the manifest is still to be fetched. The dialog owns it and
    // the items, so it must outlast their use.
    item.file->m_pManifest = &m_manifest;
    item.file->m_pFacts = &m_checker.Facts();
    // Pushed before AddRow, which takes the row number from the size of m_items.
    m_items.push_back(std::move(item));
    AddRow(entry);
}

// The list is in: fetch the signed manifest the downloads are checked
// against before anything is sized.
void CDlgLiveUpdateV2::OnListComplete() {
    // Tested before the empty list: refused names are not in m_items, so a list of nothing else
    // would be reported as up-to-date.
    if (m_bUnsafeName) {
        FailWith(kTextNoList, std::string());
        return;
    }
    // Also true when the list held only obsolete entries.
    if (m_items.empty()) {
        ShowDone(ui::shell::FormatTranslatedString(kTextUpToDate, m_services.host->GetProductName().c_str()));
        return;
    }
    m_manifestFetch = std::make_unique<CManifestFetch>(m_wrapper, m_manifest, m_services.publicKey);
    const std::string url = m_services.host->GetClientUrl() + m_directory + "/" + kManifestName;
    // The result is queued like the other callbacks, so OnManifest, which destroys the fetch, runs
    // from the message loop and not inside the fetch's own callback.
    if (!m_manifestFetch->Start(url, [this](EManifestResult result) {
            TEvent event;
            event.kind = TEvent::EKind::Manifest;
            event.value = static_cast<uint32_t>(result);
            Queue(std::move(event));
        })) {
        m_manifestFetch.reset();
        FailWith(kTextNoList, std::string());
    }
}

void CDlgLiveUpdateV2::OnManifest(EManifestResult result) {
    // Done for every result, before the next step; a further Manifest event then finds no fetch
    // and is dropped.
    m_manifestFetch.reset();
    switch (result) {
        case EManifestResult::Loaded:
            // Sizing begins with the first file and its zipped form, and only after the manifest
            // has been accepted.
            StartSizeQuery(0, true);
            return;
        case EManifestResult::Unsigned:
            CLogTraceFacade::GetInstance().Log("CDlgLiveUpdateV2::OnManifest - the update manifest is not signed");
            FailWith(kTextUnsigned, std::string());
            return;
        case EManifestResult::BadSignature:
            CLogTraceFacade::GetInstance().Log(
                "CDlgLiveUpdateV2::OnManifest - the update manifest is not signed with the update key");
            FailWith(kTextBadSignature, std::string());
            return;
        case EManifestResult::NotFetched:
        case EManifestResult::Malformed:
            FailWith(kTextNoList, std::string());
            return;
    }
}

// ---- sizes and downloads -------------------------------------------------------------------------

std::string CDlgLiveUpdateV2::DownloadUrl(const CUpdateFile& file, bool zipped) const {
    // With client URL U, directory "/v2" and name "app.dll" this gives U/v2/app.dll.zip, or
    // U/v2/app.dll for the plain form.
    return m_services.host->GetClientUrl() + m_directory + "/" + file.m_pEntry->m_csName + (zipped ? ".zip" : "");
}

// Asks for the size of one file, zipped first. The address is kept in the file, so the form that
// answered is the one StartDownload fetches.
void CDlgLiveUpdateV2::StartSizeQuery(size_t index, bool zipped) {
    m_current = index;
    CUpdateFile& file = *m_items[index].file;
    file.m_bZipped = zipped;
    file.m_csUrl = DownloadUrl(file, zipped);
    // Separate handles let OnWebFailure tell a missing zip, which is tried again as a plain file,
    // from a final failure.
    uintptr_t& handle = zipped ? m_uiZippedSize : m_uiPlainSize;
    if (!m_wrapper.RequestSize(file.m_csUrl, this, &file, handle)) {
        handle = 0;
        FailWith(kTextNoSize, file.m_pEntry->m_csName);
        return;
    }
    m_state = EState::Sizing;
    ShowBusy(ui::shell::FormatTranslatedString(kTextSizing, file.m_pEntry->m_csName.c_str()));
}

// Stores the size and moves on to the next file, starting with its zipped form again. With three
// files, indexes 0 and 1 start another query; at index 2 the test 3 < 3 fails and the sizing is
// over.
void CDlgLiveUpdateV2::OnSizeKnown(size_t index, uint32_t size) {
    m_uiZippedSize = m_uiPlainSize = 0;
    m_items[index].file->m_uiSize = size;
    SetColumn(index, 3, Kilobytes(0, size));
    if (index + 1 < m_items.size()) {
        StartSizeQuery(index + 1, true);
        return;
    }
    // A check ends here with the offer; a run started in update mode goes on at once.
    if (m_bCheckOnly) {
        ShowUpdateAvailable(Text(kTextAvailable));
        return;
    }
    StartDownloads();
}

// The order of attempts for "app.dll" is "app.dll.zip", then "app.dll", then the error. Handles
// that match none of the three belong to requests cancelled or ended earlier and are ignored.
void CDlgLiveUpdateV2::OnWebFailure(uintptr_t request) {
    if (request == 0) return;
    if (request == m_uiZippedSize) {
        // Cleared before the second attempt, so that only the plain query's handle is live.
        m_uiZippedSize = 0;
        StartSizeQuery(m_current, false);
    } else if (request == m_uiPlainSize) {
        m_uiPlainSize = 0;
        FailWith(kTextNoSize, m_items[m_current].file->m_pEntry->m_csName);
    } else if (request == m_uiDownload) {
        m_uiDownload = 0;
        FailWith(kTextNoDownload, m_items[m_current].file->m_pEntry->m_csName);
    }
}

void CDlgLiveUpdateV2::StartDownloads() {
    // The files are listed by now, so existing targets are tested along with the folder before
    // anything is downloaded.
    if (CheckInstallRights()) StartDownload(0);
}

void CDlgLiveUpdateV2::StartDownload(size_t index) {
    m_current = index;
    CUpdateFile& file = *m_items[index].file;
    // Downloads beside the target under the added ending ".new", so the installed file stays as it
    // is until InstallUpdates.
    if (!m_wrapper.RequestFile(file.m_csUrl, file.m_pEntry->m_csPath + ".new", this, &file, m_uiDownload)) {
        m_uiDownload = 0;
        FailWith(kTextNoDownload, file.m_pEntry->m_csName);
        return;
    }
    m_state = EState::Downloading;
    ShowBusy(ui::shell::FormatTranslatedString(kTextDownloading, file.m_pEntry->m_csName.c_str()));
}

void CDlgLiveUpdateV2::OnDownloadProgress(uint32_t received) {
    CUpdateFile& file = *m_items[m_current].file;
    file.m_uiReceived = received;
    // For 2048 bytes received of 10240 the row shows "2/10 kB".
    SetColumn(m_current, 3, Kilobytes(received, file.m_uiSize));
}

// Files are fetched one after another, and installation waits for the last. A download that fails
// therefore leaves the installed files unchanged.
void CDlgLiveUpdateV2::OnDownloadComplete() {
    m_uiDownload = 0;
    if (m_current + 1 < m_items.size()) {
        StartDownload(m_current + 1);
        return;
    }
    InstallUpdates();
}

// ---- installing, counting down, restarting -------------------------------------------------------

bool CDlgLiveUpdateV2::CheckInstallRights() {
    // The folder must be writable because the downloads and renames happen in it, even if every
    // target file is writable.
    bool ok = IsUsersAndWritable(m_folder);
    // A file that does not exist yet needs only the folder's rights. Once ok is false the
    // remaining files are not looked at.
    for (const TItem& item : m_items)
        if (ok && Exists(item.file->m_pEntry->m_csPath)) ok = IsUsersAndWritable(item.file->m_pEntry->m_csPath);
    if (!ok) FailAlone(ui::shell::FormatTranslatedString(kTextNoRights, m_services.host->GetProductName().c_str()));
    return ok;
}

void CDlgLiveUpdateV2::InstallUpdates() {
    // Tested again, since rights may have changed during the downloads.
    if (!CheckInstallRights()) return;
    std::vector<CUpdateFile*> files;
    for (const TItem& item : m_items) files.push_back(item.file.get());
    // No value means success. The index of a failure refers to this vector, which has the same
    // order as m_items.
    const std::optional<TInstallFailure> failure = InstallUpdateFiles(files);
    if (failure) {
        const std::string& name = files[failure->m_index]->m_pEntry->m_csName;
        switch (failure->m_step) {
            case EInstallStep::Extract:
                FailWith(kTextNoUnzip, name);
                break;
            case EInstallStep::Check:
                FailWith(kTextNoMatch, name);
                break;
            case EInstallStep::Version:
                FailWith(kTextNotNewer, name);
                break;
            case EInstallStep::DeleteOld:
                FailWith(kTextNoDelete, name);
                break;
            // Both moves are renames to the user, so they share one text.
            case EInstallStep::MoveToOld:
            case EInstallStep::MoveNewInPlace:
                FailWith(kTextNoRename, name);
                break;
        }
        return;
    }
    // Set before ShowDone, which keeps CountingDown but would turn another state into UpToDate.
    m_state = EState::CountingDown;
    m_countdown = kCountdownSeconds;
    ShowDone(ui::shell::FormatTranslatedString(kTextUpdated, static_cast<int>(m_items.size()),
                                               m_services.host->GetProductName().c_str(), m_countdown));
    // The new files are in place, so the dialog can now only go on to the restart; OnCancelButton
    // refuses in this state as well.
    EnableButton(kCancelId, false);
    ShowButton(kUpdateNowId, false);
    ShowButton(kRestartNowId, true);
    // With an interval of 0 there is no timer, and the restart waits for the button or a direct
    // call of OnTick.
    if (m_services.timerMs != 0) SetTimer(kTimer, m_services.timerMs);
}

// Counts ticks rather than measured time. From 3 the texts show 2 and 1, and the third tick
// restarts. A tick that arrives after the state has changed is ignored.
void CDlgLiveUpdateV2::OnTick() {
    if (m_state != EState::CountingDown) return;
    if (--m_countdown <= 0) {
        KillTimer(kTimer);
        Restart();
        return;
    }
    ShowDone(ui::shell::FormatTranslatedString(kTextUpdated, static_cast<int>(m_items.size()),
                                               m_services.host->GetProductName().c_str(), m_countdown));
}

void CDlgLiveUpdateV2::Restart() {
    KillTimer(kTimer);
    EnableButton(kRestartNowId, false);
    // Set before the restart is tried, so that late ticks and Cancel are ignored from here on.
    m_state = EState::Restarting;
    if (m_services.host->RestartApplication()) {
        SetStatus(EState::Restarting,
                  ui::shell::FormatTranslatedString(kTextRestarting, m_services.host->GetProductName().c_str()));
        // The running program is told to exit only after the restart call has succeeded; otherwise
        // it stays open and shows the error.
        m_services.host->ExitApplication(kExitLiveUpdated, "Application was LiveUpdated");
        End(win::IDOK);
        return;
    }
    const std::string product = m_services.host->GetProductName();
    // The text names the product twice. ShowError enables the Cancel button again with the caption
    // Close, so the dialog can be left.
    FailAlone(ui::shell::FormatTranslatedString(kTextNoRestart, product.c_str(), product.c_str()));
}

void CDlgLiveUpdateV2::OnUpdateNow() {
    // The framework lock is held here and the sizes are known, so the downloads can start without
    // asking the server again.
    if (m_state != EState::Offering) return;
    EnableButton(kUpdateNowId, false);
    m_bCheckOnly = false;
    StartDownloads();
}

void CDlgLiveUpdateV2::OnCancelButton() {
    // Refused once the files have been replaced, since the program should then restart.
    if (m_state == EState::CountingDown || m_state == EState::Restarting) return;
    m_bWaitingForZup = false;
    CancelRequests();
    End(win::IDCANCEL);
}

// Also reached from callers that already hold the framework lock, such as Drain through ShowError,
// so it relies on that lock being recursive.
void CDlgLiveUpdateV2::CancelRequests() {
    Lock lock;
    // exchange clears the member before the cancel call runs, so the request already counts as
    // gone if that call leads back into the dialog. The handles below are treated the same way.
    if (m_pCheck != nullptr) m_checker.CancelRequest(std::exchange(m_pCheck, nullptr));
    if (m_pFileList != nullptr) m_checker.CancelRequest(std::exchange(m_pFileList, nullptr));
    for (uintptr_t* handle : {&m_uiZippedSize, &m_uiPlainSize, &m_uiDownload})
        if (*handle != 0) m_wrapper.CancelRequest(std::exchange(*handle, 0));
    m_manifestFetch.reset();
}

win::LRESULT CDlgLiveUpdateV2::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case kEventMessage:
            Drain();
            return 0;
        case win::WM_TIMER:
            // Other timers go on to the base class.
            if (wParam == kTimer) {
                OnTick();
                return 0;
            }
            break;
        case win::WM_COMMAND:
            if (win::CommandCode(wParam) == win::BN_CLICKED) {
                Lock lock;
                switch (win::CommandId(wParam)) {
                    case kCancelId:
                        OnCancelButton();
                        return 0;
                    case kUpdateNowId:
                        OnUpdateNow();
                        return 0;
                    case kRestartNowId:
                        // The state is tested here because Restart itself has no such guard; a
                        // second click finds Restarting and does nothing.
                        if (m_state == EState::CountingDown) Restart();
                        return 0;
                    default:
                        break;
                }
            }
            // Enter and Escape do nothing.
            if (win::CommandId(wParam) == win::IDOK || win::CommandId(wParam) == win::IDCANCEL) return 0;
            break;
        // Swallowed, so the window is not closed behind the requests' back; leaving goes through
        // End, after a cancel or a restart.
        case win::WM_CLOSE:
            return 0;
        default:
            break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

// ---- the program's entry point -------------------------------------------------------------------

int RunLiveUpdate(win::HWND owner, bool updateMode, int32_t reason, ILiveUpdateHost& host) {
    // The dialog lives only for this call, and its destructor cancels what is left. It keeps a
    // pointer to the host, which must stay valid until the call returns.
    CDlgLiveUpdateV2::TServices services;
    services.host = &host;
    CDlgLiveUpdateV2 dialog(std::move(services), owner);
    CLogTraceFacade::GetInstance().LogFormat("RunLiveUpdate - update mode %d, reason %d", updateMode ? 1 : 0, reason);
    return dialog.ShowModal(updateMode, reason);
}

namespace {

// Connects the dialog to the running program by forwarding each question to the kernel, the stored
// account or the shell.
class CProgramLiveUpdateHost final : public ILiveUpdateHost {
public:
    explicit CProgramLiveUpdateHost(std::function<void(int, const std::string&)> exit) : m_exit(std::move(exit)) {}
    int GetActiveCallCount() override { return CKernel::GetInstance().GetActiveCallIds(nullptr); }
    // The leading :: reaches the global function; without it the method would call itself. The
    // same holds for GetClientUrl below.
    std::string GetProductName() override { return ::GetProductName(); }
    std::string GetClientUrl() override { return SecureUpdateUrl(::GetClientUrl()); }
    std::string GetUsername() override { return ::account::CStoredAccount::GetInstance().GetUsername(); }
    std::string GetModuleFolder() override { return ui::shell::GetModuleFolder(); }
    bool IsConnectedViaZup() override { return CKernel::GetInstance().IsConnectedViaZup(); }
    bool HasZupSwitch() override { return ui::shell::HasCommandLineSwitch("zup"); }
    // The transport is brought up by the kernel's own logon here.
    bool StartZup() override { return false; }
    bool RestartApplication() override { return ui::shell::RestartApplication(true, false, "", nullptr, false); }
    void ExitApplication(int exitCode, const std::string& reason) override {
        // Calling an empty std::function throws, so a host made without an exit function does
        // nothing here.
        if (m_exit) m_exit(exitCode, reason);
    }

private:
    std::function<void(int, const std::string&)> m_exit;
};

}  // namespace

// The caller owns the host and has to keep it alive for as long as RunLiveUpdate is using it.
std::unique_ptr<ILiveUpdateHost> MakeProgramLiveUpdateHost(std::function<void(int, const std::string&)> exit) {
    return std::make_unique<CProgramLiveUpdateHost>(std::move(exit));
}

}  // namespace ui::account

/*
 * Runs a setup wizard that leads from logon or registration through a bandwidth test and audio
 * setup to a test call. BuildSteps fills a table with one row for each step, whose signed offsets
 * say where Next, Previous, Skip and the polled outcomes lead. The button handlers and the poll
 * timer turn such an offset into an index for ShowPage, which swaps the visible page, moves data
 * across through CarryData and starts polling where a row needs it. m_current, m_existingUser and
 * m_devices hold the state between steps. Step constants, row order and offsets must agree, so
 * inserting a row means adjusting all three.
 */
#include "ui/account/wizard/GettingStarted.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "account/StoredAccount.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/registry/Registry.h"
#include "platform/text/Wipe.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "protocol/crypto/ProductInfo.h"
#include "ui/account/AccountServices.h"
#include "ui/shell/Helpers.h"

namespace ui::account {

using namespace platform::win;
namespace gdi = platform::gdi;
using ::account::CStoredAccount;
using Tav::Ng::LogTrace::CLogTraceFacade;
using ui::shell::FormatTranslatedString;
using ui::shell::LoadTranslatedString;

namespace {

// Keys of the translated texts, passed to LoadTranslatedString and FormatTranslatedString. The
// values must match the registered strings, so they cannot be renumbered here alone.
enum : uint32_t {
    kRegistering = 158,
    kLoggingOn = 256,
    kClickNext = 826,
    kIntroductionTitle = 831,
    kFinish = 843,
    kNext = 844,
    kCreateTitle = 857,
    kSuggestionsTitle = 858,
    kBusyTitle = 859,
    kBandwidthTitle = 860,
    kTestingTitle = 863,
    kTestedTitle = 864,
    kAudioTitle = 865,
    kTestCallTitle = 866,
    kStart = 867,
    kRegister = 869,
    kLogonTitle = 871,
    kLogon = 872,
    kWindowTitle = 873,
    kFinishedTitle = 1069,
    kBandwidthFailed = 1070,
};

// Cuts blanks, tabs and line ends from both ends and keeps inner ones: "  ab " has first 2 and
// last 3, so substr(2, 2) gives "ab". Text of blanks only leaves at the first test; after it, last
// is sure to be found.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Reads the auto-logon setting of the current user's profile. A key that cannot be opened or a
// value that cannot be read counts as on; only a stored 0 turns it off.
bool AutoLogonProfileValue() {
    platform::registry::Key key;
    uint32_t value = 1;
    if (platform::registry::Key::Create(platform::registry::Hive::CurrentUser, ::account::ProfileKey("Accounts"),
                                        key) != platform::registry::Error::Ok ||
        key.QueryDword("AutoLogon", value) != platform::registry::Error::Ok)
        return true;
    return value != 0;
}

// True once this run of the program has used up its registrations. The answer can change while the
// wizard is open, which is why RebuildIntroduction and OnNext ask again.
bool RegistrationClosed() { return CLogonDlgV2::RegisteredThisRun() >= CLogonDlgV2::kRegistrationsPerRun; }

// The picture panel: the four steps as numbered rings, the current one filled.
void DrawStepPanel(gdi::CDC& dc, const gdi::RECT& panel, int step) {
    dc.FillSolidRect(panel, look::kBrand);
    static const char* const kNames[] = {"Log on", "Bandwidth", "Audio", "Test call"};
    // Maps the step index to a ring: 0 to 4 is logon, 5 to 7 bandwidth, 8 to 12 audio, 13 the test
    // call. Step 14 gives group 4, beyond the last ring, so all four are drawn as done. Before the
    // first page step is -1, which falls into group 0.
    const int group = step <= 4 ? 0 : step <= 7 ? 1 : step <= 12 ? 2 : step == 13 ? 3 : 4;
    dc.SetBkMode(gdi::TRANSPARENT);
    for (int i = 0; i < 4; ++i) {
        const int x = panel.left + 20, y = panel.top + 60 + i * 56;
        const bool done = i < group, current = i == group;
        gdi::CPen pen(gdi::PS_SOLID, 2, gdi::RGB(0xFF, 0xFF, 0xFF));
        gdi::CPen* oldPen = dc.SelectObject(&pen);
        gdi::CBrush fill(current ? look::kFocusRing : done ? gdi::RGB(0xFF, 0xFF, 0xFF) : look::kBrand);
        gdi::CBrush* oldBrush = dc.SelectObject(&fill);
        dc.Ellipse(x, y, x + 28, y + 28);
        // Pen and brush are locals of this pass of the loop, so the old objects must be selected
        // back before the locals are destroyed; a GDI object must not be deleted while a device
        // context still holds it.
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
        dc.SetTextColor(done ? look::kBrand : gdi::RGB(0xFF, 0xFF, 0xFF));
        gdi::RECT number{x, y, x + 28, y + 28};
        dc.DrawText(std::to_string(i + 1), &number, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
        dc.SetTextColor(gdi::RGB(0xFF, 0xFF, 0xFF));
        gdi::RECT name{x + 38, y, panel.right - 8, y + 28};
        dc.DrawText(kNames[i], &name, gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
    }
}

// One process-wide slot, created on first use. While it is empty, the constructor leaves the
// captcha's own random source in place.
CaptchaDraws& InstalledCaptchaDraws() {
    static CaptchaDraws draws;
    return draws;
}

}  // namespace

// Installs a new source and returns the former one, so a caller can put it back later. Only
// wizards constructed afterwards notice the change, since the slot is read in the constructor.
CaptchaDraws SetGettingStartedCaptchaDraws(CaptchaDraws draws) {
    return std::exchange(InstalledCaptchaDraws(), std::move(draws));
}

// Builds a repeatable number source: the same seed gives the same sequence. The state lives inside
// the returned callable, so separate calls do not disturb each other.
CaptchaDraws SeededCaptchaDraws(uint32_t seed) {
    return [state = seed]() mutable {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. Bits 16 to 30
        // become the result, in the range 0 to 32767: seed 1 gives state 1103527590 and the first
        // draw 16838.
        state = state * 1103515245U + 12345U;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
}

// Assigning a fresh object puts each field not named here back to its default from the
// declaration, so rows start without leftovers and with the usual Next caption.
void CGettingStarted::TPageInfo::Reset() { *this = TPageInfo{std::string(), LoadTranslatedString(kNext)}; }

std::span<const ui::contacts::TFormControl> CGettingStarted::Controls() {
    // Static, because the returned span only points at the array and is used after this function
    // has returned.
    static const ui::contacts::TFormControl controls[] = {
        {"Static", kContainerId, "wizard.pages", ""},
        {"Button", kSkipId, "wizard.skip", "Skip >>", WS_TABSTOP},
        {"Button", kAbortId, "wizard.abort", "Abort", WS_TABSTOP},
        {"Button", kPreviousId, "wizard.previous", "< Previous", WS_TABSTOP | BS_PUSHBUTTON},
        {"Button", kNextId, "wizard.next", "Next >", WS_TABSTOP | BS_DEFPUSHBUTTON},
    };
    return controls;
}

DialogTemplate CGettingStarted::Template() {
    DialogTemplate t = ui::contacts::FormTemplate(Controls());
    t.caption = "Getting Started";
    return t;
}

// The callbacks capture this and are held by pages that are members, so they do not outlive the
// wizard. No window exists yet; SetNextEnabled tolerates a call at this stage.
CGettingStarted::CGettingStarted(IGettingStartedHost& host)
    : CSkinDialog(false),
      m_host(host),
      m_introduction(host.Calls().IsLoggedOn() && RegistrationClosed()),
      m_logon(m_logonHost, [this](bool on) { SetNextEnabled(on); }),
      m_create(m_logonHost, [this](bool on) { SetNextEnabled(on); }),
      m_suggestions(m_logonHost),
      m_busy(host),
      m_bandwidth(host.GetBandwidthHost(), host.GetBandwidthPort(), host),
      m_testCall(host) {
    RegisterGettingStartedStrings();
    ui::settings::RegisterAudioWizardStrings();
    // Enter and Escape pressed inside these pages act on the whole wizard, as Next and close do.
    m_logon.m_onEnter = m_create.m_onEnter = m_suggestions.m_onEnter = [this] { OnNext(); };
    m_logon.m_onEscape = m_create.m_onEscape = m_suggestions.m_onEscape = [this] { RequestClose(); };
    m_verify.SetRecordingFolder(host.GetDataFolder());
    if (const CaptchaDraws& draws = InstalledCaptchaDraws()) m_create.m_captcha.SetRandomSource(draws);
}

CGettingStarted::~CGettingStarted() {
    // The page windows are children of this window, so it is destroyed while the page members are
    // still alive.
    if (m_hWnd != nullptr) DestroyWindow();
    // The recording of the verify page is the user's voice: it goes with the wizard.
    m_verify.RemoveRecording();
}

// Runs the wizard with its own message loop and returns the value given to EndDialog: 2 after the
// last step, 1 when closed earlier, or -1 when the window could not be made. applicationWindow has
// to be stored before MakeWindow, because OnInitDialog reads it for the caption.
int CGettingStarted::RunModal(HWND owner, bool applicationWindow) {
    m_applicationWindow = applicationWindow;
    CLogTraceFacade::GetInstance().Log("GettingStarted - the wizard opens");
    const HWND focus = GetFocus();
    int result = -1;
    if (MakeWindow(owner)) {
        const HWND root = owner != nullptr ? GetAncestorRoot(owner) : nullptr;
        // Remembers whether the owner's root window was enabled. One that was already disabled,
        // say by another dialog, is left so at the end.
        const bool disable = root != nullptr && IsWindowEnabled(root);
        if (disable) EnableWindow(root, 0);
        ShowWindow(m_hWnd, SW_SHOW);
        ModalLoop loop;
        m_loop = &loop;
        result = loop.Run(nullptr, this);
        // The loop is a local object; clearing the pointer keeps a later EndDialog from reaching
        // it.
        m_loop = nullptr;
        // The owner is enabled before the wizard's window is destroyed, since Windows cannot
        // activate a disabled window and would otherwise bring another one to the front.
        if (disable) EnableWindow(root, 1);
        if (m_hWnd != nullptr) DestroyWindow();
        if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
    }
    CLogTraceFacade::GetInstance().LogFormat("GettingStarted - the wizard ended with %d", result);
    return result;
}

// Shows the wizard without a loop of its own, so the caller's message loop has to drive it.
// Returns false if the window already exists or cannot be made.
bool CGettingStarted::CreateModeless(HWND owner) {
    if (!MakeWindow(owner)) return false;
    ShowWindow(m_hWnd, SW_SHOW);
    return true;
}

// With a modal loop running, the result ends it and RunModal destroys the window. Without one the
// window is only hidden and the result is dropped.
void CGettingStarted::EndDialog(int result) {
    if (m_loop != nullptr)
        m_loop->End(result);
    else if (m_hWnd != nullptr)
        ShowWindow(m_hWnd, SW_HIDE);
}

// IsDialogMessage supplies the keyboard handling of a dialog, such as Tab and the default button.
bool CGettingStarted::PreTranslateMessage(MSG* msg) { return m_hWnd != nullptr && IsDialogMessage(m_hWnd, msg) != 0; }

// Creates the frame, its controls and the pages, but does not show the frame; both callers do
// that. A second call while the window exists returns false and changes nothing. If the controls
// or the skin fail, the half-built window is destroyed again.
bool CGettingStarted::MakeWindow(HWND owner) {
    if (m_hWnd != nullptr) return false;
    ForgetSkinElements();
    if (!ui::contacts::CreateTopLevel(*this, owner, "Getting Started", "GettingStarted")) return false;
    if (!ui::contacts::BuildForm(*this, Controls()) || !ui::contacts::LoadFormSkin(*this)) {
        DestroyWindow();
        return false;
    }
    // The pages are dialogs of their own inside the container: Tab walks into them.
    const HWND container = GetDlgItem(kContainerId);
    SetWindowExStyle(container, GetWindowExStyle(container) | WS_EX_CONTROLPARENT);
    platform::win::PlaceOverOwner(m_hWnd, owner);
    OnInitDialog();
    if (m_hWnd != nullptr)
        if (const HWND first = GetNextDlgTabItem(m_hWnd, nullptr, 0)) SetFocus(first);
    return m_hWnd != nullptr;
}

// Builds the first row from the present logon state, so it can be called again when that state
// changes. The const_cast is needed because the row stores a plain pointer while this method is
// const.
CGettingStarted::TPageInfo CGettingStarted::IntroductionRow() const {
    TPageInfo row;
    row.Reset();
    row.title = LoadTranslatedString(kIntroductionTitle);
    CGettingStartedIntroductionDlg* introduction = const_cast<CGettingStartedIntroductionDlg*>(&m_introduction);
    row.page = introduction;
    row.protocol = introduction;
    row.showNext = true;
    const bool loggedOn = m_host.Calls().IsLoggedOn();
    // Logged on with registration still open: Skip leads to step 5, the bandwidth page, and Next
    // still offers logon or a new account. newUser is an extra offset that OnNext adds for a new
    // user, moving the target from logon to account creation.
    if (loggedOn && !RegistrationClosed()) {
        row.showSkip = true;
        row.skip = 5;
        row.newUser = 1;
    } else if (loggedOn) {
        // Logged on and no registration left: there is nothing to choose, so Next itself goes to
        // step 5.
        row.next = 5;
    } else {
        row.newUser = 1;
    }
    return row;
}

// Fills the step table. Offsets are relative to a row's own index, and fields not set here keep
// their defaults. The order must match the step constants, as CarryData, OnNext and the ring panel
// test indices directly.
void CGettingStarted::BuildSteps() {
    m_steps.clear();
    m_steps.push_back(IntroductionRow());
    const auto add = [this](std::string title, auto* page, const char* buttons, uint32_t nextText = kNext) {
        TPageInfo row;
        row.Reset();
        row.title = std::move(title);
        row.page = page;
        // Decided at compile time: only pages that implement IWizardPage get a protocol pointer.
        // For the others it stays unset, and the navigation code treats them as free to leave and
        // never busy.
        if constexpr (std::is_base_of_v<ui::settings::IWizardPage, std::remove_pointer_t<decltype(page)>>)
            row.protocol = page;
        row.nextText = LoadTranslatedString(nextText);
        // Each letter shows one button: P for Previous, N for Next, S for Skip, A for Abort.
        for (const char* b = buttons; *b != '\0'; ++b) {
            row.showPrevious |= *b == 'P';
            row.showNext |= *b == 'N';
            row.showSkip |= *b == 'S';
            row.showAbort |= *b == 'A';
        }
        m_steps.push_back(row);
        // The pointer is good only until the next add, because a push_back may move the rows. Each
        // use below finishes before another row is added.
        return &m_steps.back();
    };
    // No N here: on the logon page Next stays hidden until SetNextEnabled shows it. From step 1,
    // next 3 leads to the busy page at 4 and skip 4 to bandwidth at 5.
    TPageInfo* row = add(FormatTranslatedString(kLogonTitle, 1), &m_logon, "PS", kLogon);
    row->next = 3, row->skip = 4;
    row = add(FormatTranslatedString(kCreateTitle, 1), &m_create, "PNS", kRegister);
    // From step 2, Previous returns to the introduction at 0, Next passes over the suggestions to
    // the busy page at 4, and Skip goes to bandwidth at 5.
    row->previous = -2, row->next = 2, row->skip = 3;
    add(FormatTranslatedString(kSuggestionsTitle, 1), &m_suggestions, "PN");
    row = add(FormatTranslatedString(kBusyTitle, 1), &m_busy, "A");
    // From step 4, success leads to bandwidth at 5, failure to the introduction at 0, and the
    // other outcome to the name suggestions at 3.
    row->succeeded = 1, row->failed = -4, row->other = -1;
    row = add(FormatTranslatedString(kBandwidthTitle, 2), &m_bandwidth, "PNS", kStart);
    row->previous = -5, row->skip = 3;
    row = add(FormatTranslatedString(kTestingTitle, 2), &m_bandwidth, "A");
    // Success and failure both lead to step 7, so a failed test does not stop the wizard; OnDraw
    // adds a note there instead.
    row->succeeded = 1, row->failed = 1;
    row = add(FormatTranslatedString(kTestedTitle, 2), &m_bandwidth, "PN");
    row->previous = -2;
    ui::settings::CAudioWizardPage* audio[] = {&m_welcome, &m_speaker, &m_microphone, &m_verify, &m_audioFinish};
    for (int i = 0; i < 5; ++i) {
        row = add(FormatTranslatedString(kAudioTitle, 3, i + 1, 5), audio[i], i == 0 ? "PNS" : "PN");
        // Only the first audio page, step 8, has Skip, which jumps to the test call at 13. Its
        // Previous goes to bandwidth at 5, passing over the two steps of a running and a finished
        // test.
        if (i == 0) row->previous = -3, row->skip = 5;
    }
    row = add(FormatTranslatedString(kTestCallTitle, 4), &m_testCall, "PNS");
    // From step 13, Previous goes back to the start of the audio part at 8 and Skip to the last
    // step at 14.
    row->previous = -5, row->skip = 1;
    add(FormatTranslatedString(kFinishedTitle, 6), &m_finished, "N", kFinish);
}

// Creates the page windows inside the container and fills them. The steps are built and the first
// page is shown at the end, because ShowPage needs both the table and the page windows.
void CGettingStarted::OnInitDialog() {
    if (m_applicationWindow) SetWindowText(m_hWnd, FormatTranslatedString(kWindowTitle, GetProductName().c_str()));
    m_devices = m_host.GetDevices();
    const HWND container = GetDlgItem(kContainerId);
    m_introduction.CreatePage(container);
    for (CLogonPage* page : {static_cast<CLogonPage*>(&m_logon), static_cast<CLogonPage*>(&m_create),
                             static_cast<CLogonPage*>(&m_suggestions)}) {
        page->Make(container);
        ShowWindow(page->m_hWnd, SW_HIDE);
    }
    CStoredAccount& stored = CStoredAccount::GetInstance();
    m_logon.m_user = stored.GetUsername();
    // The stored password is offered only when auto-logon is on.
    if (stored.GetAutoLogon()) m_logon.m_password = stored.GetPassword();
    m_logon.UpdateData(false);
    if (!m_logon.m_password.empty())
        SendDlgItemMessage(m_logon.m_hWnd, CLogonDlgV2Existing::kPasswordId, EM_SETSEL, 0, -1);
    // Must follow UpdateData, which has copied the password into the edit control, and the test
    // for empty above. CarryToBusy reads it back from the control.
    platform::text::WipeString(m_logon.m_password);
    m_busy.CreatePage(container);
    m_bandwidth.SetSocketEngine(m_host.GetSocketEngine());
    for (ui::settings::CAudioWizardPage* page : {static_cast<ui::settings::CAudioWizardPage*>(&m_bandwidth),
                                                 static_cast<ui::settings::CAudioWizardPage*>(&m_welcome),
                                                 static_cast<ui::settings::CAudioWizardPage*>(&m_speaker),
                                                 static_cast<ui::settings::CAudioWizardPage*>(&m_microphone),
                                                 static_cast<ui::settings::CAudioWizardPage*>(&m_verify),
                                                 static_cast<ui::settings::CAudioWizardPage*>(&m_audioFinish),
                                                 static_cast<ui::settings::CAudioWizardPage*>(&m_testCall)})
        page->CreatePage(container);
    m_finished.CreatePage(container);
    m_speaker.PrepareTest();
    m_microphone.PrepareTest();
    m_verify.SetParameters(10);
    m_audioFinish.SetText(LoadTranslatedString(kClickNext));
    BuildSteps();
    ShowPage(eIntroduction);
}

// The container in client coordinates of the wizard: GetWindowRect gives screen coordinates, which
// MapWindowPoints converts. Without a container the rectangle is empty.
gdi::RECT CGettingStarted::ContainerRect() const {
    gdi::RECT r{};
    if (const HWND container = GetDlgItem(kContainerId)) {
        GetWindowRect(container, &r);
        MapWindowPoints(nullptr, m_hWnd, &r);
    }
    return r;
}

// Null for an index outside the table, including -1 before the first page, and for steps without a
// protocol. Callers must test the result.
ui::settings::IWizardPage* CGettingStarted::Protocol(int step) {
    if (step < 0 || step >= static_cast<int>(m_steps.size())) return nullptr;
    return m_steps[size_t(step)].protocol;
}

// Asks the page for permission to leave. Going forward from the account form depends on its own
// check instead; going back from it is not held up by an incomplete form.
bool CGettingStarted::CanLeave(int step, bool backwards) {
    if (step == eCreateAccount && !backwards) return m_create.CheckForm();
    ui::settings::IWizardPage* page = Protocol(step);
    return page == nullptr || page->CanLeavePage(backwards);
}

void CGettingStarted::EnterPage(int step) {
    if (ui::settings::IWizardPage* page = Protocol(step)) page->OnPageEnter();
}

void CGettingStarted::PlacePage(CWindow& page) {
    // The page at the top of the container (its parent), in the middle.
    const gdi::RECT container = ContainerRect();
    gdi::RECT r;
    GetWindowRect(page.m_hWnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int cw = container.right - container.left, ch = container.bottom - container.top;
    // Centred sideways: a page 300 wide in a container of 400 starts at 50. A lower page sits at
    // the top; a taller one loses the same amount above and below, so 340 in 300 starts at -20.
    MoveWindow(page.m_hWnd, (cw - w) / 2, h < ch ? 0 : (ch - h) / 2, w, h, 0);
}

// Called by the logon and account pages when their input becomes usable or stops being so. On the
// logon page Next appears and vanishes; on the account page it stays visible and is only greyed.
// On other steps the call has no effect.
void CGettingStarted::SetNextEnabled(bool enabled) {
    if (m_hWnd == nullptr || m_current < 0) return;
    if (m_current == eLogon) ShowWindow(GetDlgItem(kNextId), enabled ? SW_SHOW : SW_HIDE);
    if (m_current == eLogon || m_current == eCreateAccount) EnableWindow(GetDlgItem(kNextId), enabled ? 1 : 0);
}

void CGettingStarted::ShowButtons(const TPageInfo& row) {
    const std::pair<int, bool> buttons[] = {
        {kPreviousId, row.showPrevious}, {kNextId, row.showNext}, {kSkipId, row.showSkip}, {kAbortId, row.showAbort}};
    for (const auto& [id, show] : buttons) {
        ShowWindow(GetDlgItem(id), show ? SW_SHOW : SW_HIDE);
        // Undoes any greying left by SetNextEnabled on an earlier step.
        EnableWindow(GetDlgItem(id), 1);
    }
    SetDlgItemText(m_hWnd, kNextId, row.nextText);
}

// Switches to a step by absolute index; an index outside the table is ignored and the present page
// stays. It does not call OnPageEnter: that is up to OnNext and OnPrevious, which compare
// m_current with their target to see whether the switch took place.
void CGettingStarted::ShowPage(int index) {
    if (index < 0 || index >= static_cast<int>(m_steps.size()) || m_hWnd == nullptr) return;
    KillTimer(kPollTimer);
    const int old = m_current;
    // Hiding must come before showing: steps 5 to 7 share the window of m_bandwidth, and the
    // reverse order would leave it hidden.
    if (old >= 0) ShowWindow(m_steps[size_t(old)].page->m_hWnd, SW_HIDE);
    m_current = index;
    // Runs before the new page is shown, so the page appears with its data already in place.
    CarryData(old, index);
    const TPageInfo& row = m_steps[size_t(index)];
    PlacePage(*row.page);
    ShowWindow(row.page->m_hWnd, SW_SHOW);
    if (HWND first = GetNextDlgTabItem(row.page->m_hWnd, nullptr, 0)) SetFocus(first);
    ShowButtons(row);
    // After ShowButtons, which has just reset the Next button without regard to what the form
    // contains.
    if (index == eLogon) m_logon.UpdateOkButton();
    if (index == eCreateAccount) m_create.UpdateOkButton();
    // Only rows with an outcome offset are polled, here the busy page and the running bandwidth
    // test. The KillTimer above ends polling for the step being left.
    if (row.succeeded != 0 || row.failed != 0 || row.other != 0) SetTimer(kPollTimer, kTimerMs);
    CLogTraceFacade::GetInstance().LogFormat("GettingStarted - step %d: %s", index, row.title.c_str());
    InvalidateRect(m_hWnd, nullptr, 1);
}

// Hands the input to the busy page, as a logon or as a registration depending on m_existingUser.
// Passwords are wiped from the form's members as soon as the busy page has its copy, so the order
// of copy and wipe matters.
void CGettingStarted::CarryToBusy(int oldStep) {
    if (m_existingUser) {
        m_logon.UpdateData(true);
        m_busy.m_user = Trimmed(m_logon.m_user);
        m_busy.m_password = m_logon.m_password;
        platform::text::WipeString(m_logon.m_password);
        m_busy.m_autoLogon = m_logon.m_autoLogon != 0;
        m_busy.SetStatusText(LoadTranslatedString(kLoggingOn));
        m_busy.SetMode(true);
        return;
    }
    m_create.UpdateData(true);
    // Coming from the suggestions, the name picked there replaces the one typed into the form; the
    // remaining data still comes from the form.
    m_busy.m_user = oldStep == eSuggestions ? Trimmed(m_suggestions.m_chosenName) : Trimmed(m_create.m_user);
    m_busy.m_password = m_create.m_password;
    platform::text::WipeString(m_create.m_password);
    platform::text::WipeString(m_create.m_repeat);
    m_busy.m_autoLogon = IsDlgButtonChecked(m_create.m_hWnd, CLogonDlgV2New::kAutoLogonId) == BST_CHECKED;
    CKernel::TRegistration& r = m_busy.m_registration;
    r.m_acsTexts = {m_create.m_email,    m_create.m_firstName,          m_create.m_middleName,
                    m_create.m_lastName, Trimmed(m_create.m_homePhone), Trimmed(m_create.m_mobilePhone),
                    m_create.m_city};
    // Year in the upper 16 bits, month in the lower: May 1990 gives 1990 * 65536 + 5 = 130416645.
    r.m_uiYearMonth =
        (static_cast<uint32_t>(m_create.m_birthYear) << 16) | static_cast<uint32_t>(m_create.m_birthMonth);
    r.m_usDay = static_cast<uint16_t>(m_create.m_birthDay);
    r.m_iValue1 = m_create.m_country;
    r.m_iValue2 = m_create.m_gender;
    m_busy.SetStatusText(LoadTranslatedString(kRegistering));
    m_busy.SetMode(false);
}

// Adapts the introduction once a logon exists and registrations are used up, for a user who later
// steps back to it. The flag makes this happen at most once.
void CGettingStarted::RebuildIntroduction() {
    if (m_introductionRebuilt || !m_host.Calls().IsLoggedOn() || !RegistrationClosed()) return;
    m_introductionRebuilt = true;
    m_steps[0] = IntroductionRow();
    m_introduction.HideChoice();
}

// Moves data between pages at a step change. m_devices is the common store: a choice is fetched
// from the page being left and given to the page being entered, in both directions, so going back
// does not lose it.
void CGettingStarted::CarryData(int oldStep, int newStep) {
    switch (newStep) {
        case eAudioWelcome:
            if (oldStep == eSpeaker)
                m_devices.speaker = m_speaker.GetSpeakerName(), m_devices.ring = m_speaker.GetRingName();
            break;
        case eSpeaker:
            if (oldStep == eMicrophone) m_devices.microphone = m_microphone.GetMicrophoneName();
            m_speaker.SetDevices(m_devices.microphone, m_devices.speaker, m_devices.ring);
            break;
        case eMicrophone:
            if (oldStep == eSpeaker)
                m_devices.speaker = m_speaker.GetSpeakerName(), m_devices.ring = m_speaker.GetRingName();
            m_microphone.SetDevices(m_devices.microphone, m_devices.speaker);
            break;
        case eVerify:
            if (oldStep == eMicrophone) m_devices.microphone = m_microphone.GetMicrophoneName();
            m_verify.SetDevices(m_devices.microphone, m_devices.speaker);
            break;
        case eTestCall:
            // Devices are saved only on arrival from the last audio page. Skipping the audio part
            // reaches the test call too, but saves nothing.
            if (oldStep == eAudioFinish) m_host.SaveDevices(m_devices);
            break;
        case eLogon:
            CheckDlgButton(m_logon.m_hWnd, CLogonDlgV2Existing::kAutoLogonId,
                           CStoredAccount::GetInstance().GetAutoLogon() ? BST_CHECKED : BST_UNCHECKED);
            break;
        case eCreateAccount:
            CheckDlgButton(m_create.m_hWnd, CLogonDlgV2New::kAutoLogonId,
                           AutoLogonProfileValue() ? BST_CHECKED : BST_UNCHECKED);
            break;
        case eBusy:
            CarryToBusy(oldStep);
            break;
        case eBandwidth:
        case eBandwidthRunning:
        case eBandwidthDone:
            RebuildIntroduction();
            break;
        default:
            break;
    }
}

void CGettingStarted::OnNext() {
    const int current = m_current;
    if (current < 0 || !CanLeave(current, false)) return;
    if (current == eIntroduction) {
        m_existingUser = m_introduction.GetChoice() == 1;
        // Without a choice on the introduction, its answer must not count.
        if (m_host.Calls().IsLoggedOn() && RegistrationClosed()) m_existingUser = false;
    }
    if (current == eFinished) {
        EndDialog(2);
        return;
    }
    const TPageInfo& row = m_steps[size_t(current)];
    // Computed before ShowPage. From the introduction, an existing user lands on step 1 and a new
    // one on step 2, through newUser.
    const int target = current + row.next + (m_existingUser ? 0 : row.newUser);
    ShowPage(target);
    // Reaching the bandwidth page from the introduction does not trigger OnPageEnter. Next from
    // there does, on the same page object, as step 6.
    if (m_current == target && !(target == eBandwidth && current == eIntroduction)) EnterPage(target);
}

void CGettingStarted::OnPrevious() {
    const int current = m_current;
    if (current < 0 || !CanLeave(current, true)) return;
    if (ui::settings::IWizardPage* page = Protocol(current)) page->OnPageBack();
    const int target = current + m_steps[size_t(current)].previous;
    ShowPage(target);
    // Going back to the bandwidth page from its result or from the audio part leaves it as it was,
    // without a new OnPageEnter.
    const bool keepTest = target == eBandwidth && (current == eAudioWelcome || current == eBandwidthDone);
    if (m_current == target && !keepTest) EnterPage(target);
}

// Skip asks no permission and sends the page no enter or back call, so a half-filled form does not
// block it.
void CGettingStarted::OnSkip() {
    if (m_current >= 0) ShowPage(m_current + m_steps[size_t(m_current)].skip);
}

void CGettingStarted::OnAbort() {
    if (ui::settings::IWizardPage* page = Protocol(m_current)) page->OnPageAbort();
}

// Called by the poll timer to ask the page for its outcome and follow the matching offset. With no
// outcome yet, nothing changes and the timer goes on.
void CGettingStarted::PollPage() {
    ui::settings::IWizardPage* page = Protocol(m_current);
    if (page == nullptr) return;
    const TPageInfo& row = m_steps[size_t(m_current)];
    const char* outcome = page->IsSucceeded()      ? "success"
                          : page->IsFailed()       ? "failure"
                          : page->IsOtherOutcome() ? "its other outcome"
                                                   : nullptr;
    if (outcome != nullptr)
        CLogTraceFacade::GetInstance().LogFormat("GettingStarted - step %d reports %s", m_current, outcome);
    if (page->IsSucceeded()) {
        // After a successful logon or registration the account exists, so later steps treat the
        // user as an existing one.
        if (page == &m_busy) m_existingUser = true;
        ShowPage(m_current + row.succeeded);
    } else if (page->IsFailed()) {
        ShowPage(m_current + row.failed);
        if (page == &m_busy && m_busy.IsLogonMode()) {
            // Starts the wait for the failure message and tries at once; the timer repeats the
            // attempt if the message is not there yet.
            m_logonFailureTicks = 0;
            SetTimer(kLogonFailureTimer, kTimerMs);
            ShowLogonFailure();
        }
    } else if (page->IsOtherOutcome()) {
        if (page == &m_busy) {
            m_suggestions.m_takenName = m_busy.m_user;
            // The suggestions are made from the refused name, before their page is shown.
            m_suggestions.MakeSuggestions();
        }
        ShowPage(m_current + row.other);
    }
}

// Whether the wizard may close at once. A page that has succeeded or failed counts as idle even if
// it still reports being busy.
bool CGettingStarted::PageIdle() {
    ui::settings::IWizardPage* page = Protocol(m_current);
    return page == nullptr || page->IsSucceeded() || !page->IsBusy() || page->IsFailed();
}

// Closes at once when the page is idle. Otherwise it aborts the work and leaves the closing to
// OnTimer, which waits for the page to stop.
void CGettingStarted::RequestClose() {
    if (PageIdle()) {
        EndDialog(1);
        return;
    }
    CLogTraceFacade::GetInstance().Log("GettingStarted - closing: the page's work is aborted first");
    if (ui::settings::IWizardPage* page = Protocol(m_current)) page->OnPageAbort();
    m_closeTicks = 0;
    SetTimer(kCloseTimer, kTimerMs);
}

// The main window keeps the message of a logon that failed while the
// wizard runs; it may come a little after the page saw the logon end.
void CGettingStarted::ShowLogonFailure() {
    // A negative count means no wait is in progress.
    if (m_logonFailureTicks < 0) return;
    IGettingStartedHost::TLogonFailure failure;
    const bool taken = m_host.TakeLogonFailure(failure);
    if (!taken && ++m_logonFailureTicks < kCloseTicks) return;
    KillTimer(kLogonFailureTimer);
    // Timer and count are settled before the message box opens, because its message loop could
    // deliver another timer tick and show the failure twice.
    m_logonFailureTicks = -1;
    if (!taken) return;
    CLogTraceFacade::GetInstance().LogFormat("GettingStarted - the logon failed: %s", failure.caption.c_str());
    AccountMessageBox(m_hWnd, failure.text, failure.caption, failure.style);
}

void CGettingStarted::OnTimer(UINT_PTR id) {
    if (id == kPollTimer) {
        PollPage();
        return;
    }
    if (id == kLogonFailureTimer) {
        ShowLogonFailure();
        return;
    }
    if (id != kCloseTimer) return;
    // The wait for a page that never stops is bounded.
    if (PageIdle() || ++m_closeTicks >= kCloseTicks) {
        if (!PageIdle()) CLogTraceFacade::GetInstance().Log("GettingStarted - the page did not stop: closed anyway");
        KillTimer(kCloseTimer);
        EndDialog(1);
    }
}

bool CGettingStarted::OnCommand(WPARAM wParam, LPARAM) {
    if (CommandCode(wParam) == BN_CLICKED) {
        switch (CommandId(wParam)) {
            case kNextId:
                OnNext();
                return true;
            case kPreviousId:
                OnPrevious();
                return true;
            case kSkipId:
                OnSkip();
                return true;
            case kAbortId:
                OnAbort();
                return true;
            default:
                break;
        }
    }
    // IDOK and IDCANCEL are accepted with any notification code, since the dialog keyboard
    // handling sends them without a real button click.
    if (CommandId(wParam) == IDOK) OnOK();
    if (CommandId(wParam) == IDCANCEL) OnCancel();
    return CommandId(wParam) == IDOK || CommandId(wParam) == IDCANCEL;
}

// A failed bandwidth test says so beside the buttons; the wizard goes on all the same.
void CGettingStarted::DrawFailedNote(gdi::CDC& dc, const gdi::RECT& client, const gdi::RECT& container) {
    // The left half of the strip below the container: for a container from 170 to 590 the note
    // spans 170 to 380.
    gdi::RECT note{container.left, container.bottom, container.left + (container.right - container.left) / 2,
                   client.bottom};
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(look::kError);
    dc.DrawText(LoadTranslatedString(kBandwidthFailed), &note, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX);
}

void CGettingStarted::OnDraw(gdi::CDC* drawing) {
    CSkinDialog::OnDraw(drawing);
    gdi::CDC& dc = *drawing;
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    const gdi::RECT container = ContainerRect();
    // The gap right of the container is repeated on its left, and the panel ends there. With a
    // client width of 600 and a container from 170 to 590, margin is 10 and the panel ends at 160.
    const int margin = client.right - container.right;
    const gdi::RECT panel{client.left, client.top, container.left - margin, client.bottom};
    dc.FillSolidRect(gdi::RECT{panel.right, client.top, client.right, client.bottom}, look::kWindowBackground);
    DrawStepPanel(dc, panel, m_current);
    // Before the first page there is no row to take a title from.
    if (m_current < 0) return;
    if (m_current == eBandwidthDone && m_bandwidth.IsFailed()) DrawFailedNote(dc, client, container);
    gdi::LOGFONT lf{};
    lf.lfHeight = -15;  // 11 pt
    lf.lfWeight = 700;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans");
    gdi::CFont font;
    font.CreateFontIndirect(&lf);
    gdi::CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(look::kBrand);
    gdi::RECT title{container.left, client.top, container.right, container.top};
    dc.DrawText(m_steps[size_t(m_current)].title, &title, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX);
    // The font is a local object and must be out of the device context before it is destroyed.
    dc.SelectObject(old);
}

LRESULT CGettingStarted::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) OnTimer(wParam);
    if (message == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
    if (message == WM_CLOSE) {
        OnCancel();
        // Returns without the base class, as the default handling of WM_CLOSE would destroy the
        // window while a page may still be working.
        return 0;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::account

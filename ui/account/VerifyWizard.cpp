#include "ui/account/VerifyWizard.h"

#include <utility>

#include "countries/CountryFromNumber.h"
#include "countries/PhoneNumbers.h"
#include "framework/core/timers/TimersImplementation.h"
#include "platform/win/controls/ControlMessages.h"
#include "settings/Translator.h"
#include "ui/account/ProfilePictures.h"
#include "ui/account/ProfileTexts.h"
#include "ui/account/VerifyCodePages.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/shell/Helpers.h"

namespace ui::account {

using namespace platform::win;
namespace gdi = platform::gdi;
using Tav::Ng::Synchronization::CFrameworkLock;

namespace {

constexpr DWORD kWizLabel = WS_CHILD | WS_VISIBLE;
constexpr int kPageCx = 310, kPageCy = 160, kPageMargin = 7;

// The page area's template of a page: a control dialog of the page's size.
DialogTemplate WizardPageTemplate(const std::string& caption) {
    DialogTemplate t;
    t.caption = caption;
    t.cx = kPageCx;
    t.cy = kPageCy;
    t.style = WS_CHILD | DS_CONTROL;
    return t;
}

DialogTemplate MethodTemplate() {
    using P = CVerifyWizardPageVerificationMethod;
    DialogTemplate t = WizardPageTemplate("Choose verification method, page 1 of 3");
    const DWORD radio = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
    t.items.push_back(
        DialogItem{"Static", "Please choose the verification method:", IDC_STATIC, 7, 22, 296, 9, kWizLabel, 0});
    t.items.push_back(DialogItem{"Button", "", IDC_STATIC, 7, 34, 296, 68, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0});
    t.items.push_back(
        DialogItem{"Button", "Verify by text message (SMS)", P::kSmsRadioId, 40, 44, 240, 12, radio | WS_GROUP, 0});
    t.items.push_back(DialogItem{"Button", "Verify by phone call", P::kCallRadioId, 40, 63, 240, 12, radio, 0});
    t.items.push_back(
        DialogItem{"Button", "Already have a verification code", P::kCodeRadioId, 40, 82, 240, 12, radio, 0});
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", 1766, 16, 40, 19, 18, kWizLabel, 0});
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", 1288, 16, 59, 19, 18, kWizLabel, 0});
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", 1289, 16, 78, 19, 18, kWizLabel, 0});
    t.items.push_back(DialogItem{"Static",
                                 "- For a verify via your fixed phone choose 'Verify by phone call'\n"
                                 "- For a verify via your mobile phone choose 'Verify by text message or 'Verify by "
                                 "phone call'\n"
                                 "- When you have received a code earlier choose ' Already have a verification code'",
                                 IDC_STATIC, 7, 108, 296, 48, kWizLabel, 0});
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", P::kErrorPictureId, 7, 3, 11, 10, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Static", "", P::kErrorTextId, 21, 2, 282, 19, WS_CHILD, 0});
    return t;
}

DialogTemplate ReadyTemplate() {
    using P = CVerifyWizardPageVerificationReady;
    DialogTemplate t = WizardPageTemplate("Verification: completed, page 3 of 3");
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", P::kPictureId, 7, 12, 11, 10, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Static", "The phone number was successfully verified!\nPress FINISH to proceed.",
                                 P::kTextId, 22, 12, 281, 40, kWizLabel, 0});
    return t;
}

// The number in international digits (as given when it cannot be brought so).
std::string InternationalForm(const std::string& number, int32_t country) {
    std::string copy = number;
    NormalizePhoneNumber(copy, country, false);
    return copy;
}

}  // namespace

std::vector<DialogTemplate> VerifyWizardTemplates() { return {MethodTemplate(), ReadyTemplate()}; }

// ---- state

CVerifyWizardState& CVerifyWizardState::GetInstance() {
    static CVerifyWizardState state;
    return state;
}

void CVerifyWizardState::SetWizardButtons(uint32_t flags) {
    CFrameworkLock lock;
    if (m_sheet != nullptr && m_sheet->m_hWnd != nullptr) PostMessage(m_sheet->m_hWnd, PSM_SETWIZBUTTONS, 0, flags);
}

void CVerifyWizardState::SetDialCountry(int32_t country) {
    CFrameworkLock lock;
    m_dialCountry = country;
}

int32_t CVerifyWizardState::GetDialCountry() const {
    CFrameworkLock lock;
    return m_dialCountry;
}

void CVerifyWizardState::SetTimers(Tav::Ng::TimersV2::Timers* timers) {
    CFrameworkLock lock;
    m_timers = timers;
}

Tav::Ng::TimersV2::Timers& CVerifyWizardState::Timers() const {
    CFrameworkLock lock;
    if (m_timers != nullptr) return *m_timers;
    return Tav::Ng::TimersV2::_Private::TimersImplementation::GetInstance();
}

// ---- pages

CWizardPage::CWizardPage(EKind kind, DialogTemplate dialogTemplate) : CDialog(std::move(dialogTemplate)), m_kind(kind) {
    EnsureProfileTexts();
    EnsureProfilePictures();
}

CWizardPage::~CWizardPage() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CWizardPage::Make(HWND sheet) { return MakeWindow(sheet, false); }

BOOL CWizardPage::OnInitDialog() {
    CDialog::OnInitDialog();
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, false);
    m_guiThread = GetCurrentThreadId();
    return 1;
}

HWND CWizardPage::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.className != "GDIIMAGECONTROL_CLASS") return CDialog::CreateItem(item, rect);
    auto picture = std::make_unique<ui::controls::CGdiImageCtrl>();
    if (!picture->Create(m_hWnd, rect, item.id, item.style)) return nullptr;
    picture->SetBkColor(BackgroundColour());
    m_pictures.emplace_back(item.id, std::move(picture));
    return m_pictures.back().second->m_hWnd;
}

ui::controls::CGdiImageCtrl& CWizardPage::Picture(int id) {
    for (auto& [pictureId, picture] : m_pictures)
        if (pictureId == id) return *picture;
    static ui::controls::CGdiImageCtrl none;
    return none;
}

void CWizardPage::ShowPicture(int id, uint32_t png) {
    Picture(id).LoadFromResource(png, "PNG");
    InvalidateRect(GetDlgItem(id), nullptr, 0);
    ShowWindow(GetDlgItem(id), SW_SHOW);
}

bool CWizardPage::OnSetActive() {
    static constexpr uint32_t kButtons[] = {0, 0, PSWIZB_BACK, PSWIZB_FINISH};
    CVerifyWizardState::GetInstance().SetWizardButtons(kButtons[m_kind]);
    return true;
}

bool CWizardPage::OnWizardFinish() { return OnKillActive(); }

void CWizardPage::OnCancel() {
    if (HWND sheet = GetParent(m_hWnd)) SendMessage(sheet, WM_COMMAND, IDCANCEL, 0);
}

// ---- sheet

CWizardSheet::CWizardSheet()
    : CCaptionDialog([] {
          DialogTemplate t;
          t.cx = kPageCx + 2 * kPageMargin;
          t.cy = kPageCy + 2 * kPageMargin + 28;
          t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
          const int lineY = kPageCy + 2 * kPageMargin + 2, buttonY = lineY + 7, right = kPageCx + kPageMargin;
          t.items.push_back(DialogItem{"Static", "", IDC_STATIC, kPageMargin, lineY, kPageCx, 1,
                                       WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0});
          const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
          t.items.push_back(DialogItem{"Button", "< Back", ID_WIZBACK, right - 158, buttonY, 50, 14, button, 0});
          t.items.push_back(
              DialogItem{"Button", "Next >", ID_WIZNEXT, right - 106, buttonY, 50, 14, button | BS_DEFPUSHBUTTON, 0});
          t.items.push_back(
              DialogItem{"Button", "Finish", ID_WIZFINISH, right - 106, buttonY, 50, 14, WS_CHILD | WS_TABSTOP, 0});
          t.items.push_back(DialogItem{"Button", "Cancel", IDCANCEL, right - 50, buttonY, 50, 14, button, 0});
          return t;
      }()) {}

CWizardSheet::~CWizardSheet() {
    for (auto& page : m_pages)
        if (page->m_hWnd != nullptr) page->DestroyWindow();
    if (m_hWnd != nullptr) DestroyWindow();
}

void CWizardSheet::AddPage(std::unique_ptr<CWizardPage> page) { m_pages.push_back(std::move(page)); }

CWizardPage* CWizardSheet::GetActivePage() const { return m_active >= 0 ? GetPage(size_t(m_active)) : nullptr; }

BOOL CWizardSheet::OnInitDialog() {
    CCaptionDialog::OnInitDialog();
    m_guiThread = GetCurrentThreadId();
    for (auto& page : m_pages) {
        if (!page->Make(m_hWnd)) continue;
        MoveWindow(page->m_hWnd, DialogUnitsToPixelsX(kPageMargin), DialogUnitsToPixelsY(kPageMargin),
                   DialogUnitsToPixelsX(kPageCx), DialogUnitsToPixelsY(kPageCy), 0);
    }
    SetActivePage(0);
    return 1;
}

bool CWizardSheet::SetActivePage(int index) {
    CWizardPage* current = GetActivePage();
    if (current != nullptr && !current->OnKillActive()) return false;
    const int step = index >= m_active ? 1 : -1;
    for (int i = index; i >= 0 && static_cast<size_t>(i) < m_pages.size(); i += step) {
        if (!m_pages[size_t(i)]->OnSetActive()) continue;
        if (current != nullptr) ShowWindow(current->m_hWnd, SW_HIDE);
        m_active = i;
        ShowWindow(m_pages[size_t(i)]->m_hWnd, SW_SHOW);
        SetWindowText(m_hWnd, m_pages[size_t(i)]->Caption());
        return true;
    }
    // Nothing took it: the page that was left stays.
    if (current != nullptr) current->OnSetActive();
    return false;
}

void CWizardSheet::NextPage() {
    if (GetCurrentThreadId() != m_guiThread) {
        SendNotifyMessage(m_hWnd, kNextPageMessage, 0, LPARAM{0});
        return;
    }
    SetActivePage(m_active + 1);
}

void CWizardSheet::ApplyButtons(uint32_t flags) {
    m_buttons = flags;
    const bool finish = (flags & PSWIZB_FINISH) != 0;
    EnableWindow(GetDlgItem(ID_WIZBACK), (flags & PSWIZB_BACK) != 0 ? 1 : 0);
    EnableWindow(GetDlgItem(ID_WIZNEXT), (flags & PSWIZB_NEXT) != 0 ? 1 : 0);
    ShowWindow(GetDlgItem(ID_WIZNEXT), finish ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(ID_WIZFINISH), finish ? SW_SHOW : SW_HIDE);
    SetDefID(finish ? ID_WIZFINISH : ID_WIZNEXT);
}

void CWizardSheet::Finish(int result) {
    m_endResult = result;
    EndDialog(result);
}

void CWizardSheet::OnCancel() {
    for (auto& page : m_pages) page->OnWizardCancel();
    Finish(IDCANCEL);
}

bool CWizardSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    CWizardPage* page = GetActivePage();
    const int id = CommandId(wParam);
    if (page != nullptr && id == ID_WIZNEXT && (m_buttons & PSWIZB_NEXT) != 0) {
        if (page->OnWizardNext() != -1) SetActivePage(m_active + 1);
        return true;
    }
    if (page != nullptr && id == ID_WIZBACK && (m_buttons & PSWIZB_BACK) != 0) {
        SetActivePage(m_active - 1);
        return true;
    }
    if (page != nullptr && id == ID_WIZFINISH && (m_buttons & PSWIZB_FINISH) != 0) {
        if (page->OnWizardFinish()) Finish(ID_WIZFINISH);
        return true;
    }
    return CCaptionDialog::OnCommand(wParam, lParam);
}

LRESULT CWizardSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PSM_SETWIZBUTTONS) {
        ApplyButtons(static_cast<uint32_t>(lParam));
        return 0;
    }
    if (message == kNextPageMessage) {
        NextPage();
        return 0;
    }
    return CCaptionDialog::WindowProc(message, wParam, lParam);
}

// ---- method page

CVerifyWizardPageVerificationMethod::CVerifyWizardPageVerificationMethod() : CWizardPage(kFirst, MethodTemplate()) {}

CVerifyWizardPageVerificationMethod::~CVerifyWizardPageVerificationMethod() { CancelTask(); }

bool CVerifyWizardPageVerificationMethod::HasPendingTask() const {
    CFrameworkLock lock;
    return m_task != nullptr;
}

void CVerifyWizardPageVerificationMethod::DoDataExchange(CDataExchange* dx) {
    CWizardPage::DoDataExchange(dx);
    DDX_Radio(dx, kSmsRadioId, m_choice);
    DDX_Text(dx, kErrorTextId, m_errorText);
}

void CVerifyWizardPageVerificationMethod::CancelTask() {
    CFrameworkLock lock;
    if (m_task != nullptr) std::exchange(m_task, nullptr)->Cancel();
}

bool CVerifyWizardPageVerificationMethod::OnSetActive() {
    CFrameworkLock lock;
    CVerifyWizardState& state = CVerifyWizardState::GetInstance();
    ShowWindow(GetDlgItem(kErrorPictureId), SW_HIDE);
    ShowWindow(GetDlgItem(kErrorTextId), SW_HIDE);
    ShowPicture(1766, kPngMobile);
    ShowPicture(1288, kPngDeskPhone);
    ShowPicture(1289, kPngCodeMessage);
    UpdateData(false);
    CancelTask();
    if (!Task::Verification::RequestVerifiedNumbers(state.m_userName, static_cast<uint32_t>(state.m_productNumber),
                                                    this, m_task))
        ShowError(ProfileText(kTextUnknownError));
    return CWizardPage::OnSetActive();
}

void CVerifyWizardPageVerificationMethod::ShowError(const std::string& text) {
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, WM_APP + 7, 0, MakePayload(std::make_unique<std::string>(text)));
        return;
    }
    m_errorText = text;
    ShowPicture(kErrorPictureId, kPngCross);
    ShowWindow(GetDlgItem(kErrorTextId), SW_SHOW);
    UpdateData(false);
}

void CVerifyWizardPageVerificationMethod::OnVerifiedNumbers(const std::vector<std::string>& numbers) {
    CFrameworkLock lock;
    m_task = nullptr;
    CVerifyWizardState& state = CVerifyWizardState::GetInstance();
    const int32_t country = state.GetDialCountry();
    const std::string wanted = InternationalForm(state.m_phoneNumber, country);
    for (const std::string& number : numbers) {
        // Both sides in the same form: the service lists numbers with "+".
        if (number.empty() || InternationalForm(number, country) != wanted) continue;
        state.m_method = CVerifyWizardState::kVerified;
        if (state.m_sheet != nullptr) state.m_sheet->NextPage();
        return;
    }
    state.SetWizardButtons(PSWIZB_NEXT);
}

void CVerifyWizardPageVerificationMethod::OnNoVerifiedNumbers() {
    CFrameworkLock lock;
    m_task = nullptr;
    CVerifyWizardState::GetInstance().SetWizardButtons(PSWIZB_NEXT);
}

// The text is shown, and the user may go on to verify the number anyway.
void CVerifyWizardPageVerificationMethod::OnVerifiedNumbersFailed(const std::string& text) {
    {
        CFrameworkLock lock;
        m_task = nullptr;
    }
    ShowError(text);
    CVerifyWizardState::GetInstance().SetWizardButtons(PSWIZB_NEXT);
}

bool CVerifyWizardPageVerificationMethod::OnKillActive() {
    CFrameworkLock lock;
    CancelTask();
    CVerifyWizardState& state = CVerifyWizardState::GetInstance();
    if (state.m_method < CVerifyWizardState::kVerified) {
        UpdateData(true);
        state.m_method = m_choice < 0 ? 0 : m_choice;
    }
    return true;
}

int CVerifyWizardPageVerificationMethod::OnWizardNext() {
    CFrameworkLock lock;
    UpdateData(true);
    return 0;
}

void CVerifyWizardPageVerificationMethod::OnWizardCancel() { CancelTask(); }

LRESULT CVerifyWizardPageVerificationMethod::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP + 7) {
        if (auto text = TakeMessagePayload<std::string>(lParam)) ShowError(*text);
        return 0;
    }
    return CWizardPage::WindowProc(message, wParam, lParam);
}

// ---- last page

CVerifyWizardPageVerificationReady::CVerifyWizardPageVerificationReady() : CWizardPage(kLast, ReadyTemplate()) {}

bool CVerifyWizardPageVerificationReady::OnSetActive() {
    std::string number;
    {
        CFrameworkLock lock;
        number = CVerifyWizardState::GetInstance().m_phoneNumber;
    }
    EnsureProfileTexts();
    SetDlgItemText(m_hWnd, kTextId, ui::shell::FormatTranslatedString(kTextVerifiedDone, number.c_str()));
    ShowPicture(kPictureId, kPngTick);
    return CWizardPage::OnSetActive();
}

// ---- entry

bool IsVerifiableNumber(const std::string& number) {
    std::string digits;
    CleanPhoneNumber(number, &digits, nullptr, false);
    int32_t country = 0;
    if (!GetCountryFromInternationalNumber(digits, &country)) country = 0;
    return IsValidPhoneNumber(digits, country, false);
}

std::unique_ptr<CWizardSheet> MakeVerificationWizard() {
    auto sheet = std::make_unique<CWizardSheet>();
    sheet->AddPage(std::make_unique<CVerifyWizardPageVerificationMethod>());
    sheet->AddPage(std::make_unique<CVerifyWizardPageVerificationSms>());
    sheet->AddPage(std::make_unique<CVerifyWizardPageVerificationNarrator>());
    sheet->AddPage(std::make_unique<CVerifyWizardPageVerificationHaveCode>());
    sheet->AddPage(std::make_unique<CVerifyWizardPageVerificationReady>());
    return sheet;
}

bool StartNumberVerificationWizard(const std::string& userName, int32_t productNumber, const std::string& phoneNumber,
                                   HWND owner) {
    if (!IsVerifiableNumber(phoneNumber)) return false;
    std::unique_ptr<CWizardSheet> sheet = MakeVerificationWizard();
    CVerifyWizardState& state = CVerifyWizardState::GetInstance();
    {
        CFrameworkLock lock;
        state.m_code.clear();
        state.m_userName = userName;
        state.m_productNumber = productNumber;
        state.m_phoneNumber = phoneNumber;
        state.m_method = CVerifyWizardState::kSms;
        state.m_sheet = sheet.get();
    }
    const int result = sheet->Run(owner);
    {
        CFrameworkLock lock;
        state.m_sheet = nullptr;
    }
    return result == ID_WIZFINISH;
}

bool RunProgramVerificationWizard(HWND owner, const std::string& user, int32_t product, const std::string& number) {
    return StartNumberVerificationWizard(user, product, number, owner);
}

}  // namespace ui::account

#include "ui/account/EditProfileDlg.h"

#include <ctime>
#include <filesystem>
#include <utility>

#include "account/StoredAccount.h"
#include "platform/files/SafeName.h"
#include "platform/registry/Registry.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/crypto/ProductInfo.h"
#include "protocol/signaling/names/LanguageNames.h"
#include "settings/SettingsStore.h"
#include "ui/account/AccountServices.h"
#include "ui/account/ProfilePictures.h"
#include "ui/account/ProfileServices.h"
#include "ui/account/ProfileTexts.h"
#include "ui/shell/Helpers.h"

namespace ui::account {

using namespace platform::win;
namespace gdi = platform::gdi;
using ::account::CPhoneInfoList;
using Tav::Ng::Synchronization::CFrameworkLock;
namespace Delete = UserServer::DeletePhoneNumber;

namespace {

constexpr DWORD kProfileLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kProfileEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kProfileDropList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD kProfileButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr UINT kDeletedMessage = 0x8003;  // WM_APP+3: a deleted number, hopped to the GUI thread
constexpr int kPictureLimit = 51200;
constexpr const char* kPictureFolder = "My Display Pictures";
constexpr gdi::COLORREF kProfileGrey = gdi::RGB(128, 128, 128);

// Left and right columns of the details.
constexpr int kLabelX = 7, kFieldX = 67, kRightLabelX = 236, kRightFieldX = 305, kFieldWidth = 148;
constexpr int kRightFieldWidth = 168;
constexpr int kRowY = 26, kRowStep = 17;
// The phone table.
constexpr int kTableY = 206, kTableStep = 15;

int RowY(int row) { return kRowY + row * kRowStep; }
int TableY(int row) { return kTableY + row * kTableStep; }

struct TField {
    const char* label;
    int id;
    int limit;
};

void AddField(DialogTemplate& t, int labelX, int fieldX, int row, const char* label, int id, DWORD style) {
    const int width = fieldX == kRightFieldX ? kRightFieldWidth : kFieldWidth;
    t.items.push_back(
        DialogItem{"Static", label, IDC_STATIC, labelX, RowY(row) + 3, fieldX - labelX - 2, 9, kProfileLabel, 0});
    const bool combo = (style & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST;
    t.items.push_back(
        DialogItem{combo ? "ComboBox" : "Edit", "", id, fieldX, RowY(row), width, combo ? 160 : 14, style, 0});
}

void AddPhoneTable(DialogTemplate& t) {
    using Ids = TPhoneRowIds;
    using D = CEditProfileDlg;
    t.items.push_back(DialogItem{"Static", "Type", D::kTypeHeadingId, 7, 194, 38, 9, kProfileLabel, 0});
    t.items.push_back(DialogItem{"Static", "Number", D::kNumberHeadingId, 47, 194, 80, 9, kProfileLabel, 0});
    t.items.push_back(DialogItem{"Static", "CallerID", D::kCallerIdHeadingId, 125, 194, 38, 9, kProfileLabel, 0});
    t.items.push_back(DialogItem{"Static", "Status", D::kStatusHeadingId, 169, 194, 58, 9, kProfileLabel, 0});
    // The radio buttons stand together so that they are one group.
    for (int r = 0; r < kPhoneRows; ++r)
        t.items.push_back(DialogItem{"Button", "", Ids::kRadio + r, 138, TableY(r) + 1, 11, 11,
                                     kProfileButton | BS_AUTORADIOBUTTON | (r == 0 ? WS_GROUP : 0), 0});
    for (int r = 0; r < kPhoneRows; ++r) {
        const int y = TableY(r);
        if (r < kPhoneRows - 1)
            t.items.push_back(DialogItem{"Static", "", Ids::kType + r, 7, y + 3, 38, 9, kProfileLabel, 0});
        t.items.push_back(DialogItem{"Static", "", Ids::kNumber + r, 47, y + 3, 80, 9, kProfileLabel, 0});
        t.items.push_back(
            DialogItem{"GDIIMAGECONTROL_CLASS", "", Ids::kPicture + r, 169, y + 1, 11, 10, kProfileLabel, 0});
        if (r < kPhoneRows - 1) {
            t.items.push_back(DialogItem{"Static", "", Ids::kStatus + r, 183, y + 3, 44, 9, kProfileLabel, 0});
            t.items.push_back(DialogItem{"Button", "Verify", Ids::kVerify + r, 228, y, 38, 13, kProfileButton, 0});
        }
        t.items.push_back(
            DialogItem{"Static", "Add phonenumber", Ids::AddText(r), 176, y + 3, 88, 9, kProfileLabel | SS_RIGHT, 0});
        t.items.push_back(DialogItem{"Button", "", Ids::kButton + r, 269, y, 16, 13, kProfileButton | BS_BITMAP, 0});
    }
}

bool ProfileInRange(int id, int first, int count) { return id >= first && id < first + count; }

}  // namespace

DialogTemplate CEditProfileDlg::Template() {
    DialogTemplate t;
    t.caption = "Customize your profile";
    t.cx = 480;
    t.cy = 344;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.items.push_back(DialogItem{"Static", "Your profile (details that all users will see)", kProfileHeadingId, 7, 7,
                                 466, 12, kProfileLabel, 0});
    int row = 0;
    for (const TField& f : {TField{"Username:", kUserId, 0}, TField{"First name:", kFirstNameId, 0},
                            TField{"Middle name:", kMiddleNameId, 0}, TField{"Last name:", kLastNameId, 0},
                            TField{"Company:", kCompanyId, 0}})
        AddField(t, kLabelX, kFieldX, row++, f.label, f.id,
                 f.id == kUserId ? kProfileEdit | ES_READONLY : kProfileEdit);
    AddField(t, kLabelX, kFieldX, row++, "Gender:", kGenderId, kProfileDropList | CBS_SORT);
    t.items.back().cx = 70;
    t.items.push_back(DialogItem{"Static", "Birthdate:", IDC_STATIC, kLabelX, RowY(row) + 3, 58, 9, kProfileLabel, 0});
    t.items.push_back(DialogItem{"ComboBox", "", kDayId, kFieldX, RowY(row), 36, 160, kProfileDropList, 0});
    t.items.push_back(DialogItem{"ComboBox", "", kMonthId, kFieldX + 39, RowY(row), 58, 160, kProfileDropList, 0});
    t.items.push_back(DialogItem{"ComboBox", "", kYearId, kFieldX + 100, RowY(row), 48, 160, kProfileDropList, 0});
    t.items.push_back(DialogItem{"Static", "Day", kDayLabelId, kFieldX + 1, RowY(row) + 15, 34, 8, kProfileLabel, 0});
    t.items.push_back(
        DialogItem{"Static", "Month", kMonthLabelId, kFieldX + 40, RowY(row) + 15, 56, 8, kProfileLabel, 0});
    t.items.push_back(
        DialogItem{"Static", "Year", kYearLabelId, kFieldX + 101, RowY(row) + 15, 46, 8, kProfileLabel, 0});
    row = 0;
    for (const TField& f : {TField{"Address:", kAddressId, 0}, TField{"Zipcode:", kZipId, 0},
                            TField{"City:", kCityId, 0}, TField{"State/province:", kStateId, 0}})
        AddField(t, kRightLabelX, kRightFieldX, row++, f.label, f.id, kProfileEdit);
    AddField(t, kRightLabelX, kRightFieldX, row++, "Country:", kCountryId,
             kProfileDropList | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_SORT);
    AddField(t, kRightLabelX, kRightFieldX, row++, "Language:", kLanguageId, kProfileDropList | CBS_SORT);
    AddField(t, kRightLabelX, kRightFieldX, row++, "Homepage:", kHomepageId, kProfileEdit);

    t.items.push_back(DialogItem{"Static", "Phonenumbers (details that only your contacts will see)", kPhoneHeadingId,
                                 7, 158, 278, 12, kProfileLabel, 0});
    t.items.push_back(DialogItem{"Static", "", kVerticalLineId, 292, 158, 1, 154, kProfileLabel, 0});
    t.items.push_back(DialogItem{"Static", "E-mail (details that no one can see)", kEmailHeadingId, 299, 158, 174, 12,
                                 kProfileLabel, 0});
    t.items.push_back(DialogItem{"Static",
                                 "Only a verified number can be your caller ID: choose the number that others see "
                                 "when you call or send a text message.",
                                 kExplanationId, 7, 174, 262, 17, kProfileLabel, 0});
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", kHelpIconId, 273, 175, 11, 10, kProfileLabel, 0});
    AddPhoneTable(t);

    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", kEmailIconId, 299, 175, 11, 10, kProfileLabel, 0});
    t.items.push_back(DialogItem{"Static",
                                 "Your e-mail will be kept private, but those who know it will be able to use it to "
                                 "search for you.",
                                 kPrivacyTextId, 313, 174, 160, 26, kProfileLabel, 0});
    t.items.push_back(DialogItem{"Edit", "", kEmailId, 299, 203, 174, 14, kProfileEdit, 0});
    t.items.push_back(DialogItem{"Static", "Display picture", kPictureHeadingId, 299, 224, 174, 12, WS_CHILD, 0});
    t.items.push_back(
        DialogItem{"GDIIMAGECONTROL_CLASS", "", kPictureId, 299, 241, 56, 49, kProfileLabel | WS_BORDER, 0});
    t.items.push_back(
        DialogItem{"Button", "Change display picture", kChangePictureId, 299, 295, 104, 14, WS_CHILD | WS_TABSTOP, 0});
    t.items.push_back(DialogItem{"Static", "", kBottomLineId, 7, 318, 466, 1, kProfileLabel, 0});
    t.items.push_back(DialogItem{"Button", "OK", IDOK, 369, 325, 50, 14, kProfileButton | BS_DEFPUSHBUTTON, 0});
    t.items.push_back(DialogItem{"Button", "Cancel", IDCANCEL, 423, 325, 50, 14, kProfileButton, 0});
    return t;
}

CEditProfileDlg::CEditProfileDlg(HWND parent)
    : CCaptionDialog(Template()), m_parent(parent), m_table(HiddenPhoneTable()) {
    EnsureProfileTexts();
    EnsureProfilePictures();
}

CEditProfileDlg::~CEditProfileDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
    CancelVerifiedNumbers();
    CancelDelete();
    for (gdi::HBITMAP& icon : m_buttonIcons)
        if (icon != nullptr) gdi::DeleteObject(icon);
}

HWND CEditProfileDlg::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    using Ids = TPhoneRowIds;
    const auto image = [&](ui::controls::CGdiImageCtrl& control) {
        return control.Create(m_hWnd, rect, item.id, item.style) ? control.m_hWnd : nullptr;
    };
    if (item.id == kPictureId) return image(m_picture);
    if (item.id == kHelpIconId) return image(m_helpIcon);
    if (item.id == kEmailIconId) return image(m_emailIcon);
    if (ProfileInRange(item.id, Ids::kPicture, kPhoneRows))
        return image(m_statusPictures[size_t(item.id - Ids::kPicture)]);
    static constexpr int kHeadings[] = {kProfileHeadingId, kPhoneHeadingId, kEmailHeadingId, kPictureHeadingId};
    for (size_t i = 0; i < 4; ++i)
        if (item.id == kHeadings[i])
            return m_headings[i].Create(item.style, rect, m_hWnd, item.id, item.text) ? m_headings[i].m_hWnd : nullptr;
    if (item.id == kVerticalLineId || item.id == kBottomLineId) {
        auto& line = m_lines[item.id == kVerticalLineId ? 0 : 1];
        return line.Create(item.style, rect, m_hWnd, item.id, item.text) ? line.m_hWnd : nullptr;
    }
    if (item.id == kCountryId)
        return m_countryBox.Create(item.style, rect, m_hWnd, item.id) ? m_countryBox.m_hWnd : nullptr;
    const bool styled = item.id == kDayLabelId || item.id == kMonthLabelId || item.id == kYearLabelId ||
                        item.id == kPrivacyTextId || item.id == kExplanationId ||
                        ProfileInRange(item.id, kTypeHeadingId, 4);
    if (item.className == "Static" && styled) {
        auto label = std::make_unique<ui::controls::CMyStatic>();
        if (!label->Create(item.style, rect, m_hWnd, item.id, item.text)) return nullptr;
        m_labels.push_back(std::move(label));
        return m_labels.back()->m_hWnd;
    }
    return CCaptionDialog::CreateItem(item, rect);
}

bool CEditProfileDlg::OnGuiThread() const { return GetCurrentThreadId() == m_guiThread; }

void CEditProfileDlg::Finish(int result) {
    m_endResult = result;
    EndDialog(result);
}

bool CEditProfileDlg::HasVerifiedNumbersTask() const {
    CFrameworkLock lock;
    return m_verifiedTask != nullptr;
}

// ---- opening

BOOL CEditProfileDlg::OnInitDialog() {
    CCaptionDialog::OnInitDialog();
    m_guiThread = GetCurrentThreadId();
    FillDateCombos();
    StyleLabels();
    SetUpToolTips();
    m_info = std::make_unique<ui::controls::CInfoWnd>();
    m_info->Create(m_hWnd);
    m_info->SetShowAlways(true);
    FillGenderAndLanguage();
    const std::string empty;
    m_countryBox.FillCountries(16, 11, true, false, &empty);
    platform::registry::Key settingsKey;
    if (platform::registry::Key::Create(platform::registry::Hive::CurrentUser, ::account::ProfileKey("Settings"),
                                        settingsKey) == platform::registry::Error::Ok)
        settingsKey.SetDword("ProfileDialogShowAtLeastOnce", 1);
    for (const auto& [id, limit] :
         {std::pair{kFirstNameId, 39}, std::pair{kMiddleNameId, 19}, std::pair{kLastNameId, 39},
          std::pair{kCompanyId, 39}, std::pair{kAddressId, 39}, std::pair{kZipId, 14}, std::pair{kCityId, 39},
          std::pair{kStateId, 39}, std::pair{kHomepageId, 39}, std::pair{kEmailId, 79}})
        SendDlgItemMessage(m_hWnd, id, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
    ShowWindow(GetDlgItem(kPictureHeadingId), SW_SHOW);
    ShowWindow(GetDlgItem(kChangePictureId), SW_SHOW);
    SetImageClickMessage(kPictureClickMessage);
    for (auto* icon : {&m_emailIcon, &m_helpIcon}) icon->SetTransparent(true);
    for (auto& picture : m_statusPictures) picture.SetTransparent(true);
    m_emailIcon.LoadFromResource(kPngEmailIcon, "PNG");
    const bool allowed = ProfileServices().IsCustomCallerIdAllowed();
    if (allowed) m_helpIcon.LoadFromResource(kPngHelp, "PNG");
    ShowPhoneTableParts(allowed);
    UpdateProfileData(false, true);
    if (allowed) StartVerifiedNumbers();
    return 1;
}

void CEditProfileDlg::FillDateCombos() {
    const auto add = [this](int id, const std::string& text) {
        SendDlgItemMessage(m_hWnd, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    };
    add(kDayId, "dd");
    for (int d = 1; d <= 31; ++d) add(kDayId, std::to_string(d));
    add(kMonthId, "mm");
    for (uint32_t m = 0; m < 12; ++m) add(kMonthId, StringText(775 + m));
    add(kYearId, "yyyy");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (int y = kFirstBirthYear; y <= local.tm_year + 1900 - 14; ++y) add(kYearId, std::to_string(y));
}

void CEditProfileDlg::StyleLabels() {
    for (auto& label : m_labels) {
        const int id = label->GetId();
        if (id == kDayLabelId || id == kMonthLabelId || id == kYearLabelId || id == kPrivacyTextId ||
            id == kExplanationId) {
            label->SetTextColor(kProfileGrey);
            label->SetFontHeight(-9);
        }
        if (ProfileInRange(id, kTypeHeadingId, 4)) label->SetBold(true);
    }
}

void CEditProfileDlg::SetUpToolTips() {
    using Ids = TPhoneRowIds;
    m_toolTip = CreateControl("tooltips_class32", TTS_ALWAYSTIP, 0, gdi::RECT{}, m_hWnd, 0);
    if (m_toolTip == nullptr) return;
    SendMessage(m_toolTip, TTM_ACTIVATE, 1, 0);
    SendMessage(m_toolTip, TTM_SETMAXTIPWIDTH, 0, 250);
    SendMessage(m_toolTip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 10000);
    std::vector<int> ids;
    for (int r = 0; r < kPhoneRows; ++r) ids.push_back(Ids::kPicture + r);
    for (int r = 0; r < kPhoneRows; ++r) ids.push_back(Ids::kButton + r);
    for (int r = 0; r < kPhoneRows - 1; ++r) ids.push_back(Ids::kVerify + r);
    for (int r = 0; r < kPhoneRows; ++r) ids.push_back(Ids::kNumber + r);
    for (const int id : ids) {
        TOOLINFO info;
        info.uFlags = TTF_IDISHWND;
        info.hwnd = m_hWnd;
        info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(id));
        info.lpszText = LPSTR_TEXTCALLBACK;
        SendMessage(m_toolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void CEditProfileDlg::FillGenderAndLanguage() {
    for (const std::string& text : {std::string(), ProfileText(kTextFemale), ProfileText(kTextMale)})
        SendDlgItemMessage(m_hWnd, kGenderId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    const auto add = [this](const std::string& text, int32_t code) {
        const LRESULT index =
            SendDlgItemMessage(m_hWnd, kLanguageId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendDlgItemMessage(m_hWnd, kLanguageId, CB_SETITEMDATA, static_cast<WPARAM>(index), code);
    };
    add(" ", 0);
    for (int32_t code = 0; code < 65535; ++code)
        if (IsValidLanguage(code)) add(GetLanguageName(code, "Unknown"), code);
}

void CEditProfileDlg::ShowPhoneTableParts(bool shown) {
    for (const int id :
         {kTypeHeadingId, kNumberHeadingId, kCallerIdHeadingId, kStatusHeadingId, kHelpIconId, kExplanationId})
        ShowWindow(GetDlgItem(id), shown ? SW_SHOW : SW_HIDE);
}

// ---- the exchange

void CEditProfileDlg::DoDataExchange(CDataExchange* dx) {
    CCaptionDialog::DoDataExchange(dx);
    DDX_Text(dx, kUserId, m_user);
    DDX_Text(dx, kFirstNameId, m_firstName);
    DDX_Text(dx, kMiddleNameId, m_middleName);
    DDX_Text(dx, kLastNameId, m_lastName);
    DDX_Text(dx, kCompanyId, m_company);
    DDX_Text(dx, kAddressId, m_address);
    DDX_Text(dx, kZipId, m_zip);
    DDX_Text(dx, kCityId, m_city);
    DDX_Text(dx, kStateId, m_state);
    DDX_Text(dx, kHomepageId, m_homepage);
    DDX_Text(dx, kEmailId, m_email);
    DDX_Radio(dx, TPhoneRowIds::kRadio, m_radioIndex);
    if (dx->m_bSaveAndValidate) return;
    for (int r = 0; r < kPhoneRows; ++r) {
        const TPhoneRowView& row = m_table[static_cast<size_t>(r)];
        if (r < kPhoneRows - 1) {
            SetDlgItemText(m_hWnd, TPhoneRowIds::kType + r, row.type);
            SetDlgItemText(m_hWnd, TPhoneRowIds::kStatus + r, row.status);
        }
        SetDlgItemText(m_hWnd, TPhoneRowIds::kNumber + r, row.number);
    }
}

bool CEditProfileDlg::UpdateProfileData(bool save, bool refresh) {
    if (save) {
        if (refresh) FillPhoneRows();
        UpdateData(true);
        ReadChoices();
        return true;
    }
    WriteChoices();
    if (refresh) FillPhoneRows();
    UpdateData(false);
    return true;
}

void CEditProfileDlg::ReadChoices() {
    m_country = m_countryBox.GetSelectedCountry();
    const auto index = [this](int id) { return static_cast<int>(SendDlgItemMessage(m_hWnd, id, CB_GETCURSEL, 0, 0)); };
    const int day = index(kDayId), month = index(kMonthId), yearIndex = index(kYearId);
    m_birthYear = kFirstBirthYear, m_birthMonth = 1, m_birthDay = 1;
    if (day > 0 && month > 0 && yearIndex > 0) {
        const int year = kFirstBirthYear + yearIndex - 1;
        static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        if (day <= kDays[month - 1] && !(month == 2 && day == 29 && !leap))
            m_birthYear = year, m_birthMonth = month, m_birthDay = day;
    }
    const int gender = index(kGenderId);
    m_gender = 0;
    if (gender >= 0) {
        char text[128] = {};
        SendDlgItemMessage(m_hWnd, kGenderId, CB_GETLBTEXT, static_cast<WPARAM>(gender),
                           reinterpret_cast<LPARAM>(text));
        if (text == ProfileText(kTextMale))
            m_gender = 1;
        else if (text == ProfileText(kTextFemale))
            m_gender = 2;
    }
    const int language = index(kLanguageId);
    m_language = language < 0 ? -1
                              : static_cast<int32_t>(SendDlgItemMessage(m_hWnd, kLanguageId, CB_GETITEMDATA,
                                                                        static_cast<WPARAM>(language), 0));
    m_callerId.clear();
    const TPhoneEntries entries = CPhoneInfoList::GetInstance().GetEntries();
    if (m_radioIndex >= 0 && static_cast<size_t>(m_radioIndex) < entries.size()) {
        m_callerId = entries[static_cast<size_t>(m_radioIndex)].m_csNumber;
        m_callerIdKind = entries[static_cast<size_t>(m_radioIndex)].m_eKind;
    }
}

void CEditProfileDlg::WriteChoices() {
    const auto select = [this](int id, int index) {
        SendDlgItemMessage(m_hWnd, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    };
    int gender = 0;
    const int count = static_cast<int>(SendDlgItemMessage(m_hWnd, kGenderId, CB_GETCOUNT, 0, 0));
    const std::string wanted = m_gender == 1 ? ProfileText(kTextMale) : m_gender == 2 ? ProfileText(kTextFemale) : "";
    for (int i = 0; i < count && !wanted.empty(); ++i) {
        char text[128] = {};
        SendDlgItemMessage(m_hWnd, kGenderId, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        if (std::string(text).rfind(wanted, 0) == 0) gender = i;
    }
    select(kGenderId, gender);
    const bool none = m_birthYear == kFirstBirthYear && m_birthMonth == 1 && m_birthDay == 1;
    select(kDayId, none ? 0 : m_birthDay);
    select(kMonthId, none ? 0 : m_birthMonth);
    select(kYearId, none ? 0 : m_birthYear - kFirstBirthYear + 1);
    m_countryBox.SelectCountry(m_country);
    const int languages = static_cast<int>(SendDlgItemMessage(m_hWnd, kLanguageId, CB_GETCOUNT, 0, 0));
    select(kLanguageId, -1);
    for (int i = 0; i < languages; ++i)
        if (SendDlgItemMessage(m_hWnd, kLanguageId, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == m_language) {
            select(kLanguageId, i);
            break;
        }
    LoadPicture();
    CPhoneInfoList& list = CPhoneInfoList::GetInstance();
    {
        CFrameworkLock lock;
        for (const std::string& number : m_verifiedNumbers) list.SetVerified(number, true);
    }
    int32_t kind = m_callerIdKind;
    m_radioIndex = ChooseCallerIdRow(list.GetEntries(), m_callerId, m_radioIndex, kind);
    m_callerIdKind = kind;
}

void CEditProfileDlg::LoadPicture() {
    const std::string path = m_pictureName.empty() ? std::string() : GetDisplayPicturePath(m_pictureName);
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) == 0)
        m_picture.ClearImage();
    else
        m_picture.LoadFromFile(path);
}

std::string CEditProfileDlg::GetDisplayPicturePath(const std::string& name) const {
    std::string folder;
    if (name.empty() || platform::files::SafeFileName(name) != name) return {};
    if (!ui::shell::GetUserDataSubFolder(m_user, kPictureFolder, folder)) return {};
    return folder + "/" + name + ".png";
}

// ---- the phone table

void CEditProfileDlg::FillPhoneRows() {
    m_table = BuildPhoneTable(CPhoneInfoList::GetInstance().GetEntries(), m_voipIn,
                              ProfileServices().IsCustomCallerIdAllowed());
    ApplyPhoneTable();
}

void CEditProfileDlg::ApplyPhoneTable() {
    using Ids = TPhoneRowIds;
    const auto show = [this](int id, bool shown) { ShowWindow(GetDlgItem(id), shown ? SW_SHOW : SW_HIDE); };
    for (int r = 0; r < kPhoneRows; ++r) {
        const TPhoneRowView& row = m_table[static_cast<size_t>(r)];
        if (r < kPhoneRows - 1) {
            show(Ids::kType + r, row.typeShown);
            show(Ids::kStatus + r, row.statusShown);
            show(Ids::kVerify + r, row.verifyShown);
        }
        show(Ids::kNumber + r, row.numberShown);
        show(Ids::kRadio + r, row.radioShown);
        EnableWindow(GetDlgItem(Ids::kRadio + r), row.radioEnabled ? 1 : 0);
        auto& picture = m_statusPictures[static_cast<size_t>(r)];
        if (row.pictureShown) picture.LoadFromResource(row.picture, "PNG");
        picture.SetHandCursor(row.handCursor);
        show(Ids::kPicture + r, row.pictureShown);
        show(Ids::AddText(r), row.addShown);
        gdi::HBITMAP& icon = m_buttonIcons[static_cast<size_t>(r)];
        if (row.buttonShown) {
            gdi::HBITMAP fresh = MakeRowButtonIcon(row.buttonIcon);
            SendDlgItemMessage(m_hWnd, Ids::kButton + r, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(fresh));
            if (icon != nullptr) gdi::DeleteObject(icon);
            icon = fresh;
            EnableWindow(GetDlgItem(Ids::kButton + r), 1);
        }
        show(Ids::kButton + r, row.buttonShown);
    }
}

void CEditProfileDlg::RefreshPhoneRows() {
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, kRefreshMessage, 0, LPARAM{0});
        return;
    }
    FillPhoneRows();
    UpdateProfileData(false, true);
}

void CEditProfileDlg::ShowDeleteError() {
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, kDeleteErrorMessage, 0, LPARAM{0});
        return;
    }
    AppMessageBox(m_hWnd, ProfileText(kTextDeleteFailed), MB_ICONERROR);
}

std::string CEditProfileDlg::ToolTipFor(int controlId) const {
    return PhoneTableToolTip(controlId, CPhoneInfoList::GetInstance().GetEntries());
}

// ---- verified numbers

void CEditProfileDlg::StartVerifiedNumbers() {
    CFrameworkLock lock;
    Task::Verification::RequestVerifiedNumbers(::account::CStoredAccount::GetInstance().GetUsername(),
                                               static_cast<uint32_t>(GetZelProductNumber()), this, m_verifiedTask);
}

void CEditProfileDlg::CancelVerifiedNumbers() {
    CFrameworkLock lock;
    if (m_verifiedTask != nullptr) std::exchange(m_verifiedTask, nullptr)->Cancel();
}

void CEditProfileDlg::OnVerifiedNumbers(const std::vector<std::string>& numbers) {
    {
        CFrameworkLock lock;
        m_verifiedTask = nullptr;
        for (const std::string& number : numbers) {
            m_verifiedNumbers.push_back(number);
            CPhoneInfoList::GetInstance().SetVerified(number, true);
        }
    }
    RefreshPhoneRows();
}

void CEditProfileDlg::OnNoVerifiedNumbers() {
    CFrameworkLock lock;
    m_verifiedTask = nullptr;
}

void CEditProfileDlg::OnVerifiedNumbersFailed(const std::string&) {
    CFrameworkLock lock;
    m_verifiedTask = nullptr;
}

// ---- OK and Cancel

void CEditProfileDlg::OnOK() {
    UpdateProfileData(true, true);
    if (!ui::shell::IsValidEmailAddress(m_email)) {
        AppMessageBox(m_hWnd, ProfileText(kTextInvalidEmail), MB_OK);
        const HWND edit = GetDlgItem(kEmailId);
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, -1);
        return;
    }
    CancelVerifiedNumbers();
    if (!UpdateData(true)) return;
    Finish(IDOK);
}

void CEditProfileDlg::OnCancel() {
    CancelVerifiedNumbers();
    Finish(IDCANCEL);
}

// ---- commands

bool CEditProfileDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = CommandId(wParam);
    if (CommandCode(wParam) == BN_CLICKED) {
        if (ProfileInRange(id, TPhoneRowIds::kVerify, kPhoneRows - 1)) {
            OnVerifyNumber(id);
            return true;
        }
        if (ProfileInRange(id, TPhoneRowIds::kButton, kPhoneRows)) {
            OnDeleteOrAddNumber(id);
            return true;
        }
        if (id == kChangePictureId) {
            ChangeDisplayPicture();
            return true;
        }
    }
    return CCaptionDialog::OnCommand(wParam, lParam);
}

void CEditProfileDlg::OnVerifyNumber(int id) {
    UpdateProfileData(true, true);
    const int row = id - TPhoneRowIds::kVerify;
    const TPhoneInfo entry = CPhoneInfoList::GetInstance().GetAt(row);
    if (entry.m_eKind != CPhoneInfoList::pikNumber || entry.m_csNumber.empty()) return;
    if (ProfileServices().RunVerificationWizard(m_hWnd, ::account::CStoredAccount::GetInstance().GetUsername(),
                                                GetZelProductNumber(), entry.m_csNumber))
        MakeCallerId(entry, row);
}

void CEditProfileDlg::MakeCallerId(const TPhoneInfo& entry, int row) {
    settings::CSettingsQuennix& settings = settings::CSettingsQuennix::GetInstance();
    CPhoneInfoList& list = CPhoneInfoList::GetInstance();
    list.SetCallerId(entry.m_csNumber);
    settings.SetCallerId(entry.m_csNumber);
    if (entry.m_iType == 3) settings.SetCallerIdForSms(entry.m_csNumber);
    settings.Save();
    m_callerId = settings.GetCallerId();
    m_callerIdKind = entry.m_eKind;
    m_radioIndex = row;
    list.SetVerified(entry.m_csNumber, true);
    UpdateProfileData(false, true);
}

void CEditProfileDlg::OnDeleteOrAddNumber(int id) {
    const int row = id - TPhoneRowIds::kButton;
    if (row < CPhoneInfoList::GetInstance().GetCount())
        DeleteNumber(row);
    else
        AddNumber();
}

void CEditProfileDlg::DeleteNumber(int row) {
    EnableWindow(GetDlgItem(TPhoneRowIds::kButton + row), 0);
    const TPhoneInfo entry = CPhoneInfoList::GetInstance().GetAt(row);
    if (entry.m_eKind != CPhoneInfoList::pikNumber) return;
    bool started = false;
    {
        CFrameworkLock lock;
        if (m_deleteRequest != nullptr) Delete::Cancel(std::exchange(m_deleteRequest, nullptr));
        started = Delete::Start(this, 0, m_deleteRequest, ::account::CStoredAccount::GetInstance().GetUsername(),
                                entry.m_csNumber);
        m_deleting = started;
    }
    if (!started) ShowDeleteError();
}

void CEditProfileDlg::CancelDelete() {
    CFrameworkLock lock;
    if (m_deleteRequest != nullptr) Delete::Cancel(std::exchange(m_deleteRequest, nullptr));
    m_deleting = false;
}

void CEditProfileDlg::AddNumber() {
    UpdateProfileData(true, false);
    std::string number;
    if (ProfileServices().RunAddNumberDialog(m_hWnd, m_country, m_ownCountry, number) != IDOK) return;
    number.erase(0, number.find_first_not_of('0') == std::string::npos ? number.size() : number.find_first_not_of('0'));
    RefreshPhoneRows();
    CPhoneInfoList& list = CPhoneInfoList::GetInstance();
    const int index = list.GetCount() > 1 ? list.FindNumber(number) : -1;
    const TPhoneInfo entry = list.GetAt(index);
    if (index < 0 || entry.m_eKind != CPhoneInfoList::pikNumber || entry.m_bVerified) return;
    if (ProfileServices().RunVerificationWizard(m_hWnd, ::account::CStoredAccount::GetInstance().GetUsername(),
                                                GetZelProductNumber(), entry.m_csNumber))
        MakeCallerId(entry, index);
}

void CEditProfileDlg::OnPhoneNumberDeleted(Delete::_Private::CDeletePhoneNumber*, uint32_t,
                                           const std::string& phoneNumber) {
    {
        CFrameworkLock lock;
        m_deleteRequest = nullptr;
    }
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, kDeletedMessage, 0, MakePayload(std::make_unique<std::string>(phoneNumber)));
        return;
    }
    m_deleting = false;
    CPhoneInfoList& list = CPhoneInfoList::GetInstance();
    list.RemoveNumber(phoneNumber);
    if (list.GetCallerId() == phoneNumber) {
        const TPhoneEntries entries = list.GetEntries();
        if (!entries.empty() && entries[0].m_eKind == CPhoneInfoList::pikVoipIn) {
            list.SetCallerId(entries[0].m_csNumber);
            m_radioIndex = 0;
            m_callerId = entries[0].m_csNumber;
            m_callerIdKind = CPhoneInfoList::pikVoipIn;
        } else {
            const std::string none = ProfileText(kTextPresentationRestricted);
            list.SetCallerId(none);
            m_radioIndex = static_cast<int>(entries.size()) - 1;
            m_callerId = none;
            m_callerIdKind = CPhoneInfoList::pikNoCallerId;
        }
    }
    RefreshPhoneRows();
}

void CEditProfileDlg::OnDeletePhoneNumberFailed(Delete::_Private::CDeletePhoneNumber*, uint32_t, const std::string&) {
    {
        CFrameworkLock lock;
        m_deleteRequest = nullptr;
        m_deleting = false;
    }
    ShowDeleteError();
    RefreshPhoneRows();
}

// ---- the display picture

void CEditProfileDlg::ChangeDisplayPicture() {
    settings::CSettingsQuennix& settings = settings::CSettingsQuennix::GetInstance();
    std::string name = settings.GetMyDisplayPicture();
    if (ProfileServices().RunDisplayPictureChooser(m_hWnd, m_user, name) != IDOK) return;
    if (!AccountKernel().IsLoggedOn()) {
        AccountMessageBox(m_hWnd, ProfileText(kTextPictureNotLoggedOn), {}, MB_ICONERROR);
        return;
    }
    const std::string path = GetDisplayPicturePath(name);
    std::error_code error;
    const uintmax_t size = path.empty() ? 0 : std::filesystem::file_size(path, error);
    if (path.empty() || error) {
        AccountMessageBox(m_hWnd, ProfileText(kTextPictureNoSize), {}, MB_ICONERROR);
        return;
    }
    // A picture the service would not take is neither stored nor announced.
    if (size >= kPictureLimit) {
        AccountMessageBox(m_hWnd, ui::shell::FormatTranslatedString(kTextPictureTooBig, kPictureLimit / 1024), {},
                          MB_ICONERROR);
        return;
    }
    settings.SetMyDisplayPicture(name);
    settings.Save();
    m_pictureName = name;
    ProfileServices().AnnounceDisplayPictureChange();
    uint32_t sum = 0;
    if (ui::shell::ComputeFileByteSum(path, sum)) ProfileServices().SendDisplayPictureChecksum(sum);
    m_picture.LoadFromFile(path);
}

// The labels that show what stands behind them take it once it is painted.
void CEditProfileDlg::OnPaint(gdi::CDC& dc) {
    CCaptionDialog::OnPaint(dc);
    if (std::exchange(m_labelsRepainted, true)) return;
    for (auto& label : m_labels) InvalidateRect(label->m_hWnd, nullptr, 0);
}

// ---- mouse and tool tips

bool CEditProfileDlg::PreTranslateMessage(MSG* msg) {
    if (OnTableMouse(msg)) return true;
    return CCaptionDialog::PreTranslateMessage(msg);
}

bool CEditProfileDlg::OnTableMouse(MSG* msg) {
    using Ids = TPhoneRowIds;
    if (msg->message != WM_MOUSEMOVE && msg->message != WM_LBUTTONUP) return false;
    if (msg->hwnd == nullptr || GetParent(msg->hwnd) != m_hWnd) return false;
    const int id = GetControlId(msg->hwnd);
    const bool relayed = ProfileInRange(id, Ids::kPicture, kPhoneRows) ||
                         ProfileInRange(id, Ids::kNumber, kPhoneRows) || ProfileInRange(id, Ids::kButton, kPhoneRows) ||
                         ProfileInRange(id, Ids::kVerify, kPhoneRows - 1);
    if (!relayed) return false;
    if (msg->message == WM_MOUSEMOVE) {
        if (m_toolTip != nullptr) SendMessage(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
        return true;
    }
    if (!ProfileInRange(id, Ids::kPicture, kPhoneRows)) return false;
    const EPhoneRowState state = m_table[static_cast<size_t>(id - Ids::kPicture)].state;
    if (state == rsVoipIn) ui::controls::CMyHyperLink::OpenUrl(GetWebsiteUrl() + "/voipin");
    if (state == rsNoCallerId && m_info) {
        SetFocus(msg->hwnd);
        m_info->ShowAtDlgItem(id, 100, "%s", ProfileText(kTextCallerIdInfo).c_str());
    }
    return false;
}

void CEditProfileDlg::OnToolTipNeedText(LPARAM lParam) {
    auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
    if ((info->uFlags & TTF_IDISHWND) == 0) return;
    const int id = GetControlId(reinterpret_cast<HWND>(info->hdr.idFrom));
    m_toolTipText = ToolTipFor(id);
    if (!m_toolTipText.empty()) info->lpszText = m_toolTipText.data();
}

LRESULT CEditProfileDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kPictureClickMessage:
            ChangeDisplayPicture();
            return 0;
        case kRefreshMessage:
            RefreshPhoneRows();
            return 0;
        case kDeleteErrorMessage:
            ShowDeleteError();
            return 0;
        case kDeletedMessage:
            if (auto number = TakeMessagePayload<std::string>(lParam)) OnPhoneNumberDeleted(nullptr, 0, *number);
            return 0;
        case WM_NOTIFY:
            if (reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFO) {
                OnToolTipNeedText(lParam);
                return 0;
            }
            break;
        case WM_DESTROY:
            CancelDelete();
            break;
        case WM_SETCURSOR:
            if (m_deleting) {
                SetCursor(LoadCursor(Cursor::Wait));
                return 1;
            }
            break;
        default:
            break;
    }
    return CCaptionDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::account

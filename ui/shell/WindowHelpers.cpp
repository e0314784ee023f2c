#include "ui/shell/WindowHelpers.h"

#include <algorithm>
#include <cstdarg>
#include <ctime>

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/Format.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"

namespace ui::shell {

namespace win = platform::win;

namespace {
constexpr const char* kSection = "WindowPositions";
// The most an edit's hint holds, in bytes of UTF-8.
constexpr size_t kCueBannerLimit = 253;
}  // namespace

int AppMessageBox(win::HWND owner, const std::string& text, const char* caption, win::UINT style) {
    return win::MessageBox(owner, text, caption != nullptr ? caption : TALMO_PRODUCT_NAME, style);
}

int AppMessageBoxRemembered(win::HWND owner, const std::string& text, const char* caption, win::UINT style,
                            const std::string& key, int keptAnswer) {
    constexpr const char* kMemory = "MessageBoxMemory";
    auto& log = Tav::Ng::LogTrace::CLogTraceFacade::GetInstance();
    const int kept = static_cast<int>(AppProfileReadDword(kMemory, key, 0));
    if (kept != 0 && (keptAnswer == 0 || kept == keptAnswer)) {
        log.LogFormat("MessageBox - %s: the kept answer %d, not asked", key.c_str(), kept);
        return kept;
    }
    bool keep = false;
    const int answer = win::MessageBox(owner, text, caption != nullptr ? caption : TALMO_PRODUCT_NAME,
                                       style | win::MB_DONOTASKAGAIN, &keep);
    if (keep && answer > 0 && (keptAnswer == 0 || answer == keptAnswer)) {
        AppProfileWriteDword(kMemory, key, static_cast<uint32_t>(answer));
        log.LogFormat("MessageBox - %s: the answer %d is kept", key.c_str(), answer);
    }
    return answer;
}

void SaveWindowPosition(win::HWND window, const std::string& name, bool withSize) {
    win::RECT r{};
    if (!win::IsWindow(window) || !win::GetWindowRect(window, &r)) return;
    AppProfileWriteDword(kSection, name + "X", static_cast<uint32_t>(r.left));
    AppProfileWriteDword(kSection, name + "Y", static_cast<uint32_t>(r.top));
    if (!withSize) return;
    AppProfileWriteDword(kSection, name + "DX", static_cast<uint32_t>(r.right - r.left));
    AppProfileWriteDword(kSection, name + "DY", static_cast<uint32_t>(r.bottom - r.top));
}

bool RestoreWindowPosition(win::HWND window, const std::string& name, bool withSize,
                           const platform::gdi::SIZE* minimum) {
    if (!win::IsWindow(window)) return false;
    uint32_t x = 0, y = 0, dx = 0, dy = 0;
    const bool hasPlace =
        AppProfileQueryDword(kSection, name + "X", x) && AppProfileQueryDword(kSection, name + "Y", y);
    const bool hasSize =
        withSize && AppProfileQueryDword(kSection, name + "DX", dx) && AppProfileQueryDword(kSection, name + "DY", dy);
    if (!hasPlace) return false;
    const int left = static_cast<int32_t>(x), top = static_cast<int32_t>(y);
    int width = 0, height = 0;
    if (hasSize) {
        width = static_cast<int>(std::min<uint32_t>(dx, 1 << 15));
        height = static_cast<int>(std::min<uint32_t>(dy, 1 << 15));
        if (minimum != nullptr) {
            width = std::max(width, static_cast<int>(minimum->cx));
            height = std::max(height, static_cast<int>(minimum->cy));
        }
    } else {
        win::RECT r{};
        win::GetWindowRect(window, &r);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    win::MoveWindow(window, left, top, width, height, 1);
    win::SendMessage(window, win::WM_USER + 2, 0, 0);
    return true;
}

void MoveWindowToWindow(win::HWND window, win::HWND reference) {
    if (!win::IsWindow(window) || !win::IsWindow(reference)) return;
    win::RECT r{}, to{};
    win::GetWindowRect(window, &r);
    win::GetWindowRect(reference, &to);
    win::MoveWindow(window, to.left, to.top, r.right - r.left, r.bottom - r.top, 1);
    win::SendMessage(window, win::WM_USER + 2, 0, 0);
}

std::string GetControlText(win::HWND control) {
    const auto length = static_cast<size_t>(win::SendMessage(control, win::WM_GETTEXTLENGTH, 0, 0));
    std::string text(length + 1, '\0');
    const auto copied = static_cast<size_t>(
        win::SendMessage(control, win::WM_GETTEXT, text.size(), reinterpret_cast<win::LPARAM>(text.data())));
    text.resize(std::min(copied, length));
    return text;
}

void SetWindowTextIfChanged(win::HWND window, const std::string& text) {
    if (GetControlText(window) == text) return;
    win::SendMessage(window, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
}

void SetWindowTextFormatted(win::HWND window, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = platform::text::FormatV(format, args);
    va_end(args);
    SetWindowTextIfChanged(window, text);
}

namespace {

// The dialog's child of that id: by the id the window was given, else by
// the one its control was made with.
win::HWND DialogItem(win::HWND dialog, int id) {
    if (const win::HWND item = win::GetDlgItem(dialog, id)) return item;
    for (const win::HWND child : win::GetChildWindows(dialog))
        if (win::GetControlId(child) == id) return child;
    return nullptr;
}

}  // namespace

namespace detail {

bool FormatDlgItemTextChecked(win::HWND dialog, int id, const char* conversions, ...) {
    const win::HWND control = DialogItem(dialog, id);
    if (control == nullptr) return false;
    const std::string format = GetControlText(control);
    std::string found;
    if (!GetFormatConversions(format, found) || found != conversions) return false;
    va_list args;
    va_start(args, conversions);
    const std::string text = platform::text::FormatV(format.c_str(), args);
    va_end(args);
    SetWindowTextIfChanged(control, text);
    return true;
}

}  // namespace detail

namespace {

constexpr int kFirstYear = 1900;
constexpr int kDroppedItems = 13;

void AddItem(win::HWND box, const std::string& text) {
    win::SendMessage(box, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
}

// The box drops down the given number of items below its field.
void DropDownItems(win::HWND box, int items) {
    win::RECT r{};
    if (!win::GetWindowRect(box, &r)) return;
    const win::HWND parent = win::GetParent(box);
    win::POINT topLeft{r.left, r.top};
    if (parent != nullptr) win::ScreenToClient(parent, &topLeft);
    const auto itemHeight = static_cast<int>(win::SendMessage(box, win::CB_GETITEMHEIGHT, 0, 0));
    const int height = itemHeight * items + (r.bottom - r.top) + 2;
    win::MoveWindow(box, topLeft.x, topLeft.y, r.right - r.left, height, 1);
}

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

bool IsRealDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

int Selection(win::HWND box) { return static_cast<int>(win::SendMessage(box, win::CB_GETCURSEL, 0, 0)); }

}  // namespace

void FillDateCombos(win::HWND day, win::HWND month, win::HWND year, const TComboDate& date) {
    AddItem(day, "dd");
    for (int d = 1; d <= 31; ++d) AddItem(day, std::to_string(d));
    AddItem(month, "mm");
    for (uint32_t m = 0; m < 12; ++m) AddItem(month, LoadTranslatedString(775 + m));
    AddItem(year, "yyyy");
    const int lastYear = CurrentYear() - 14;
    for (int y = kFirstYear; y <= lastYear; ++y) AddItem(year, std::to_string(y));
    const bool none = date == TComboDate{};
    const bool listed = date.year >= kFirstYear && date.year <= lastYear && IsRealDate(date.year, date.month, date.day);
    const bool select = !none && listed;
    win::SendMessage(day, win::CB_SETCURSEL, static_cast<win::WPARAM>(select ? date.day : 0), 0);
    win::SendMessage(month, win::CB_SETCURSEL, static_cast<win::WPARAM>(select ? date.month : 0), 0);
    win::SendMessage(year, win::CB_SETCURSEL, static_cast<win::WPARAM>(select ? date.year - (kFirstYear - 1) : 0), 0);
    for (const win::HWND box : {day, month, year}) DropDownItems(box, kDroppedItems);
}

TComboDate GetDateFromCombos(win::HWND day, win::HWND month, win::HWND year) {
    const int d = Selection(day), m = Selection(month), y = Selection(year);
    if (d <= 0 || m <= 0 || y <= 0) return {};
    const TComboDate date{y + kFirstYear - 1, m, d};
    return IsRealDate(date.year, date.month, date.day) ? date : TComboDate{};
}

std::string CueBannerText(const std::string& text) {
    std::string hint = " " + text;
    if (hint.size() <= kCueBannerLimit) return hint;
    size_t end = kCueBannerLimit;
    // Never inside a UTF-8 sequence: back to the start of the character.
    while (end > 0 && (static_cast<unsigned char>(hint[end]) & 0xC0) == 0x80) --end;
    hint.resize(end);
    return hint;
}

void SetEditCueBanner(win::HWND edit, const std::string& text) {
    const std::string hint = CueBannerText(text);
    win::SendMessage(edit, win::EM_SETCUEBANNER, 0, reinterpret_cast<win::LPARAM>(hint.c_str()));
}

void SetChildEditCueBanner(win::HWND control, const std::string& text) {
    const std::vector<win::HWND> children = win::GetChildWindows(control);
    if (!children.empty()) SetEditCueBanner(children.front(), text);
}

}  // namespace ui::shell

#pragma once
// Helper functions of the user interface that work on windows: message
// boxes with the product's caption, window positions kept in the section
// "WindowPositions" of the user's profile, texts of controls and the grey
// hint text (cue banner) of edits.
#include <string>
#include <type_traits>

#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

namespace ui::shell {

// A message box; the product name is the caption when none is given.
int AppMessageBox(platform::win::HWND owner, const std::string& text, const char* caption, platform::win::UINT style);
// A message box that offers not to ask again: an answer given with the box
// checked is kept under `key` of the profile's "MessageBoxMemory" and
// returned from then on without asking. With `keptAnswer` (a button id)
// only that answer is kept: a question whose other answers would leave
// the user no way to do what he asked for.
int AppMessageBoxRemembered(platform::win::HWND owner, const std::string& text, const char* caption,
                            platform::win::UINT style, const std::string& key, int keptAnswer = 0);

// name + "X", "Y" (and with the size "DX", "DY") of the window's rectangle.
void SaveWindowPosition(platform::win::HWND window, const std::string& name, bool withSize);
// True when a stored position was set: with the size all four values
// (width and height raised to `minimum` when given), else X and Y with the
// window's current size. The window is then sent WM_USER + 2.
bool RestoreWindowPosition(platform::win::HWND window, const std::string& name, bool withSize,
                           const platform::gdi::SIZE* minimum);
// Moves the window to the reference window's top-left corner (its size
// kept) and sends it WM_USER + 2; nothing unless both are windows.
void MoveWindowToWindow(platform::win::HWND window, platform::win::HWND reference);

// A control's text through its messages, and setting it only when it differs.
std::string GetControlText(platform::win::HWND control);
void SetWindowTextIfChanged(platform::win::HWND window, const std::string& text);
void SetWindowTextFormatted(platform::win::HWND window, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The dialog control's own text used as the printf format of the arguments,
// and the result set as its text. The text may come from a translation, so
// it is used only when its conversions take exactly these arguments' types
// (see GetFormatConversions); otherwise the control keeps its text and the
// result is false.
template <typename... Args>
bool FormatDlgItemText(platform::win::HWND dialog, int id, Args... args);

// The birth-date boxes: "dd" and 1 to 31, "mm" and the months (texts 775 to
// 786), "yyyy" and 1900 to this year minus 14; each selects the date's part,
// or its first entry for 1900-01-01 (no date), and drops down 13 items.
struct TComboDate {
    int year = 1900;
    int month = 1;  // 1 to 12
    int day = 1;
    bool operator==(const TComboDate&) const = default;
};
void FillDateCombos(platform::win::HWND day, platform::win::HWND month, platform::win::HWND year,
                    const TComboDate& date);
// The selected date; 1900-01-01 when a box is at its first entry or has no
// selection, or the date does not exist (30 February).
TComboDate GetDateFromCombos(platform::win::HWND day, platform::win::HWND month, platform::win::HWND year);

// The hint an edit shows while empty and unfocused: a blank, then the
// text, cut at a character boundary to what an edit holds (any length is
// safe).
std::string CueBannerText(const std::string& text);
void SetEditCueBanner(platform::win::HWND edit, const std::string& text);
// The same on the control's first child (the edit of a combo box).
void SetChildEditCueBanner(platform::win::HWND control, const std::string& text);

namespace detail {

// The conversion class (as GetFormatConversions names it) of one argument.
template <typename T>
std::string FormatClass() {
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, char>)
        return "c,";
    else if constexpr (std::is_floating_point_v<U>)
        return "f,";
    else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>)
        return "s,";
    else if constexpr (std::is_pointer_v<U>)
        return "p,";
    else {
        static_assert(std::is_integral_v<U>, "printf takes numbers, characters, texts and pointers");
        constexpr bool isLong = std::is_same_v<U, long> || std::is_same_v<U, unsigned long>;
        constexpr bool isLongLong = std::is_same_v<U, long long> || std::is_same_v<U, unsigned long long>;
        const char* length = isLongLong ? "ll" : isLong ? "l" : "";
        return std::string(length) + (std::is_signed_v<U> ? "d," : "u,");
    }
}

bool FormatDlgItemTextChecked(platform::win::HWND dialog, int id, const char* conversions, ...);

}  // namespace detail

template <typename... Args>
bool FormatDlgItemText(platform::win::HWND dialog, int id, Args... args) {
    return detail::FormatDlgItemTextChecked(dialog, id, (std::string() + ... + detail::FormatClass<Args>()).c_str(),
                                            args...);
}

}  // namespace ui::shell

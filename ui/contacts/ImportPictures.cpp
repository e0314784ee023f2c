#include "ui/contacts/ImportPictures.h"

#include <mutex>
#include <string>

#include "platform/win/DrawnResources.h"
#include "platform/win/controls/PlainLook.h"

namespace ui::contacts {

using namespace platform::gdi;
namespace look = platform::win::look;

namespace {

constexpr COLORREF kPictureWhite = RGB(0xFF, 0xFF, 0xFF);

// The other program's question as a small window on the page's background.
void Card(CDC& dc, const std::string& title) {
    dc.FillSolidRect(0, 0, kAccessPictureWidth, kAccessPictureHeight, look::kWindowBackground);
    look::RoundRect(dc, RECT{4, 4, kAccessPictureWidth - 4, kAccessPictureHeight - 4}, 6, kPictureWhite, look::kBorder);
    look::RoundRect(dc, RECT{5, 5, kAccessPictureWidth - 5, 30}, 5, look::kBrand, look::kNoColour, 0);
    dc.FillSolidRect(5, 22, kAccessPictureWidth - 10, 8, look::kBrand);
    look::Text(dc, title, RECT{16, 5, kAccessPictureWidth - 16, 30}, kPictureWhite);
}

void Button(CDC& dc, const RECT& rect, const std::string& text, bool primary) {
    look::RoundRect(dc, rect, 4, primary ? look::kPrimary : kPictureWhite, primary ? look::kNoColour : look::kBorder,
                    primary ? 0 : 1);
    look::Text(dc, text, rect, primary ? kPictureWhite : look::kText, nullptr, DT_CENTER);
}

// A numbered step's badge.
void Badge(CDC& dc, int y, const char* number) {
    look::Circle(dc, 26, y, 9, look::kPrimary, look::kNoColour);
    look::Text(dc, number, RECT{17, y - 9, 35, y + 9}, kPictureWhite, nullptr, DT_CENTER);
}

// A shield with a check mark, and "Allow access" as the one to press.
void SkypeQuestion(CDC& dc) {
    Card(dc, "Skype");
    look::Circle(dc, 40, 66, 17, look::kPrimary, look::kNoColour);
    look::CheckMark(dc, RECT{31, 57, 49, 75}, kPictureWhite);
    look::Text(dc, "Another program wants", RECT{68, 46, 252, 64}, look::kText);
    look::Text(dc, "to use Skype.", RECT{68, 64, 252, 82}, look::kSecondaryText);
    Button(dc, RECT{68, 94, 138, 118}, "Deny", false);
    Button(dc, RECT{146, 94, 252, 118}, "Allow access", true);
}

// The three steps: the box ticked, the minutes chosen, "Yes".
void OutlookQuestion(CDC& dc) {
    Card(dc, "Outlook");
    Badge(dc, 48, "1");
    look::CheckBoxMark(dc, RECT{44, 39, 44 + look::kCheckHeight, 39 + look::kCheckHeight}, look::kChecked);
    look::Text(dc, "Allow access", RECT{68, 39, 252, 57}, look::kText);
    Badge(dc, 78, "2");
    const RECT field = look::FieldFrame(dc, RECT{44, 67, 160, 89}, look::kNormal, 4);
    look::Text(dc, "10 minutes", RECT{field.left + 6, field.top, field.right - 18, field.bottom}, look::kText);
    look::Chevron(dc, RECT{field.right - 18, field.top, field.right - 2, field.bottom}, look::Direction::Down,
                  look::kSecondaryText);
    Badge(dc, 108, "3");
    Button(dc, RECT{44, 97, 120, 119}, "Yes", true);
}

}  // namespace

void EnsureImportPictures() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::win::RegisterDrawnPng(kSkypeAccessPicture, kAccessPictureWidth, kAccessPictureHeight, SkypeQuestion);
        platform::win::RegisterDrawnPng(kOutlookAccessPicture, kAccessPictureWidth, kAccessPictureHeight,
                                        OutlookQuestion);
    });
}

}  // namespace ui::contacts

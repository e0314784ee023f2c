#include "ui/skin/dialog/SkinControls.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/win/controls/ControlMessages.h"
#include "ui/combos/SkinCombos.h"
#include "ui/combos/SkinEditW.h"
#include "ui/controls/SkinButton2.h"
#include "ui/controls/SkinCheck.h"
#include "ui/controls/SkinEdit.h"
#include "ui/controls/SkinHtml.h"
#include "ui/controls/SkinHyperlink.h"
#include "ui/controls/SkinListCtrl.h"
#include "ui/controls/SkinProgressCtrl.h"

namespace ui::skin {

namespace win = platform::win;
namespace combos = ui::combos;
namespace gdi = platform::gdi;
using Element = CSkinDialog::TSkinElement;

namespace {

// ------------------------------------------------------------- making

template <typename T>
std::unique_ptr<win::CWindow> MakeWithText(const TTemplateControl& t) {
    auto control = std::make_unique<T>();
    if (!control->Create(t.style, t.rect, t.parent, t.id, t.text)) return nullptr;
    return control;
}

template <typename T>
std::unique_ptr<win::CWindow> MakeWithoutText(const TTemplateControl& t) {
    auto control = std::make_unique<T>();
    if (!control->Create(t.style, t.rect, t.parent, t.id)) return nullptr;
    return control;
}

template <typename T>
std::unique_ptr<win::CWindow> MakeWithExStyle(const TTemplateControl& t) {
    auto control = std::make_unique<T>();
    if (!control->Create(t.style, t.exStyle, t.rect, t.parent, t.id)) return nullptr;
    return control;
}

// The Unicode edit makes its own window in the dialog.
std::unique_ptr<win::CWindow> MakeEditW(const TTemplateControl& t) {
    auto control = std::make_unique<combos::CSkinEditW>(t.parent);
    if (control->m_hWnd == nullptr) return nullptr;
    return control;
}

// The text and HTML controls that come with the dialog's own windows.
std::unique_ptr<win::CWindow> MakeText(const TTemplateControl& t) {
    auto control = std::make_unique<controls::CSkinText>();
    if (!control->Create(t.text, t.style, t.rect, t.parent)) return nullptr;
    return control;
}

std::unique_ptr<win::CWindow> MakeHtml(const TTemplateControl& t) {
    auto control = std::make_unique<controls::CSkinHtml>();
    if (!control->Create(t.style, t.rect, t.parent, t.text)) return nullptr;
    return control;
}

// ---------------------------------------------------------- styling

void Move(win::CWindow* window, const TPlacement& p) {
    if (window != nullptr && window->m_hWnd != nullptr) win::MoveWindow(window->m_hWnd, p.x, p.y, p.w, p.h, 1);
}

template <typename T>
T* As(const Element& record) {
    return dynamic_cast<T*>(record.Window());
}

// The font file's bytes ("" when the element names none or it is missing).
std::string FontBytes(CSkinDialog& dialog, const Element& record) {
    std::string bytes;
    if (!record.fontFile.empty()) dialog.ReadSkinItem(record.fontFile, bytes);
    return bytes;
}

bool LoadImage(CSkinDialog& dialog, const std::string& name, controls::CGdiImage* image) {
    return dialog.LoadSkinPicture(name, *image);
}

void StyleButton(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    auto* button = As<controls::CSkinButton2>(record);
    if (button == nullptr) return;
    controls::CGdiImage normal, pressed, disabled;
    const bool hasNormal = LoadImage(dialog, record.bitmap, &normal);
    const bool hasPressed = LoadImage(dialog, record.pressedBitmap, &pressed);
    const bool hasDisabled = LoadImage(dialog, record.disabledBitmap, &disabled);
    dialog.RegisterFontFile(record);
    // Without its picture the button is drawn as a plain push button.
    win::SendMessage(button->m_hWnd, win::BM_SETSTYLE, hasNormal ? win::BS_OWNERDRAW : win::BS_PUSHBUTTON, 1);
    button->SetImages(hasNormal ? &normal : nullptr, hasPressed ? &pressed : nullptr, hasDisabled ? &disabled : nullptr,
                      controls::CSkinButton2::kSkinTransparent);
    button->SetTextLocation(record.textLocation);
    button->SetTextMargins(record.horizontalTextMargin, record.verticalTextMargin);
    button->SetCaption(record.text);
    auto colour = [](bool has, COLORREF c) { return has ? std::optional<COLORREF>(c) : std::nullopt; };
    button->SetTextColors(colour(record.hasTextColor1, record.textColor1),
                          colour(record.hasTextColor2, record.textColor2),
                          colour(record.hasHoverColor, record.hoverTextColor));
    button->SetFontName(record.fontName);
    button->SetFontSizes(record.fontSize,
                         record.fontSizePressed != -1 ? std::optional<int>(record.fontSizePressed) : std::nullopt);
    button->SetFixText(record.fixText);
    button->SetHandCursor(record.handCursor);
    if (hasNormal) {
        // The picture gives the size.
        win::MoveWindow(button->m_hWnd, p.x, p.y, normal.GetWidth(), normal.GetHeight(), 1);
    } else {
        Move(button, p);
    }
}

void StyleEdit(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    auto* edit = As<controls::CSkinEdit>(record);
    if (edit == nullptr) return;
    dialog.RegisterFontFile(record);
    const std::string font = FontBytes(dialog, record);
    edit->SetSkinFont(font.empty() ? nullptr : font.data(), static_cast<uint32_t>(font.size()), record.fontName,
                      record.fontSize);
    edit->SetBkColor(record.bkColor1);
    edit->SetTextColor(record.textColor1);
    Move(edit, p);
}

void StyleList(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    (void)dialog;
    auto* list = As<controls::CSkinListCtrl>(record);
    if (list == nullptr) return;
    list->ShowColumnHeader(record.caption);
    list->ResetColors();
    if (record.bkColor1 == record.bkColor2 && record.textColor1 == record.textColor2)
        list->SetColors(record.textColor1, record.bkColor1);
    else
        list->SetAlternatingColors(record.textColor1, record.bkColor1, record.textColor2, record.bkColor2);
    list->SetSelectionColors(record.selectedTextColor, record.selectedBkColor);
    list->SetSkinFont(nullptr, 0, record.fontName, record.fontSize);
    list->SetItemHeight(record.itemHeight);
    Move(list, p);
    ShareListColumns(list);
}

// The lists that come with the main window's pages: shown in the system
// colours and placed.
void StyleCallList(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    (void)dialog;
    win::CWindow* window = record.Window();
    if (window == nullptr || window->m_hWnd == nullptr) return;
    win::ShowWindow(window->m_hWnd, win::SW_SHOW);
    if (auto* list = As<controls::CSkinListCtrl>(record)) list->ResetColors();
    Move(window, p);
}

void StyleContactList(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    (void)dialog;
    Move(record.Window(), p);
}

void StyleMoveOnly(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    (void)dialog;
    Move(record.Window(), p);
}

void StyleProgress(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    (void)dialog;
    auto* bar = As<controls::CSkinProgressCtrl>(record);
    if (bar == nullptr) return;
    bar->SetBkColor(record.bkColor1);
    bar->SetOrientation(record.orientation);
    Move(bar, p);
    if (record.hasTextColor1 && record.hasTextColor2 && record.hasTextColor3)
        bar->SetColors(record.textColor1, record.textColor2, record.textColor3);
    else if (record.hasTextColor1 && record.hasTextColor2)
        bar->SetColors(record.textColor1, record.textColor2);
    else if (record.hasTextColor1)
        bar->SetColors(record.textColor1);
    else
        bar->SetColors();
}

void StyleSlider(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    (void)dialog;
    auto* slider = As<controls::CSkinSliderCtrl>(record);
    if (slider == nullptr) return;
    slider->SetBkColor(record.bkColor1);
    slider->SetOrientation(record.orientation);
    Move(slider, p);
}

void StyleStatic(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    auto* label = As<controls::CSkinStatic>(record);
    if (label == nullptr) return;
    dialog.RegisterFontFile(record);
    const std::string font = FontBytes(dialog, record);
    label->SetSkinFont(font.empty() ? nullptr : font.data(), static_cast<uint32_t>(font.size()), record.fontName,
                       record.fontSize);
    label->SetBkColor(record.bkColor1);
    label->SetTextColor(record.textColor1);
    Move(label, p);
}

void StyleStaticV2(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    dialog.RegisterFontFile(record);
    Move(record.Window(), p);
}

void StyleRadio(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    auto* radio = As<controls::CSkinRadio>(record);
    if (radio == nullptr) return;
    dialog.RegisterFontFile(record);
    radio->SetFontName(record.fontName);
    radio->SetBkColor(record.bkColor1);
    radio->SetTextColor(record.textColor1);
    Move(radio, p);
}

void StyleCheck(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    auto* check = As<controls::CSkinCheck>(record);
    if (check == nullptr) return;
    dialog.RegisterFontFile(record);
    if (!record.text.empty()) check->SetText(record.text);
    check->SetFontName(record.fontName);
    check->SetBkColor(record.bkColor1);
    check->SetTextColor(record.textColor1);
    Move(check, p);
}

// The framed combos: colours and border, then placed.
template <typename T>
void StyleFramedCombo(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    (void)dialog;
    auto* combo = As<T>(record);
    if (combo == nullptr) return;
    combo->SetBkColor(record.bkColor1);
    combo->SetTextColor(record.textColor1);
    combo->SetBorderColor(record.bkColor2);
    Move(combo, p);
}

// The flat combo, the date picker and the Unicode edit: font and colours.
template <typename T>
void StyleFlat(CSkinDialog& dialog, Element& record, const TPlacement& p) {
    auto* control = As<T>(record);
    if (control == nullptr) return;
    dialog.RegisterFontFile(record);
    const std::string font = FontBytes(dialog, record);
    control->SetSkinFont(font.empty() ? nullptr : font.data(), static_cast<uint32_t>(font.size()), record.fontName,
                         record.fontSize);
    control->SetBkColor(record.bkColor1);
    control->SetTextColor(record.textColor1);
    Move(control, p);
}

// One row per element type whose control the dialog makes.
const TSkinControlType kSkinControlTypes[] = {
    {kSkinButton, MakeWithText<controls::CSkinButton2>, StyleButton},
    {kSkinEditBox, MakeWithText<controls::CSkinEdit>, StyleEdit},
    {kSkinTextBox, MakeWithText<controls::CSkinEdit>, StyleEdit},
    {kSkinList, MakeWithoutText<controls::CSkinListCtrl>, StyleList},
    // Stand-ins until the contact, active-call and call-history lists exist.
    {kSkinContactList, MakeWithoutText<controls::CSkinListCtrl>, StyleContactList},
    {kSkinActiveCallList, MakeWithoutText<controls::CSkinListCtrl>, StyleCallList},
    {kSkinCallHistoryList, MakeWithoutText<controls::CSkinListCtrl>, StyleCallList},
    {kSkinHyperlink, MakeWithText<controls::CSkinHyperlink>, StyleMoveOnly},
    {kSkinProgress, MakeWithoutText<controls::CSkinProgressCtrl>, StyleProgress},
    {kSkinSlider, MakeWithoutText<controls::CSkinSliderCtrl>, StyleSlider},
    {kSkinStatic, MakeWithText<controls::CSkinStatic>, StyleStatic},
    {kSkinStaticV2, MakeWithText<controls::CSkinStaticV2>, StyleStaticV2},
    {kSkinRadio, MakeWithText<controls::CSkinRadio>, StyleRadio},
    {kSkinCheck, MakeWithText<controls::CSkinCheck>, StyleCheck},
    {kSkinComboBox, MakeWithoutText<combos::CSkinCombo>, StyleFramedCombo<combos::CSkinCombo>},
    {kSkinCountryPrefixComboBox, MakeWithoutText<combos::CSkinCountryPrefixCombo>,
     StyleFramedCombo<combos::CSkinCountryPrefixCombo>},
    {kSkinComboBoxV2, MakeWithExStyle<combos::CSkinComboV2>, StyleFlat<combos::CSkinComboV2>},
    {kSkinDateTime, MakeWithExStyle<combos::CSkinDateTimePicker>, StyleFlat<combos::CSkinDateTimePicker>},
    {kSkinEditBoxW, MakeEditW, StyleFlat<combos::CSkinEditW>, true},
    {kSkinTextBoxW, MakeEditW, StyleFlat<combos::CSkinEditW>, true},
    // The dialog registers its own text and HTML windows; these make the
    // ones a skin names.
    {kSkinText, MakeText, StyleMoveOnly},
    {kSkinHtml, MakeHtml, StyleMoveOnly},
};

// The style a control the skin names is made with, beside WS_CHILD; the
// types missing here are never made by the skin.
struct TNamedStyle {
    int32_t type;
    win::DWORD style;
};
constexpr TNamedStyle kNamedStyles[] = {
    {kSkinButton, win::WS_TABSTOP | win::BS_PUSHBUTTON},
    {kSkinEditBox, win::WS_TABSTOP | win::ES_AUTOHSCROLL},
    {kSkinTextBox, win::WS_TABSTOP | win::ES_AUTOHSCROLL},
    {kSkinComboBox, win::WS_TABSTOP | win::CBS_DROPDOWN},
    {kSkinList, win::WS_TABSTOP | win::LVS_REPORT},
    {kSkinHyperlink, 0},
    {kSkinProgress, 0},
    {kSkinSlider, win::WS_TABSTOP},
    {kSkinStatic, win::SS_LEFT},
    {kSkinStaticV2, win::SS_LEFT},
    {kSkinComboBoxV2, win::WS_TABSTOP | win::CBS_DROPDOWN},
    {kSkinDateTime, win::WS_TABSTOP},
    {kSkinRadio, win::WS_TABSTOP | win::BS_AUTORADIOBUTTON},
    {kSkinText, 0},
    {kSkinHtml, 0},
    {kSkinCountryPrefixComboBox, win::WS_TABSTOP | win::CBS_DROPDOWNLIST},
    {kSkinCheck, win::WS_TABSTOP | win::BS_AUTOCHECKBOX},
    {kSkinEditBoxW, 0},
    {kSkinTextBoxW, 0},
};

}  // namespace

const TSkinControlType* FindSkinControlType(int32_t type) {
    for (const TSkinControlType& row : kSkinControlTypes)
        if (row.type == type) return &row;
    return nullptr;
}

std::unique_ptr<win::CWindow> MakeSkinNamedControl(int32_t type, win::HWND parent, int controlId) {
    const TSkinControlType* row = FindSkinControlType(type);
    const auto named = std::find_if(std::begin(kNamedStyles), std::end(kNamedStyles),
                                    [type](const TNamedStyle& n) { return n.type == type; });
    if (row == nullptr || named == std::end(kNamedStyles) || parent == nullptr) return nullptr;
    TTemplateControl t;
    // Shown by the placement once the skin has configured it.
    t.style = win::WS_CHILD | named->style;
    t.parent = parent;
    t.id = controlId;
    std::unique_ptr<win::CWindow> control = row->make(t);
    if (control && control->m_hWnd != nullptr) win::SetDlgCtrlID(control->m_hWnd, controlId);
    return control;
}

void ApplySkinNamedText(const Element& record, const std::string& viewPath) {
    win::CWindow* window = record.Window();
    if (window == nullptr || window->m_hWnd == nullptr) return;
    if (auto* link = As<controls::CSkinHyperlink>(record)) {
        if (!record.hyperlink.empty()) link->SetURL(record.hyperlink);
        if (!record.text.empty()) link->SetLinkText(record.text);
        return;
    }
    // The text and HTML windows read their look from the skin themselves.
    if (auto* text = As<controls::CSkinText>(record)) text->LoadFromSkin(viewPath + "/text", record.id);
    if (auto* html = As<controls::CSkinHtml>(record)) html->LoadFromSkin(viewPath + "/html", record.id);
    switch (record.type) {
        // These take their captions as registered ones do, or show none.
        case kSkinButton:
        case kSkinCheck:
        case kSkinComboBox:
        case kSkinCountryPrefixComboBox:
        case kSkinComboBoxV2:
        case kSkinList:
        case kSkinProgress:
        case kSkinSlider:
        case kSkinDateTime:
            return;
        default:
            if (!record.text.empty())
                win::SendMessage(window->m_hWnd, win::WM_SETTEXT, 0,
                                 reinterpret_cast<win::LPARAM>(record.text.c_str()));
            return;
    }
}

void ShareListColumns(win::CWindow* window) {
    auto* list = dynamic_cast<controls::CSkinListCtrl*>(window);
    if (list == nullptr || list->m_hWnd == nullptr) return;
    int count = 0;
    while (win::SendMessage(list->m_hWnd, win::LVM_GETCOLUMNWIDTH, static_cast<win::WPARAM>(count), 0) > 0) ++count;
    // A new placement starts the widths afresh (a second placement must not
    // leave the first one's widths for the resize to scale).
    list->ColumnWidths().clear();
    if (count == 0) return;
    gdi::RECT client{};
    win::GetClientRect(list->m_hWnd, &client);
    const int share = (client.right - client.left) / count;
    for (int i = 0; i < count; ++i) {
        win::SendMessage(list->m_hWnd, win::LVM_SETCOLUMNWIDTH, static_cast<win::WPARAM>(i), share);
        list->ColumnWidths().push_back(static_cast<unsigned>(
            win::SendMessage(list->m_hWnd, win::LVM_GETCOLUMNWIDTH, static_cast<win::WPARAM>(i), 0)));
    }
}

void ScaleListColumns(win::CWindow* window, double factor) {
    auto* list = dynamic_cast<controls::CSkinListCtrl*>(window);
    if (list == nullptr || list->m_hWnd == nullptr) return;
    const std::vector<unsigned>& widths = list->ColumnWidths();
    for (size_t i = 0; i < widths.size(); ++i)
        win::SendMessage(list->m_hWnd, win::LVM_SETCOLUMNWIDTH, static_cast<win::WPARAM>(i),
                         static_cast<int>(widths[i] * factor));
}

}  // namespace ui::skin

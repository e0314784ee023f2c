#include "ui/chat/HistoryListCtrl.h"

#include <algorithm>
#include <cctype>

#include "chat/HistoryItemTexts.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/calls/ListPictures.h"
#include "ui/skin/SkinXml.h"

namespace ui::chat {

using namespace platform::win;
using platform::gdi::CDC;
using platform::gdi::COLORREF;
using platform::gdi::POINT;
using ui::calls::TListRow;

namespace {

const char* const kSkinPath = "//skin/View/View/list";
const char* const kSkinViewPath = "skin/view/view/list";
const char* const kSkinId = "CallList1";

int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

CHistoryListCtrl::CHistoryListCtrl() : CRowListCtrl(kClassName, kItemHeight, true) {}

CHistoryListCtrl::~CHistoryListCtrl() = default;

ui::controls::CGdiImage* CHistoryListCtrl::Icon(int slot) {
    if (slot < 0 || slot >= kImageSlots) return nullptr;
    const auto index = static_cast<size_t>(slot);
    if (!m_iconsTried[index]) {
        m_iconsTried[index] = true;
        ui::calls::LoadHistoryIcon(slot, m_icons[index]);
    }
    return m_icons[index].IsLoaded() ? &m_icons[index] : nullptr;
}

RECT CHistoryListCtrl::AreaRect(EArea area, int width) {
    switch (area) {
        case EArea::Title:
            return RECT{30, 2, width - 5, 20};
        case EArea::Subtitle:
            return RECT{30, 20, width - 5, 34};
        case EArea::Line3:
            return RECT{30, 34, width - 5, 48};
        case EArea::Line4:
            return RECT{30, 48, width - 5, 62};
        case EArea::Icon:
            return RECT{5, 7, 25, 27};
        default:
            return RECT{0, 0, width, kItemHeight};
    }
}

int CHistoryListCtrl::ContentOffset(const TItem& item) {
    // Title and time line always; the two detail lines when they hold text.
    const int bottom = !item.line4.empty() ? 62 : !item.line3.empty() ? 48 : 34;
    return (kItemHeight - (bottom - 2)) / 2 - 2;
}

int CHistoryListCtrl::TakeRepaintCount() {
    const int count = m_repaints;
    m_repaints = 0;
    return count;
}

// ----------------------------------------------------------------- items

CHistoryListCtrl::TItem* CHistoryListCtrl::AddItem(int32_t entryId) {
    auto item = std::make_unique<TItem>();
    item->data = entryId;
    TItem* added = item.get();
    AppendRow(std::move(item));
    return added;
}

CHistoryListCtrl::TItem* CHistoryListCtrl::GetItem(int index) const { return static_cast<TItem*>(RowAt(index)); }

CHistoryListCtrl::TItem* CHistoryListCtrl::FindItemByData(int32_t entryId) const {
    for (int i = 0; i < GetRowCount(); ++i)
        if (RowAt(i)->data == entryId) return GetItem(i);
    return nullptr;
}

CHistoryListCtrl::TItem* CHistoryListCtrl::GetNextSelectedItem(const TItem* item) const {
    const int at = item != nullptr ? IndexOf(item) : -1;
    for (int i = at < 0 ? 0 : at + 1; i < GetRowCount(); ++i)
        if (RowAt(i)->selected != 0) return GetItem(i);
    return nullptr;
}

int CHistoryListCtrl::GetSelectedCount() const {
    int count = 0;
    for (int i = 0; i < GetRowCount(); ++i) count += RowAt(i)->selected != 0 ? 1 : 0;
    return count;
}

void CHistoryListCtrl::DeleteItem(TItem* item) {
    if (item != nullptr) RemoveRowAt(IndexOf(item));
}

void CHistoryListCtrl::DeleteAllItems() { RemoveAllRows(); }

void CHistoryListCtrl::SortItems(bool ascending, int32_t key) {
    m_sortKey = key;
    const auto compare = [key](const TItem& a, const TItem& b) -> int64_t {
        if (key == 1) return 0;
        if (key == 2) return a.sortTime - b.sortTime;
        return CompareNoCase(a.title, b.title);
    };
    std::stable_sort(Rows().begin(), Rows().end(), [&](const auto& a, const auto& b) {
        const int64_t c = compare(static_cast<const TItem&>(*a), static_cast<const TItem&>(*b));
        return ascending ? c < 0 : c > 0;
    });
    RowsChanged();
}

CHistoryListCtrl::TItem* CHistoryListCtrl::HitTest(POINT point) const { return GetItem(HitIndex(point)); }

void CHistoryListCtrl::EnsureVisible(const TItem* item) { CRowListCtrl::EnsureVisible(IndexOf(item)); }

// --------------------------------------------------------------- setters

void CHistoryListCtrl::RepaintArea(TItem* item, EArea area) {
    // A detail line that comes or goes moves the whole content.
    const bool moves = area == EArea::Line3 || area == EArea::Line4;
    RECT part = AreaRect(moves ? EArea::Item : area, RowRect(0).right);
    const int dy = moves ? 0 : ContentOffset(*item);
    part.top += dy;
    part.bottom += dy;
    ++m_repaints;
    InvalidateRowPart(item, &part);
}

void CHistoryListCtrl::SetText(TItem* item, std::string TItem::*field, const std::string& text, EArea area) {
    if (item == nullptr || item->*field == text) return;
    item->*field = text;
    RepaintArea(item, area);
}

void CHistoryListCtrl::SetItemTitle(TItem* item, const std::string& text) {
    SetText(item, &TItem::title, text, EArea::Title);
}

void CHistoryListCtrl::SetItemSubtitle(TItem* item, const std::string& text, int64_t time) {
    if (item == nullptr || item->subtitle == text) return;
    item->sortTime = time;
    SetText(item, &TItem::subtitle, text, EArea::Subtitle);
}

void CHistoryListCtrl::SetItemLine3(TItem* item, const std::string& text) {
    SetText(item, &TItem::line3, text, EArea::Line3);
}

void CHistoryListCtrl::SetItemLine4(TItem* item, const std::string& text) {
    SetText(item, &TItem::line4, text, EArea::Line4);
}

void CHistoryListCtrl::SetItemImage(TItem* item, int32_t slot) {
    if (item == nullptr || item->image == slot) return;
    item->image = slot;
    RepaintArea(item, EArea::Icon);
}

void CHistoryListCtrl::SetItemAccountLink(TItem* item, bool accountLink) {
    if (item != nullptr) item->accountLink = accountLink;
}

void ApplyHistoryItemTexts(CHistoryListCtrl& list, CHistoryListCtrl::TItem* item, const THistoryItemTexts& texts) {
    if (item == nullptr) return;
    if (texts.title) list.SetItemTitle(item, *texts.title);
    if (texts.timeLine) list.SetItemSubtitle(item, *texts.timeLine, texts.timeKey);
    if (texts.detail) list.SetItemLine3(item, *texts.detail);
    if (texts.subDetail) list.SetItemLine4(item, *texts.subDetail);
    if (texts.icon) list.SetItemImage(item, *texts.icon);
    if (texts.logonLinks) list.SetItemAccountLink(item, *texts.logonLinks);
}

// ------------------------------------------------------------------ skin

void CHistoryListCtrl::SetDefaultColors() {
    m_background = look::kField;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CHistoryListCtrl::LoadSkin(ui::skin::CSkinXml& skin) {
    m_background = look::kField;
    COLORREF colour = 0;
    if (skin.GetColor(kSkinPath, kSkinId, "bkcolor", colour)) m_background = colour;
    CRowListCtrl::m_images.LoadFromSkin(skin, m_hWnd, kSkinViewPath, kSkinId);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

// --------------------------------------------------------------- drawing

bool CHistoryListCtrl::HitLink(TListRow& row, POINT point, std::string* href) const {
    TItem& item = static_cast<TItem&>(row);
    const platform::gdi::CPoint p(point.x, point.y);
    return item.line3Draw.HitTestLink(p, href) || item.line4Draw.HitTestLink(p, href);
}

bool CHistoryListCtrl::OpensAccountPage(const TListRow& row) const {
    return static_cast<const TItem&>(row).accountLink;
}

void CHistoryListCtrl::DrawRow(CDC& dc, TListRow& row, int index, const RECT& rect) {
    TItem& item = static_cast<TItem&>(row);
    const bool selected = item.selected != 0;
    FillRowBackground(dc, selected, index, rect);
    const int width = rect.right - rect.left;
    // Short entries sit in the middle of their row, not at its top.
    const int dy = ContentOffset(item);
    const auto at = [&](EArea area) {
        const RECT r = AreaRect(area, width);
        return RECT{rect.left + r.left, rect.top + dy + r.top, rect.left + r.right, rect.top + dy + r.bottom};
    };
    const COLORREF text = selected ? look::kSelectionText : look::kText;
    const COLORREF secondary = selected ? look::kSelectionText : look::kSecondaryText;
    look::Text(dc, item.title, at(EArea::Title), text, look::BoldBodyFont());
    look::Text(dc, item.subtitle, at(EArea::Subtitle), secondary, look::SecondaryFont());
    if (ui::controls::CGdiImage* image = Icon(item.image)) {
        const RECT icon = at(EArea::Icon);
        if (selected)
            look::Circle(dc, (icon.left + icon.right) / 2.0, (icon.top + icon.bottom) / 2.0, 11.5, look::kField,
                         look::kNoColour);
        image->DrawInRect(&dc, icon);
    }
    dc.SetTextColor(text);
    item.line3Draw.SetFont(look::SecondaryFont());
    item.line4Draw.SetFont(look::SecondaryFont());
    platform::gdi::CRect line3(at(EArea::Line3));
    item.line3Draw.Draw(&dc, item.line3, &line3, ui::controls::CHtmlDraw::kSingleLine);
    dc.SetTextColor(secondary);
    platform::gdi::CRect line4(at(EArea::Line4));
    item.line4Draw.Draw(&dc, item.line4, &line4, ui::controls::CHtmlDraw::kSingleLine);
    if (item.focused != 0 && GetFocus() == m_hWnd) look::FocusRing(dc, rect, 0);
}

}  // namespace ui::chat

#pragma once
// The list of the call list page ("HistoryListCtrl"): one item per entry of
// the history store, 64 px high, with an icon, a bold title, a time line and
// two lines of simple HTML whose links open on a click. The page adds the
// items, keeps the entry id as an item's data, fills the lines (see
// chat/HistoryItemTexts.h and ApplyHistoryItemTexts) and sorts them; the
// list tells it of selections and double clicks (ui/calls/RowListCtrl.h).
#include <array>
#include <cstdint>
#include <string>

#include "ui/calls/RowListCtrl.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/HtmlDraw.h"

struct THistoryItemTexts;
namespace ui::skin {
class CSkinXml;
}

namespace ui::chat {

class CHistoryListCtrl : public ui::calls::CRowListCtrl {
public:
    static constexpr const char* kClassName = "HistoryListCtrl";
    static constexpr int kItemHeight = 64;
    static constexpr int kImageSlots = 27;

    struct TItem : ui::calls::TListRow {
        std::string title;
        int64_t sortTime = 0;
        std::string subtitle;
        std::string line3;
        std::string line4;
        ui::controls::CHtmlDraw line3Draw;
        ui::controls::CHtmlDraw line4Draw;
        int32_t image = -1;
        bool accountLink = false;
    };

    CHistoryListCtrl();
    ~CHistoryListCtrl() override;

    TItem* AddItem(int32_t entryId);
    void SetItemTitle(TItem* item, const std::string& text);
    // Sets text and sort time only when the text differs.
    void SetItemSubtitle(TItem* item, const std::string& text, int64_t time);
    void SetItemLine3(TItem* item, const std::string& text);
    void SetItemLine4(TItem* item, const std::string& text);
    void SetItemImage(TItem* item, int32_t slot);
    void SetItemAccountLink(TItem* item, bool accountLink);
    static int32_t GetItemData(const TItem* item) { return item != nullptr ? item->data : -1; }
    TItem* GetItem(int index) const;
    int GetItemCount() const { return GetRowCount(); }
    TItem* FindItemByData(int32_t entryId) const;
    TItem* GetSelectedItem() const { return GetNextSelectedItem(nullptr); }
    TItem* GetNextSelectedItem(const TItem* item) const;
    int GetSelectedCount() const;
    void DeleteItem(TItem* item);
    void DeleteAllItems();
    // Key 1: the order stays; 2: by sort time; others: by title, ignoring
    // case. Items that compare equal keep their order.
    void SortItems(bool ascending, int32_t key);
    int32_t GetSortKey() const { return m_sortKey; }
    // The skin's "CallList1" list: background colour and pictures.
    void LoadSkin(ui::skin::CSkinXml& skin);
    void SetDefaultColors();
    TItem* HitTest(platform::gdi::POINT point) const;
    void EnsureVisible(const TItem* item);
    // Repaints asked for since the last call (tests).
    int TakeRepaintCount();

    enum class EArea { Title, Subtitle, Line3, Line4, Icon, Item };
    static platform::gdi::RECT AreaRect(EArea area, int width);
    // How far down an item's lines are drawn from their places in AreaRect:
    // the lines it has are centred in the row.
    static int ContentOffset(const TItem& item);

protected:
    void DrawRow(platform::gdi::CDC& dc, ui::calls::TListRow& row, int index, const platform::gdi::RECT& rect) override;
    bool HitLink(ui::calls::TListRow& row, platform::gdi::POINT point, std::string* href) const override;
    bool OpensAccountPage(const ui::calls::TListRow& row) const override;

private:
    void SetText(TItem* item, std::string TItem::*field, const std::string& text, EArea area);
    void RepaintArea(TItem* item, EArea area);
    // The icon of a slot, drawn at its first use: a list never shown holds
    // none (null when the slot has no icon).
    ui::controls::CGdiImage* Icon(int slot);

    std::array<ui::controls::CGdiImage, kImageSlots> m_icons;
    std::array<bool, kImageSlots> m_iconsTried{};
    int32_t m_sortKey = 0;
    int m_repaints = 0;
};

// Puts what the texts set into the item (the rest stays as it was).
void ApplyHistoryItemTexts(CHistoryListCtrl& list, CHistoryListCtrl::TItem* item, const THistoryItemTexts& texts);

}  // namespace ui::chat

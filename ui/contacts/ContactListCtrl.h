#pragma once
// The contact list control (window class "ContactListCtrl"): the items of
// CContactListModel drawn by CContactListPainter, with the search box, the
// scroll bar, the in-place name editors, selection, expansion, type-ahead,
// drag and drop between groups, and the messages that tell the hosting page
// what the user did. The control never changes a contact or a group itself:
// the page acts on its messages and pushes the result back into Model().
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/controls/Edit.h"
#include "platform/win/controls/SmallControls.h"
#include "ui/contacts/ContactListModel.h"
#include "ui/contacts/ContactListPainter.h"
#include "ui/controls/CustomCtrl.h"

namespace ui::contacts {

class CContactListCtrl;

// An edit whose keys the list sees first.
class CListChildEdit : public platform::win::CEdit {
public:
    using TFilter = std::function<bool(platform::win::UINT, platform::win::WPARAM)>;
    void SetFilter(TFilter filter) { m_filter = std::move(filter); }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    TFilter m_filter;
};

class CContactListCtrl : public ui::controls::CCustomCtrl, private IContactListView {
public:
    static constexpr const char* kClassName = "ContactListCtrl";
    static constexpr int kScrollBarId = 1000;
    static constexpr int kSearchBoxId = 1001;
    static constexpr int kValuesEditorId = 1446;
    static constexpr int kLabelsEditorId = 1447;
    static constexpr int kGroupEditorId = 1448;
    static constexpr int kScrollBarWidth = 14;
    // The in-place editors: what is typed there is theirs alone.
    static constexpr std::array<int, 3> EditorIds() { return {kValuesEditorId, kLabelsEditorId, kGroupEditorId}; }

    // The messages to the page (0: not sent). All are sent synchronously;
    // the pointers live only during the call.
    struct TNotifyTarget {
        platform::win::HWND window = nullptr;
        platform::win::UINT msgSmsIcon = 0;        // 0, TContactRef*
        platform::win::UINT msgChatIcon = 0;       // 0, TContactRef*
        platform::win::UINT msgNumber = 0;         // std::string* number, TContactRef*
        platform::win::UINT msgNumberIcon = 0;     // std::string* number, TContactRef*
        platform::win::UINT msgRenameContact = 0;  // TContactRef*, std::string* fields ("\r\n" between)
        platform::win::UINT msgRenameGroup = 0;    // int32_t* group number, std::string* name
        platform::win::UINT msgDropContact = 0;    // TContactRef*, int32_t* target group (0 top level)
        platform::win::UINT msgDropGroup = 0;      // int32_t* dragged group, int32_t* target group
    };

    // WM_NOTIFY code 0 to the parent: one of the four changes per message.
    struct NMITEMSTATE {
        platform::win::NMHDR hdr;
        TContactItem* item = nullptr;
        bool isGroup = false;
        bool collapsed = false;
        bool expanded = false;
        bool deselected = false;
        bool selected = false;
    };

    // Says that a selection across groups is refused (a message box owned by
    // the control unless replaced).
    using TRefusal = std::function<void(platform::win::HWND owner, const std::string& text)>;

    CContactListCtrl();
    ~CContactListCtrl() override;

    bool Create(const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                platform::win::DWORD style = platform::win::WS_CHILD | platform::win::WS_VISIBLE);
    void SetNotifyTarget(const TNotifyTarget& target) { m_target = target; }
    void SetRefusal(TRefusal refusal) { m_refusal = std::move(refusal); }
    void LoadSkin(const ui::skin::CSkinXml& skin);
    void SetBackgroundColor(platform::gdi::COLORREF colour);

    CContactListModel& Model() { return m_model; }
    CContactListPainter& Painter() { return m_painter; }

    // Ends any edit without committing, then empties the list.
    void DeleteAllItems();
    // Counting the own heights of the top-level items of the view: the first
    // item reaching below the scroll position (`partly`) or starting at or
    // below it, and the last ending above the list's bottom (or, `partly`,
    // reaching over it); -1 when none.
    int GetFirstVisibleIndex(bool partly) const;
    int GetLastVisibleIndex(bool partly) const;

    // Search box and filter.
    void ShowSearchBox(bool show);
    void SetFilter(const std::string& text);

    // Selection and expansion.
    void SelectItem(TContactItem* item, bool deselectOthers, bool redraw = true);
    void DeselectItem(TContactItem* item, bool redraw = true);
    void DeselectAll();
    void SetFocusItem(TContactItem* item, bool redraw = true);
    void ExpandItem(TContactItem* item, bool allowHeaders, bool allowContacts, bool redraw = true);
    void CollapseItem(TContactItem* item, bool redraw = true);
    void CollapseAllContacts();
    void CollapseAllGroups();
    void CollapseAll();
    int GetSelectedCount() const;
    TContactItem* GetFirstSelected() const;
    TContactItem* GetNextSelected(const TContactItem* after) const;
    TContactItem* GetFirstVisibleSelected() const;
    TContactItem* GetFocusItem() const;
    TContactItem* GetEditItem() const;
    bool ContainsItem(const TContactItem* item) const;
    bool IsGroupHot(const TContactItem* item) const;

    // Hit tests in client coordinates (the rectangles of the last painting).
    TContactItem* HitTest(platform::gdi::POINT point) const;
    bool HitTestSmsIcon(platform::gdi::POINT point) const;
    bool HitTestChatIcon(platform::gdi::POINT point) const;
    bool HitTestNumber(platform::gdi::POINT point, std::string& number) const;
    bool HitTestNumberIcon(platform::gdi::POINT point, std::string& number) const;

    // Keyboard order.
    TContactItem* GetNextItem(TContactItem* item, bool skipChildren) const;
    TContactItem* GetPrevItem(TContactItem* item, bool skipChildren) const;
    void EnsureVisible(TContactItem* item);

    void BeginEdit();
    void EndEdit(bool commit);
    bool IsDragging() const { return m_dragging; }
    int GetScrollPos() const { return m_scrollPos; }
    platform::gdi::CRect GetListRect() const;
    // The group editor (for the tests and the page's own keys).
    platform::win::HWND GetGroupEditor() const { return m_groupEditor.GetSafeHwnd(); }
    platform::win::HWND GetSearchBox() const { return m_searchBox.GetSafeHwnd(); }
    const std::string& GetTypeAhead() const { return m_typeAhead.text; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    struct TTypeAhead {
        std::string text;
        TContactItem* start = nullptr;
        bool passedStart = false;
    };

    // IContactListView.
    void Relayout() override;
    void InvalidateAll() override;
    void InvalidateItem(const TContactItem* item) override;
    void ItemsDeleting() override;

    bool CreateChildren();
    void UpdateScrollBar();
    int MaxScroll() const;
    void ScrollTo(int position);
    void Notify(TContactItem* item, bool collapsed, bool expanded, bool deselected, bool selected);
    void SendToTarget(platform::win::UINT message, platform::win::WPARAM wParam, platform::win::LPARAM lParam);
    void Paint();

    void OnLButtonDown(platform::gdi::POINT point, platform::win::WPARAM keys);
    void OnLButtonUp(platform::gdi::POINT point, platform::win::WPARAM keys);
    void OnLButtonDblClk(platform::gdi::POINT point);
    void OnRButtonDown(platform::gdi::POINT point);
    void OnMouseMove(platform::gdi::POINT point, platform::win::WPARAM keys);
    void OnVScroll(unsigned code, int thumb);
    void OnMouseWheel(int delta);
    void OnTimer(platform::win::UINT_PTR id);
    bool OnKeyDown(platform::win::WPARAM key);
    void OnChar(platform::win::WPARAM character);
    void Drop(platform::gdi::POINT point);
    void UpdateHover(platform::gdi::POINT point);
    void TypeAhead(char character);
    void StepSelection(bool down);
    // Keys of the editors and the search box; true when handled here.
    bool FilterGroupEditor(platform::win::UINT message, platform::win::WPARAM wParam);
    bool FilterValuesEditor(platform::win::UINT message, platform::win::WPARAM wParam);
    bool ValuesEditorKey(platform::win::WPARAM wParam);
    bool FilterSearchBox(platform::win::UINT message, platform::win::WPARAM wParam);
    std::vector<TContactItem*> VisibleItems(bool includeCollapsed) const;
    void ForEachItem(const std::function<void(TContactItem&)>& visit) const;

    CContactListModel m_model;
    CContactListPainter m_painter;
    TNotifyTarget m_target;
    TRefusal m_refusal;
    int m_id = 0;
    platform::win::CScrollBar m_scrollBar;
    CListChildEdit m_searchBox;
    CListChildEdit m_valuesEditor;
    CListChildEdit m_labelsEditor;
    CListChildEdit m_groupEditor;
    platform::win::WPARAM m_dropEditorChar = 0;  // the name editor's next character, when it is this one, goes unused
    int m_scrollPos = 0;
    bool m_scrollBarShown = false;
    TTypeAhead m_typeAhead;
    int m_wheelLines = 3;
    platform::gdi::POINT m_pressPoint{};
    bool m_buttonDown = false;
    bool m_dragging = false;
    TContactItem* m_dragSourceParent = nullptr;
    TContactItem* m_hoverGroup = nullptr;
    bool m_dropAllowed = false;
    bool m_scrollingUp = false;
    bool m_scrollingDown = false;
    bool m_mouseInside = false;
};

}  // namespace ui::contacts

#pragma once
// "SysTreeView32": items in a tree, each with a text, images and a param;
// branches expand and collapse (TVN_ITEMEXPANDING, which the parent may
// refuse, then TVN_ITEMEXPANDED), one item is selected (TVN_SELCHANGING,
// refusable, then TVN_SELCHANGED, with the action TVC_BYMOUSE,
// TVC_BYKEYBOARD or TVC_UNKNOWN for the program's own). Item handles
// handed in are checked: a handle of a deleted item or any other value is
// refused as the system refuses a bad one.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/win/controls/Control.h"

namespace platform::win {

struct TreeItem {
    TreeItem* parent = nullptr;
    std::vector<std::unique_ptr<TreeItem>> children;
    std::string text;
    int image = 0;
    int selectedImage = 0;
    LPARAM param = 0;
    UINT state = 0;
    int cChildren = 0;
};

class CTreeView : public CControl {
public:
    CTreeView();
    ~CTreeView() override;
    bool Create(DWORD style, const RECT& rect, HWND parent, int id) {
        return CreateControlWindow(style, 0, rect, parent, id, {});
    }
    const char* ClassName() const override { return "SysTreeView32"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(CDC& dc, const RECT& client) override;

private:
    struct Row {
        TreeItem* item;
        int depth;
    };
    bool IsLive(HTREEITEM item) const { return item != nullptr && m_live.count(item) != 0; }
    TreeItem* Resolve(LPARAM handle) const;
    std::vector<Row> Rows() const;
    bool HasChildren(const TreeItem* item) const { return !item->children.empty() || item->cChildren > 0; }
    HTREEITEM Insert(const TVINSERTSTRUCT* insert);
    void Delete(TreeItem* item);
    void Forget(TreeItem* item);
    bool Expand(TreeItem* item, WPARAM code);
    bool Select(TreeItem* item, UINT action);
    HTREEITEM Next(WPARAM code, TreeItem* item) const;
    LRESULT GetItem(TVITEM* item) const;
    LRESULT SetItem(const TVITEM* item);
    int Indent(int depth) const;
    intptr_t RowAt(POINT point) const;
    void EnsureVisible(TreeItem* item);
    void OnKeyDown(int key);
    void OnClick(POINT point, bool twice);
    LRESULT NotifyTree(UINT code, UINT action, TreeItem* oldItem, TreeItem* newItem);

    TreeItem m_root;
    std::set<TreeItem*> m_live;
    TreeItem* m_selected = nullptr;
    size_t m_top = 0;
    int m_indent = 19;
    int m_itemHeight = look::kListRowHeight;
    HIMAGELIST m_images = nullptr;
    intptr_t m_hot = -1;
};

}  // namespace platform::win

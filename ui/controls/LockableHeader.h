#pragma once
// The column header of a report list ("SysHeader32"): a row of column
// captions whose dividers the user drags to size the columns (or double
// clicks). A drag asks the parent first with HDN_BEGINTRACK (a non-zero
// answer refuses it), then sends HDN_TRACK while it runs and HDN_ENDTRACK
// and HDN_ITEMCHANGED at its end; a double click on a divider sends
// HDN_DIVIDERDBLCLICK. Before the parent hears of a notification, the header
// itself may answer it (OnChildNotify), as a control that handles its own
// notifications does.
//
// CLockableHeader: a header whose columns can be locked against sizing; the
// skinned list locks its own.
#include <string>
#include <vector>

#include "platform/win/controls/Control.h"

namespace ui::controls {

inline constexpr platform::win::UINT HDN_FIRST = static_cast<platform::win::UINT>(-300);
inline constexpr platform::win::UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;
inline constexpr platform::win::UINT HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5;
inline constexpr platform::win::UINT HDN_BEGINTRACKA = HDN_FIRST - 6;
inline constexpr platform::win::UINT HDN_ENDTRACKA = HDN_FIRST - 7;
inline constexpr platform::win::UINT HDN_TRACKA = HDN_FIRST - 8;
inline constexpr platform::win::UINT HDN_ITEMCHANGEDW = HDN_FIRST - 21;
inline constexpr platform::win::UINT HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25;
inline constexpr platform::win::UINT HDN_BEGINTRACKW = HDN_FIRST - 26;
inline constexpr platform::win::UINT HDN_ENDTRACKW = HDN_FIRST - 27;
inline constexpr platform::win::UINT HDN_TRACKW = HDN_FIRST - 28;

// What a header notification carries: the column and, for the tracking
// notifications, the width it has (or would have).
struct NMHEADER {
    platform::win::NMHDR hdr;
    int iItem = -1;
    int iButton = 0;
    int cxy = 0;
};

class CHeaderCtrl : public platform::win::CControl {
public:
    static constexpr int kHeight = platform::win::look::kListRowHeight;
    // How near a divider (either side, in pixels) a press takes it.
    static constexpr int kDividerReach = 4;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id) {
        return CreateControlWindow(style, 0, rect, parent, id, {});
    }
    const char* ClassName() const override { return "SysHeader32"; }

    // Inserts a column before `index` (at the end when beyond); returns
    // where it went.
    int InsertItem(int index, const std::string& text, int width);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // -1 for no such column.
    int GetItemWidth(int index) const;
    bool SetItemWidth(int index, int width);
    // The column whose right edge (the divider) lies within reach of `x`,
    // else -1.
    int DividerAt(int x) const;
    bool IsTracking() const { return m_tracking >= 0; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    // A notification of the header about to go to its parent: true when
    // the header handled it itself, with `*result` as the answer.
    virtual bool OnChildNotify(platform::win::UINT code, NMHEADER* info, platform::win::LRESULT* result);
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    struct Item {
        std::string text;
        int width = 0;
    };
    platform::win::LRESULT Notify(platform::win::UINT code, int item, int width);
    void BeginTrack(int item, int x);
    void Track(int x);
    void EndTrack();
    void OnMouseMove(int x);

    std::vector<Item> m_items;
    int m_tracking = -1;
    int m_trackOffset = 0;  // the press's distance from the divider
};

class CLockableHeader : public CHeaderCtrl {
public:
    // Locked: no sizing cursor over the dividers, and neither drags nor
    // double clicks on them size a column.
    bool m_locked = false;

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    bool OnChildNotify(platform::win::UINT code, NMHEADER* info, platform::win::LRESULT* result) override;
};

}  // namespace ui::controls

/*
 * Creates a control object from a window class name. A table built once pairs class names with
 * functions that construct the matching control, and MakeControl looks the name up and calls what
 * it finds. The table's comparer, text::LessNoCase, decides which spellings count as the same
 * name.
 */
#include <functional>
#include <map>

#include "platform/text/Case.h"
#include "platform/win/controls/Button.h"
#include "platform/win/controls/ComboBox.h"
#include "platform/win/controls/ControlRegistry.h"
#include "platform/win/controls/Edit.h"
#include "platform/win/controls/ListBox.h"
#include "platform/win/controls/ListView.h"
#include "platform/win/controls/SmallControls.h"
#include "platform/win/controls/Static.h"
#include "platform/win/controls/TabControl.h"
#include "platform/win/controls/ToolTip.h"
#include "platform/win/controls/Trackbar.h"
#include "platform/win/controls/TreeView.h"

namespace platform::win::controls {

namespace {

template <typename T>
std::unique_ptr<CControl> Make() {
    return std::make_unique<T>();
}

using Factory = std::unique_ptr<CControl> (*)();

// The table is a local static, so it is built on the first call and does not depend on the
// start-up order of other globals. A new control class needs one more row here.
const std::map<std::string, Factory, text::LessNoCase>& Factories() {
    static const std::map<std::string, Factory, text::LessNoCase> factories = {
        {"Button", &Make<CButton>},
        {"Static", &Make<CStatic>},
        {"Edit", &Make<CEdit>},
        {"ListBox", &Make<CListBox>},
        {"ComboBox", &Make<CComboBox>},
        {"msctls_trackbar32", &Make<CTrackbar>},
        {"msctls_progress32", &Make<CProgressBar>},
        {"SysTabControl32", &Make<CTabControl>},
        {"msctls_statusbar32", &Make<CStatusBar>},
        {"tooltips_class32", &Make<CToolTip>},
        {"SysListView32", &Make<CListView>},
        {"SysTreeView32", &Make<CTreeView>},
        {"ScrollBar", &Make<CScrollBar>},
        {"msctls_hotkey32", &Make<CHotKey>},
        {"SysDateTimePick32", &Make<CDateTimePicker>},
    };
    return factories;
}

}  // namespace

// Gives nullptr for a name not in the table, so callers must test the result. Otherwise the caller
// owns the new object.
std::unique_ptr<CControl> MakeControl(const std::string& className) {
    const auto& factories = Factories();
    auto it = factories.find(className);
    return it == factories.end() ? nullptr : it->second();
}

}  // namespace platform::win::controls

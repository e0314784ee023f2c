/*
 * Keeps a process-wide table of window classes by name and creates windows that take their style
 * from it. One mutex guards the table, and each lookup or registration locks it separately, so a
 * find followed by a register is not one atomic step. A class must be registered before a window
 * can be made with it.
 */
#include "ui/controls/WindowClass.h"

#include <map>
#include <mutex>

namespace ui::controls {

namespace {

struct ClassTable {
    std::mutex mutex;
    std::map<std::string, WNDCLASS> classes;
};

ClassTable& Classes() {
    static ClassTable* table = new ClassTable;  // outlives windows destroyed late
    return *table;
}

}  // namespace

bool GetClassInfo(const std::string& className, WNDCLASS* info) {
    ClassTable& t = Classes();
    const std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.classes.find(className);
    if (it == t.classes.end()) return false;
    // Copied while the lock is held, so the caller's description does not depend on the table
    // afterwards.
    if (info != nullptr) *info = it->second;
    return true;
}

bool RegisterClass(const WNDCLASS& windowClass) {
    if (windowClass.className.empty()) return false;
    ClassTable& t = Classes();
    const std::lock_guard<std::mutex> lock(t.mutex);
    // emplace leaves an existing entry alone, so the first registration of a name wins and later
    // ones return false.
    return t.classes.emplace(windowClass.className, windowClass).second;
}

void EnsureControlClass(const std::string& className) {
    if (GetClassInfo(className, nullptr)) return;
    WNDCLASS windowClass;
    windowClass.style = platform::win::CS_DBLCLKS | platform::win::CS_HREDRAW | platform::win::CS_VREDRAW;
    windowClass.className = className;
    // Another thread may have registered it meanwhile; that one is as good.
    if (!RegisterClass(windowClass) && !GetClassInfo(className, nullptr))
        throw CResourceException("cannot register the window class " + className);
}

bool CreateClassWindow(platform::win::CWindow* window, const std::string& className, platform::win::DWORD exStyle,
                       platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent,
                       const std::string& title) {
    WNDCLASS info;
    if (!GetClassInfo(className, &info)) return false;
    if (!platform::win::CreateWindowEx(window, exStyle, style, rect, parent, title)) return false;
    // The style can be set only once the window exists, so messages sent during creation come
    // before it.
    platform::win::SetClassLong(window->m_hWnd, platform::win::GCL_STYLE, info.style);
    return true;
}

}  // namespace ui::controls

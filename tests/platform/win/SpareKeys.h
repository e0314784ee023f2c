#pragma once
// Free key codes of the private X server given to the key symbols a test
// types, so that xdotool finds them on the keyboard instead of remapping a
// key for each character (which races with the reader of the key); put back
// when it ends.
#include <X11/Xlib.h>

#include <vector>

#include "tests/platform/win/XServer.h"

namespace xtest {

class SpareKeys {
public:
    explicit SpareKeys(const std::vector<KeySym>& keysyms) : m_display(XOpenDisplay(XServer::Get().Display().c_str())) {
        if (m_display == nullptr) return;
        int low = 0, high = 0, per = 0;
        XDisplayKeycodes(m_display, &low, &high);
        KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(low), high - low + 1, &per);
        size_t next = 0;
        for (int code = high; code >= low && next < keysyms.size(); --code) {
            bool empty = true;
            for (int k = 0; k < per; ++k) empty = empty && map[(code - low) * per + k] == NoSymbol;
            if (!empty) continue;
            KeySym one = keysyms[next++];
            XChangeKeyboardMapping(m_display, code, 1, &one, 1);
            m_codes.push_back(code);
        }
        XFree(map);
        XSync(m_display, False);
    }
    ~SpareKeys() {
        if (m_display == nullptr) return;
        for (int code : m_codes) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(m_display, code, 1, &none, 1);
        }
        XCloseDisplay(m_display);
    }
    SpareKeys(const SpareKeys&) = delete;
    SpareKeys& operator=(const SpareKeys&) = delete;
    bool Ready(size_t count) const { return m_codes.size() == count; }

private:
    Display* m_display;
    std::vector<int> m_codes;
};

}  // namespace xtest

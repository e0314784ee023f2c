#pragma once
// The size button's auto-hide: a skin whose "button.size" says "autohide"
// shows that button in place of the active-calls tab while the window is
// narrower than the skin's small width ("smallx"), and the tab otherwise.
// Applied in the online view only, a few times a second.
#include <cstdint>

namespace ui::skin {
class CSkinDialog;
class CSkinXml;
}  // namespace ui::skin

namespace ui::mainwindow {

inline constexpr uint32_t kTimerSizeButtonAutoHide = 36;
inline constexpr uint32_t kSizeButtonAutoHidePeriodMs = 150;

class CSizeButtonAutoHide {
public:
    // `smallWidth` -1: the skin gives none (the window is never narrower).
    CSizeButtonAutoHide(bool autoHide, int32_t smallWidth) : m_autoHide(autoHide), m_smallWidth(smallWidth) {}
    static CSizeButtonAutoHide FromSkin(const ui::skin::CSkinXml& skin);

    // After the skin's controls were made: an auto-hidden size button
    // starts released.
    void OnSkinLoaded(ui::skin::CSkinDialog& window) const;
    // The timer's tick.
    void Apply(ui::skin::CSkinDialog& window) const;

private:
    bool m_autoHide;
    int32_t m_smallWidth;
};

}  // namespace ui::mainwindow

#pragma once
// Background painters of controls drawn inside other custom-drawn
// controls: before drawing itself, a control lets every window around it
// paint into its context, outermost first, each shifted to where it lies, so
// that its background matches what is behind it.
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

namespace ui::skin {

class CPaintBackground {
public:
    explicit CPaintBackground(platform::win::CWindow* owner) : m_owner(owner) {}
    virtual ~CPaintBackground() = default;
    CPaintBackground(const CPaintBackground&) = delete;
    CPaintBackground& operator=(const CPaintBackground&) = delete;

    // Paints the owner window's look in the owner's client coordinates.
    virtual void Paint(platform::gdi::CDC* dc) = 0;
    // Links the painter of the enclosing window.
    void SetNext(CPaintBackground* next) { m_next = next; }
    // Runs the painters of the enclosing windows; returns how many ran.
    int PaintChain(platform::gdi::CDC* dc);

private:
    platform::win::CWindow* m_owner;
    CPaintBackground* m_next = nullptr;
    std::vector<CPaintBackground*> m_chain;
};

}  // namespace ui::skin

#pragma once
// A page of a skinned form: a child window made from its view of the
// built-in skin, its controls made by the page, placed by the skin and
// in the current language.
#include "platform/win/WindowDisplay.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::account {

class CFormPage : public ui::skin::CSkinDialog {
public:
    explicit CFormPage(const char* viewId) : CSkinDialog(false), m_viewId(viewId) {}
    ~CFormPage() override;

protected:
    // Makes the page inside `parent` (once): its window, its controls, the
    // skin's places, the texts translated, then its first state. The window
    // goes again when a step fails.
    bool MakeFormPage(platform::win::HWND parent);
    // The controls the page makes (before the skin places them) and the
    // state they start in.
    virtual bool MakeControls() = 0;
    virtual void Initialise() {}

private:
    const char* m_viewId;
};

}  // namespace ui::account

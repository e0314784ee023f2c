#include "ui/account/FormPage.h"

#include "settings/Translator.h"
#include "ui/contacts/SkinForm.h"
#include "ui/controls/WindowTranslation.h"

namespace ui::account {

namespace win = platform::win;
namespace gdi = platform::gdi;

CFormPage::~CFormPage() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CFormPage::MakeFormPage(win::HWND parent) {
    if (m_hWnd != nullptr) return true;
    ForgetSkinElements();
    SetViewId(m_viewId);
    if (!CreateWindowEx(this, win::WS_EX_CONTROLPARENT, win::WS_CHILD, gdi::RECT{0, 0, 10, 10}, parent)) return false;
    if (!MakeControls() || !ui::contacts::LoadFormSkin(*this)) {
        DestroyWindow();
        return false;
    }
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, false);
    Initialise();
    return true;
}

}  // namespace ui::account

#pragma once
// What the pages of the audio wizard share: the page protocol of a host
// that steps through them, level meters made from their templates, and
// the reports of their audio test, which reach the page's window as
// kReportMessage (wParam the code, lParam the level's bits) and are acted
// on there only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sounds/AudioTest.h"
#include "platform/win/dialogs/Dialog.h"
#include "ui/controls/SkinProgressCtrl.h"

namespace ui::settings {

// The protocol a wizard steps its pages through: entering, aborting and
// leaving backwards, whether a page may be left, and the outcome of its
// work, which the wizard polls. The defaults: leaving is allowed, no
// outcome, never busy.
class IWizardPage {
public:
    virtual ~IWizardPage() = default;
    virtual void OnPageEnter() {}
    virtual void OnPageAbort() {}
    virtual void OnPageBack() {}
    virtual bool CanLeavePage(bool /*backwards*/) { return true; }
    virtual bool IsSucceeded() { return false; }
    virtual bool IsFailed() { return false; }
    virtual bool IsOtherOutcome() { return false; }
    virtual bool IsBusy() { return false; }
};

class CAudioWizardPage : public platform::win::CDialog, public IWizardPage {
public:
    static constexpr platform::win::UINT kReportMessage = platform::win::WM_APP;
    static constexpr int kCloseId = 1021;
    // The page size in dialog units.
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 180;

    explicit CAudioWizardPage(platform::win::DialogTemplate dialogTemplate);
    ~CAudioWizardPage() override;

    // Makes the page a hidden child of `parent`.
    bool CreatePage(platform::win::HWND parent);

    // Enter and Escape never close a page.
    void OnOK() override {}
    void OnCancel() override {}
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    // The callback every page gives its test: the page's window as user data.
    static void OnTestReport(uintptr_t window, int32_t code, float value);

    // A page template with the hidden "close" button.
    static platform::win::DialogTemplate PageTemplate();

protected:
    platform::win::HWND CreateItem(const platform::win::DialogItem& item, const platform::gdi::RECT& rect) override;
    // The level meter made for `id`, or null.
    ui::controls::CSkinProgressCtrl* Meter(int id);
    // A meter over -70 to 0 dB with the threshold at -20, at -70.
    void ResetMeter(int id);
    void SetMeter(int id, double value);
    // Draws `text` as HTML into the rectangle of the (hidden) item `id`.
    void DrawHtml(platform::gdi::CDC& dc, int id, const std::string& text);
    // A fresh, initialised test reporting to this page.
    std::unique_ptr<CAudioTest> MakeTest();
    // Stops and destroys the page's test.
    virtual void StopTest() {}
    virtual void OnReport(int32_t /*code*/, float /*value*/) {}

private:
    std::vector<std::pair<int, std::unique_ptr<ui::controls::CSkinProgressCtrl>>> m_meters;
};

// Registers the wizard's texts (once).
void RegisterAudioWizardStrings();

}  // namespace ui::settings

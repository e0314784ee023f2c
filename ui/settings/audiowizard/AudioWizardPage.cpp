/*
 * Gives the wizard's pages their common behaviour as child dialogs. A page is created hidden,
 * turns the meter items of its template into controls it owns, and draws HTML into the rectangles
 * of placeholder items. An audio test made by MakeTest reports through OnTestReport, which turns
 * the report into a window message; WindowProc unpacks it and calls the page's OnReport. StopTest
 * is called when the page is closed or destroyed, or gets the kCloseId command.
 */
#include "ui/settings/audiowizard/AudioWizardPage.h"

#include <bit>
#include <mutex>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/PlainLook.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::settings {

using namespace platform::win;
namespace gdi = platform::gdi;

CAudioWizardPage::CAudioWizardPage(DialogTemplate dialogTemplate) : CDialog(std::move(dialogTemplate)) {}

// The derived part is already gone here, so the StopTest that WM_DESTROY triggers is the empty one
// of this class. A page that owns a test has to stop it in its own destructor.
CAudioWizardPage::~CAudioWizardPage() {
    if (m_hWnd != nullptr) DestroyWindow();
}

DialogTemplate CAudioWizardPage::PageTemplate() {
    DialogTemplate t;
    t.cx = kWidth;
    t.cy = kHeight;
    t.style = WS_CHILD | DS_CONTROL;
    t.items.push_back(DialogItem{"Button", "close", kCloseId, 0, 0, 10, 10, WS_CHILD, 0});
    return t;
}

bool CAudioWizardPage::CreatePage(HWND parent) {
    if (!CreateModeless(parent)) return false;
    ShowWindow(m_hWnd, SW_HIDE);
    return true;
}

HWND CAudioWizardPage::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.className != ui::controls::CSkinProgressCtrl::kClassName) return CDialog::CreateItem(item, rect);
    auto meter = std::make_unique<ui::controls::CSkinProgressCtrl>();
    if (!meter->Create(item.style, rect, m_hWnd, item.id)) return nullptr;
    const HWND hwnd = meter->m_hWnd;
    m_meters.emplace_back(item.id, std::move(meter));
    return hwnd;
}

ui::controls::CSkinProgressCtrl* CAudioWizardPage::Meter(int id) {
    // A meter without a window counts as missing, so SetMeter and ResetMeter do nothing for it.
    for (auto& [meterId, meter] : m_meters)
        if (meterId == id && meter->m_hWnd != nullptr) return meter.get();
    return nullptr;
}

void CAudioWizardPage::ResetMeter(int id) {
    if (auto* meter = Meter(id)) {
        meter->SetRange(-70.0, 0.0, -20.0);
        meter->SetPos(-70.0);
    }
}

void CAudioWizardPage::SetMeter(int id, double value) {
    if (auto* meter = Meter(id)) meter->SetPos(value);
}

void CAudioWizardPage::DrawHtml(gdi::CDC& dc, int id, const std::string& text) {
    const HWND item = GetDlgItem(id);
    if (item == nullptr) return;
    RECT r;
    GetWindowRect(item, &r);
    // GetWindowRect gives screen coordinates, while the drawing needs those of the page, hence the
    // mapping. The item itself only marks the place and need not be visible.
    MapWindowPoints(nullptr, m_hWnd, &r);
    gdi::CRect rect(r);
    ui::controls::CHtmlDraw html;
    html.SetFont(look::BodyFont());
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(look::kText);
    html.Draw(&dc, text, &rect, 0);
}

std::unique_ptr<CAudioTest> CAudioWizardPage::MakeTest() {
    auto test = std::make_unique<CAudioTest>();
    // The window handle goes along as a plain number, so the page's window must exist before a
    // test is made. The outcome is not looked at here; the pages ask IsInitialized before they
    // start a test.
    test->Initialize(&CAudioWizardPage::OnTestReport, reinterpret_cast<uintptr_t>(m_hWnd));
    return test;
}

// Runs with the framework lock held on the test's threads: it only sends
// the values on; a report on the page's own thread is handled at once.
void CAudioWizardPage::OnTestReport(uintptr_t window, int32_t code, float value) {
    // SendNotifyMessage does not wait for a window of another thread, so a test thread is not held
    // up while the page is busy, for instance shutting that test down. The level travels as its
    // bit pattern: -20.5 becomes 0xC1A40000, where a plain cast to an integer would drop the
    // fraction.
    SendNotifyMessage(reinterpret_cast<HWND>(window), kReportMessage, WPARAM(uint32_t(code)),
                      LPARAM(std::bit_cast<uint32_t>(value)));
}

LRESULT CAudioWizardPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            ui::controls::TranslateWindow(theTranslator(), m_hWnd, false);
            return CDialog::WindowProc(message, wParam, lParam);
        case kReportMessage:
            OnReport(int32_t(uint32_t(wParam)), std::bit_cast<float>(uint32_t(lParam)));
            return 0;
        case WM_COMMAND:
            // The command ends the test but leaves the page open.
            if (CommandId(wParam) == kCloseId) {
                StopTest();
                return 0;
            }
            break;
        case WM_CLOSE:
            StopTest();
            break;
        case WM_DESTROY: {
            const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
            StopTest();
            return result;
        }
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void RegisterAudioWizardStrings() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::pair<uint32_t, const char*> strings[] = {
            {822, "Recording..."},
            {823, "Playing..."},
            {825, "Click <b>'Finish'</b> to continue"},
            {826, "Click <b>'Next'</b> to continue"},
            {827,
             "<font color=\"#4E5D69\">\"The quick brown fox jumps over the lazy dog. My phone works best when I can "
             "hear "
             "myself clearly.\"</font>"},
            {829, "Make sure your speakers, microphone and or headset are plugged in, turned on and <u>not</u> muted."},
            {830,
             "If you are having trouble, check your microphone to make sure it is plugged in, turned on and <u>not</u> "
             "muted."},
            {832, "Stop"},
            {833, "Record"},
            {834, "Play"},
            {835, "Play Sound"},
            {836, "%.2f seconds"},
            {837, "You have tuned your audio settings for %s."},
            {838, "<font size=14 color=\"#163A58\"><b>Welcome</b></font>"},
            {839, "<font size=14 color=\"#163A58\"><b>Step 1: Speaker, Ringdevice setup</b></font>"},
            {840, "<font size=14 color=\"#163A58\"><b>Step 2: Microphone setup</b></font>"},
            {841, "<font size=14 color=\"#163A58\"><b>Step 3: Verify setup</b></font>"},
            {842, "<font size=14 color=\"#163A58\"><b>Finish</b></font>"},
            {843, "Finish"},
            {844, "Next >"},
            {856, "Click the 'Record' button and speak in the microphone for %d seconds."},
            {845, "Bandwidth Test"},
            {884, "<font size=14 color=\"#163A58\"><b>Audio problems detected</b></font>"},
        };
        // Only ids that have no text yet are filled, so a string already present keeps its
        // wording.
        for (const auto& [id, text] : strings)
            if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
    });
}

}  // namespace ui::settings

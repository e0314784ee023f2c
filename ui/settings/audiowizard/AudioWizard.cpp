#include "ui/settings/audiowizard/AudioWizard.h"

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::settings {

using namespace platform::win;
namespace gdi = platform::gdi;
using ui::shell::LoadTranslatedString;

namespace {

// Where the frame of the pages begins, in dialog units.
constexpr int kFrameX = 112;
constexpr int kFrameY = 24;

// The wizard's picture: a headset drawn in white lines on the brand band.
void DrawHeadset(gdi::CDC& dc, int x, int y) {
    gdi::CPen pen(gdi::PS_SOLID, 3, gdi::RGB(0xFF, 0xFF, 0xFF));
    gdi::CPen* old = dc.SelectObject(&pen);
    dc.Arc(x + 6, y + 4, x + 42, y + 40, x + 42, y + 22, x + 6, y + 22);
    dc.SelectObject(old);
    dc.FillSolidRect(x + 2, y + 22, 8, 16, gdi::RGB(0xFF, 0xFF, 0xFF));
    dc.FillSolidRect(x + 38, y + 22, 8, 16, gdi::RGB(0xFF, 0xFF, 0xFF));
    gdi::CPen thin(gdi::PS_SOLID, 2, gdi::RGB(0xFF, 0xFF, 0xFF));
    old = dc.SelectObject(&thin);
    dc.MoveTo(x + 6, y + 38);
    dc.LineTo(x + 14, y + 46);
    dc.LineTo(x + 22, y + 46);
    dc.SelectObject(old);
}

}  // namespace

DialogTemplate CAudioWizard::Template() {
    DialogTemplate t;
    t.cx = 400;
    t.cy = 217;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | WS_SYSMENU;
    t.caption = "Audio Wizard";
    t.items.push_back(DialogItem{"Static", "", kTitleId, kFrameX, 6, 280, 14, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Static", "", kFrameId, kFrameX, kFrameY, CAudioWizardPage::kWidth,
                                 CAudioWizardPage::kHeight, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT});
    t.items.push_back(DialogItem{"Button", "Do not show this window again", kDontShowId, kFrameX, 210, 150, 12,
                                 WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0});
    t.items.push_back(DialogItem{"Button", "< Back", kBackId, 282, 210, 54, 16,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0});
    t.items.push_back(DialogItem{"Button", "Next >", kNextId, 338, 210, 54, 16,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
    t.cy = 232;
    return t;
}

CAudioWizard::CAudioWizard(const std::string& audioServer) : CDialog(Template()), m_speakerPage(audioServer) {
    RegisterAudioWizardStrings();
    std::string folder;
    if (ui::shell::GetAppDataFolder(folder)) m_verify.SetRecordingFolder(folder);
}

CAudioWizard::~CAudioWizard() {
    if (m_hWnd != nullptr) DestroyWindow();
    m_verify.RemoveRecording();
}

void CAudioWizard::SetParameters(const std::string& microphone, const std::string& speaker, const std::string& ring,
                                 int32_t seconds, bool noAudio) {
    m_microphone = microphone;
    m_speaker = speaker;
    m_ring = ring;
    m_seconds = seconds;
    m_noAudio = noAudio;
    if (m_hWnd == nullptr) return;
    m_speakerPage.PrepareTest();
    m_microphonePage.PrepareTest();
    m_verify.SetParameters(seconds);
}

BOOL CAudioWizard::OnInitDialog() {
    CDialog::OnInitDialog();
    const HWND frame = GetDlgItem(kFrameId);
    m_pages = {m_noAudio ? static_cast<CAudioWizardPage*>(&m_noAudioWelcome) : &m_welcome, &m_speakerPage,
               &m_microphonePage, &m_verify, &m_finish};
    for (CAudioWizardPage* page : m_pages) page->CreatePage(frame);
    m_verify.SetParameters(m_seconds);
    ShowWindow(GetDlgItem(kDontShowId), m_noAudio ? SW_SHOW : SW_HIDE);
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, false);
    ShowPage(m_current);
    return 1;
}

void CAudioWizard::SetNextText(uint32_t stringId) { SetDlgItemText(m_hWnd, kNextId, LoadTranslatedString(stringId)); }

void CAudioWizard::ShowPage(int index) {
    if (index < 0 || index >= kPageCount) return;
    if (m_hWnd == nullptr) {
        m_current = index;
        return;
    }
    if (m_pages[size_t(m_current)] != nullptr && m_pages[size_t(m_current)]->m_hWnd != nullptr)
        ShowWindow(m_pages[size_t(m_current)]->m_hWnd, SW_HIDE);
    m_current = index;
    CAudioWizardPage* page = m_pages[size_t(index)];
    if (page->m_hWnd != nullptr) {
        RECT r;
        GetClientRect(page->m_hWnd, &r);
        MoveWindow(page->m_hWnd, 0, 0, r.right - r.left, r.bottom - r.top, 0);
        ShowWindow(page->m_hWnd, SW_SHOW);
    }
    EnableWindow(GetDlgItem(kBackId), index == 0 ? 0 : 1);
    SetNextText(index == 4 ? 843 : 844);
    EnterPage(index);
    const RECT title = ItemRect(kTitleId);
    InvalidateRect(m_hWnd, &title, 1);
}

void CAudioWizard::EnterPage(int index) {
    switch (index) {
        case 0:
            m_speakerPage.CanLeavePage(false);
            break;
        case 1:
            m_speakerPage.SetDevices(m_microphone, m_speaker, m_ring);
            m_microphonePage.CanLeavePage(false);
            m_speakerPage.OnPageEnter();
            break;
        case 2:
            m_speakerPage.CanLeavePage(false);
            m_verify.CanLeavePage(false);
            m_microphonePage.SetDevices(m_microphone, m_speakerPage.GetSpeakerName());
            m_microphonePage.OnPageEnter();
            break;
        case 3:
            m_microphonePage.DestroyTest();
            m_verify.SetDevices(m_microphonePage.GetMicrophoneName(), m_speakerPage.GetSpeakerName());
            m_verify.OnPageEnter();
            break;
        default:
            m_finish.SetText(LoadTranslatedString(825));
            m_verify.CanLeavePage(false);
            m_speaker = m_speakerPage.GetSpeakerName();
            m_ring = m_speakerPage.GetRingName();
            m_microphone = m_microphonePage.GetMicrophoneName();
            break;
    }
}

bool CAudioWizard::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandCode(wParam) == BN_CLICKED) {
        switch (CommandId(wParam)) {
            case kNextId:
                if (m_current == kPageCount - 1) {
                    m_dontShow = IsDlgButtonChecked(m_hWnd, kDontShowId) == BST_CHECKED;
                    EndDialog(IDOK);
                } else {
                    ShowPage(m_current + 1);
                }
                return true;
            case kBackId:
                ShowPage(m_current - 1);
                return true;
            default:
                break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

RECT CAudioWizard::ItemRect(int id) const {
    RECT r{};
    if (const HWND item = GetDlgItem(id)) {
        GetWindowRect(item, &r);
        MapWindowPoints(nullptr, m_hWnd, &r);
    }
    return r;
}

void CAudioWizard::OnPaint(gdi::CDC& dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const RECT frame = ItemRect(kFrameId);
    const int margin = client.right - frame.right;
    const int band = frame.left - margin;
    dc.FillSolidRect(RECT{client.left, client.top, band, client.bottom}, look::kBrand);
    DrawHeadset(dc, 20, 20);
    dc.FillSolidRect(RECT{band, client.top, client.right, client.bottom}, look::kWindowBackground);
    static constexpr uint32_t kTitles[] = {838, 839, 840, 841, 842};
    const uint32_t title = m_current == 0 && m_noAudio ? 884 : kTitles[m_current];
    gdi::CRect rect(ItemRect(kTitleId));
    ui::controls::CHtmlDraw html;
    dc.SetBkMode(gdi::TRANSPARENT);
    html.Draw(&dc, LoadTranslatedString(title), &rect, ui::controls::CHtmlDraw::kSingleLine);
}

LRESULT CAudioWizard::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CDialog::WindowProc(message, wParam, lParam);
}

bool RunAudioWizard(HWND owner, TAudioWizardDevices& devices) {
    CAudioWizard wizard;
    wizard.SetParameters(devices.microphone, devices.speaker, devices.ring, 10, false);
    wizard.ShowPage(0);
    if (wizard.DoModal(owner) != IDOK) return false;
    devices = {wizard.GetMicrophoneName(), wizard.GetSpeakerName(), wizard.GetRingName()};
    return true;
}

}  // namespace ui::settings

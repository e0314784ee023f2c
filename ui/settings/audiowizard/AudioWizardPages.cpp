/*
 * Builds the dialog templates of the wizard's pages and runs the pages themselves. The speaker,
 * microphone and verify pages each own an audio test, start it from their buttons and lists, and
 * follow it through OnReport, which moves the meters and ends the playing or recording state.
 * Devices are kept by name, exchanged with the combo boxes by UpdateData, and resolved to ids
 * shortly before a test call. Leaving the speaker page only stops its sound, while the other two
 * destroy their test. The verify page records to a file, plays it back, and deletes it in its
 * destructor.
 */
#include "ui/settings/audiowizard/AudioWizardPages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "audio/sounds/AudioDeviceList.h"
#include "platform/text/Format.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "protocol/crypto/ProductInfo.h"
#include "ui/shell/Helpers.h"

namespace ui::settings {

using namespace platform::win;
namespace gdi = platform::gdi;
using ui::shell::FormatTranslatedString;
using ui::shell::LoadTranslatedString;

namespace {

constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
// There is no CBS_SORT here, and FillCombo depends on that: it selects by the position in its
// vector, which has to equal the position in the list.
constexpr DWORD kDropList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kMeter = WS_CHILD | WS_VISIBLE;
constexpr DWORD kSlider = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS;
constexpr const char* kMeterClass = ui::controls::CSkinProgressCtrl::kClassName;

void Add(DialogTemplate& t, const char* cls, const std::string& text, int id, int x, int y, int cx, int cy,
         DWORD style) {
    t.items.push_back(DialogItem{cls, text, id, x, y, cx, cy, style, 0});
}

// The names of the devices of a kind, in the system's order.
std::vector<std::string> DeviceNames(int32_t kind) {
    CAudioDeviceList list;
    list.Enumerate(kind);
    std::vector<std::string> names;
    for (size_t i = 0; i < list.GetCount(); ++i) names.push_back(list.GetName(i));
    return names;
}

bool IsHeadset(const std::string& name) {
    std::string lower = name;
    // The parameter is unsigned char because tolower is undefined for negative values, which the
    // bytes of a non-ASCII name could otherwise give.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("headset") != std::string::npos;
}

// The stored name when listed, else a headset, else the first device.
std::string Choose(const std::vector<std::string>& names, const std::string& stored) {
    if (std::find(names.begin(), names.end(), stored) != names.end()) return stored;
    const auto headset = std::find_if(names.begin(), names.end(), IsHeadset);
    // `names` must not be empty, or front() has nothing to return; both callers leave early for an
    // empty list. With "Speakers" and "USB Headset" listed and a stored name that is gone, the
    // result is "USB Headset"; without the headset it is "Speakers".
    return headset != names.end() ? *headset : names.front();
}

void FillCombo(HWND dialog, int id, const std::vector<std::string>& names, const std::string& selected) {
    SendDlgItemMessage(dialog, id, CB_RESETCONTENT, 0, 0);
    for (const auto& name : names)
        SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    const auto it = std::find(names.begin(), names.end(), selected);
    // The index -1 leaves the combo box with no selection when `selected` is not among the names.
    SendDlgItemMessage(dialog, id, CB_SETCURSEL, it == names.end() ? WPARAM(-1) : WPARAM(it - names.begin()), 0);
}

std::string StopPlayText() { return LoadTranslatedString(832) + " " + LoadTranslatedString(834); }

DialogTemplate WelcomeTemplate() {
    DialogTemplate t = CAudioWizardPage::PageTemplate();
    Add(t, "Static",
        "This will help you choose the best speaker, microphone and ringdevice settings for your computer.", IDC_STATIC,
        8, 8, 264, 20, kLabel);
    Add(t, "Static", "Getting started:", IDC_STATIC, 8, 36, 264, 10, kLabel);
    Add(t, "Static", "1.", IDC_STATIC, 8, 52, 12, 10, kLabel);
    Add(t, "Static", "Close all other programs that play sound.", IDC_STATIC, 22, 52, 250, 10, kLabel);
    Add(t, "Static", "2.", IDC_STATIC, 8, 68, 12, 10, kLabel);
    // Items with WS_CHILD but not WS_VISIBLE stay hidden. OnPaint draws HTML into their rectangles
    // by id, so the id and the size given here decide where that text appears and how much room it
    // has.
    Add(t, "Static", "", 1650, 22, 68, 250, 20, WS_CHILD);
    Add(t, "Static", "", 1649, 8, 164, 264, 10, WS_CHILD);
    return t;
}

DialogTemplate NoAudioTemplate() {
    DialogTemplate t = CAudioWizardPage::PageTemplate();
    // Counts on PageTemplate adding its button first. With the id 1703 the button no longer
    // matches kCloseId in the base WindowProc.
    t.items.front().id = 1703;
    Add(t, "Static",
        "We did not receive any sound from your microphone device, this wizard will help you correct this problem. "
        "Press next to configure the devices. If there's no problem with your audiodevices, just close this wizard.",
        IDC_STATIC, 8, 8, 264, 50, kLabel);
    return t;
}

DialogTemplate FinishTemplate() {
    DialogTemplate t = CAudioWizardPage::PageTemplate();
    Add(t, "Static", "You have tuned your audio settings for using voip.", CAudioWizardFinishDlg::kTunedId, 8, 8, 264,
        10, kLabel);
    Add(t, "Static", "Run this wizard again:", IDC_STATIC, 8, 28, 264, 10, kLabel);
    const char* reasons[] = {"When you have troubles with audio.",
                             "When you have changed the phone playback or recording audio device.",
                             "When you have installed a new audio device, for example, a new USB headset."};
    const int rows[] = {44, 58, 80};
    for (int i = 0; i < 3; ++i) {
        Add(t, "Static", std::to_string(i + 1) + ".", IDC_STATIC, 8, rows[i], 12, 10, kLabel);
        Add(t, "Static", reasons[i], IDC_STATIC, 22, rows[i], 250, 20, kLabel);
    }
    Add(t, "Static", "", 1649, 8, 164, 264, 10, WS_CHILD);
    return t;
}

DialogTemplate SpeakerTemplate() {
    using P = CAudioWizardSpeakerSetupDlg;
    DialogTemplate t = CAudioWizardPage::PageTemplate();
    const char* labels[] = {"Select the speakers or headset you would like to use:",
                            "Select the ring device you would like to use:"};
    // The arrays run in parallel, with the speaker at index 0 and the ring device at index 1, so a
    // change of order has to be made in all of them.
    const int lists[] = {P::kSpeakerListId, P::kRingListId}, plays[] = {P::kSpeakerPlayId, P::kRingPlayId};
    const int meters[] = {P::kSpeakerMeterId, P::kRingMeterId}, sliders[] = {P::kSpeakerVolumeId, P::kRingVolumeId};
    for (int i = 0; i < 2; ++i) {
        // The second row starts at 8 + 60 = 68, which puts its list at 80, its slider at 96 and
        // its meter at 100.
        const int y = 8 + i * 60;
        Add(t, "Static", labels[i], IDC_STATIC, 8, y, 264, 10, kLabel);
        Add(t, "ComboBox", "", lists[i], 8, y + 12, 184, 100, kDropList);
        Add(t, "Button", "Play Sound", plays[i], 200, y + 12, 72, 14, kPush);
        Add(t, kMeterClass, "", meters[i], 8, y + 32, 184, 6, kMeter);
        Add(t, "msctls_trackbar32", "", sliders[i], 198, y + 28, 76, 14, kSlider);
    }
    Add(t, "Static",
        "If you are having trouble, check the speakers or headset to make sure they are plugged in, turned on and "
        "adjusted to the proper volume.",
        IDC_STATIC, 8, 128, 264, 28, kLabel);
    Add(t, "Static", "", P::kHintId, 8, 164, 264, 10, WS_CHILD);
    return t;
}

DialogTemplate MicrophoneTemplate() {
    using P = CAudioWizardMicrophoneSetupDlg;
    DialogTemplate t = CAudioWizardPage::PageTemplate();
    Add(t, "Static", "Select the microphone you would like to use:", IDC_STATIC, 8, 8, 264, 10, kLabel);
    Add(t, "ComboBox", "", P::kMicrophoneListId, 8, 20, 184, 100, kDropList);
    Add(t, "Static", "(this can also be a headset device)", IDC_STATIC, 8, 38, 264, 10, kLabel);
    Add(t, kMeterClass, "", P::kMeterId, 8, 52, 184, 6, kMeter);
    Add(t, "Static", "Read the following text into your microphone in a normal speaking voice:", IDC_STATIC, 8, 68, 264,
        20, kLabel);
    Add(t, "Static", "", 1649, 8, 90, 264, 30, WS_CHILD);
    Add(t, "Static", "", 1650, 8, 124, 264, 30, WS_CHILD);
    Add(t, "Static", "", 1651, 8, 164, 264, 10, WS_CHILD);
    return t;
}

DialogTemplate VerifyTemplate() {
    using P = CAudioWizardVerifySetupDlg;
    DialogTemplate t = CAudioWizardPage::PageTemplate();
    Add(t, "Static", "Verify that the audio settings are adjusted correctly:", IDC_STATIC, 8, 8, 264, 10, kLabel);
    Add(t, "Static", "1.", IDC_STATIC, 8, 26, 12, 10, kLabel);
    Add(t, "Static", "", P::kInstructionId, 22, 26, 250, 20, kLabel);
    Add(t, "Button", "Record", P::kRecordId, 22, 48, 64, 14, kPush);
    // Play starts disabled because there is nothing to hear yet; OnRecord enables it when a
    // recording ends.
    Add(t, "Button", "Play", P::kPlayId, 92, 48, 64, 14, kPush | WS_DISABLED);

    Add(t, kMeterClass, "", P::kMeterId, 22, 68, 250, 6, kMeter);
    // The page's CreateItem picks the control for this item and for the two fields below by id,
    // not by the class name given here.
    Add(t, "MyProgressCtrl", "", P::kProgressId, 22, 78, 250, 8, WS_CHILD | WS_VISIBLE);
    // What the test does and its seconds, on a line of their own under the bars.
    Add(t, "MyEditCtrl", "", P::kStatusId, 22, 90, 72, 13, WS_CHILD);
    Add(t, "MyEditCtrl", "", P::kSecondsId, 98, 90, 72, 13, WS_CHILD);
    Add(t, "Static", "2.", IDC_STATIC, 8, 110, 12, 10, kLabel);
    Add(t, "Static", "Click the 'play' button and listen to the recorded audio.", IDC_STATIC, 22, 110, 250, 10, kLabel);
    Add(t, "Static", "3.", IDC_STATIC, 8, 128, 12, 10, kLabel);
    Add(t, "Static",
        "Click 'Next' to continue if sound quality is good, otherwise click 'Previous' and return to the previous "
        "panels to repeat sound adjustment.",
        IDC_STATIC, 22, 128, 250, 30, kLabel);
    return t;
}

}  // namespace

// The templates do not come in the order of the wizard's steps, so a position in this vector is
// not a page index.
std::vector<DialogTemplate> AudioWizardPageTemplates() {
    return {WelcomeTemplate(), NoAudioTemplate(),    FinishTemplate(),
            SpeakerTemplate(), MicrophoneTemplate(), VerifyTemplate()};
}

// ------------------------------------------------------------------ texts only

CAudioWizardWelcomeDlg::CAudioWizardWelcomeDlg() : CAudioWizardPage(WelcomeTemplate()) {}

void CAudioWizardWelcomeDlg::OnPaint(gdi::CDC& dc) {
    CAudioWizardPage::OnPaint(dc);
    DrawHtml(dc, 1649, LoadTranslatedString(826));
    DrawHtml(dc, 1650, LoadTranslatedString(829));
}

CAudioWizardNoAudioWelcome::CAudioWizardNoAudioWelcome() : CAudioWizardPage(NoAudioTemplate()) {}

CAudioWizardFinishDlg::CAudioWizardFinishDlg() : CAudioWizardPage(FinishTemplate()) {}

void CAudioWizardFinishDlg::SetText(const std::string& html) {
    m_html = html;
    // Without a window the text is just kept, and OnPaint uses it once the page is shown.
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

BOOL CAudioWizardFinishDlg::OnInitDialog() {
    CAudioWizardPage::OnInitDialog();
    SetDlgItemText(m_hWnd, kTunedId, FormatTranslatedString(837, GetCachedProductName().c_str()));
    return 1;
}

void CAudioWizardFinishDlg::OnPaint(gdi::CDC& dc) {
    CAudioWizardPage::OnPaint(dc);
    DrawHtml(dc, 1649, m_html);
}

// ------------------------------------------------------------------ speaker page

CAudioWizardSpeakerSetupDlg::CAudioWizardSpeakerSetupDlg(const std::string& audioServer)
    : CAudioWizardPage(SpeakerTemplate()), m_speakerVolume(audioServer), m_ringVolume(audioServer) {}

// Needed here because the base destructor, which destroys the window, can no longer reach this
// class's StopTest.
CAudioWizardSpeakerSetupDlg::~CAudioWizardSpeakerSetupDlg() { StopTest(); }

void CAudioWizardSpeakerSetupDlg::SetDevices(const std::string& microphone, const std::string& speaker,
                                             const std::string& ring) {
    m_microphone = microphone;
    m_speaker = speaker;
    m_ring = ring;
}

void CAudioWizardSpeakerSetupDlg::PrepareTest() {
    if (m_hWnd == nullptr) return;
    // The flags are cleared without stopping a sound, so this counts on nothing playing at the
    // time. CanLeavePage sees to that before the page is entered again, and OnPlay gets here only
    // when its row is idle.
    m_speakerPlaying = m_ringPlaying = false;
    if (!m_test) m_test = MakeTest();
    ResetMeter(kSpeakerMeterId);
    ResetMeter(kRingMeterId);
}

// Also run by OnPlay before each sound, not just when the wizard turns to the page. The sliders
// are attached before the lists are filled because FillList binds each row's volume to its chosen
// device.
void CAudioWizardSpeakerSetupDlg::OnPageEnter() {
    PrepareTest();
    m_speakerVolume.Attach(m_hWnd, GetDlgItem(kSpeakerVolumeId));
    m_ringVolume.Attach(m_hWnd, GetDlgItem(kRingVolumeId));
    FillDeviceLists();
}

bool CAudioWizardSpeakerSetupDlg::CanLeavePage(bool) {
    // The test itself survives, so PrepareTest can use it again on return. The buttons are put
    // back now, or the page would come back with one of them disabled.
    StopPlayback(true);
    return true;
}

void CAudioWizardSpeakerSetupDlg::FillList(Row row, const std::vector<std::string>& names) {
    // The stored name may be replaced here: when its device is no longer listed, the row moves to
    // the one Choose picks, and both the list and the volume follow.
    row.name = Choose(names, row.name);
    FillCombo(m_hWnd, row.list, names, row.name);
    row.volume.Bind(row.name);
}

void CAudioWizardSpeakerSetupDlg::FillDeviceLists() {
    if (m_hWnd == nullptr) return;
    // One enumeration serves both rows, since the speaker and the ring device are both playout
    // devices. When none is found, the lists are emptied but the stored names stay, so a device
    // that comes back can be selected again.
    const std::vector<std::string> names = DeviceNames(CAudioDevice::ePlayout);
    if (names.empty()) {
        SendDlgItemMessage(m_hWnd, kSpeakerListId, CB_RESETCONTENT, 0, 0);
        SendDlgItemMessage(m_hWnd, kRingListId, CB_RESETCONTENT, 0, 0);
        return;
    }
    FillList(SpeakerRow(), names);
    FillList(RingRow(), names);
}

void CAudioWizardSpeakerSetupDlg::EndPlaying(Row row, bool updateButtons) {
    if (!row.playing) return;
    // Cleared before the test is stopped, so a report caused by the stop finds no playing row in
    // OnReport and does not touch the buttons a second time.
    row.playing = false;
    if (m_test && m_test->IsInitialized()) m_test->StopOutputTest();
    if (!updateButtons || m_hWnd == nullptr) return;
    EnableWindow(GetDlgItem(row.other), 1);
    SetDlgItemText(m_hWnd, row.play, LoadTranslatedString(835));
}

void CAudioWizardSpeakerSetupDlg::StopPlayback(bool updateButtons) {
    EndPlaying(SpeakerRow(), updateButtons);
    EndPlaying(RingRow(), updateButtons);
}

void CAudioWizardSpeakerSetupDlg::StopTest() {
    // The buttons are left alone, as this also runs while the window is being destroyed. A
    // repeated call, such as the destructor's after WM_DESTROY, finds no row playing and no test.
    StopPlayback(false);
    if (m_test) m_test->Shutdown();
    m_test.reset();
}

void CAudioWizardSpeakerSetupDlg::DoDataExchange(CDataExchange* dx) {
    CAudioWizardPage::DoDataExchange(dx);
    // An empty list is not exchanged, so the stored names outlive a moment without devices and are
    // not overwritten by an empty selection.
    if (SendDlgItemMessage(m_hWnd, kSpeakerListId, CB_GETCOUNT, 0, 0) > 0) DDX_CBString(dx, kSpeakerListId, m_speaker);
    if (SendDlgItemMessage(m_hWnd, kRingListId, CB_GETCOUNT, 0, 0) > 0) DDX_CBString(dx, kRingListId, m_ring);
}

void CAudioWizardSpeakerSetupDlg::OnPlay(Row row) {
    UpdateData(true);
    const int32_t microphone = CAudioDevice::ResolveDeviceId(CAudioDevice::eCapture, m_microphone);
    // While one row plays, the other row's button is disabled, so the two never compete for the
    // one test. Each way of ending the sound enables it again.
    EnableWindow(GetDlgItem(row.other), 0);
    if (row.playing) {
        row.playing = false;
        if (m_test && m_test->IsInitialized()) m_test->StopOutputTest();
        EnableWindow(GetDlgItem(row.other), 1);
        SetDlgItemText(m_hWnd, row.play, LoadTranslatedString(835));
        return;
    }
    // Makes a new test if StopTest removed the old one, and refills the lists. It has to come
    // before `playing` is set, because PrepareTest clears both flags, and before the speaker is
    // resolved, because the refill may change the row's name.
    OnPageEnter();
    const int32_t speaker = CAudioDevice::ResolveDeviceId(CAudioDevice::ePlayout, row.name);
    SetMeter(row.meter, 0.0);
    row.playing = true;
    SetDlgItemText(m_hWnd, row.play, StopPlayText());
    if (m_test && m_test->IsInitialized()) {
        m_test->ChangeDevices(microphone, speaker);
        m_test->StartOutputTestFromResource(microphone, speaker, false, kTestSound);
    }
}

void CAudioWizardSpeakerSetupDlg::OnSelected(Row row) {
    UpdateData(true);
    // The devices are listed afresh, so a device that vanished after the list was opened is
    // replaced by Choose. A sound already playing is then moved to the new device without a
    // restart.
    FillDeviceLists();
    if (row.playing && m_test && m_test->IsInitialized())
        m_test->ChangeDevices(CAudioDevice::ResolveDeviceId(CAudioDevice::eCapture, m_microphone),
                              CAudioDevice::ResolveDeviceId(CAudioDevice::ePlayout, row.name));
    row.volume.Bind(row.name);
    UpdateData(false);
}

bool CAudioWizardSpeakerSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = CommandId(wParam);
    const UINT code = CommandCode(wParam);
    if (code == BN_CLICKED && id == kSpeakerPlayId) return OnPlay(SpeakerRow()), true;
    if (code == BN_CLICKED && id == kRingPlayId) return OnPlay(RingRow()), true;
    if (code == CBN_SELCHANGE && id == kSpeakerListId) return OnSelected(SpeakerRow()), true;
    if (code == CBN_SELCHANGE && id == kRingListId) return OnSelected(RingRow()), true;
    if (code == CBN_DROPDOWN && (id == kSpeakerListId || id == kRingListId)) {
        // The current selection is read first; the refill empties the combo box and selects by the
        // stored name, so a choice not yet read would be lost.
        UpdateData(true);
        FillDeviceLists();
        return true;
    }
    return CAudioWizardPage::OnCommand(wParam, lParam);
}

LRESULT CAudioWizardSpeakerSetupDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        // A trackbar passes its own handle in lParam, which tells the two sliders apart. Scroll
        // messages end here and are not passed to the base.
        const HWND slider = reinterpret_cast<HWND>(lParam);
        if (slider == m_speakerVolume.GetSlider()) m_speakerVolume.OnSliderMoved(slider);
        if (slider == m_ringVolume.GetSlider()) m_ringVolume.OnSliderMoved(slider);
        return 0;
    }
    return CAudioWizardPage::WindowProc(message, wParam, lParam);
}

void CAudioWizardSpeakerSetupDlg::OnReport(int32_t code, float value) {
    if (code == CAudioTest::eSpeakerLevel) {
        if (m_speakerPlaying) SetMeter(kSpeakerMeterId, value);
        if (m_ringPlaying) SetMeter(kRingMeterId, value);
        return;
    }
    // What remains after this line, the codes from 2 to 17 other than the two levels, is taken as
    // the end of the sound. Codes such as 1 or 18 change nothing.
    if (code < 2 || code > 17 || code == CAudioTest::eMicrophoneLevel) return;
    SetMeter(kSpeakerMeterId, -70.0);
    SetMeter(kRingMeterId, -70.0);
    // Does what EndPlaying does, but without StopOutputTest, since the news comes from the test
    // itself.
    for (Row row : {SpeakerRow(), RingRow()}) {
        if (!row.playing) continue;
        row.playing = false;
        SetDlgItemText(m_hWnd, row.play, LoadTranslatedString(835));
        EnableWindow(GetDlgItem(row.other), 1);
    }
}

void CAudioWizardSpeakerSetupDlg::OnPaint(gdi::CDC& dc) {
    CAudioWizardPage::OnPaint(dc);
    DrawHtml(dc, kHintId, LoadTranslatedString(826));
}

// ------------------------------------------------------------------ microphone page

CAudioWizardMicrophoneSetupDlg::CAudioWizardMicrophoneSetupDlg() : CAudioWizardPage(MicrophoneTemplate()) {}

CAudioWizardMicrophoneSetupDlg::~CAudioWizardMicrophoneSetupDlg() { DestroyTest(); }

void CAudioWizardMicrophoneSetupDlg::SetDevices(const std::string& microphone, const std::string& speaker) {
    m_microphone = microphone;
    m_speaker = speaker;
    // Before the window exists this returns at once and the names are simply kept; StartTest fills
    // the list when the page is entered.
    FillMicrophoneList();
}

void CAudioWizardMicrophoneSetupDlg::PrepareTest() {
    // An existing test is kept along with its meter, so a second call does not interrupt it.
    if (m_hWnd == nullptr || m_test) return;
    m_test = MakeTest();
    ResetMeter(kMeterId);
}

void CAudioWizardMicrophoneSetupDlg::DestroyTest() {
    if (m_test) m_test->Shutdown();
    m_test.reset();
}

void CAudioWizardMicrophoneSetupDlg::FillMicrophoneList() {
    if (m_hWnd == nullptr) return;
    SendDlgItemMessage(m_hWnd, kMicrophoneListId, CB_RESETCONTENT, 0, 0);
    const std::vector<std::string> names = DeviceNames(CAudioDevice::eCapture);
    if (names.empty()) {
        // Unlike the speaker page, this one forgets the name when no device is found. StartTest
        // relies on that to tell the test that there is no microphone.
        m_microphone.clear();
        return;
    }
    m_microphone = Choose(names, m_microphone);
    FillCombo(m_hWnd, kMicrophoneListId, names, m_microphone);
}

void CAudioWizardMicrophoneSetupDlg::StartTest() {
    // On a first entry the list may still be empty. DoDataExchange then leaves m_microphone alone,
    // so the name from SetDevices is still there for the refill to select.
    UpdateData(true);
    FillMicrophoneList();
    if (m_test && m_test->IsInitialized()) {
        const int32_t microphone = CAudioDevice::ResolveDeviceId(CAudioDevice::eCapture, m_microphone);
        const int32_t speaker =
            m_speaker.empty() ? microphone : CAudioDevice::ResolveDeviceId(CAudioDevice::ePlayout, m_speaker);
        m_test->ChangeDevices(microphone, speaker);
        // An empty name means that no capture device was listed, and -1 is passed instead of a
        // resolved id.
        m_test->StartInputTest(m_microphone.empty() ? -1 : microphone, speaker);
    }
    UpdateData(false);
}

void CAudioWizardMicrophoneSetupDlg::OnPageEnter() {
    PrepareTest();
    StartTest();
}

bool CAudioWizardMicrophoneSetupDlg::CanLeavePage(bool) {
    // The input test starts on entry and would go on listening after the page is left. OnPageEnter
    // makes a new one.
    DestroyTest();
    return true;
}

void CAudioWizardMicrophoneSetupDlg::DoDataExchange(CDataExchange* dx) {
    CAudioWizardPage::DoDataExchange(dx);
    if (SendDlgItemMessage(m_hWnd, kMicrophoneListId, CB_GETCOUNT, 0, 0) > 0)
        DDX_CBString(dx, kMicrophoneListId, m_microphone);
}

bool CAudioWizardMicrophoneSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandId(wParam) == kMicrophoneListId && CommandCode(wParam) == CBN_SELCHANGE) return StartTest(), true;
    if (CommandId(wParam) == kMicrophoneListId && CommandCode(wParam) == CBN_DROPDOWN) {
        UpdateData(true);
        FillMicrophoneList();
        return true;
    }
    return CAudioWizardPage::OnCommand(wParam, lParam);
}

void CAudioWizardMicrophoneSetupDlg::OnReport(int32_t code, float value) {
    if (code == CAudioTest::eMicrophoneLevel) {
        m_level = value;
        return SetMeter(kMeterId, value);
    }
    // The codes from 2 to 17 other than the two levels drop the meter to -70, the low end of its
    // range, so that the last level does not stay on show.
    if (code < 2 || code > 17 || code == CAudioTest::eSpeakerLevel) return;
    m_level = -70.0F;
    SetMeter(kMeterId, -70.0);
}

void CAudioWizardMicrophoneSetupDlg::OnPaint(gdi::CDC& dc) {
    CAudioWizardPage::OnPaint(dc);
    DrawHtml(dc, 1649, LoadTranslatedString(827));
    DrawHtml(dc, 1650, LoadTranslatedString(830));
    DrawHtml(dc, 1651, LoadTranslatedString(826));
}

// ------------------------------------------------------------------ verify page

CAudioWizardVerifySetupDlg::CAudioWizardVerifySetupDlg() : CAudioWizardPage(VerifyTemplate()) {}

HWND CAudioWizardVerifySetupDlg::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    // These controls are members of the page, so they are created in place rather than added to
    // the base's meter list. The level meter still takes the default branch.
    switch (item.id) {
        case kProgressId:
            return m_progress.Create(item.style, rect, m_hWnd, item.id) ? m_progress.GetSafeHwnd() : nullptr;
        case kStatusId:
        case kSecondsId: {
            ui::controls::CMyEditCtrl& field = item.id == kStatusId ? m_status : m_secondsShown;
            return field.Create(rect, m_hWnd, item.id, item.style) ? field.m_hWnd : nullptr;
        }
        default:
            return CAudioWizardPage::CreateItem(item, rect);
    }
}

CAudioWizardVerifySetupDlg::~CAudioWizardVerifySetupDlg() {
    // The test goes first, because it may still be writing or playing the file that is removed
    // next.
    DestroyTest();
    RemoveRecording();
}

std::string CAudioWizardVerifySetupDlg::GetRecordingPath() const {
    // An empty folder gives an empty path rather than a file in the root directory, and
    // PrepareRecordingFile refuses an empty path.
    return m_folder.empty() ? std::string() : m_folder + "/" + kRecordingName;
}

void CAudioWizardVerifySetupDlg::RemoveRecording() {
    // The flag is set only by PrepareRecordingFile, so the destructor deletes nothing if no
    // recording was ever begun.
    if (!m_recorded) return;
    ::unlink(GetRecordingPath().c_str());
    m_recorded = false;
}

bool CAudioWizardVerifySetupDlg::PrepareRecordingFile() {
    const std::string path = GetRecordingPath();
    if (path.empty()) return false;
    ::unlink(path.c_str());
    // O_EXCL lets the open fail if the name exists again after the unlink, so the file is one that
    // this call created, and O_NOFOLLOW refuses a symbolic link. Mode 0600 limits the recording to
    // the user's own account. The descriptor is closed at once because the test is given the path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    m_recorded = true;
    return true;
}

void CAudioWizardVerifySetupDlg::Reset() {
    ResetMeter(kMeterId);
    // With a range of 0 to 100 the bar takes the percentages that SetProgress computes.
    SendDlgItemMessage(m_hWnd, kProgressId, PBM_SETRANGE32, 0, 100);
    SendDlgItemMessage(m_hWnd, kProgressId, PBM_SETBKCOLOR, 0, LPARAM(look::kField));
    SendDlgItemMessage(m_hWnd, kProgressId, PBM_SETPOS, 0, 0);
    SetDlgItemText(m_hWnd, kInstructionId, FormatTranslatedString(856, m_seconds));
}

BOOL CAudioWizardVerifySetupDlg::OnInitDialog() {
    CAudioWizardPage::OnInitDialog();
    ShowWindow(GetDlgItem(kSecondsId), SW_HIDE);
    ShowWindow(GetDlgItem(kStatusId), SW_HIDE);
    Reset();
    return 1;
}

void CAudioWizardVerifySetupDlg::SetParameters(int32_t seconds) {
    // While a test exists, the call changes nothing, so the length and counters of a recording in
    // use stay as they are. CanLeavePage destroys the test, after which the next call starts over.
    if (m_test) return;
    m_seconds = seconds > 0 ? seconds : 10;
    // The counters are in tenths of a second and advance by one with each level report.
    m_recordedTicks = m_remainingTicks = 0;
    // DestroyTest does not touch these flags, so a page left in the middle of a recording would
    // otherwise return with the Record button acting as a stop.
    m_recording = m_playing = false;
    if (m_hWnd == nullptr) return;
    EnableWindow(GetDlgItem(kPlayId), 0);
    m_test = MakeTest();
    Reset();
}

void CAudioWizardVerifySetupDlg::SetDevices(const std::string& microphone, const std::string& speaker) {
    m_microphone = microphone;
    m_speaker = speaker;
}

void CAudioWizardVerifySetupDlg::DestroyTest() {
    if (m_test) m_test->Shutdown();
    m_test.reset();
}

bool CAudioWizardVerifySetupDlg::CanLeavePage(bool) {
    DestroyTest();
    return true;
}

void CAudioWizardVerifySetupDlg::SetProgress(int32_t ticks) {
    const double tenth = double(m_seconds) / 10.0;
    // Dividing by a tenth of the seconds turns ticks into percent: for 5 seconds, 25 ticks / 0.5 =
    // 50. The clamp holds the bar at 100 when more reports arrive than the length allows for.
    const int percent = std::clamp(int(double(ticks) / tenth), 0, 100);
    SendDlgItemMessage(m_hWnd, kProgressId, PBM_SETPOS, WPARAM(percent), 0);
}

std::string CAudioWizardVerifySetupDlg::SecondsText() const {
    // Recording counts up and playing counts down, so the flag selects the counter. With the
    // built-in text, 37 ticks read "3.70 seconds".
    const int32_t ticks = m_recording ? m_recordedTicks : m_remainingTicks;
    return FormatTranslatedString(836, double(ticks) / 10.0);
}

void CAudioWizardVerifySetupDlg::ShowSeconds() { SetDlgItemText(m_hWnd, kSecondsId, SecondsText()); }

void CAudioWizardVerifySetupDlg::OnRecord(bool byUser) {
    // The button is a toggle, and this branch ends a recording. OnReport calls it with `byUser`
    // false when the test has ended by itself, and then StopInputTest is not called.
    if (m_recording) {
        SetDlgItemText(m_hWnd, kStatusId, LoadTranslatedString(832));
        if (byUser && m_test && m_test->IsInitialized()) m_test->StopInputTest();
        m_recording = false;
        SetDlgItemText(m_hWnd, kRecordId, LoadTranslatedString(833));
        EnableWindow(GetDlgItem(kPlayId), 1);
        return;
    }
    DestroyTest();
    m_test = MakeTest();
    SetDlgItemText(m_hWnd, kStatusId, LoadTranslatedString(822));
    ShowWindow(GetDlgItem(kStatusId), SW_SHOW);
    ShowWindow(GetDlgItem(kSecondsId), SW_SHOW);
    // Set before ShowSeconds, which otherwise would show the ticks remaining from playback instead
    // of the new count from zero.
    m_recording = true;
    EnableWindow(GetDlgItem(kPlayId), 0);
    SetDlgItemText(m_hWnd, kRecordId, LoadTranslatedString(832) + " " + LoadTranslatedString(833));
    const int32_t microphone = CAudioDevice::ResolveDeviceId(CAudioDevice::eCapture, m_microphone);
    const int32_t speaker = CAudioDevice::ResolveDeviceId(CAudioDevice::ePlayout, m_speaker);
    SetMeter(kMeterId, -70.0);
    m_recordedTicks = 0;
    SetProgress(0);
    ShowSeconds();
    // A file that can't be created goes the same way as a failed start reported by the test,
    // through OnReport, after the page has already switched to recording.
    if (!PrepareRecordingFile()) return OnReport(CAudioTest::eStartFailed, 0);
    if (m_test->IsInitialized()) m_test->StartRecordingTest(microphone, speaker, m_seconds, GetRecordingPath());
}

void CAudioWizardVerifySetupDlg::OnPlay(bool byUser) {
    if (m_playing) {
        SetDlgItemText(m_hWnd, kStatusId, LoadTranslatedString(832));
        // When the user stops early, the field keeps the time that was left; when the sound ran to
        // its end, it is set to zero.
        if (byUser && m_test && m_test->IsInitialized())
            m_test->StopOutputTest();
        else
            SetDlgItemText(m_hWnd, kSecondsId, FormatTranslatedString(836, 0.0));
        m_playing = false;
        SetDlgItemText(m_hWnd, kPlayId, LoadTranslatedString(834));
        EnableWindow(GetDlgItem(kRecordId), 1);
        return;
    }
    SetDlgItemText(m_hWnd, kStatusId, LoadTranslatedString(823));
    ShowWindow(GetDlgItem(kStatusId), SW_SHOW);
    ShowWindow(GetDlgItem(kSecondsId), SW_SHOW);
    DestroyTest();
    m_test = MakeTest();
    m_playing = true;
    EnableWindow(GetDlgItem(kRecordId), 0);
    SetDlgItemText(m_hWnd, kPlayId, LoadTranslatedString(832) + " " + LoadTranslatedString(834));
    const int32_t microphone = CAudioDevice::ResolveDeviceId(CAudioDevice::eCapture, m_microphone);
    const int32_t speaker = CAudioDevice::ResolveDeviceId(CAudioDevice::ePlayout, m_speaker);
    SetMeter(kMeterId, -70.0);
    SetProgress(m_recordedTicks);
    // Playback starts from the recorded length: 42 ticks of a 10 second recording put the bar at
    // 42 and the time at 4.20, and both fall with each speaker level report.
    m_remainingTicks = m_recordedTicks;
    ShowSeconds();
    if (m_test->IsInitialized()) m_test->StartOutputTestFromFile(microphone, speaker, false, GetRecordingPath());
}

bool CAudioWizardVerifySetupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandCode(wParam) == BN_CLICKED && CommandId(wParam) == kRecordId) return OnRecord(true), true;
    if (CommandCode(wParam) == BN_CLICKED && CommandId(wParam) == kPlayId) return OnPlay(true), true;
    return CAudioWizardPage::OnCommand(wParam, lParam);
}

void CAudioWizardVerifySetupDlg::OnReport(int32_t code, float value) {
    if (code < 2 || code > 17) return;
    if (code == CAudioTest::eMicrophoneLevel) {
        // Late levels that arrive after the recording ended are ignored, so they can't lengthen
        // the count that playback starts from.
        if (m_recording && Meter(kMeterId) != nullptr) {
            SetMeter(kMeterId, value);
            SetProgress(++m_recordedTicks);
        }
    } else if (code == CAudioTest::eSpeakerLevel) {
        if (m_playing && Meter(kMeterId) != nullptr) {
            SetMeter(kMeterId, value);
            // Playback may report more levels than the recording did, so the count stops at zero
            // instead of going negative.
            m_remainingTicks = std::max(0, m_remainingTicks - 1);
            SetProgress(m_remainingTicks);
        }
    } else if (code >= 5 && code <= 7) {
        // The test of m_recording matters: OnRecord is a toggle, and calling it when nothing is
        // being recorded would start a new recording.
        if (m_recording) OnRecord(false);
        SetMeter(kMeterId, -70.0);
    } else if (code >= 13 && code <= 15) {
        m_remainingTicks = 0;
        SetMeter(kMeterId, -70.0);
        SetProgress(0);
        // As with OnRecord above, calling this while idle would start playback. The counter is
        // already zero here, so the bar and the seconds agree.
        if (m_playing) OnPlay(false);
    } else {
        SetMeter(kMeterId, -70.0);
    }
    // After a recording ends with a code from 5 to 7, neither flag is set and the field is left
    // alone. It goes on showing the recorded length, where SecondsText would now give the
    // remaining ticks.
    if (m_recording || m_playing || code >= 13) ShowSeconds();
}

}  // namespace ui::settings

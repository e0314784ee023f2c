#pragma once
// The modal "Audio Wizard": a welcome page, the speaker and ring device
// page, the microphone page, the verify page and the finish page in a frame,
// stepped through with "< Back" and "Next >". It takes the current device
// names and gives back those chosen when the user ends it with "Finish".
#include <array>
#include <cstdint>
#include <string>

#include "ui/settings/audiowizard/AudioWizardPages.h"

namespace ui::settings {

class CAudioWizard : public platform::win::CDialog {
public:
    static constexpr int kNextId = 1047;
    static constexpr int kBackId = 1654;
    static constexpr int kTitleId = 1649;
    static constexpr int kFrameId = 1692;
    static constexpr int kDontShowId = 1704;
    static constexpr int kPageCount = 5;

    // `audioServer`: the server the volume sliders ask (empty: the usual one).
    explicit CAudioWizard(const std::string& audioServer = std::string());
    ~CAudioWizard() override;

    void SetParameters(const std::string& microphone, const std::string& speaker, const std::string& ring,
                       int32_t seconds, bool noAudio);
    void ShowPage(int index);
    int GetCurrentPage() const { return m_current; }
    // Where the verify page keeps its recording (default: the program's
    // data folder).
    void SetRecordingFolder(const std::string& folder) { m_verify.SetRecordingFolder(folder); }

    const std::string& GetMicrophoneName() const { return m_microphone; }
    const std::string& GetSpeakerName() const { return m_speaker; }
    const std::string& GetRingName() const { return m_ring; }
    bool GetDontShowAgain() const { return m_dontShow; }

    CAudioWizardSpeakerSetupDlg& SpeakerPage() { return m_speakerPage; }
    CAudioWizardMicrophoneSetupDlg& MicrophonePage() { return m_microphonePage; }
    CAudioWizardVerifySetupDlg& VerifyPage() { return m_verify; }
    CAudioWizardFinishDlg& FinishPage() { return m_finish; }
    CAudioWizardPage* Page(int index) const { return m_pages[size_t(index)]; }

    platform::win::BOOL OnInitDialog() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    void OnPaint(platform::gdi::CDC& dc) override;
    void OnOK() override {}
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    static platform::win::DialogTemplate Template();

private:
    void EnterPage(int index);
    void SetNextText(uint32_t stringId);
    platform::gdi::RECT ItemRect(int id) const;

    std::string m_microphone, m_speaker, m_ring;
    int32_t m_seconds = 10;
    bool m_noAudio = false;
    bool m_dontShow = false;
    int m_current = 0;
    CAudioWizardNoAudioWelcome m_noAudioWelcome;
    CAudioWizardWelcomeDlg m_welcome;
    CAudioWizardSpeakerSetupDlg m_speakerPage;
    CAudioWizardMicrophoneSetupDlg m_microphonePage;
    CAudioWizardVerifySetupDlg m_verify;
    CAudioWizardFinishDlg m_finish;
    std::array<CAudioWizardPage*, kPageCount> m_pages{};
};

// The devices the wizard starts from and, after "Finish", those chosen.
struct TAudioWizardDevices {
    std::string microphone;
    std::string speaker;
    std::string ring;
};

// Runs the wizard modally over `owner`: true, with `devices` replaced by
// the chosen ones, when the user ended it with "Finish".
bool RunAudioWizard(platform::win::HWND owner, TAudioWizardDevices& devices);

}  // namespace ui::settings

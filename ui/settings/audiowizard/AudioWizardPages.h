#pragma once
// The pages of the audio wizard: the welcome pages, the speaker and ring
// device page with a test sound and a volume slider per device, the
// microphone page with its live level, the verify page that records the
// user and plays him back, and the finish page.
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "ui/controls/ThemedControls.h"
#include "ui/settings/audiowizard/AudioWizardPage.h"
#include "ui/settings/audiowizard/SpeakerVolumeControl.h"

namespace ui::settings {

class CAudioWizardWelcomeDlg : public CAudioWizardPage {
public:
    CAudioWizardWelcomeDlg();
    void OnPaint(platform::gdi::CDC& dc) override;
};

class CAudioWizardNoAudioWelcome : public CAudioWizardPage {
public:
    CAudioWizardNoAudioWelcome();
};

class CAudioWizardFinishDlg : public CAudioWizardPage {
public:
    static constexpr int kTunedId = 1653;
    CAudioWizardFinishDlg();
    void SetText(const std::string& html);
    platform::win::BOOL OnInitDialog() override;
    void OnPaint(platform::gdi::CDC& dc) override;

private:
    std::string m_html;
};

class CAudioWizardSpeakerSetupDlg : public CAudioWizardPage {
public:
    static constexpr int kSpeakerListId = 1615;
    static constexpr int kRingListId = 1616;
    static constexpr int kSpeakerPlayId = 1639;
    static constexpr int kRingPlayId = 1640;
    static constexpr int kSpeakerMeterId = 1641;
    static constexpr int kRingMeterId = 1629;
    static constexpr int kSpeakerVolumeId = 1637;
    static constexpr int kRingVolumeId = 1636;
    static constexpr int kHintId = 1649;
    static constexpr int kTestSound = 1035;

    // `audioServer`: the server the volume sliders ask (empty: the usual one).
    explicit CAudioWizardSpeakerSetupDlg(const std::string& audioServer = std::string());
    ~CAudioWizardSpeakerSetupDlg() override;

    void SetDevices(const std::string& microphone, const std::string& speaker, const std::string& ring);
    void PrepareTest();
    void FillDeviceLists();
    void StopPlayback(bool updateButtons);

    void OnPageEnter() override;
    bool CanLeavePage(bool backwards) override;
    void OnPageAbort() override { StopPlayback(true); }
    void OnPageBack() override { StopPlayback(true); }

    const std::string& GetSpeakerName() const { return m_speaker; }
    const std::string& GetRingName() const { return m_ring; }
    bool IsSpeakerPlaying() const { return m_speakerPlaying; }
    bool IsRingPlaying() const { return m_ringPlaying; }
    CAudioTest* GetTest() { return m_test.get(); }
    CSpeakerVolumeControl& SpeakerVolume() { return m_speakerVolume; }
    CSpeakerVolumeControl& RingVolume() { return m_ringVolume; }

    void DoDataExchange(platform::win::CDataExchange* dx) override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    void OnPaint(platform::gdi::CDC& dc) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void StopTest() override;
    void OnReport(int32_t code, float value) override;

private:
    // The device one of the two rows works on.
    struct Row {
        std::string& name;
        bool& playing;
        int list, play, other, meter;
        CSpeakerVolumeControl& volume;
    };
    Row SpeakerRow() {
        return {m_speaker,   m_speakerPlaying, kSpeakerListId, kSpeakerPlayId,
                kRingPlayId, kSpeakerMeterId,  m_speakerVolume};
    }
    Row RingRow() {
        return {m_ring, m_ringPlaying, kRingListId, kRingPlayId, kSpeakerPlayId, kRingMeterId, m_ringVolume};
    }
    void FillList(Row row, const std::vector<std::string>& names);
    void OnPlay(Row row);
    void OnSelected(Row row);
    void EndPlaying(Row row, bool updateButtons);

    std::string m_microphone, m_speaker, m_ring;
    bool m_speakerPlaying = false;
    bool m_ringPlaying = false;
    std::unique_ptr<CAudioTest> m_test;
    CSpeakerVolumeControl m_speakerVolume;
    CSpeakerVolumeControl m_ringVolume;
};

class CAudioWizardMicrophoneSetupDlg : public CAudioWizardPage {
public:
    static constexpr int kMicrophoneListId = 1637;
    static constexpr int kMeterId = 1638;

    CAudioWizardMicrophoneSetupDlg();
    ~CAudioWizardMicrophoneSetupDlg() override;

    void SetDevices(const std::string& microphone, const std::string& speaker);
    void PrepareTest();
    void StartTest();
    void DestroyTest();
    void FillMicrophoneList();

    void OnPageEnter() override;
    bool CanLeavePage(bool) override;
    void OnPageAbort() override { DestroyTest(); }
    void OnPageBack() override { DestroyTest(); }

    const std::string& GetMicrophoneName() const { return m_microphone; }
    CAudioTest* GetTest() { return m_test.get(); }
    // The level (dB) the meter shows now.
    float GetLevel() const { return m_level; }

    void DoDataExchange(platform::win::CDataExchange* dx) override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    void OnPaint(platform::gdi::CDC& dc) override;

protected:
    void StopTest() override { DestroyTest(); }
    void OnReport(int32_t code, float value) override;

private:
    std::string m_microphone, m_speaker;
    std::unique_ptr<CAudioTest> m_test;
    float m_level = -70.0F;
};

class CAudioWizardVerifySetupDlg : public CAudioWizardPage {
public:
    static constexpr int kInstructionId = 1679;
    static constexpr int kRecordId = 1099;
    static constexpr int kPlayId = 1047;
    static constexpr int kMeterId = 1628;
    static constexpr int kProgressId = 1629;
    static constexpr int kStatusId = 1681;
    static constexpr int kSecondsId = 1680;
    static constexpr const char* kRecordingName = "AT_Recording.wav";

    CAudioWizardVerifySetupDlg();
    ~CAudioWizardVerifySetupDlg() override;

    void SetParameters(int32_t seconds);
    void SetDevices(const std::string& microphone, const std::string& speaker);
    void DestroyTest();
    // The recording's place: the program's data folder (empty: none).
    void SetRecordingFolder(const std::string& folder) { m_folder = folder; }
    std::string GetRecordingPath() const;
    // Removes the recording, if one was made.
    void RemoveRecording();

    bool CanLeavePage(bool) override;
    void OnPageAbort() override { DestroyTest(); }
    void OnPageBack() override { DestroyTest(); }

    bool IsRecording() const { return m_recording; }
    bool IsPlaying() const { return m_playing; }
    int32_t GetRecordedTicks() const { return m_recordedTicks; }
    int32_t GetRemainingTicks() const { return m_remainingTicks; }
    // The seconds display as painted.
    std::string SecondsText() const;

    platform::win::BOOL OnInitDialog() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;

protected:
    void StopTest() override { DestroyTest(); }
    void OnReport(int32_t code, float value) override;
    platform::win::HWND CreateItem(const platform::win::DialogItem& item, const platform::gdi::RECT& rect) override;

private:
    void OnRecord(bool byUser);
    void OnPlay(bool byUser);
    void Reset();
    void SetProgress(int32_t ticks);
    void ShowSeconds();
    // Makes the recording file afresh: owner-only, created exclusively.
    bool PrepareRecordingFile();

    // The recording time runs green, then through yellow to red.
    ui::controls::CMyProgressCtrl m_progress;
    ui::controls::CMyEditCtrl m_status;
    ui::controls::CMyEditCtrl m_secondsShown;
    int32_t m_seconds = 10;
    int32_t m_recordedTicks = 0;
    int32_t m_remainingTicks = 0;
    bool m_recording = false;
    bool m_playing = false;
    bool m_recorded = false;
    std::string m_microphone, m_speaker, m_folder;
    std::unique_ptr<CAudioTest> m_test;
};

// The audio wizard's pages.
std::vector<platform::win::DialogTemplate> AudioWizardPageTemplates();

}  // namespace ui::settings

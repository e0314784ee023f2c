#pragma once
// Binds one slider (a trackbar over 0 to 100) to the master volume of one
// playout device, named as the settings name it: the slider shows the
// volume when bound, moving it sets the volume, and a change made elsewhere
// moves the slider. The device's volume is followed on the audio server's
// own thread, which only posts the new position to the slider.
#include <memory>
#include <string>

#include "platform/win/Window.h"
#include "ui/settings/audiowizard/SinkVolume.h"

namespace ui::settings {

class CSpeakerVolumeControl {
public:
    // `server`: the audio server to ask (empty: the one libpulse finds).
    explicit CSpeakerVolumeControl(std::string server = std::string());
    ~CSpeakerVolumeControl();
    CSpeakerVolumeControl(const CSpeakerVolumeControl&) = delete;
    CSpeakerVolumeControl& operator=(const CSpeakerVolumeControl&) = delete;

    void Attach(platform::win::HWND owner, platform::win::HWND slider);
    // Follows the device of that name; an unknown name gives the first
    // listed playout device. Without any playout device the slider goes to
    // 0 and is disabled.
    void Bind(const std::string& deviceName);
    // Sets the device volume from the slider's position.
    void OnSliderMoved(platform::win::HWND slider);
    // The device's volume changed (0..1); moves the slider. Any thread.
    void OnVolumeNotification(float volume, bool muted);

    platform::win::HWND GetSlider() const { return m_slider; }
    // The device bound last (after resolving).
    const std::string& GetDeviceName() const { return m_deviceName; }
    bool IsBound() const { return m_volume.IsOpen(); }
    // A volume (0..1) as a slider position, to the nearest step.
    static int ToPosition(float volume);

private:
    platform::win::HWND m_owner = nullptr;
    platform::win::HWND m_slider = nullptr;
    std::string m_deviceName;
    CSinkVolume m_volume;
};

}  // namespace ui::settings

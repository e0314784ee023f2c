#include "ui/settings/audiowizard/SpeakerVolumeControl.h"

#include <cmath>

#include "audio/sounds/AudioDeviceList.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"

namespace ui::settings {

using namespace platform::win;

CSpeakerVolumeControl::CSpeakerVolumeControl(std::string server) : m_volume(std::move(server)) {}

// Closing the volume first ends its thread, so no notification outlives the control.
CSpeakerVolumeControl::~CSpeakerVolumeControl() { m_volume.Close(); }

void CSpeakerVolumeControl::Attach(HWND owner, HWND slider) {
    m_owner = owner;
    m_slider = slider;
}

int CSpeakerVolumeControl::ToPosition(float volume) { return int(std::lround(double(volume) * 100.0)); }

void CSpeakerVolumeControl::Bind(const std::string& deviceName) {
    m_deviceName = deviceName;
    const int32_t id = CAudioDevice::ResolveDeviceId(CAudioDevice::ePlayout, deviceName);
    std::string name = id < 0 ? std::string() : CAudioDevice::GetDeviceName(CAudioDevice::ePlayout, id);
    int32_t preferred = -1;
    if (name.empty() && !CAudioDevice::GetPreferredOutputDevice(&preferred, &name)) name.clear();
    if (name.empty()) {
        m_volume.Close();
        if (m_slider != nullptr) {
            SendMessage(m_slider, TBM_SETPOS, 1, 0);
            EnableWindow(m_slider, 0);
        }
        return;
    }
    m_deviceName = name;
    const HWND slider = m_slider;
    // The listener runs on the audio server's thread: it only posts.
    auto listener = [slider](float volume, bool) {
        if (slider != nullptr) PostMessage(slider, TBM_SETPOS, 1, ToPosition(volume));
    };
    if (!m_volume.Open(name, listener)) return;
    float volume = 0;
    m_volume.GetVolume(volume);
    if (m_slider == nullptr) return;
    EnableWindow(m_slider, 1);
    SendMessage(m_slider, TBM_SETRANGE, 1, MakeLParam(0, 100));
    SendMessage(m_slider, TBM_SETPOS, 1, ToPosition(volume));
}

void CSpeakerVolumeControl::OnSliderMoved(HWND slider) {
    if (slider == nullptr || slider != m_slider) return;
    const auto position = SendMessage(slider, TBM_GETPOS, 0, 0);
    m_volume.SetVolume(float(position) / 100.0F);
}

void CSpeakerVolumeControl::OnVolumeNotification(float volume, bool) {
    if (m_slider != nullptr) PostMessage(m_slider, TBM_SETPOS, 1, ToPosition(volume));
}

}  // namespace ui::settings

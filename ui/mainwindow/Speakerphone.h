#pragma once
// The speakerphone button of the main window (a latching skin button): it
// switches the calls between the two device pairs of the settings, Input
// and Output or InputSP and OutputSP. Every running call moves to the new
// pair at once, the volume sliders follow the new speaker, and the user's
// other programs hear of the pair when their interface runs.
#include <functional>
#include <string>

#include "settings/MainWindowSettings.h"

namespace ui::mainwindow {

class CSpeakerphone {
public:
    // The button's control id and its skin element.
    static constexpr int kButtonId = 1004;
    static constexpr const char* kSkinId = "speakerphone";

    struct THost {
        // The running calls take this microphone and speaker.
        std::function<void(const std::string& microphone, const std::string& speaker)> changeDevices;
        // The interface of the user's other programs (only while it runs).
        std::function<void(const std::string& input, const std::string& output, bool speakerphone)> reportDevices;
        std::function<void(const std::string& speaker)> bindVolume;
        std::function<void(bool on)> showLatched;
    };

    CSpeakerphone(const ::settings::CMainWindowSettings& settings, THost host);

    // The button was pressed: the other mode.
    void Toggle();
    bool IsOn() const { return m_on; }
    // The devices of the current mode.
    const std::string& Microphone() const;
    const std::string& Speaker() const;

private:
    const ::settings::CMainWindowSettings& m_settings;
    THost m_host;
    bool m_on = false;
};

}  // namespace ui::mainwindow

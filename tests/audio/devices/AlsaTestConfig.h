#pragma once
// ALSA devices that need no sound card, for the tests: a temporary HOME
// whose .asoundrc defines a microphone that plays a raw 48 kHz file (the
// file plugin's input) and a speaker that writes what is played to a raw
// file. Under both lies the null device, which takes and gives audio at
// once, or, given a PulseAudio server, that server's default sink and
// source, which keep the pace of its clock; the server's mixer is then the
// microphone's and the speaker's card mixer.
#include <alsa/asoundlib.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "audio/devices/AlsaWave.h"
#include "tests/audio/codecs/AudioTestSupport.h"

namespace alsatest {

// sox's rough frequency and RMS (of full scale) of raw 16-bit mono samples,
// from `from` seconds on for `length` seconds (0: to the end).
inline bool RawStat(const std::string& file, int rate, double& frequency, double& rms, double from = 0,
                    double length = 0) {
    std::string command = "(sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c 1 " + file + " -n";
    if (length > 0) command += " trim " + std::to_string(from) + " " + std::to_string(length);
    const std::string out = audiotest::Capture(command + " stat 2>&1)");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("Rough\\s+frequency:\\s+([0-9.]+)"))) return false;
    frequency = std::stod(m[1]);
    if (!std::regex_search(out, m, std::regex("RMS\\s+amplitude:\\s+([0-9.]+)"))) return false;
    rms = std::stod(m[1]);
    return true;
}

class AlsaDevices {
public:
    explicit AlsaDevices(const std::string& pulseServer = std::string()) : m_pulseServer(pulseServer) {
        if (const char* home = std::getenv("HOME")) m_oldHome = home;
        m_haveOldHome = std::getenv("HOME") != nullptr;
        micFile = folder.Path("mic.raw");
        speakerFile = folder.Path("speaker.raw");
        audiotest::WriteBytes(micFile, "\0\0", 2);
        std::string rc;
        rc += Pcm("talmo_mic", "Talmo test microphone", "/dev/null", micFile);
        rc += Pcm("talmo_spk", "Talmo test speaker", speakerFile, "");
        // A card of the family that records and plays at the engine's rate.
        rc += Pcm("\"ESS 1969 Test\"", "ESS test card", speakerFile + ".ess", micFile);
        // The server's mixer is the microphone's mixer.
        if (!pulseServer.empty()) rc += "ctl.talmo_mic { type pulse server \"" + pulseServer + "\" }\n";
        if (!pulseServer.empty()) rc += "ctl.talmo_spk { type pulse server \"" + pulseServer + "\" }\n";
        audiotest::WriteBytes(folder.Path(".asoundrc"), rc.data(), rc.size());
        setenv("HOME", folder.Path("").c_str(), 1);
        snd_config_update_free_global();
    }
    ~AlsaDevices() {
        if (m_haveOldHome)
            setenv("HOME", m_oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        snd_config_update_free_global();
    }
    AlsaDevices(const AlsaDevices&) = delete;
    AlsaDevices& operator=(const AlsaDevices&) = delete;

    // Whether ALSA can reach the PulseAudio server (its pulse plugin is
    // installed): the speaker opens.
    static bool SpeakerOpens() {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "talmo_spk", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
        snd_pcm_close(pcm);
        return true;
    }

    // The device number of an ALSA device name, -1 when not listed.
    static int32_t Find(bool capture, const std::string& pcm) {
        const std::vector<VoiceEngine::WaveDeviceInfo> list = VoiceEngine::ListWaveDevices(capture);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].pcm == pcm) return int32_t(i);
        return -1;
    }

    audiotest::TempFolder folder;
    std::string micFile, speakerFile;

private:
    std::string Pcm(const std::string& name, const std::string& description, const std::string& out,
                    const std::string& in) const {
        const std::string slave =
            m_pulseServer.empty() ? "\"null\"" : "{ type pulse server \"" + m_pulseServer + "\" }";
        std::string s = "pcm." + name + " {\n type file\n slave.pcm " + slave + "\n file \"" + out + "\"\n";
        if (!in.empty()) s += " infile \"" + in + "\"\n";
        s += " format \"raw\"\n hint { show on description \"" + description + "\" }\n}\n";
        return s;
    }
    std::string m_pulseServer;
    std::string m_oldHome;
    bool m_haveOldHome = false;
};

}  // namespace alsatest

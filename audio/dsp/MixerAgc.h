#pragma once
// Microphone gain control through the sound card's mixer: raises the volume
// while speech is too quiet, cuts it when the peak passes the target, and
// switches the boost when the volume range is exhausted. The volume and boost
// reached are kept per device pair.
#include <cstdint>
#include <string>

#include "audio/dsp/DeviceHistory.h"

namespace VoiceEngine {

class CMixerAgc {
public:
    enum EPhase : int { Raising = 0, Settling = 1, Fixed = 2 };

    CMixerAgc() = default;
    CMixerAgc(const CMixerAgc&) = delete;
    CMixerAgc& operator=(const CMixerAgc&) = delete;

    // table: the transport's, not owned; it must outlive this object's Uninit.
    bool Init(CDeviceHistoryTable* table, bool boostAvailable, const std::string& historyKey, float targetPeakDb);
    void Uninit();
    void GetState(int& volume, bool& boost) const;
    // level: the microphone level of a speech frame in dB; volume and boost
    // are those applied now. Returns whether they changed.
    bool Step(float level, float secondLevel, int& volume, bool& boost);
    void SaveState();

    EPhase GetPhase() const { return m_phase; }
    int GetCurrentVolume() const { return m_currentVolume; }

private:
    int Cut(int volume, int amount, bool& boost);

    static constexpr int kRaiseStep = 50;
    static constexpr int kSettleCut = -500;
    static constexpr int kOverloadCut = -350;
    static constexpr float kRaiseThreshold = -10.0f;
    static constexpr int kMinVolume = 100;
    static constexpr int kMaxVolume = 65000;
    static constexpr int kBoostSwitchVolume = 45000;
    static constexpr int kSettleFrames = 150;

    bool m_initialised = false;
    bool m_boostAvailable = false;
    CDeviceHistoryTable* m_table = nullptr;
    EPhase m_phase = Raising;
    float m_target = -4.0f;
    uint16_t m_currentVolume = 0;
    int m_settleCounter = 0;
    std::string m_key;
    int m_storedVolume = kBoostSwitchVolume;
    bool m_storedBoost = false;
};

}  // namespace VoiceEngine

#include "audio/dsp/MixerAgc.h"

#include <algorithm>

namespace VoiceEngine {

bool CMixerAgc::Init(CDeviceHistoryTable* table, bool boostAvailable, const std::string& historyKey,
                     float targetPeakDb) {
    m_table = table;
    m_boostAvailable = boostAvailable;
    m_key = historyKey;
    m_target = targetPeakDb;
    m_phase = Raising;
    m_settleCounter = 0;
    m_storedVolume = kBoostSwitchVolume;
    m_storedBoost = false;
    SDeviceHistoryRecord record;
    if (m_table != nullptr && m_table->Lookup(m_key, record)) {
        m_storedVolume = record.microphoneVolume;
        m_storedBoost = record.boost != 0;
    }
    m_storedVolume = std::clamp(m_storedVolume, kMinVolume, kMaxVolume);
    m_currentVolume = uint16_t(m_storedVolume);
    m_initialised = true;
    return true;
}

void CMixerAgc::Uninit() {
    if (!m_initialised) return;
    m_initialised = false;
    SaveState();
}

void CMixerAgc::GetState(int& volume, bool& boost) const {
    volume = m_storedVolume;
    boost = m_storedBoost;
}

void CMixerAgc::SaveState() {
    if (m_table == nullptr) return;
    SDeviceHistoryRecord record;
    if (m_table->Lookup(m_key, record)) {
        record.microphoneVolume = m_currentVolume;
        record.boost = m_storedBoost ? 1 : 0;
        m_table->SetValue(m_key, record);
    } else {
        record = SDeviceHistoryRecord();
        record.microphoneVolume = m_currentVolume;
        record.boost = m_storedBoost ? 1 : 0;
        m_table->Add(m_key, record);
    }
}

int CMixerAgc::Cut(int volume, int amount, bool& boost) {
    int v = volume + amount;
    if (v < kMinVolume) {
        v = kMinVolume;
        if (m_boostAvailable && boost) {
            boost = false;
            v = kBoostSwitchVolume;
            m_storedBoost = false;
        }
    }
    return v;
}

bool CMixerAgc::Step(float level, float /*secondLevel*/, int& volume, bool& boost) {
    bool changed = false;
    if (level > m_target) {
        volume = Cut(volume, kOverloadCut, boost);
        changed = true;
    }
    if ((m_phase == Raising || m_phase == Settling) && level > m_target) {
        volume = Cut(volume, kSettleCut, boost);
        m_phase = Settling;
        m_settleCounter = 0;
        m_currentVolume = uint16_t(volume);
        return true;
    }
    switch (m_phase) {
        case Raising:
            if (level > -45.0f && level < kRaiseThreshold) {
                int v = volume + kRaiseStep * int((kRaiseThreshold - level) / 5.0f);
                if (v > kMaxVolume) {
                    v = kMaxVolume;
                    if (m_boostAvailable && !boost) {
                        boost = true;
                        v = kBoostSwitchVolume;
                        m_storedBoost = true;
                    }
                }
                volume = v;
                m_currentVolume = uint16_t(v);
                return true;
            }
            return changed;
        case Settling:
            if (++m_settleCounter > kSettleFrames) m_phase = Fixed;
            return changed;
        case Fixed:
            return changed;
    }
    return changed;
}

}  // namespace VoiceEngine

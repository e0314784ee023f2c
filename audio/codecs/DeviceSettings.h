#pragma once
// The per-device settings the audio engine keeps from one call to the next:
// each microphone's buffer timing, and the echo control's correction values
// for each speaker and microphone pair. They travel as an XML text that the
// application stores.
#include <cstdint>
#include <map>
#include <string>

#include "framework/xml/XmlDocument.h"

namespace VoiceEngine {

struct CMicTiming {
    float step = 0.0f;
    float filterState1 = 0.0f;
    float filterState2 = 0.0f;
};

struct CSpeakerMicCorrection {
    double fCorrection = 0.0;
    int32_t iFrames = 0;
    int32_t MicGain = 0;
    bool bBoostEnabled = false;
};

class CDeviceSettings {
public:
    static constexpr int kVersionHigh = 7;
    static constexpr int kVersionLow = 8;

    // "%s_%d": the microphone's wave device name and its recording rate.
    static std::string MicKey(const std::string& micName, int rate);
    // "%s-%s[%d]": speaker name, microphone name, engine rate.
    static std::string DeviceKey(const std::string& speakerName, const std::string& micName, int rate);

    // Fills the tables from the document. The device table is emptied first,
    // the microphone table only has its read records replaced; correction
    // values of engines before version 5.14 are dropped.
    void Read(Tav::Ng::Xml::CXmlDocument& document);
    // Replaces the document's content; writes nothing while the device table
    // is empty.
    void Write(Tav::Ng::Xml::CXmlDocument& document, int versionHigh = kVersionHigh,
               int versionLow = kVersionLow) const;

    void SetMicTiming(const std::string& key, const CMicTiming& timing) { m_micTable[key] = timing; }
    void SetCorrection(const std::string& key, const CSpeakerMicCorrection& c) { m_deviceTable[key] = c; }
    const std::map<std::string, CMicTiming>& GetMicTable() const { return m_micTable; }
    const std::map<std::string, CSpeakerMicCorrection>& GetDeviceTable() const { return m_deviceTable; }
    int GetVersionHigh() const { return m_versionHigh; }
    int GetVersionLow() const { return m_versionLow; }

private:
    int m_versionHigh = 0;
    int m_versionLow = 0;
    std::map<std::string, CMicTiming> m_micTable;                // in key order
    std::map<std::string, CSpeakerMicCorrection> m_deviceTable;  // in key order
};

}  // namespace VoiceEngine

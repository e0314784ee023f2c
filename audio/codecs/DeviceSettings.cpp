#include "audio/codecs/DeviceSettings.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text/Case.h"

namespace VoiceEngine {

using Tav::Ng::Xml::CXmlDocument;

namespace {

constexpr double kScale = 1e12;

// value x 10^12, truncated to 64 bits (limited to the 64-bit range).
int64_t Scaled(double value) {
    const double v = std::trunc(value * kScale);
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547748e18) return INT64_MAX;
    if (v <= -9.2233720368547758e18) return INT64_MIN;
    return int64_t(v);
}

std::string Unsigned(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64, uint64_t(Scaled(value)));
    return text;
}

std::string Signed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, Scaled(value));
    return text;
}

// A 64-bit number written signed or unsigned; 0 when it does not parse.
int64_t ParseInt64(const std::string& text) {
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
    char* end = nullptr;
    errno = 0;
    int64_t value;
    if (*s == '-') {
        value = std::strtoll(s, &end, 10);
    } else {
        value = int64_t(std::strtoull(s, &end, 10));
    }
    if (end == s || errno == ERANGE) return 0;
    return value;
}

double Unscaled(const std::string& text) { return double(ParseInt64(text)) / kScale; }

int32_t ParseInt32(const std::string& text) {
    const int64_t v = ParseInt64(text);
    return v < INT32_MIN || v > INT32_MAX ? 0 : int32_t(v);
}

// The text of the child `name` of the current element, searched from its
// first child; false when there is none.
bool ChildData(CXmlDocument& doc, const char* name, std::string& data) {
    doc.ResetCurrentPosition();
    if (!doc.FindElement(name)) return false;
    data = doc.GetElementData();
    return true;
}

}  // namespace

std::string CDeviceSettings::MicKey(const std::string& micName, int rate) {
    return micName + "_" + std::to_string(rate);
}

std::string CDeviceSettings::DeviceKey(const std::string& speakerName, const std::string& micName, int rate) {
    return speakerName + "-" + micName + "[" + std::to_string(rate) + "]";
}

void CDeviceSettings::Read(CXmlDocument& doc) {
    m_deviceTable.clear();
    m_versionHigh = m_versionLow = 0;
    std::string data;

    doc.ResetPosition();
    if (doc.FindElement("Version") && doc.EnterElement()) {
        while (doc.FindElement()) {
            const std::string name = doc.GetElementName();
            if (platform::text::EqualsNoCase(name, "versionhigh")) m_versionHigh = ParseInt32(doc.GetElementData());
            if (platform::text::EqualsNoCase(name, "versionlow")) m_versionLow = ParseInt32(doc.GetElementData());
        }
        doc.LeaveElement();
    }

    if (doc.FindElement("MicSpecific") && doc.EnterElement()) {
        while (doc.FindElement()) {
            const std::string key = CXmlDocument::UnescapeName(doc.GetElementName());
            CMicTiming timing;
            if (doc.EnterElement()) {
                if (ChildData(doc, "StepSize", data)) timing.step = float(Unscaled(data));
                if (ChildData(doc, "TimeLine1", data)) timing.filterState1 = float(Unscaled(data));
                if (ChildData(doc, "TimeLine2", data)) timing.filterState2 = float(Unscaled(data));
                doc.LeaveElement();
            }
            m_micTable[key] = timing;
        }
        doc.LeaveElement();
    }

    if (doc.FindElement("DeviceSpecific") && doc.EnterElement()) {
        while (doc.FindElement()) {
            const std::string key = CXmlDocument::UnescapeName(doc.GetElementName());
            if (!doc.EnterElement()) continue;
            if (doc.FindElement("SpeakerMicCorrection") && doc.EnterElement()) {
                CSpeakerMicCorrection c;
                if (ChildData(doc, "MicGain", data)) c.MicGain = ParseInt32(data);
                if (ChildData(doc, "fCorrection", data)) c.fCorrection = Unscaled(data);
                if (ChildData(doc, "iFrames", data)) c.iFrames = ParseInt32(data);
                if (ChildData(doc, "bBoostEnabled", data)) c.bBoostEnabled = ParseInt64(data) > 0;
                m_deviceTable[key] = c;
                doc.LeaveElement();
            }
            doc.LeaveElement();
        }
        doc.LeaveElement();
    }

    // Correction values of older engines are not used.
    if (m_versionHigh <= 5 && m_versionLow < 14) m_deviceTable.clear();
}

void CDeviceSettings::Write(CXmlDocument& doc, int versionHigh, int versionLow) const {
    doc.SetDocumentText("");
    if (m_deviceTable.empty()) return;
    doc.ResetPosition();
    doc.AddElement("Version");
    doc.EnterElement();
    doc.AddElement("VersionHigh", int32_t(versionHigh));
    doc.AddElement("VersionLow", int32_t(versionLow));
    doc.LeaveElement();

    doc.AddElement("MicSpecific");
    doc.EnterElement();
    for (const auto& [key, timing] : m_micTable) {
        doc.AddElement(CXmlDocument::EscapeName(key).c_str());
        doc.EnterElement();
        doc.AddElement("StepSize", Unsigned(timing.step).c_str());
        doc.AddElement("TimeLine1", Signed(timing.filterState1).c_str());
        doc.AddElement("TimeLine2", Signed(timing.filterState2).c_str());
        doc.LeaveElement();
    }
    doc.LeaveElement();

    doc.AddElement("DeviceSpecific");
    doc.EnterElement();
    for (const auto& [key, c] : m_deviceTable) {
        doc.AddElement(CXmlDocument::EscapeName(key).c_str());
        doc.EnterElement();
        doc.AddElement("SpeakerMicCorrection");
        doc.EnterElement();
        doc.AddElement("MicGain", int32_t(c.MicGain));
        doc.AddElement("fCorrection", Unsigned(c.fCorrection).c_str());
        doc.AddElement("iFrames", int32_t(c.iFrames));
        doc.AddElement("bBoostEnabled", int32_t(c.bBoostEnabled ? 1 : 0));
        doc.LeaveElement();
        doc.LeaveElement();
    }
    doc.LeaveElement();
}

}  // namespace VoiceEngine

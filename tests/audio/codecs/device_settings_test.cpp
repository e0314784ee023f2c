/*
 * Checks that the device settings survive a trip through XML and that reading copes with old,
 * partial and broken documents. Two tables are involved: microphone timing, keyed by microphone
 * and rate, and speaker-microphone corrections, keyed by both devices and the rate. Write turns
 * them into the text of a CXmlDocument with a version record in front, and Read uses that version
 * to decide whether the corrections are kept.
 */
#include "audio/codecs/DeviceSettings.h"

#include <gtest/gtest.h>

#include "AudioTestSupport.h"

using namespace VoiceEngine;
using Tav::Ng::Xml::CXmlDocument;

TEST(DeviceSettings, WritesAndReadsBothTables) {
    CDeviceSettings settings;
    const std::string mic = CDeviceSettings::MicKey("USB Audio Device", 16000);
    const std::string pair = CDeviceSettings::DeviceKey("Speakers (HD)", "USB Audio Device", 8000);
    EXPECT_EQ(mic, "USB Audio Device_16000");
    EXPECT_EQ(pair, "Speakers (HD)-USB Audio Device[8000]");
    // The values are the step and the two filter states, in the order in which they are checked
    // after reading.
    settings.SetMicTiming(mic, {200000.0f, -1.5f, 0.25f});
    // In order: fCorrection, iFrames, MicGain and bBoostEnabled. The second record differs in the
    // flag, so a reader that ignored it would be noticed.
    settings.SetCorrection(pair, {0.987654321, 12, -3, true});
    settings.SetCorrection("b-a[16000]", {1.5, 0, 7, false});

    CXmlDocument doc;
    settings.Write(doc);
    const std::string text = doc.GetDocumentText();
    // Blanks and the underscore before the rate become "_x%.4x_".
    EXPECT_NE(text.find("<USB_x0020_Audio_x0020_Device_x005f_16000>"), std::string::npos) << text;
    // The step is stored as an integer scaled by 10^12: 200000 becomes 2 followed by 17 zeros.
    EXPECT_NE(text.find("<StepSize>200000000000000000</StepSize>"), std::string::npos) << text;
    EXPECT_NE(text.find("<VersionHigh>7</VersionHigh>"), std::string::npos) << text;
    // The version comes first, then the microphones, then the device pairs.
    EXPECT_LT(text.find("<Version>"), text.find("<MicSpecific>"));
    EXPECT_LT(text.find("<MicSpecific>"), text.find("<DeviceSpecific>"));
    // An extra check where xmllint is installed. Without it the test goes on with the reading
    // below.
    if (audiotest::HasCommand("xmllint")) {
        // One well-formed element per top-level record, wrapped for xmllint.
        audiotest::TempFolder folder;
        const std::string file = folder.Path("settings.xml");
        const std::string wrapped = "<root>" + text + "</root>";
        ASSERT_TRUE(audiotest::WriteBytes(file, wrapped.data(), wrapped.size()));
        EXPECT_TRUE(audiotest::Run("xmllint --noout '" + file + "'"));
    }

    // Three top-level elements: not one well-formed document, but read as one.
    CXmlDocument copy;
    copy.SetDocumentText(text);
    CDeviceSettings read;
    read.Read(copy);
    // Read takes these from the text, so 7 and 8 are the version that Write put there.
    EXPECT_EQ(read.GetVersionHigh(), 7);
    EXPECT_EQ(read.GetVersionLow(), 8);
    // Finding the record under the original key shows that the escaped element name was turned
    // back. The check also guards the calls of at(), which would throw on a missing key.
    ASSERT_EQ(read.GetMicTable().count(mic), 1u);
    EXPECT_FLOAT_EQ(read.GetMicTable().at(mic).step, 200000.0f);
    EXPECT_FLOAT_EQ(read.GetMicTable().at(mic).filterState1, -1.5f);
    EXPECT_FLOAT_EQ(read.GetMicTable().at(mic).filterState2, 0.25f);
    ASSERT_EQ(read.GetDeviceTable().size(), 2u);
    const CSpeakerMicCorrection& c = read.GetDeviceTable().at(pair);
    // The tolerance of 1e-12 fails if the correction passes through a float or is written with
    // only a few digits.
    EXPECT_NEAR(c.fCorrection, 0.987654321, 1e-12);
    EXPECT_EQ(c.iFrames, 12);
    EXPECT_EQ(c.MicGain, -3);
    EXPECT_TRUE(c.bBoostEnabled);
    EXPECT_FALSE(read.GetDeviceTable().at("b-a[16000]").bBoostEnabled);
}

TEST(DeviceSettings, EmptyDeviceTableWritesNothing) {
    CDeviceSettings settings;
    // A microphone record alone is not enough: without device pairs not even this one is written.
    settings.SetMicTiming("mic_8000", {1, 2, 3});
    CXmlDocument doc;
    // Old content shows that Write empties the document and does not merely leave it alone.
    ASSERT_TRUE(doc.SetDocumentText("<Old/>"));
    settings.Write(doc);
    EXPECT_EQ(doc.GetDocumentText(), "");
}

TEST(DeviceSettings, ReadTolerance) {
    // `mics` and `devices` are the table sizes expected after reading `xml` into empty settings.
    struct Row {
        const char* what;
        const char* xml;
        size_t mics;
        size_t devices;
    };
    // The limit for device records lies between 5.13 and 5.14, and a missing version counts as too
    // old. Microphone records are kept even from an old version. A MicGain that is not a number
    // does not cost the record, and an empty correction element is enough to make one.
    const Row rows[] = {
        {"old engine: device records dropped",
         "<Version><VersionHigh>5</VersionHigh><VersionLow>13</VersionLow></Version>"
         "<MicSpecific><m_x005f_8000><StepSize>1000000000000</StepSize></m_x005f_8000></MicSpecific>"
         "<DeviceSpecific><k><SpeakerMicCorrection><MicGain>1</MicGain></SpeakerMicCorrection></k></DeviceSpecific>",
         1, 0},
        {"5.14 keeps them, case-blind version names",
         "<Version><versionhigh>5</versionhigh><VERSIONLOW>14</VERSIONLOW></Version>"
         "<DeviceSpecific><k><SpeakerMicCorrection><MicGain>x</MicGain></SpeakerMicCorrection></k></DeviceSpecific>",
         0, 1},
        {"no version: device records dropped", "<DeviceSpecific><k><SpeakerMicCorrection/></k></DeviceSpecific>", 0, 0},
        {"record without its correction element is skipped",
         "<Version><VersionHigh>7</VersionHigh></Version><DeviceSpecific><k/><j><SpeakerMicCorrection/></j></"
         "DeviceSpecific>",
         0, 1},
        {"not XML at all", "garbage <<<", 0, 0},
    };
    for (const Row& r : rows) {
        CXmlDocument doc;
        // The result is ignored on purpose, since the last row is not XML; Read must then leave
        // both tables empty.
        doc.SetDocumentText(r.xml);
        CDeviceSettings settings;
        settings.Read(doc);
        EXPECT_EQ(settings.GetMicTable().size(), r.mics) << r.what;
        EXPECT_EQ(settings.GetDeviceTable().size(), r.devices) << r.what;
    }
    // Read replaces microphone records of the same key and keeps the others.
    CDeviceSettings settings;
    settings.SetMicTiming("m_8000", {5, 0, 0});
    settings.SetMicTiming("other_8000", {6, 0, 0});
    CXmlDocument doc;
    doc.SetDocumentText(rows[0].xml);
    settings.Read(doc);
    // The stored 1000000000000 divided by 10^12 is 1, which replaces the 5 set above.
    EXPECT_FLOAT_EQ(settings.GetMicTable().at("m_8000").step, 1.0f);
    EXPECT_FLOAT_EQ(settings.GetMicTable().at("other_8000").step, 6.0f);
}

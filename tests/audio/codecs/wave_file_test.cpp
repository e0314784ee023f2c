/*
 * Checks wave files from both sides: what the writers produce is examined byte by byte, read back
 * with ReadWaveFile and described by soxi, and what sox produces is read and compared with sox's
 * own raw output. Files live in a temporary folder made by each test that needs one. Checks that
 * need sox tools are skipped when the tools are missing. The last test builds images in memory, so
 * that sizes stated in the headers can disagree with the bytes present.
 */
#include "audio/codecs/WaveFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "AudioTestSupport.h"

using namespace VoiceEngine;
using audiotest::TempFolder;

namespace {

// Reads a little-endian number, the byte order of RIFF sizes, on any host. Each byte is widened
// before the shift, so a high byte of 0xFF does not overflow a signed int. The caller makes sure
// that four bytes exist from `at` on.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Gives soxi's answer for one option without the line end, so it can be compared with a bare
// \"8000\". The path is put in single quotes and must not contain one itself.
std::string Soxi(const std::string& option, const std::string& file) {
    std::string out = audiotest::Capture("soxi " + option + " '" + file + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

TEST(WaveFileWriter, MonoRecordingLayoutAndSoxi) {
    TempFolder folder;
    const std::string file = folder.Path("mono.wav");
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, 8000, 16, format);
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 16000u);
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Create(format, file));
    int16_t frame[160];
    for (int f = 0; f < 50; ++f) {
        // Samples count from 0 to 7999 across all 50 frames, so a sample's value is also its
        // position.
        for (int i = 0; i < 160; ++i) frame[i] = int16_t(f * 160 + i);
        ASSERT_TRUE(writer.WriteBytes(frame, sizeof frame));
    }
    ASSERT_TRUE(writer.Close());
    const std::vector<uint8_t> bytes = audiotest::ReadBytes(file);
    // 8000 samples take 16000 bytes after a header of 56: 12 for RIFF and WAVE, 24 for the format
    // chunk, 12 for \"fact\" and 8 for the \"data\" header.
    ASSERT_EQ(bytes.size(), 16056u);
    // The RIFF size leaves out its own first 8 bytes: 16056 - 8.
    EXPECT_EQ(Le32(bytes, 4), 16048u);  // RIFF
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "fact");
    EXPECT_EQ(Le32(bytes, 44), 0xFFFFFFFFu);  // fact value
    EXPECT_EQ(std::string(bytes.begin() + 48, bytes.begin() + 52), "data");
    EXPECT_EQ(Le32(bytes, 52), 16000u);

    // Placed after the layout checks, so those still run where soxi is missing; skipping leaves
    // the test here.
    if (!audiotest::HasCommand("soxi")) GTEST_SKIP() << "soxi missing";
    EXPECT_EQ(Soxi("-r", file), "8000");
    EXPECT_EQ(Soxi("-c", file), "1");
    EXPECT_EQ(Soxi("-b", file), "16");
    EXPECT_EQ(Soxi("-s", file), "8000");
    EXPECT_EQ(Soxi("-e", file), "Signed Integer PCM");

    // And our reader gives back the samples.
    WAVEFORMATEX read;
    std::vector<uint8_t> samples;
    ASSERT_TRUE(ReadWaveFile(file, read, samples));
    EXPECT_EQ(read.nSamplesPerSec, 8000u);
    ASSERT_EQ(samples.size(), 16000u);
    // The last sample starts at byte 15998, and its low byte comes first: 7999 is 0x1F3F, so 0x3F
    // is expected.
    EXPECT_EQ(samples[2 * 7999], uint8_t(7999 & 0xFF));
}

TEST(WaveFileWriter, StereoFramesInterleave) {
    TempFolder folder;
    const std::string file = folder.Path("stereo.wav");
    WAVEFORMATEX format;
    MakePcmWaveFormat(true, 16000, 16, format);
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Create(format, file));
    int16_t left[160], right[160];
    for (int i = 0; i < 160; ++i) {
        left[i] = int16_t(i);
        // Left is never negative and right always is, so swapped channels cannot go unnoticed, not
        // even at index 0, where the pair is 0 and -1.
        right[i] = int16_t(-i - 1);
    }
    // The size is in bytes for one channel: 160 samples are 320 bytes, and the file gets 640.
    ASSERT_TRUE(writer.Write(left, right, 320));
    ASSERT_TRUE(writer.Close());
    WAVEFORMATEX read;
    std::vector<uint8_t> samples;
    ASSERT_TRUE(ReadWaveFile(file, read, samples));
    EXPECT_EQ(read.nChannels, 2);
    ASSERT_EQ(samples.size(), 640u);
    for (int i = 0; i < 160; ++i) {
        int16_t l, r;
        // A stereo frame is four bytes, left at 4 * i and right two bytes later. The copy avoids
        // reading int16_t through a byte pointer.
        std::memcpy(&l, &samples[size_t(4 * i)], 2);
        std::memcpy(&r, &samples[size_t(4 * i + 2)], 2);
        ASSERT_EQ(l, i);
        ASSERT_EQ(r, -i - 1);
    }
    if (!audiotest::HasCommand("soxi")) GTEST_SKIP() << "soxi missing";
    EXPECT_EQ(Soxi("-c", file), "2");
    // soxi counts samples per channel, so this is 160 and not 320.
    EXPECT_EQ(Soxi("-s", file), "160");
}

TEST(WaveFileWriter, FailuresAndClose) {
    TempFolder folder;
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, 8000, 16, format);
    CWaveFileWriter writer;
    EXPECT_TRUE(writer.Close());  // not open: nothing to do
    EXPECT_TRUE(writer.GetErrorText().empty());
    // The parent folders do not exist, so the file cannot be created.
    EXPECT_FALSE(writer.Create(format, folder.Path("missing/dir/x.wav")));
    EXPECT_EQ(writer.GetErrorText(), "The folder name is not valid");
    EXPECT_FALSE(writer.IsOpen());
    int16_t s[4] = {};
    // After a failed Create the writer stays closed and refuses data.
    EXPECT_FALSE(writer.WriteBytes(s, sizeof s));
}

TEST(WaveFile, OneShotWriterSplitsNothingSmallAndSoxReadsIt) {
    TempFolder folder;
    const std::string file = folder.Path("sound.wav");
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, 22050, 16, format);
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(10000 * std::sin(2 * M_PI * 440 * double(i) / 22050));
    ASSERT_TRUE(WriteWaveFile(file, format, tone.data(), tone.size() * 2));
    const std::vector<uint8_t> bytes = audiotest::ReadBytes(file);
    // The one-shot writer's header is 12 bytes shorter than CWaveFileWriter's, so \"data\" stands
    // at 36, where the other has \"fact\".
    ASSERT_EQ(bytes.size(), 44u + tone.size() * 2);  // no "fact" chunk
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    WAVEFORMATEX read;
    std::vector<uint8_t> samples;
    ASSERT_TRUE(ReadWaveFile(file, read, samples));
    EXPECT_EQ(samples.size(), tone.size() * 2);
    if (!audiotest::HasCommand("soxi")) GTEST_SKIP() << "soxi missing";
    EXPECT_EQ(Soxi("-r", file), "22050");
    EXPECT_EQ(Soxi("-s", file), "22050");
}

// What sox writes, we read: format and samples equal to sox's raw output.
TEST(WaveFileReader, ReadsWhatSoxWrote) {
    if (!audiotest::HasCommand("sox")) GTEST_SKIP() << "sox missing";
    TempFolder folder;
    // The sox arguments for one file and the format fields the reader must then report.
    struct Row {
        const char* args;
        uint16_t tag;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
    };
    // Covers 8, 16, 24 and 32 bits, integer and float, mono and stereo. The 24-bit row expects the
    // extensible tag, which sox uses for that depth.
    const Row rows[] = {
        {"-r 8000 -b 16 -c 1", WAVE_FORMAT_PCM, 1, 8000, 16},
        {"-r 44100 -b 16 -c 2", WAVE_FORMAT_PCM, 2, 44100, 16},
        {"-r 48000 -b 24 -c 2", WAVE_FORMAT_EXTENSIBLE, 2, 48000, 24},
        {"-r 16000 -e floating-point -b 32 -c 1", WAVE_FORMAT_IEEE_FLOAT, 1, 16000, 32},
        {"-r 11025 -b 8 -c 1", WAVE_FORMAT_PCM, 1, 11025, 8},
    };
    int n = 0;
    for (const Row& r : rows) {
        const std::string wav = folder.Path("sox" + std::to_string(n) + ".wav");
        // The counter moves on only here, so the wav and raw files of a row share a number.
        const std::string raw = folder.Path("sox" + std::to_string(n++) + ".raw");
        ASSERT_TRUE(audiotest::Run(std::string("sox -n ") + r.args + " '" + wav + "' synth 0.25 sine 440"));
        // With no encoding options sox keeps that of the input, so the raw file holds the bare
        // sample bytes to expect from the reader.
        ASSERT_TRUE(audiotest::Run("sox '" + wav + "' -t raw '" + raw + "'"));
        WAVEFORMATEX f;
        std::vector<uint8_t> samples;
        ASSERT_TRUE(ReadWaveFile(wav, f, samples)) << r.args;
        EXPECT_EQ(f.wFormatTag, r.tag) << r.args;
        EXPECT_EQ(f.nChannels, r.channels) << r.args;
        EXPECT_EQ(f.nSamplesPerSec, r.rate) << r.args;
        EXPECT_EQ(f.wBitsPerSample, r.bits) << r.args;
        // For example, two channels of 24 bits give 2 * 24 / 8 = 6 bytes.
        EXPECT_EQ(f.nBlockAlign, r.channels * r.bits / 8) << r.args;
        if (r.tag == WAVE_FORMAT_EXTENSIBLE) {
            // The extensible format adds 22 bytes: 2 for the valid bits, 4 for the channel mask
            // and 16 for the sub-format.
            EXPECT_EQ(f.extra.size(), 22u) << r.args;
        }
        EXPECT_EQ(samples, audiotest::ReadBytes(raw)) << r.args;
    }
}

// Damaged images are refused without reading past their end.
TEST(WaveFileReader, RefusesDamagedImages) {
    // Builds a wave image whose stated sizes are free of its contents: `dataSize` goes into the
    // header, while `dataPresent` is the number of bytes that really follow.
    auto image = [](uint32_t riffSize, uint32_t fmtSize, uint32_t dataSize, size_t dataPresent) {
        std::vector<uint8_t> b;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        };
        auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
        tag("RIFF");
        put32(riffSize);
        tag("WAVE");
        tag("fmt ");
        put32(fmtSize);
        const uint8_t pcm[16] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
        // A size below 16 also shortens the chunk itself, so the \"data\" tag still follows
        // directly and only the format is too short.
        b.insert(b.end(), pcm, pcm + std::min<size_t>(16, fmtSize));
        tag("data");
        put32(dataSize);
        b.insert(b.end(), dataPresent, 0x11);
        return b;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t samples;
    };
    // A well-formed image with 8 data bytes has a RIFF size of 4 + 24 + 8 + 8 = 44. A RIFF size
    // that is too large is tolerated, but a data size beyond the end is not, and an empty data
    // chunk counts as a failure.
    const Row rows[] = {
        {"well formed", image(44, 16, 8, 8), true, 8},
        {"RIFF size larger than the image", image(0xFFFFFFF0, 16, 8, 8), true, 8},
        {"empty data chunk", image(36, 16, 0, 0), false, 0},
        {"data runs past the end", image(44, 16, 0x7FFFFFFF, 8), false, 0},
        {"format chunk too short", image(40, 12, 8, 8), false, 0},
        {"header only", std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
        {"not RIFF", std::vector<uint8_t>(64, 0), false, 0},
        {"truncated", std::vector<uint8_t>{'R', 'I', 'F'}, false, 0},
    };
    for (const Row& r : rows) {
        WAVEFORMATEX f;
        // Starts with three stale bytes, so a refusal passes only if the reader empties the
        // vector.
        std::vector<uint8_t> samples{1, 2, 3};
        EXPECT_EQ(ReadWaveMemory(r.bytes.data(), r.bytes.size(), f, samples), r.ok) << r.what;
        EXPECT_EQ(samples.size(), r.samples) << r.what;
        if (!r.ok) {
            // A refused image also leaves a format tag of 0, so the format cannot be taken for a
            // usable one.
            EXPECT_EQ(f.wFormatTag, 0) << r.what;
        }
    }
}

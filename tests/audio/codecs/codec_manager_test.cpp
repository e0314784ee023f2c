/*
 * Checks the codec manager against the codec libraries called directly, against sox, and against
 * fixed tables of rates, payload sizes and packed bytes. ManagerRoundTrip and the reference coders
 * cut the same speech into the same 20 ms frames, so their outputs can be compared sample for
 * sample. Many codecs keep running state, so frames must go through in order and a new Init starts
 * over. Further tests fix what a failed call may leave behind. The tests that need espeak-ng or
 * sox skip themselves where these are missing.
 */
#include "audio/codecs/CodecManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <opus/opus.h>
#include <spandsp.h>
#include <speex/speex.h>

#include "AudioTestSupport.h"
#include "audio/codecs/CodecLibraries.h"

using namespace VoiceEngine;
using audiotest::TempFolder;

namespace {

// Encodes and decodes the whole signal frame by frame through the manager.
std::vector<int16_t> ManagerRoundTrip(int32_t codec, const std::vector<int16_t>& in, size_t* payloadBytes = nullptr) {
    // 20 ms of 16-bit mono is rate * 40 / 1000 bytes: 320 bytes or 160 samples at 8000 Hz, 882
    // bytes or 441 samples at 22050 Hz.
    const uint32_t rate = CCodecManager::GetSampleRate(codec);
    const uint32_t frameBytes = rate * 40 / 1000;
    const size_t frame = frameBytes / 2;
    CCodecManager m;
    EXPECT_TRUE(m.Init(codec, frameBytes));
    std::vector<int16_t> out;
    std::vector<int16_t> pcm(4096);
    uint8_t payload[2048];
    size_t total = 0;
    // A tail shorter than one frame is dropped, here and in ReferenceRoundTrip alike, so that both
    // results have the same length.
    for (size_t at = 0; at + frame <= in.size(); at += frame) {
        // Goes in as the room in payload and comes back as the bytes written, so it must be set
        // anew for each frame.
        uint32_t length = sizeof payload;
        EXPECT_TRUE(m.Encode(in.data() + at, frameBytes, payload, length)) << "codec " << codec;
        total += length;
        uint32_t bytes = 0;
        EXPECT_TRUE(m.Decode(payload, length, pcm.data(), uint32_t(pcm.size() * 2), bytes)) << "codec " << codec;
        // Decode counts bytes, the vector counts samples, hence the halving.
        out.insert(out.end(), pcm.begin(), pcm.begin() + bytes / 2);
    }
    if (payloadBytes) *payloadBytes = total;
    return out;
}

using FrameCoder = std::function<void(const int16_t* in, int16_t* out)>;

// The coder must fill exactly `frame` samples on each call. It may carry state from one call to
// the next, so one coder serves one signal, from its start.
std::vector<int16_t> ReferenceRoundTrip(const std::vector<int16_t>& in, size_t frame, const FrameCoder& coder) {
    std::vector<int16_t> out;
    std::vector<int16_t> pcm(frame);
    for (size_t at = 0; at + frame <= in.size(); at += frame) {
        coder(in.data() + at, pcm.data());
        out.insert(out.end(), pcm.begin(), pcm.end());
    }
    return out;
}

// The libraries called directly, configured as the manager configures them.
FrameCoder ReferenceCoder(int32_t codec) {
    // The library states are held by shared_ptr and captured by value: they live as long as the
    // returned function, and std::function needs a callable that can be copied. Copies of a coder
    // therefore share one state and must not be used for two signals.
    switch (codec) {
        case kCodecG711ALaw:
        case kCodecG711ULaw:
            return [codec](const int16_t* in, int16_t* out) {
                for (int i = 0; i < 160; ++i)
                    out[i] = codec == kCodecG711ALaw ? alaw_to_linear(linear_to_alaw(in[i]))
                                                     : ulaw_to_linear(linear_to_ulaw(in[i]));
            };
        case kCodecG726_32:
        case kCodecG726_16: {
            const int rate = codec == kCodecG726_32 ? 32000 : 16000;
            // Encoder and decoder each adapt their own state, so they cannot share one. Without
            // packing, spandsp puts each code in a byte of its own, which is why 160 samples need
            // 160 bytes below. The packed layouts are checked separately in G726PackingTable.
            auto enc = std::shared_ptr<g726_state_t>(g726_init(nullptr, rate, G726_ENCODING_LINEAR, G726_PACKING_NONE),
                                                     g726_free);
            auto dec = std::shared_ptr<g726_state_t>(g726_init(nullptr, rate, G726_ENCODING_LINEAR, G726_PACKING_NONE),
                                                     g726_free);
            return [enc, dec](const int16_t* in, int16_t* out) {
                uint8_t codes[160];
                g726_encode(enc.get(), codes, in, 160);
                g726_decode(dec.get(), out, codes, 160);
            };
        }
        case kCodecImaAdpcm: {
            // DVI4 blocks carry a 4-byte header of the running state.
            auto enc = std::shared_ptr<ima_adpcm_state_t>(ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0), ima_adpcm_free);
            auto dec = std::shared_ptr<ima_adpcm_state_t>(ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0), ima_adpcm_free);
            return [enc, dec](const int16_t* in, int16_t* out) {
                // 4 bytes of header and 160 codes of 4 bits: 4 + 80 = 84. The manager's own
                // payload for this frame is 80 bytes, as ImaAdpcmSilenceAndNibbleOrder shows.
                uint8_t block[84];
                ima_adpcm_encode(enc.get(), block, in, 160);
                ima_adpcm_decode(dec.get(), out, block, 84);
            };
        }
        case kCodecSpeexNarrow:
        case kCodecSpeexWide: {
            const bool wide = codec == kCodecSpeexWide;
            const SpeexMode* mode = wide ? &speex_wb_mode : &speex_nb_mode;
            auto enc = std::shared_ptr<void>(speex_encoder_init(mode), speex_encoder_destroy);
            auto dec = std::shared_ptr<void>(speex_decoder_init(mode), speex_decoder_destroy);
            // speex_encoder_ctl and speex_decoder_ctl take the address of the value, so each
            // setting needs a variable.
            spx_int32_t q = 8, on = 1, rate = wide ? 16000 : 8000;
            speex_encoder_ctl(enc.get(), SPEEX_SET_QUALITY, &q);
            speex_encoder_ctl(enc.get(), SPEEX_SET_SAMPLING_RATE, &rate);
            speex_decoder_ctl(dec.get(), SPEEX_SET_ENH, &on);
            speex_decoder_ctl(dec.get(), SPEEX_SET_SAMPLING_RATE, &rate);
            const int n = wide ? 320 : 160;
            return [enc, dec, n](const int16_t* in, int16_t* out) {
                SpeexBits bits;
                speex_bits_init(&bits);
                std::vector<float> f(size_t(n), 0.0f);
                // The float interface of Speex expects samples in the 16-bit range, so they are
                // not scaled to 1.0. It may overwrite its input, which is one more reason to work
                // on a copy.
                for (int i = 0; i < n; ++i) f[size_t(i)] = in[i];
                speex_encode(enc.get(), f.data(), &bits);
                char bytes[200];
                const int len = speex_bits_write(&bits, bytes, sizeof bytes);
                // Reading the bytes back into the same SpeexBits replaces what the encoder wrote
                // and rewinds it, so the decoder sees only what would travel in a packet.
                speex_bits_read_from(&bits, bytes, len);
                speex_decode(dec.get(), &bits, f.data());
                // Decoded samples can overshoot the 16-bit range. They are clamped before the
                // cast, because converting a float that does not fit into int16_t is undefined.
                for (int i = 0; i < n; ++i)
                    out[i] = int16_t(std::clamp(std::nearbyint(f[size_t(i)]), -32768.0f, 32767.0f));
                // Pairs with speex_bits_init above, which allocates a buffer on each call.
                speex_bits_destroy(&bits);
            };
        }
        case kCodecG729A: {
            auto enc = std::shared_ptr<bcg729EncoderChannelContextStruct>(initBcg729EncoderChannel(0),
                                                                          closeBcg729EncoderChannel);
            auto dec = std::shared_ptr<bcg729DecoderChannelContextStruct>(initBcg729DecoderChannel(),
                                                                          closeBcg729DecoderChannel);
            return [enc, dec](const int16_t* in, int16_t* out) {
                // G.729 works on 10 ms frames of 80 samples and 10 bytes, so a 20 ms frame takes
                // two turns: samples 0 to 79, then 80 to 159.
                for (int h = 0; h < 2; ++h) {
                    uint8_t bits[10];
                    uint8_t len = 0;
                    bcg729Encoder(enc.get(), in + 80 * h, bits, &len);
                    // The three zeros say that the frame is not lost, is not a SID frame and is
                    // not RFC 3389 comfort noise.
                    bcg729Decoder(dec.get(), bits, len, 0, 0, 0, out + 80 * h);
                }
            };
        }
        case kCodecSilk8000:
        case kCodecSilk16000Medium:
        case kCodecSilk16000: {
            const int rate = codec == kCodecSilk8000 ? 8000 : 16000;
            // The two codecs at 16000 Hz differ only in bandwidth and bit rate; their sample rate
            // and frame length are the same.
            const int bw = codec == kCodecSilk8000          ? OPUS_BANDWIDTH_NARROWBAND
                           : codec == kCodecSilk16000Medium ? OPUS_BANDWIDTH_MEDIUMBAND
                                                            : OPUS_BANDWIDTH_WIDEBAND;
            const int bitRate = codec == kCodecSilk8000 ? 15000 : codec == kCodecSilk16000Medium ? 20000 : 35000;
            int err = 0;
            auto enc = std::shared_ptr<OpusEncoder>(opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &err),
                                                    opus_encoder_destroy);
            auto dec = std::shared_ptr<OpusDecoder>(opus_decoder_create(rate, 1, &err), opus_decoder_destroy);
            // The public Opus header has no macro for this request, so it is given by number.
            opus_encoder_ctl(enc.get(), 11002, 1000);  // SILK only
            opus_encoder_ctl(enc.get(), OPUS_SET_MAX_BANDWIDTH(bw));
            opus_encoder_ctl(enc.get(), OPUS_SET_BITRATE(bitRate));
            opus_encoder_ctl(enc.get(), OPUS_SET_COMPLEXITY(2));
            opus_encoder_ctl(enc.get(), OPUS_SET_PACKET_LOSS_PERC(0));
            opus_encoder_ctl(enc.get(), OPUS_SET_INBAND_FEC(0));
            opus_encoder_ctl(enc.get(), OPUS_SET_DTX(0));
            opus_encoder_ctl(enc.get(), OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
            const int n = rate / 50;
            return [enc, dec, n](const int16_t* in, int16_t* out) {
                uint8_t bytes[1500];
                const int len = opus_encode(enc.get(), in, n, bytes, sizeof bytes);
                // opus_decode returns the samples per channel, or a negative error. Anything but n
                // (160 at 8000 Hz, 320 at 16000 Hz) means a bad packet or a wrong frame length.
                EXPECT_EQ(opus_decode(dec.get(), bytes, len, out, n, 0), n);
            };
        }
        default: {
            // The PCM codecs land here: their reference is a plain copy of one 20 ms frame, n
            // samples of two bytes. Any other id without a case of its own would be treated as PCM
            // too.
            const size_t n = CCodecManager::GetSampleRate(codec) / 50;
            return [n](const int16_t* in, int16_t* out) { std::memcpy(out, in, n * 2); };
        }
    }
}

// One row of the speech test. A floor of 100 dB stands for an exact copy: even against a
// full-scale signal it allows an rms error of only about 32768 / 100000 = 0.33 of one step.
struct SpeechCase {
    int32_t codec;
    const char* name;
    size_t maxDelay;  // look-ahead of the codec, in samples
    double floorDb;   // the least SNR we accept against the original
};

}  // namespace

// Every codec round-trips espeak-ng speech: the manager's output is the
// library's own round trip sample for sample, and its SNR is in the codec's range.
TEST(CodecManagerSpeech, EveryCodecMatchesItsLibraryRoundTrip) {
    if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox"))
        GTEST_SKIP() << "espeak-ng or sox missing";
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    // Each codec needs input at its own sample rate, so the speech is made once per rate and
    // shared by the cases.
    const std::vector<int16_t> speech8 = audiotest::Speech(folder, 8000);
    const std::vector<int16_t> speech16 = audiotest::Speech(folder, 16000);
    const std::vector<int16_t> speech22 = audiotest::Speech(folder, 22050);
    // More than one second at 8000 Hz. With an empty signal both round trips would be empty and
    // compare equal, proving nothing.
    ASSERT_GT(speech8.size(), 8000u);

    // Codecs that work sample by sample get no delay. The others may be shifted by up to 50 ms:
    // 400 samples at 8000 Hz, 800 at 16000 Hz. The floors fall with the bits spent per sample,
    // from 30 dB for G.711 at 8 bits to 8 dB for G.726 at 2 bits.
    const SpeechCase cases[] = {
        {kCodecG711ALaw, "G.711 A-law", 0, 30}, {kCodecG711ULaw, "G.711 u-law", 0, 30},
        {kCodecG726_32, "G.726 32k", 0, 18},    {kCodecG726_16, "G.726 16k", 0, 8},
        {kCodecImaAdpcm, "IMA ADPCM", 0, 15},   {kCodecSpeexNarrow, "Speex NB", 400, 3},
        {kCodecSpeexWide, "Speex WB", 800, 6},  {kCodecG729A, "G.729A", 400, 3},
        {kCodecSilk8000, "SILK 8k", 400, 6},    {kCodecSilk16000Medium, "SILK 16k/12k", 800, 5},
        {kCodecSilk16000, "SILK 16k", 800, 6},  {kCodecPcm8000, "PCM 8k", 0, 100},
        {kCodecPcm16000, "PCM 16k", 0, 100},    {kCodecPcm22050, "PCM 22k", 0, 100},
    };
    for (const SpeechCase& c : cases) {
        const uint32_t rate = CCodecManager::GetSampleRate(c.codec);
        const std::vector<int16_t>& in = rate == 8000 ? speech8 : rate == 16000 ? speech16 : speech22;
        size_t payload = 0;
        const std::vector<int16_t> ours = ManagerRoundTrip(c.codec, in, &payload);
        // rate / 50 gives 160, 320 or 441 samples, the frame that ManagerRoundTrip derives from
        // its byte count.
        const std::vector<int16_t> ref = ReferenceRoundTrip(in, rate / 50, ReferenceCoder(c.codec));
        size_t delay = 0;
        const double snr = audiotest::BestSnrDb(in, ours, c.maxDelay, &delay);
        // The library's SNR is only printed, to tell a weak codec from a faulty manager when a
        // floor is missed.
        const double refSnr = audiotest::BestSnrDb(in, ref, c.maxDelay);
        // The bit rate is payload bits over the length of the speech: G.711 sends 160 bytes per 20
        // ms, 64 kbit/s. The unsent tail counts as time too, so the printed figure can be slightly
        // low.
        std::printf("%-14s SNR %6.2f dB (library %6.2f dB, delay %zu, %.1f kbit/s)\n", c.name, snr, refSnr, delay,
                    double(payload) * 8 / (double(in.size()) / rate) / 1000);
        EXPECT_EQ(ours, ref) << c.name;
        EXPECT_GE(snr, c.floorDb) << c.name;
    }
}

// G.711 payloads are byte for byte those of sox, both ways. G.711 encodes
// 13-bit (A-law) and 14-bit (u-law) samples and truncates wider ones, where
// sox rounds: the speech is taken at 13 bits, so both see the same input.
TEST(CodecManagerSpeech, G711MatchesSox) {
    if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox"))
        GTEST_SKIP() << "espeak-ng or sox missing";
    TempFolder folder;
    std::vector<int16_t> speech = audiotest::Speech(folder, 8000);
    ASSERT_GT(speech.size(), 8000u);
    // Clears the low three of 16 bits: 1005 becomes 1000, and -1 becomes -8, as the mask rounds
    // downwards.
    for (int16_t& s : speech) s = int16_t(s & ~7);
    const std::string raw = folder.Path("speech13.raw");
    ASSERT_TRUE(audiotest::WriteRaw16(raw, speech));
    // Every possible payload byte in order, so the decoding below is checked in full and not just
    // for the codes that occur in speech.
    std::vector<uint8_t> allCodes(256);
    for (int i = 0; i < 256; ++i) allCodes[size_t(i)] = uint8_t(i);
    const std::string codesFile = folder.Path("codes.raw");
    ASSERT_TRUE(audiotest::WriteBytes(codesFile, allCodes.data(), allCodes.size()));

    for (const auto& [codec, encoding] :
         std::map<int32_t, std::string>{{kCodecG711ALaw, "a-law"}, {kCodecG711ULaw, "u-law"}}) {
        CCodecManager m;
        ASSERT_TRUE(m.Init(codec, 320));
        std::vector<uint8_t> ours;
        // As 160-sample frames are sent one by one, up to 159 samples at the end stay unencoded.
        for (size_t at = 0; at + 160 <= speech.size(); at += 160) {
            uint8_t payload[160];
            uint32_t length = sizeof payload;
            ASSERT_TRUE(m.Encode(speech.data() + at, 320, payload, length));
            ours.insert(ours.end(), payload, payload + length);
        }
        const std::string law = folder.Path(encoding + ".raw");
        // -D turns off sox's dither, which would add random noise when it reduces the samples to 8
        // bits and spoil the comparison of bytes.
        ASSERT_TRUE(audiotest::Run("sox -D -t raw -r 8000 -e signed -b 16 -c 1 '" + raw + "' -t raw -e " + encoding +
                                   " '" + law + "'"));
        std::vector<uint8_t> sox = audiotest::ReadBytes(law);
        // sox encodes the last partial frame too, so its output may be longer and is cut to ours.
        // It must not be shorter, or resize would pad it with zeros.
        ASSERT_GE(sox.size(), ours.size());
        sox.resize(ours.size());
        EXPECT_EQ(ours, sox) << encoding;

        // Every one of the 256 codes expands to sox's value.
        const std::string back = folder.Path(encoding + "-codes.raw");
        ASSERT_TRUE(audiotest::Run("sox -t raw -r 8000 -e " + encoding + " -b 8 -c 1 '" + codesFile +
                                   "' -t raw -e signed -b 16 '" + back + "'"));
        const std::vector<int16_t> soxPcm = audiotest::ReadRaw16(back);
        std::vector<int16_t> ourPcm;
        // 256 codes are more than the 160 that this Init allows in one frame, so they go in two
        // halves. That also shows that a payload shorter than a frame is accepted.
        for (size_t at = 0; at < 256; at += 128) {
            int16_t pcm[128];
            uint32_t bytes = 0;
            ASSERT_TRUE(m.Decode(allCodes.data() + at, 128, pcm, sizeof pcm, bytes));
            ourPcm.insert(ourPcm.end(), pcm, pcm + bytes / 2);
        }
        EXPECT_EQ(ourPcm, soxPcm) << encoding;
    }
}

TEST(CodecManager, SampleRatesAndUnsupportedIds) {
    // Expected rate by codec id, 0 for an id that is not supported. -1, 25 and 1000 try values
    // outside the run of ids.
    const std::map<int32_t, uint32_t> rates = {{0, 0},      {1, 8000},  {2, 8000}, {3, 8000}, {4, 8000},  {5, 8000},
                                               {6, 8000},   {7, 16000}, {8, 0},    {9, 8000}, {10, 8000}, {11, 16000},
                                               {12, 22050}, {13, 0},    {14, 0},   {15, 0},   {16, 8000}, {17, 0},
                                               {18, 8000},  {19, 0},    {20, 0},   {21, 0},   {22, 8000}, {23, 16000},
                                               {24, 16000}, {25, 0},    {-1, 0},   {1000, 0}};
    for (const auto& [id, rate] : rates) {
        EXPECT_EQ(CCodecManager::GetSampleRate(id), rate) << id;
        CCodecManager m;
        // Init must agree with both queries: it refuses an id without a rate, and also one that
        // has a rate but is reported as not available.
        const bool expected = rate != 0 && CCodecManager::IsAvailable(id);
        EXPECT_EQ(m.Init(id, rate * 40 / 1000), expected) << id;
    }
    // Speex takes only its own frame size.
    CCodecManager speex;
    // 640 bytes are 320 samples: two narrowband frames, but exactly one wideband frame. In turn
    // 320 bytes are only half a wideband frame. The last call shows that a refused Init does not
    // spoil the object for a later one.
    EXPECT_FALSE(speex.Init(kCodecSpeexNarrow, 640));
    EXPECT_FALSE(speex.Init(kCodecSpeexWide, 320));
    EXPECT_TRUE(speex.Init(kCodecSpeexWide, 640));
    // iLBC takes 320 bytes (20 ms mode) or 480 (30 ms mode) and nothing else.
    for (int32_t id : {kCodecIlbc, kCodecIlbc20}) {
        EXPECT_TRUE(CCodecManager::IsAvailable(id));
        CCodecManager ilbc;
        EXPECT_TRUE(ilbc.Init(id, 320)) << id;
        // Init is called again without Release, so the same object must be able to change its
        // frame size.
        EXPECT_TRUE(ilbc.Init(id, 480)) << id;
        EXPECT_FALSE(ilbc.Init(id, 640)) << id;
    }
}

// The payload sizes of one 20 ms frame per codec.
TEST(CodecManager, PayloadSizePerFrame) {
    struct Row {
        int32_t codec;
        uint32_t payload;
    };
    // The size times 400 gives the bit rate: 40 bytes per 20 ms are 16 kbit/s, 38 bytes are 15.2
    // kbit/s. For ids 9, 11 and 12 the payload is as long as the frame itself. Ids 22 to 24 have a
    // sample rate but no fixed size here.
    const Row rows[] = {{1, 160}, {2, 80},  {3, 40},   {4, 160},  {5, 38},  {6, 38}, {7, 70},
                        {9, 320}, {10, 80}, {11, 640}, {12, 882}, {16, 20}, {18, 38}};
    for (const Row& r : rows) {
        const uint32_t frameBytes = CCodecManager::GetSampleRate(r.codec) * 40 / 1000;
        std::vector<int16_t> tone(frameBytes / 2);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(0.3 * double(i)));
        CCodecManager m;
        ASSERT_TRUE(m.Init(r.codec, frameBytes)) << r.codec;
        uint8_t payload[1024];
        uint32_t length = sizeof payload;
        EXPECT_TRUE(m.Encode(tone.data(), frameBytes, payload, length)) << r.codec;
        EXPECT_EQ(length, r.payload) << r.codec;
    }
}

// Packs each row and unpacks it again, so a wrong bit order cannot hide behind an equally wrong
// inverse.
TEST(CodecManager, G726PackingTable) {
    struct Row {
        int bitRate;
        std::vector<uint8_t> codes;
        std::vector<uint8_t> bytes;
    };
    // 32000 uses 4-bit codes with the first one in the high nibble: 1, 2 give 0x12. The other
    // rates fill from the low bits: at 16000 the codes 1, 2, 3, 0 give 1 + (2 << 2) + (3 << 4) =
    // 0x39. At 24000 eight 3-bit codes fill 3 bytes, the last in bits 21 to 23, so 7 gives 0xE0.
    // At 40000 eight 5-bit codes fill 5 bytes, the last from bit 35, so 1 gives 0x08.
    const Row rows[] = {
        {32000, {1, 2}, {0x12}},
        {32000, {15, 0, 0, 15}, {0xF0, 0x0F}},
        {16000, {1, 2, 3, 0}, {0x39}},
        {16000, {3, 0, 0, 0, 0, 0, 0, 3}, {0x03, 0xC0}},
        {24000, {1, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0x00, 0x00}},
        {24000, {0, 0, 0, 0, 0, 0, 0, 7}, {0x00, 0x00, 0xE0}},
        {40000, {31, 0, 0, 0, 0, 0, 0, 1}, {0x1F, 0x00, 0x00, 0x00, 0x08}},
    };
    for (const Row& r : rows) {
        G726Packing p;
        ASSERT_TRUE(G726Packing::ForBitRate(r.bitRate, p));
        uint8_t out[16];
        size_t n = 0;
        ASSERT_TRUE(p.Pack(r.codes.data(), r.codes.size(), out, sizeof out, n)) << r.bitRate;
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), r.bytes) << r.bitRate;
        uint8_t codes[16];
        ASSERT_TRUE(p.Unpack(r.bytes.data(), r.bytes.size(), codes, sizeof codes, n));
        EXPECT_EQ(std::vector<uint8_t>(codes, codes + n), r.codes) << r.bitRate;
    }
    // Not a whole number of groups, or too little room: refused.
    G726Packing p;
    ASSERT_TRUE(G726Packing::ForBitRate(16000, p));
    const uint8_t three[3] = {1, 2, 3};
    uint8_t out[4];
    // Starts at a value that is not 0, so that the check below proves that a refused Pack sets it.
    size_t n = 99;
    // Three 2-bit codes are 6 bits, not a whole byte.
    EXPECT_FALSE(p.Pack(three, 3, out, sizeof out, n));
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(G726Packing::ForBitRate(24000, p));
    uint8_t codes[4];
    // At 24000 a group is 3 bytes, so 2 bytes are refused before the output room matters.
    EXPECT_FALSE(p.Unpack(out, 2, codes, sizeof codes, n));
    EXPECT_FALSE(p.Unpack(out, 3, codes, sizeof codes, n));  // 8 codes into room for 4
    EXPECT_FALSE(G726Packing::ForBitRate(8000, p));
}

TEST(CodecManager, ImaAdpcmSilenceAndNibbleOrder) {
    CCodecManager m;
    ASSERT_TRUE(m.Init(kCodecImaAdpcm, 320));
    int16_t silence[160] = {};
    // Exactly the room for 160 codes of 4 bits. The encode would fail if the manager added a block
    // header.
    uint8_t payload[80];
    uint32_t length = sizeof payload;
    ASSERT_TRUE(m.Encode(silence, 320, payload, length));
    EXPECT_EQ(length, 80u);
    EXPECT_EQ(std::vector<uint8_t>(payload, payload + 80), std::vector<uint8_t>(80, 0));
    // A rising first sample sets the high nibble of the first byte (code 7: +step).
    int16_t step[160] = {};
    // The predictor rises by far less than 1000 in one step, so the first code is the largest.
    // From the standard's first step of 7 it adds 7 + 3 + 1 = 11, and the next sample, 0, then
    // lies below the predictor and gets the sign bit.
    step[0] = 1000;
    // A new Init, so that the state left by the silent frame plays no part in the codes.
    ASSERT_TRUE(m.Init(kCodecImaAdpcm, 320));
    length = sizeof payload;
    ASSERT_TRUE(m.Encode(step, 320, payload, length));
    EXPECT_EQ(payload[0] >> 4, 7);
    EXPECT_EQ(payload[0] & 8, 8);  // the second sample falls back: sign bit
}

TEST(CodecManager, G729FrameSplitter) {
    CCodecManager m;
    ASSERT_TRUE(m.Init(kCodecG729A, 320));
    int16_t tone[160];
    for (int i = 0; i < 160; ++i) tone[i] = int16_t(6000 * std::sin(0.2 * i));
    uint8_t payload[32];
    uint32_t length = sizeof payload;
    // 160 samples become two frames of 10 bytes. The payload has room to spare for the bytes
    // appended below.
    ASSERT_TRUE(m.Encode(tone, 320, payload, length));
    ASSERT_EQ(length, 20u);
    payload[20] = 0x12;
    payload[21] = 0x34;  // a SID frame
    int16_t out[400];
    uint32_t bytes = 0;
    // 22 bytes split into 10 + 10 + 2: two speech frames and the SID frame, each giving 80 samples
    // or 160 bytes, 480 in all.
    EXPECT_TRUE(m.Decode(payload, 22, out, sizeof out, bytes));
    EXPECT_EQ(bytes, 480u);
    // 21 bytes: two frames and one stray byte. Fails, and what is played is
    // silence, never the payload's bytes.
    std::fill(std::begin(out), std::end(out), int16_t(0x5555));
    EXPECT_FALSE(m.Decode(payload, 21, out, sizeof out, bytes));
    // A failure reports one whole frame of 320 bytes, although the first 20 bytes would decode by
    // themselves.
    EXPECT_EQ(bytes, 320u);
    for (uint32_t i = 0; i < bytes / 2; ++i) ASSERT_EQ(out[i], 0) << i;
    // Encoding only takes exactly one 20 ms frame.
    length = sizeof payload;
    // 318 bytes are 159 samples, one short.
    EXPECT_FALSE(m.Encode(tone, 318, payload, length));
    EXPECT_EQ(length, 0u);
}

// Failures never hand payload bytes over as PCM, and a codec that produced
// nothing says so.
TEST(CodecManager, FailuresGiveSilenceOrNothing) {
    const uint8_t garbage[200] = {0x7F, 0x7F, 0x7F};
    int16_t out[1024];
    uint32_t bytes = 0;
    {
        CCodecManager m;  // never initialised
        EXPECT_FALSE(m.Decode(garbage, 80, out, sizeof out, bytes));
        // Nothing is reported before Init, while an initialised codec reports one silent frame, as
        // the rows below show.
        EXPECT_EQ(bytes, 0u);
        uint8_t payload[100];
        uint32_t length = sizeof payload;
        EXPECT_FALSE(m.Encode(out, 320, payload, length));
        EXPECT_EQ(length, 0u);
    }
    struct Row {
        int32_t codec;
        uint32_t payloadBytes;
    };
    // Each payload is too long for one frame (G.711, G.726, IMA ADPCM) or
    // one the decoder refuses (SILK: an invalid packet).
    const Row rows[] = {{kCodecG711ALaw, 161}, {kCodecG711ULaw, 200}, {kCodecG726_32, 81},
                        {kCodecG726_16, 41},   {kCodecImaAdpcm, 81},  {kCodecG729A, 1}};
    // With 160 samples a frame holds 160 bytes for G.711, 80 for G.726 at 32 kbit/s and for IMA
    // ADPCM, and 40 for G.726 at 16 kbit/s. The lengths 161, 81 and 41 are one byte over. For
    // G.729A a single byte is neither a speech frame of 10 nor a SID frame of 2.
    for (const Row& r : rows) {
        CCodecManager m;
        ASSERT_TRUE(m.Init(r.codec, 320));
        // The pattern makes an untouched sample differ from the silence that Decode must write.
        std::fill(std::begin(out), std::end(out), int16_t(0x5555));
        EXPECT_FALSE(m.Decode(garbage, r.payloadBytes, out, sizeof out, bytes)) << r.codec;
        EXPECT_EQ(bytes, 320u) << r.codec;
        for (uint32_t i = 0; i < bytes / 2; ++i) ASSERT_EQ(out[i], 0) << r.codec;
        // Too long an input encodes nothing.
        int16_t big[200] = {};
        uint8_t payload[400];
        uint32_t length = sizeof payload;
        // 400 bytes are 200 samples, more than the 160 given to Init.
        EXPECT_FALSE(m.Encode(big, 400, payload, length)) << r.codec;
        EXPECT_EQ(length, 0u) << r.codec;
    }
    // A decoder whose output room is too small writes nothing past it.
    CCodecManager m;
    ASSERT_TRUE(m.Init(kCodecPcm8000, 320));
    // 200 bytes of PCM would fit into a 320-byte frame, so the room of 100 bytes is the only
    // reason for the refusal.
    EXPECT_FALSE(m.Decode(garbage, 200, out, 100, bytes));
    EXPECT_LE(bytes, 100u);
}

// The codec libraries are loaded when a codec first needs one: each is
// found with every function the codecs call.
TEST(CodecLibraries, LoadWhenFirstNeeded) {
    // Unlike the tests with sox there is no skip here, so all five libraries must be installed
    // wherever this runs.
    EXPECT_NE(CodecLibraries::Spandsp(), nullptr);
    EXPECT_NE(CodecLibraries::Speex(), nullptr);
    EXPECT_NE(CodecLibraries::Bcg729(), nullptr);
    EXPECT_NE(CodecLibraries::Opus(), nullptr);
    EXPECT_NE(CodecLibraries::Fftw(), nullptr);
}

// A SILK payload that does not decode is concealed by the codec; the
// stand-in's packets are SILK-only packets.
TEST(CodecManager, SilkStandInConcealsAndUsesSilkMode) {
    for (int32_t codec : {kCodecSilk8000, kCodecSilk16000Medium, kCodecSilk16000}) {
        const uint32_t frameBytes = CCodecManager::GetSampleRate(codec) * 40 / 1000;
        CCodecManager m;
        ASSERT_TRUE(m.Init(codec, frameBytes));
        std::vector<int16_t> tone(frameBytes / 2);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(6000 * std::sin(0.1 * double(i)));
        uint8_t payload[400];
        uint32_t length = sizeof payload;
        ASSERT_TRUE(m.Encode(tone.data(), frameBytes, payload, length));
        // The top five bits of an Opus packet's first byte are its configuration: 0 to 11 are
        // SILK-only, 12 to 15 hybrid, 16 to 31 CELT.
        EXPECT_LT(payload[0] >> 3, 12) << "TOC config of a SILK-only packet";
        int16_t out[640];
        uint32_t bytes = 0;
        // The low two bits of the first 0xFF announce a frame count in the next byte, whose low
        // six bits then say 63. At 20 ms each that is far beyond the 120 ms an Opus packet may
        // hold, so the decoder rejects it.
        const uint8_t bad[3] = {0xFF, 0xFF, 0xFF};
        EXPECT_FALSE(m.Decode(bad, 3, out, sizeof out, bytes));
        // Decode returns false and still delivers a full frame, so playback has no gap.
        EXPECT_EQ(bytes, frameBytes);
    }
}

TEST(CodecManager, ReleaseAndReinitRestartState) {
    std::vector<int16_t> tone(160);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(9000 * std::sin(0.25 * double(i)));
    // Codecs whose output depends on earlier frames; one without memory would pass even if Init
    // kept its state.
    for (int32_t codec : {kCodecG726_32, kCodecImaAdpcm, kCodecSpeexNarrow, kCodecG729A}) {
        CCodecManager m;
        uint8_t first[100], again[100];
        uint32_t a = sizeof first, b = sizeof again;
        ASSERT_TRUE(m.Init(codec, 320));
        ASSERT_TRUE(m.Encode(tone.data(), 320, first, a));
        // The result is not compared. This call only moves the codec's state on, so that the
        // restart below has something to undo.
        ASSERT_TRUE(m.Encode(tone.data(), 320, again, b));
        ASSERT_TRUE(m.Init(codec, 320));  // restarts the predictor
        // Encode left the length of its last payload here, so the room must be stated again.
        b = sizeof again;
        ASSERT_TRUE(m.Encode(tone.data(), 320, again, b));
        EXPECT_EQ(std::vector<uint8_t>(first, first + a), std::vector<uint8_t>(again, again + b)) << codec;
        m.Release();
        b = sizeof again;
        // After Release the manager encodes nothing until the next Init.
        EXPECT_FALSE(m.Encode(tone.data(), 320, again, b));
    }
}

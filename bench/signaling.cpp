// Encoding and decoding of the signalling messages sent most: the logon and
// a call set-up. Each iteration handles one message on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Msg = CVoipSignalingMessageV2;

// Each optional block is filled together with its own Present flag, and only the header has none.
// A block added here needs both lines. The strings and numbers are fixed, so each run handles the
// same message.
void FillLogon(Msg& m) {
    m.HeaderV2.MessageType = 1;
    m.HeaderV2.SequenceNumber = 1;
    m.HeaderV2.SenderName = "alice.example";
    m.UsernameV1 = {"alice.example"};
    m.UsernameV1Present = true;
    m.PasswordV1 = "correct horse battery";
    m.PasswordV1Present = true;
    m.UserstatusV2 = {Msg::usOnline, false};
    m.UserstatusV2Present = true;
    m.ProductInfoV1 = {12, 3};
    m.ProductInfoV1Present = true;
    // The leading 4 goes with the first four of the five codec slots. The fifth holds 0, but 0
    // also stands first in the list, so the count and not the value tells which slots are filled.
    m.LogonMediaInfoV1 = {4, {0, 8, 18, 97, 0}, {true, true, false, false}};
    m.LogonMediaInfoV1Present = true;
    m.ProcessVersionV1 = {Msg::procClient, 4, 1, 462};
    m.ProcessVersionV1Present = true;
    m.MacAddressV1.Address = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
    m.MacAddressV1Present = true;
    m.ClientIdentifierV1 = {0x12345678, 0x9ABCDEF0};
    m.ClientIdentifierV1Present = true;
    m.PrivateAddressV1 = {{192, 168, 1, 20}, 5060};
    m.PrivateAddressV1Present = true;
    m.TimezoneV1 = -60;
    m.TimezoneV1Present = true;
    m.LanguageV1 = static_cast<CVoipCommonTypes::ELanguage>(0x656E);
    m.LanguageV1Present = true;
    m.CountryV1 = static_cast<CVoipCommonTypes::ECountry>(528);
    m.CountryV1Present = true;
    m.ConnectionMethodV1 = Msg::cmZup;
    m.ConnectionMethodV1Present = true;
    m.PlatformIdV1 = CVoipCommonTypes::pltWindowsDesktop;
    m.PlatformIdV1Present = true;
}

void FillCallSetup(Msg& m) {
    m.HeaderV2.MessageType = 301;
    m.HeaderV2.SessionId = 0x0BADCAFE;
    m.HeaderV2.SequenceNumber = 17;
    m.HeaderV2.SenderName = "alice.example";
    m.DestinationV1 = {2, "0031201234567"};
    m.DestinationV1Present = true;
    m.SourceV3 = {1, false, "alice.example", false, 0};
    m.SourceV3Present = true;
    m.MediaInfoV2.Value1 = 7;
    m.MediaInfoV2.Address1 = {{82, 94, 1, 2}, 40000};
    m.MediaInfoV2.Address2 = {{192, 168, 1, 20}, 40000};
    m.MediaInfoV2.CodecCount = 4;
    m.MediaInfoV2.Codecs = {0, 8, 18, 97, 0};
    m.MediaInfoV2.Flags = {true, true, true, true, false};
    m.MediaInfoV2Present = true;
    // 0x40 | 3 gives 0x43, that is 67.
    m.CallIdV1 = {false, 0x40 | 3};
    m.CallIdV1Present = true;
    m.DateTimeV1 = {2024, 5, 17, 10, 31, 7};
    m.DateTimeV1Present = true;
    m.SessionTypeV1 = 1;
    m.SessionTypeV1Present = true;
    m.ProductInfoV1 = {12, 3};
    m.ProductInfoV1Present = true;
    // Two filled slots out of five: the count 2 goes with the values 1 and 2, and the zeros only
    // pad the array.
    m.Tag308 = {2, {1, 2, 0, 0, 0}};
    m.Tag308Present = true;
}

// Gives the decode benchmarks their input. The bytes are copied out because the message, and the
// buffer it holds, ends with this function.
std::vector<uint8_t> Encoded(void (*fill)(Msg&)) {
    Msg m;
    fill(m);
    // There is no benchmark state here to report an error to, so a failed encode ends the program.
    if (!m.Encode(Msg::procClient, 18, true)) std::abort();
    // The message starts 18 bytes into the buffer, the same 18 that was passed to Encode, and
    // EncodedLength counts from the start of the buffer. An EncodedLength of 218 would thus give
    // 200 bytes.
    return std::vector<uint8_t>(m.Buffer.get() + 18, m.Buffer.get() + m.EncodedLength);
}

// One message object serves the whole run and is filled before the loop, so the time covers
// encoding into an object already used, without construction or filling.
void Encode(benchmark::State& state, void (*fill)(Msg&)) {
    Msg m;
    fill(m);
    for (auto _ : state) {
        // The only field that changes between iterations. The logon starts at 1, so its first
        // encoded message carries 2.
        m.HeaderV2.SequenceNumber++;
        if (!m.Encode(Msg::procClient, 18, true)) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(m.Buffer.get());
    }
    // EncodedLength includes the 18 bytes in front of the message, while Decode below counts only
    // the bytes after them. Keep this in mind when comparing the two byte rates.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.EncodedLength);
    state.counters["bytes"] = m.EncodedLength;
}

void Decode(benchmark::State& state, void (*fill)(Msg&)) {
    const std::vector<uint8_t> bytes = Encoded(fill);
    Msg m;
    for (auto _ : state) {
        // The bytes were encoded as procClient and are read here as procCallRouter, the receiving
        // side. The same object takes every message, so each decode after the first meets the
        // fields of the one before.
        if (!m.Decode(Msg::procCallRouter, bytes.data(), bytes.size(), true)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(m.HeaderV2.MessageType);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// A fresh message object per message, as the session kernel uses them.
void DecodeFresh(benchmark::State& state, void (*fill)(Msg&)) {
    const std::vector<uint8_t> bytes = Encoded(fill);
    for (auto _ : state) {
        // Construction and destruction fall inside the timed loop. The difference from Decode is
        // the cost of a new object for each message.
        Msg m;
        if (!m.Decode(Msg::procCallRouter, bytes.data(), bytes.size(), true)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(m.HeaderV2.MessageType);
    }
}

void EncodeFresh(benchmark::State& state, void (*fill)(Msg&)) {
    for (auto _ : state) {
        Msg m;
        // Filling is timed here too, string assignments included, so the gap to Encode is more
        // than construction alone.
        fill(m);
        if (!m.Encode(Msg::procClient, 18, true)) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(m.Buffer.get());
    }
}

// The last argument is passed on as fill, and the middle one becomes part of the reported name, as
// in Encode/Logon.
BENCHMARK_CAPTURE(Encode, Logon, FillLogon);
BENCHMARK_CAPTURE(Decode, Logon, FillLogon);
BENCHMARK_CAPTURE(Encode, CallSetup, FillCallSetup);
BENCHMARK_CAPTURE(Decode, CallSetup, FillCallSetup);
BENCHMARK_CAPTURE(EncodeFresh, Logon, FillLogon);
BENCHMARK_CAPTURE(DecodeFresh, Logon, FillLogon);
BENCHMARK_CAPTURE(EncodeFresh, CallSetup, FillCallSetup);
BENCHMARK_CAPTURE(DecodeFresh, CallSetup, FillCallSetup);

}  // namespace

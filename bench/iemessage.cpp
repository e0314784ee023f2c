// Encoding and decoding of an information-element message of 20 IEs:
// nine strings, ten integers and one array of four elements.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "framework/messaging/Messaging.h"

using namespace Tav::Ng::Messaging;

namespace {

#define STRING_IE(Class, Name)                \
    class Class : public CIE {                \
    public:                                   \
        TAV_NG_IE(Class, Name)                \
        Class() { m_value.SetName("Value"); } \
        CStringField m_value;                 \
    };
#define INT_IE(Class, Name)                   \
    class Class : public CIE {                \
    public:                                   \
        TAV_NG_IE(Class, Name)                \
        Class() { m_value.SetName("Value"); } \
        CIntField m_value;                    \
    };

STRING_IE(CUserNameIE, "UserName")
STRING_IE(CDisplayNameIE, "DisplayName")
STRING_IE(CCallerNumberIE, "CallerNumber")
STRING_IE(CCalledNumberIE, "CalledNumber")
STRING_IE(CCountryIE, "Country")
STRING_IE(CLanguageIE, "Language")
STRING_IE(CVersionIE, "Version")
STRING_IE(CServerIE, "Server")
STRING_IE(CStatusTextIE, "StatusText")
INT_IE(CMessageTypeIE, "MessageType")
INT_IE(CResultIE, "Result")
INT_IE(CCallIdIE, "CallId")
INT_IE(CSequenceIE, "Sequence")
INT_IE(CCodecIE, "Codec")
INT_IE(CPortIE, "Port")
INT_IE(CDurationIE, "Duration")
INT_IE(CBalanceIE, "Balance")
INT_IE(CFlagsIE, "Flags")
INT_IE(CTimeoutIE, "Timeout")

class CBandwidthStatsElement : public CIEArrayElement {
public:
    TAV_NG_IE(CBandwidthStatsElement, "BandwidthStatsElement")
    CBandwidthStatsElement() {
        m_kbps.SetName("Kbps");
        m_server.SetName("Server");
    }
    CUnsignedIntField m_kbps;
    CStringField m_server;
};

class CBenchMessage : public CMessage {
public:
    CBenchMessage() { BuildIETable(); }
    CUserNameIE m_userName;
    CDisplayNameIE m_displayName;
    CCallerNumberIE m_callerNumber;
    CCalledNumberIE m_calledNumber;
    CCountryIE m_country;
    CLanguageIE m_language;
    CVersionIE m_version;
    CServerIE m_server;
    CStatusTextIE m_statusText;
    CMessageTypeIE m_messageType;
    CResultIE m_result;
    CCallIdIE m_callId;
    CSequenceIE m_sequence;
    CCodecIE m_codec;
    CPortIE m_port;
    CDurationIE m_duration;
    CBalanceIE m_balance;
    CFlagsIE m_flags;
    CTimeoutIE m_timeout;
    CIEArray<CBandwidthStatsElement> m_bandwidth;
};

template <class IE, class V>
void Fill(IE& ie, const V& value) {
    ie.m_value = value;
    ie.SetPresent(true);
}

void FillMessage(CBenchMessage& m) {
    Fill(m.m_userName, "alice.example");
    Fill(m.m_displayName, "Alice Example");
    Fill(m.m_callerNumber, "+441234567890");
    Fill(m.m_calledNumber, "+15551234567");
    Fill(m.m_country, "GB");
    Fill(m.m_language, "en");
    Fill(m.m_version, "1.0.0.1234");
    Fill(m.m_server, "cs1.example.net");
    Fill(m.m_statusText, "OK");
    Fill(m.m_messageType, 17);
    Fill(m.m_result, 0);
    Fill(m.m_callId, 12345);
    Fill(m.m_sequence, 678);
    Fill(m.m_codec, 8);
    Fill(m.m_port, 5060);
    Fill(m.m_duration, 3600);
    Fill(m.m_balance, -250);
    Fill(m.m_flags, 0x55);
    Fill(m.m_timeout, 30000);
    CBandwidthStatsElement element;
    for (uint32_t i = 0; i < 4; ++i) {
        element.m_kbps = 64 * (i + 1);
        element.m_server = "proxy" + std::to_string(i) + ".example.net";
        m.m_bandwidth.Add(element);
    }
}

std::vector<uint8_t> EncodedMessage() {
    static CBenchMessage message;
    static bool filled = (FillMessage(message), true);
    (void)filled;
    if (!message.Encode()) std::abort();
    return {CMessage::GetEncodeBuffer(), CMessage::GetEncodeBuffer() + message.GetEncodedSize()};
}

void BM_IEMessageEncode(benchmark::State& state) {
    CBenchMessage message;
    FillMessage(message);
    for (auto _ : state) {
        message.Encode();
        benchmark::DoNotOptimize(CMessage::GetEncodeBuffer()[0]);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.GetEncodedSize()));
}
BENCHMARK(BM_IEMessageEncode);

void BM_IEMessageDecode(benchmark::State& state) {
    const std::vector<uint8_t> bytes = EncodedMessage();
    CBenchMessage message;
    for (auto _ : state) {
        if (!message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()))) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(message.m_timeout.m_value.Get());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_IEMessageDecode);

// One round trip: encode the filled message, decode the bytes into a second one.
void BM_IEMessageRoundTrip(benchmark::State& state) {
    CBenchMessage source;
    FillMessage(source);
    CBenchMessage target;
    for (auto _ : state) {
        source.Encode();
        if (!target.Decode(CMessage::GetEncodeBuffer(), source.GetEncodedSize())) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(target.m_timeout.m_value.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IEMessageRoundTrip);

// What a receiver reads of a decoded message: every field.
uint64_t ReadFields(const CBenchMessage& m) {
    uint64_t sum = m.m_userName.m_value.Get().size() + m.m_displayName.m_value.Get().size() +
                   m.m_callerNumber.m_value.Get().size() + m.m_calledNumber.m_value.Get().size() +
                   m.m_country.m_value.Get().size() + m.m_language.m_value.Get().size() +
                   m.m_version.m_value.Get().size() + m.m_server.m_value.Get().size() +
                   m.m_statusText.m_value.Get().size();
    sum += static_cast<uint64_t>(m.m_messageType.m_value.Get() + m.m_result.m_value.Get() + m.m_callId.m_value.Get() +
                                 m.m_sequence.m_value.Get() + m.m_codec.m_value.Get() + m.m_port.m_value.Get() +
                                 m.m_duration.m_value.Get() + m.m_balance.m_value.Get() + m.m_flags.m_value.Get() +
                                 m.m_timeout.m_value.Get());
    for (int32_t i = 0; i < m.m_bandwidth.GetCount(); ++i) {
        sum += m.m_bandwidth[i].m_kbps.Get() + m.m_bandwidth[i].m_server.Get().size();
    }
    return sum;
}

// A round trip as a receiver makes it: every message is decoded into a
// message object of its own, built for it, and all its fields are read.
void BM_IEMessageRoundTripFreshObject(benchmark::State& state) {
    CBenchMessage source;
    FillMessage(source);
    for (auto _ : state) {
        source.Encode();
        CBenchMessage target;
        if (!target.Decode(CMessage::GetEncodeBuffer(), source.GetEncodedSize())) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(ReadFields(target));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IEMessageRoundTripFreshObject);

// Building an empty message object.
void BM_IEMessageConstruct(benchmark::State& state) {
    for (auto _ : state) {
        CBenchMessage message;
        benchmark::DoNotOptimize(&message);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IEMessageConstruct);

}  // namespace

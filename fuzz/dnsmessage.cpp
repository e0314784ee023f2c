// Fuzzes the DNS reply decoders: the full record parse, the DNS client's
// decoder and the TCP reply reassembly. Whatever the input, they must end,
// stay within the buffer and agree with each other: the client's decoder
// succeeds only on a message whose question and answers parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/connections/dns/DnsMessage.h"
#include "framework/connections/dns/DnsTransports.h"

using namespace Tav::Ng::Dns::_Private;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDnsMessage message;
    const bool parsedAll = ParseDnsMessage(data, size, message, true);
    CDnsMessage answersOnly;
    const bool parsedAnswers = ParseDnsMessage(data, size, answersOnly, false);
    if (parsedAll && !parsedAnswers) std::abort();

    for (const CDnsRecord& record : message.records) {
        // Names never exceed the longest wire name in text form.
        if (record.name.size() > kMaxNameLength || record.host.size() > kMaxNameLength) std::abort();
    }

    CDnsDecoder decoder;
    if (decoder.Decode(data, size)) {
        if (!parsedAnswers || decoder.GetAnswers().empty()) std::abort();
    }

    // Names read from every offset end, one way or another.
    for (size_t at = 0; at < size && at < 512; ++at) {
        CDnsReader reader(data, size);
        reader.SetPosition(at);
        const std::string name = reader.ReadName();
        if (reader.HasError() != name.empty()) std::abort();
        if (reader.GetPosition() > size) std::abort();
    }

    // The same bytes as a TCP stream in chunks of varying size.
    CDnsTcpReply reply;
    size_t at = 0;
    size_t chunk = 1;
    while (at < size) {
        const size_t take = chunk < size - at ? chunk : size - at;
        if (reply.Feed(data + at, take)) break;
        at += take;
        chunk = chunk * 3 % 17 + 1;
    }
    return 0;
}

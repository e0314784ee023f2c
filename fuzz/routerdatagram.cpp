// The router socket's demultiplexer over arbitrary datagrams: the first
// input byte picks the sender (server, STUN server, peer, gateway, stranger),
// the rest is the datagram. A verdict that is not a drop must point inside
// the datagram; RTP and STUN verdicts are decoded as the router would.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "p2p/Datagram.h"
#include "p2p/RtpHeader.h"
#include "p2p/Stun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const TRouterEndpoint senders[] = {
        {htonl(0x7F000001), 5000}, {htonl(0x7F000001), 3478}, {htonl(0x7F000002), 6000},
        {htonl(0x7F000003), 7000}, {htonl(0x7F000009), 9999},
    };
    CDatagramDemux demux;
    demux.SetServer(senders[0]);
    demux.SetStunServer(senders[1]);
    for (int id = 0; id < CDatagramDemux::kSlots; id += 3) demux.SetSlotPeer(id, senders[2], true);
    demux.SetSlotPeer(1, senders[3], false);
    const TRouterEndpoint& from = senders[data[0] % 5];
    const uint8_t* datagram = data + 1;
    const size_t length = size - 1;
    const CDatagramDemux::TVerdict verdict = demux.Classify(datagram, length, from);
    if (verdict.m_kind == CDatagramDemux::EKind::Dropped) {
        if (demux.GetDropTotal() != 1) abort();
        return 0;
    }
    if (verdict.m_offset > length || verdict.m_callId >= CDatagramDemux::kSlots) abort();
    if (verdict.m_kind == CDatagramDemux::EKind::PeerMedia || verdict.m_kind == CDatagramDemux::EKind::GatewayMedia) {
        CRtpHeader header;
        if (header.Decode(datagram + verdict.m_offset, length - verdict.m_offset) &&
            (header.m_payload < datagram || header.m_payload + header.m_payloadLength > datagram + length))
            abort();
    }
    if (verdict.m_kind == CDatagramDemux::EKind::StunAnswer) {
        Stun::TTransactionId id{};
        for (size_t i = 0; i < id.size() && 8 + i < length; ++i) id[i] = datagram[8 + i];
        uint32_t address = 0;
        uint16_t port = 0;
        Stun::DecodeBindingSuccess(datagram, length, id, address, port);
    }
    return 0;
}

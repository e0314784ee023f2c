#include "zup/Zl1.h"

#include <cstring>

#include "platform/bytes/Bytes.h"

namespace Zup::Zl1 {

namespace {

constexpr char kMagic[3] = {'Z', 'L', '1'};

class Out {
public:
    explicit Out(std::vector<uint8_t>& out) : m_out(out) {}
    void U8(uint8_t v) { m_out.push_back(v); }
    void Be16(uint16_t v) { Put(v); }
    void Be32(uint32_t v) { Put(v); }
    void Bytes(const void* data, size_t length) {
        const auto* p = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + length);
    }
    bool Text8(const std::string& text) {
        if (text.size() > 0xFF) return false;
        U8(static_cast<uint8_t>(text.size()));
        Bytes(text.data(), text.size());
        return true;
    }
    bool Text16(const std::string& text) {
        if (text.size() > 0xFFFF) return false;
        Be16(static_cast<uint16_t>(text.size()));
        Bytes(text.data(), text.size());
        return true;
    }

private:
    template <class T>
    void Put(T v) {
        uint8_t b[sizeof(T)];
        platform::bytes::StoreBe<T>(b, v);
        m_out.insert(m_out.end(), b, b + sizeof(T));
    }
    std::vector<uint8_t>& m_out;
};

bool Text8(platform::bytes::Reader& in, std::string& text) {
    uint8_t length = 0;
    return in.U8(length) && in.Bytes(length, text);
}

bool Text16(platform::bytes::Reader& in, std::string& text) {
    uint16_t length = 0;
    return in.Be16(length) && in.Bytes(length, text);
}

bool Magic(platform::bytes::Reader& in) {
    std::string_view magic;
    return in.Bytes(sizeof kMagic, magic) && std::memcmp(magic.data(), kMagic, sizeof kMagic) == 0;
}

bool IsLinkType(uint8_t type) {
    return type == typeHello || type == typeWelcome || type == typePing || type == typePong || type == typeWan;
}

}  // namespace

bool Encode(const TMessage& message, std::vector<uint8_t>& out) {
    out.clear();
    Out o(out);
    o.U8(message.m_type);
    o.Be16(message.m_channel);
    bool ok = true;
    switch (message.m_type) {
        case typeHello:
            o.Bytes(kMagic, sizeof kMagic);
            o.Be16(message.m_major);
            o.Be16(message.m_minor);
            o.Be16(message.m_build);
            ok = o.Text8(message.m_product) && o.Text8(message.m_service);
            break;
        case typeWelcome:
            o.Bytes(kMagic, sizeof kMagic);
            break;
        case typeOpen:
            o.U8(message.m_kind);
            if (message.m_kind == kindRtp) {
                o.Bytes(&message.m_address, 4);
                o.Be16(message.m_port);
                o.U8(message.m_payloadType);
                o.Be16(message.m_timestampStep);
                o.Be16(message.m_payloadSize);
            } else {
                ok = o.Text8(message.m_text);
            }
            break;
        case typeOpenOk:
            break;
        case typeOpenFail:
            o.Be32(message.m_value);
            ok = o.Text16(message.m_text);
            break;
        case typeData:
            o.Bytes(message.m_body.data(), message.m_body.size());
            break;
        case typePing:
        case typePong:
        case typeClose:
        case typeStopRequest:
        case typeWan:
            o.Be32(message.m_value);
            break;
        default:
            return false;
    }
    return ok && out.size() <= kMaxMessage;
}

bool AppendRecord(const TMessage& message, std::vector<uint8_t>& out) {
    std::vector<uint8_t> body;
    if (!Encode(message, body)) return false;
    CKeepAliveRecords::Append(out, CKeepAliveRecords::ctrlData, body.data(), body.size());
    return true;
}

bool Decode(const uint8_t* data, size_t length, TMessage& message) {
    message = TMessage();
    if (length > kMaxMessage) return false;
    platform::bytes::Reader in(data, length);
    if (!in.U8(message.m_type) || !in.Be16(message.m_channel)) return false;
    const uint8_t type = message.m_type;
    if (type == typeStopRequest) {
        // Both: the link's and a channel's.
    } else if ((message.m_channel == kLinkChannel) != IsLinkType(type)) {
        return false;
    }
    bool ok = false;
    switch (type) {
        case typeHello:
            ok = Magic(in) && in.Be16(message.m_major) && in.Be16(message.m_minor) && in.Be16(message.m_build) &&
                 Text8(in, message.m_product) && Text8(in, message.m_service);
            break;
        case typeWelcome:
            ok = Magic(in);
            break;
        case typeOpen:
            if (!in.U8(message.m_kind)) return false;
            if (message.m_kind == kindRtp) {
                std::string_view address;
                ok = in.Bytes(4, address) && in.Be16(message.m_port) && in.U8(message.m_payloadType) &&
                     in.Be16(message.m_timestampStep) && in.Be16(message.m_payloadSize);
                if (ok) std::memcpy(&message.m_address, address.data(), 4);
            } else if (message.m_kind == kindConnectionServer || message.m_kind == kindTcp) {
                ok = Text8(in, message.m_text);
            }
            break;
        case typeOpenOk:
            ok = true;
            break;
        case typeOpenFail:
            ok = in.Be32(message.m_value) && Text16(in, message.m_text);
            break;
        case typeData: {
            std::string_view body;
            ok = in.Bytes(in.Remaining(), body);
            if (ok) message.m_body.assign(body.begin(), body.end());
            break;
        }
        case typePing:
        case typePong:
        case typeClose:
        case typeStopRequest:
        case typeWan:
            ok = in.Be32(message.m_value);
            break;
        default:
            return false;
    }
    return ok && in.Remaining() == 0;
}

void EncodeRtp(uint16_t sequence, uint32_t timestamp, const uint8_t* payload, size_t length,
               std::vector<uint8_t>& body) {
    body.clear();
    Out o(body);
    o.Be16(sequence);
    o.Be32(timestamp);
    if (length != 0) o.Bytes(payload, length);
}

bool DecodeRtp(const std::vector<uint8_t>& body, uint16_t& sequence, uint32_t& timestamp, const uint8_t*& payload,
               size_t& length) {
    if (body.size() < 6) return false;
    sequence = platform::bytes::LoadBe<uint16_t>(body.data());
    timestamp = platform::bytes::LoadBe<uint32_t>(body.data() + 2);
    payload = body.data() + 6;
    length = body.size() - 6;
    return true;
}

TMessage Make(uint8_t type, uint16_t channel, uint32_t value) {
    TMessage message;
    message.m_type = type;
    message.m_channel = channel;
    message.m_value = value;
    return message;
}

TMessage MakeData(uint16_t channel, const uint8_t* data, size_t length) {
    TMessage message = Make(typeData, channel);
    if (length != 0) message.m_body.assign(data, data + length);
    return message;
}

CFrameReader::CFrameReader() : m_records(kMaxMessage) {}

bool CFrameReader::Feed(const uint8_t* data, size_t length, std::vector<TMessage>& messages) {
    if (m_broken) return false;
    std::vector<std::vector<uint8_t>> frames;
    bool pinged = false;
    const bool whole = m_records.Feed(data, length, frames, pinged);
    for (const std::vector<uint8_t>& frame : frames) {
        TMessage message;
        if (!Decode(frame.data(), frame.size(), message)) {
            m_broken = true;
            return false;
        }
        messages.push_back(std::move(message));
    }
    if (!whole) m_broken = true;
    return whole;
}

size_t CFrameReader::Pending() const { return m_records.Pending(); }

}  // namespace Zup::Zl1

#include "framework/mq/AmqpBackend.h"

#include <amqp.h>
#include <amqp_framing.h>
#include <amqp_tcp_socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/startup/Tav.h"
#include "platform/files/SharedLibrary.h"

namespace Tav::Ng::Connections::MQ {

namespace {

// librabbitmq, loaded when a queue is first opened instead of being linked
// (null when the library cannot be loaded: then no queue service is there).
#define TALMO_AMQP_FUNCTIONS(X)       \
    X(amqp_basic_publish)             \
    X(amqp_channel_open)              \
    X(amqp_confirm_select)            \
    X(amqp_connection_close)          \
    X(amqp_cstring_bytes)             \
    X(amqp_destroy_connection)        \
    X(amqp_get_rpc_reply)             \
    X(amqp_login)                     \
    X(amqp_new_connection)            \
    X(amqp_queue_declare)             \
    X(amqp_set_handshake_timeout)     \
    X(amqp_set_rpc_timeout)           \
    X(amqp_simple_wait_frame_noblock) \
    X(amqp_socket_open_noblock)       \
    X(amqp_tcp_socket_new)

struct TAmqp {
#define TALMO_AMQP_FUNCTION(name) decltype(&::name) name;
    TALMO_AMQP_FUNCTIONS(TALMO_AMQP_FUNCTION)
#undef TALMO_AMQP_FUNCTION
};

const TAmqp* Amqp() {
    static const TAmqp* const amqp =
        platform::files::LoadLibrary<TAmqp>("librabbitmq.so.4", "The message queuing library",
                                            [](platform::files::CLibraryFunctions& f, TAmqp& t) {
#define TALMO_AMQP_FUNCTION(name) f(#name, t.name);
                                                TALMO_AMQP_FUNCTIONS(TALMO_AMQP_FUNCTION)
#undef TALMO_AMQP_FUNCTION
                                            })
            .functions.release();
    return amqp;
}

// The library's empty values (its own are data the loader would have to find).
constexpr amqp_bytes_t kEmptyBytes{0, nullptr};
constexpr amqp_table_t kEmptyTable{0, nullptr};

constexpr int kDefaultPort = 5672;
constexpr amqp_channel_t kChannel = 1;

timeval ToTimeval(uint32_t ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

bool IsNormal(const amqp_rpc_reply_t& reply) { return reply.reply_type == AMQP_RESPONSE_NORMAL; }

// "host" or "host:port".
bool SplitAddress(const std::string& address, std::string& host, int& port) {
    port = kDefaultPort;
    host = address;
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos) return !host.empty();
    host = address.substr(0, colon);
    const std::string digits = address.substr(colon + 1);
    if (host.empty() || digits.empty() || digits.size() > 5) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    port = std::atoi(digits.c_str());
    return port > 0 && port < 65536;
}

// One connection with its channel in confirm mode.
struct CAmqpQueue {
    amqp_connection_state_t connection = nullptr;
    std::string queue;
    uint64_t nextTag = 1;  // the delivery tag of the next publish
    bool broken = false;

    ~CAmqpQueue() {
        if (connection == nullptr) return;
        if (!broken) Amqp()->amqp_connection_close(connection, AMQP_REPLY_SUCCESS);
        Amqp()->amqp_destroy_connection(connection);
    }
};

// Connects, logs on, opens the channel and declares the queue (passive: only
// checks that it exists). MQ_OK with `out` set, else the failure.
HRESULT_MQ Connect(const std::string& formatName, bool passive, std::unique_ptr<CAmqpQueue>& out,
                   uint32_t& messageCount) {
    std::string address;
    std::string queue;
    std::string host;
    int port = 0;
    if (!ParseFormatName(formatName, address, queue) || !SplitAddress(address, host, port) || queue.size() > 255)
        return MQ_ERROR_ILLEGAL_FORMATNAME;
    if (Amqp() == nullptr) return MQ_ERROR_SERVICE_NOT_AVAILABLE;
    auto link = std::make_unique<CAmqpQueue>();
    link->queue = queue;
    link->connection = Amqp()->amqp_new_connection();
    if (link->connection == nullptr) return MQ_ERROR;
    amqp_socket_t* socket = Amqp()->amqp_tcp_socket_new(link->connection);
    if (socket == nullptr) return MQ_ERROR;
    timeval timeout = ToTimeval(CAmqpBackend::kConnectTimeoutMs);
    if (Amqp()->amqp_socket_open_noblock(socket, host.c_str(), port, &timeout) != AMQP_STATUS_OK) {
        link->broken = true;
        return MQ_ERROR_SERVICE_NOT_AVAILABLE;
    }
    Amqp()->amqp_set_handshake_timeout(link->connection, &timeout);
    Amqp()->amqp_set_rpc_timeout(link->connection, &timeout);
    CTav* tav = CTav::GetInstance();
    const std::string user = tav->GetStartupParameter("mquser", "guest");
    const std::string password = tav->GetStartupParameter("mqpassword", "guest");
    const std::string virtualHost = tav->GetStartupParameter("mqvirtualhost", "/");
    if (!IsNormal(Amqp()->amqp_login(link->connection, virtualHost.c_str(), 0, 131072, 0, AMQP_SASL_METHOD_PLAIN,
                                     user.c_str(), password.c_str()))) {
        link->broken = true;
        return MQ_ERROR_ACCESS_DENIED;
    }
    Amqp()->amqp_channel_open(link->connection, kChannel);
    if (!IsNormal(Amqp()->amqp_get_rpc_reply(link->connection))) {
        link->broken = true;
        return MQ_ERROR;
    }
    if (!passive) {
        Amqp()->amqp_confirm_select(link->connection, kChannel);
        if (!IsNormal(Amqp()->amqp_get_rpc_reply(link->connection))) {
            link->broken = true;
            return MQ_ERROR;
        }
    }
    amqp_queue_declare_ok_t* declared = Amqp()->amqp_queue_declare(
        link->connection, kChannel, Amqp()->amqp_cstring_bytes(queue.c_str()), passive ? 1 : 0,
        /*durable*/ 1, /*exclusive*/ 0, /*auto_delete*/ 0, kEmptyTable);
    if (declared == nullptr || !IsNormal(Amqp()->amqp_get_rpc_reply(link->connection))) {
        // A refused declaration closes the channel; the connection is let go.
        link->broken = true;
        return MQ_ERROR_QUEUE_NOT_FOUND;
    }
    messageCount = declared->message_count;
    out = std::move(link);
    return MQ_OK;
}

// Waits for the broker's word on the delivery tag.
HRESULT_MQ WaitForConfirm(CAmqpQueue& link, uint64_t tag) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(CAmqpBackend::kConfirmTimeoutMs);
    bool returned = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            link.broken = true;
            return MQ_ERROR_SERVICE_NOT_AVAILABLE;
        }
        timeval timeout = ToTimeval(static_cast<uint32_t>(left));
        amqp_frame_t frame{};
        const int status = Amqp()->amqp_simple_wait_frame_noblock(link.connection, &frame, &timeout);
        if (status == AMQP_STATUS_TIMEOUT) continue;
        if (status != AMQP_STATUS_OK) {
            link.broken = true;
            return MQ_ERROR_SERVICE_NOT_AVAILABLE;
        }
        // Content frames of a returned message are passed over.
        if (frame.frame_type != AMQP_FRAME_METHOD) continue;
        switch (frame.payload.method.id) {
            case AMQP_BASIC_ACK_METHOD: {
                const auto* ack = static_cast<const amqp_basic_ack_t*>(frame.payload.method.decoded);
                if (ack->delivery_tag == tag || (ack->multiple && ack->delivery_tag >= tag))
                    return returned ? MQ_ERROR_QUEUE_NOT_FOUND : MQ_OK;
                break;
            }
            case AMQP_BASIC_NACK_METHOD: {
                const auto* nack = static_cast<const amqp_basic_nack_t*>(frame.payload.method.decoded);
                if (nack->delivery_tag == tag || (nack->multiple && nack->delivery_tag >= tag)) return MQ_ERROR;
                break;
            }
            case AMQP_BASIC_RETURN_METHOD:
                returned = true;
                break;
            case AMQP_CHANNEL_CLOSE_METHOD:
            case AMQP_CONNECTION_CLOSE_METHOD:
                link.broken = true;
                return MQ_ERROR_SERVICE_NOT_AVAILABLE;
            default:
                break;
        }
    }
}

class CAmqpTransaction final : public IMQTransaction {
public:
    void Add(CAmqpQueue* link, uint64_t tag) { m_sent.push_back({link, tag}); }
    HRESULT_MQ Commit() override {
        if (m_done) return MQ_ERROR_TRANSACTION_USAGE;
        m_done = true;
        for (const auto& [link, tag] : m_sent) {
            const HRESULT_MQ result = WaitForConfirm(*link, tag);
            if (result != MQ_OK) return result;
        }
        return MQ_OK;
    }
    void Abort() override { m_done = true; }

private:
    std::vector<std::pair<CAmqpQueue*, uint64_t>> m_sent;
    bool m_done = false;
};

}  // namespace

HRESULT_MQ CAmqpBackend::OpenQueue(const std::string& formatName, uint32_t, uint32_t, QUEUEHANDLE& handle) {
    handle = 0;
    std::unique_ptr<CAmqpQueue> link;
    uint32_t count = 0;
    const HRESULT_MQ result = Connect(formatName, false, link, count);
    if (result == MQ_OK) handle = reinterpret_cast<QUEUEHANDLE>(link.release());
    return result;
}

HRESULT_MQ CAmqpBackend::CloseQueue(QUEUEHANDLE handle) {
    if (handle == 0) return MQ_ERROR_INVALID_HANDLE;
    delete reinterpret_cast<CAmqpQueue*>(handle);
    return MQ_OK;
}

HRESULT_MQ CAmqpBackend::BeginTransaction(std::unique_ptr<IMQTransaction>& transaction) {
    transaction = std::make_unique<CAmqpTransaction>();
    return MQ_OK;
}

HRESULT_MQ CAmqpBackend::SendMessage(QUEUEHANDLE handle, const CMQMessage& message, IMQTransaction* transaction) {
    if (handle == 0) return MQ_ERROR_INVALID_HANDLE;
    auto* link = reinterpret_cast<CAmqpQueue*>(handle);
    if (link->broken) return MQ_ERROR_SERVICE_NOT_AVAILABLE;

    amqp_basic_properties_t properties{};
    properties._flags = AMQP_BASIC_CONTENT_TYPE_FLAG | AMQP_BASIC_DELIVERY_MODE_FLAG | AMQP_BASIC_MESSAGE_ID_FLAG;
    properties.content_type = Amqp()->amqp_cstring_bytes("application/octet-stream");
    properties.delivery_mode = AMQP_DELIVERY_PERSISTENT;
    properties.message_id = Amqp()->amqp_cstring_bytes(message.GetMessageId().c_str());
    amqp_table_entry_t entries[2]{};
    int count = 0;
    std::string label;
    if (const CMQMessage::CProperty* property = message.Find(PROPID_M_LABEL)) {
        label.assign(property->bytes.begin(), property->bytes.end());
        entries[count].key = Amqp()->amqp_cstring_bytes("label");
        entries[count].value.kind = AMQP_FIELD_KIND_UTF8;
        entries[count].value.value.bytes = amqp_bytes_t{label.size(), label.data()};
        ++count;
    }
    if (const CMQMessage::CProperty* property = message.Find(PROPID_M_APPSPECIFIC)) {
        entries[count].key = Amqp()->amqp_cstring_bytes("appspecific");
        entries[count].value.kind = AMQP_FIELD_KIND_U32;
        entries[count].value.value.u32 = property->number;
        ++count;
    }
    if (count > 0) {
        properties._flags |= AMQP_BASIC_HEADERS_FLAG;
        properties.headers.num_entries = count;
        properties.headers.entries = entries;
    }
    amqp_bytes_t body{0, nullptr};
    if (const CMQMessage::CProperty* property = message.Find(PROPID_M_BODY)) {
        body.len = property->bytes.size();
        body.bytes = const_cast<uint8_t*>(property->bytes.data());
    }
    const int status = Amqp()->amqp_basic_publish(link->connection, kChannel, kEmptyBytes,
                                                  Amqp()->amqp_cstring_bytes(link->queue.c_str()), /*mandatory*/ 1,
                                                  /*immediate*/ 0, &properties, body);
    if (status != AMQP_STATUS_OK) {
        link->broken = true;
        return MQ_ERROR_SERVICE_NOT_AVAILABLE;
    }
    const uint64_t tag = link->nextTag++;
    if (auto* collected = dynamic_cast<CAmqpTransaction*>(transaction)) collected->Add(link, tag);
    return MQ_OK;
}

HRESULT_MQ CAmqpBackend::MgmtGetInfo(const std::string&, const std::string& objectName,
                                     CMQManagementProperty& property) {
    static const std::string kPrefix = "QUEUE=";
    if (objectName.compare(0, kPrefix.size(), kPrefix) != 0) return MQ_ERROR_ILLEGAL_FORMATNAME;
    if (property.id != PROPID_MGMT_QUEUE_MESSAGE_COUNT || property.type != VT_UI4) return MQ_ERROR;
    std::unique_ptr<CAmqpQueue> link;
    uint32_t count = 0;
    const HRESULT_MQ result = Connect(objectName.substr(kPrefix.size()), true, link, count);
    if (result == MQ_OK) property.value = count;
    return result;
}

}  // namespace Tav::Ng::Connections::MQ

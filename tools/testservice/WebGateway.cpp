#include "tools/testservice/WebGateway.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "account/WebGatewayMessage.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/text/Case.h"

namespace testservice {

namespace {

using Tav::Ng::Synchronization::CFrameworkLock;

// The encoded reply message as the body of the session's DATA.
// The framework lock is held (the messages' encoder is shared by the whole
// process).
Zup::Zl1::TMessage Encoded(uint16_t channel, CWebGatewayMsg& message) {
    if (!message.Encode()) return Zup::Zl1::Make(Zup::Zl1::typeClose, channel, CWebGateway::kBadGateway);
    return Zup::Zl1::MakeData(channel, CWebGatewayMsg::GetEncodeBuffer(), message.GetEncodedSize());
}

void SetType(CWebGatewayMsg& message, CWebGatewayMsg::EMessageType type) {
    message.m_messageType.m_value = type;
    message.m_messageType.SetPresent(true);
}

}  // namespace

CWebGateway::CWebGateway() {
    m_session.Init(&m_sessionLock, nullptr);
    if (pipe2(m_notify, O_CLOEXEC | O_NONBLOCK) != 0) m_notify[0] = m_notify[1] = -1;
}

CWebGateway::~CWebGateway() {
    m_session.Exit(5000);
    for (int fd : m_notify)
        if (fd >= 0) close(fd);
}

// ---- the loop's side --------------------------------------------------------------------------------

void CWebGateway::SetHostAlias(const std::string& host, const std::string& target) {
    m_aliasHost = host;
    m_aliasTarget = target;
}

std::string CWebGateway::Aliased(const std::string& url) const {
    const size_t scheme = url.find("://");
    if (m_aliasHost.empty() || scheme == std::string::npos) return url;
    const size_t start = scheme + 3;
    size_t end = url.find_first_of(":/?#", start);
    if (end == std::string::npos) end = url.size();
    if (!platform::text::EqualsNoCase(url.substr(start, end - start), m_aliasHost)) return url;
    const size_t rest = url.find_first_of("/?#", start);
    return "https://" + m_aliasTarget + (rest == std::string::npos ? "" : url.substr(rest));
}

uint32_t CWebGateway::OnRequest(int fd, uint16_t channel, const uint8_t* data, size_t length, std::string& asked) {
    for (const auto& [id, fetch] : m_fetches) {
        if (fetch->m_fd == fd && fetch->m_channel == channel) {
            Cancel(fd, channel);  // one request per session
            return kBadRequest;
        }
    }
    std::string url;
    int32_t type = 0;
    asked.clear();
    {
        // Messages are made, coded and destroyed under the framework lock.
        CFrameworkLock lock;
        CWebGatewayMsg request;
        if (!request.Decode(data, static_cast<uint32_t>(length)) || !request.m_messageType.IsPresent() ||
            !request.m_url.IsPresent())
            return kBadRequest;
        type = static_cast<int32_t>(request.m_messageType.m_value);
        asked = static_cast<std::string>(request.m_url.m_value);
        url = Aliased(asked);
    }
    auto fetch = std::make_unique<TFetch>();
    fetch->m_id = m_nextId++;
    fetch->m_fd = fd;
    fetch->m_channel = channel;
    bool started = false;
    platform::RecursiveLock calls(m_sessionLock);  // the handle is written before the first call
    switch (type) {
        case CWebGatewayMsg::WebRequestText:
            started = m_session.RequestText(url, this, fetch.get(), fetch->m_request);
            break;
        case CWebGatewayMsg::WebRequestData:
            started = m_session.RequestData(url, this, fetch.get(), fetch->m_request, kPiece);
            break;
        case CWebGatewayMsg::WebRequestSize:
            started = m_session.RequestSize(url, this, fetch.get(), fetch->m_request);
            break;
        default:
            return kBadRequest;
    }
    if (!started) return kBadGateway;
    m_fetches[fetch->m_id] = std::move(fetch);
    return 0;
}

void CWebGateway::Cancel(int fd, uint16_t channel) {
    for (auto at = m_fetches.begin(); at != m_fetches.end(); ++at) {
        if (at->second->m_fd != fd || at->second->m_channel != channel) continue;
        Forget(at->first);
        return;
    }
}

void CWebGateway::CancelAll(int fd) {
    std::vector<uint64_t> ids;
    for (const auto& [id, fetch] : m_fetches)
        if (fetch->m_fd == fd) ids.push_back(id);
    for (const uint64_t id : ids) Forget(id);
}

void CWebGateway::Forget(uint64_t id) {
    const auto found = m_fetches.find(id);
    if (found == m_fetches.end()) return;
    {
        // A fetch that has made its final call has no handle any more.
        platform::RecursiveLock calls(m_sessionLock);
        if (!found->second->m_finished) m_session.Cancel(found->second->m_request);
    }
    m_fetches.erase(found);
}

std::vector<CWebGateway::TOutput> CWebGateway::Take() {
    char scrap[256];
    while (m_notify[0] >= 0 && read(m_notify[0], scrap, sizeof scrap) > 0) {
    }
    std::vector<TEvent> events;
    {
        platform::MutexLock guard(m_eventsLock);
        events.swap(m_events);
    }
    std::vector<TOutput> outputs;
    for (const TEvent& event : events) {
        const auto found = m_fetches.find(event.m_id);
        if (found == m_fetches.end()) continue;  // cancelled meanwhile
        TOutput output;
        output.m_fd = found->second->m_fd;
        const bool goesOn = Build(*found->second, event, output);
        outputs.push_back(std::move(output));
        if (!goesOn) m_fetches.erase(found);  // finished: nothing to cancel
    }
    return outputs;
}

bool CWebGateway::Build(TFetch& fetch, const TEvent& event, TOutput& output) {
    using namespace Zup::Zl1;
    CFrameworkLock lock;
    CWebGatewayMsg reply;
    switch (event.m_what) {
        case whatLine:
            SetType(reply, CWebGatewayMsg::WebRequestText);
            reply.m_textLine.m_line = event.m_text;
            reply.m_textLine.SetPresent(true);
            break;
        case whatPiece:
            SetType(reply, CWebGatewayMsg::WebRequestData);
            reply.m_binaryData.m_value.SetData(event.m_bytes.data(), static_cast<uint32_t>(event.m_bytes.size()));
            reply.m_binaryData.SetPresent(true);
            if (!fetch.m_lengthSent && event.m_value != 0) {
                reply.m_size.m_value = event.m_value;
                reply.m_size.SetPresent(true);
            }
            fetch.m_lengthSent = true;
            break;
        case whatSize:
            SetType(reply, CWebGatewayMsg::WebRequestSize);
            reply.m_size.m_value = event.m_value;
            reply.m_size.SetPresent(true);
            break;
        case whatDone:
            output.m_message = Make(typeClose, fetch.m_channel, 0);
            return false;
        case whatFailed:
            output.m_message = Make(typeClose, fetch.m_channel, event.m_value);
            return false;
    }
    output.m_message = Encoded(fetch.m_channel, reply);
    return output.m_message.m_type == typeData;
}

// ---- the web session's side -------------------------------------------------------------------------

void CWebGateway::Push(TEvent event) {
    {
        platform::MutexLock guard(m_eventsLock);
        m_events.push_back(std::move(event));
    }
    const char byte = 1;
    if (m_notify[1] >= 0) (void)!write(m_notify[1], &byte, 1);
}

CWebGateway::TFetch* CWebGateway::Finished(void* context) {
    auto* fetch = static_cast<TFetch*>(context);
    fetch->m_finished = true;
    return fetch;
}

void CWebGateway::OnError(void* context, uintptr_t request, const std::string& text) {
    const uint32_t status = m_session.GetHttpResultCode(request);
    TFetch* fetch = Finished(context);
    PushPieces(*fetch, true);  // what came stays with the client
    Push({fetch->m_id, whatFailed, text, {}, status >= 300 && status <= 599 ? status : kBadGateway});
}

void CWebGateway::OnTextLine(void* context, uintptr_t, const std::string& line) {
    Push({static_cast<TFetch*>(context)->m_id, whatLine, line, {}, 0});
}

void CWebGateway::OnTextComplete(void* context, uintptr_t) { Push({Finished(context)->m_id, whatDone, {}, {}, 0}); }

void CWebGateway::OnSize(void* context, uintptr_t, uint32_t size) {
    const uint64_t id = Finished(context)->m_id;
    Push({id, whatSize, {}, {}, size});
    Push({id, whatDone, {}, {}, 0});
}

void CWebGateway::PushPieces(TFetch& fetch, bool all) {
    size_t at = 0;
    while (fetch.m_bytes.size() - at >= kPiece || (all && at < fetch.m_bytes.size())) {
        const size_t piece = std::min<size_t>(kPiece, fetch.m_bytes.size() - at);
        const auto begin = fetch.m_bytes.begin() + static_cast<std::ptrdiff_t>(at);
        Push({fetch.m_id,
              whatPiece,
              {},
              std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(piece)),
              fetch.m_length});
        at += piece;
    }
    fetch.m_bytes.erase(fetch.m_bytes.begin(), fetch.m_bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

void CWebGateway::OnData(void* context, uintptr_t, const uint8_t* data, uint32_t length) {
    auto* fetch = static_cast<TFetch*>(context);
    fetch->m_bytes.insert(fetch->m_bytes.end(), data, data + length);
}

void CWebGateway::OnDataProgress(void* context, uintptr_t, uint32_t, uint32_t length) {
    auto* fetch = static_cast<TFetch*>(context);
    fetch->m_length = length;
    PushPieces(*fetch, false);
}

void CWebGateway::OnDataComplete(void* context, uintptr_t, uint32_t) {
    TFetch* fetch = Finished(context);
    PushPieces(*fetch, true);
    Push({fetch->m_id, whatDone, {}, {}, 0});
}

}  // namespace testservice

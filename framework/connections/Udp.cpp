#include "framework/connections/Udp.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "framework/connections/SystemReferences.h"
#include "framework/core/startup/SystemReferences.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Connections::Udp {

namespace {

using Tav::Ng::Synchronization::CFrameworkLock;

uint16_t g_portCounter = static_cast<uint16_t>(static_cast<uint32_t>(::getpid()) % 55535 + 10000);
std::atomic<uint32_t> g_retryWaitMs{5000};

using platform::text::Format;

TUdpError MakeError(int32_t code, const std::string& text) {
    TUdpError error;
    error.m_code = code;
    error.m_text = text;
    return error;
}

}  // namespace

// ----------------------------------------------------------------- listener

CUdpListener::CUdpListener(const TUdpOptions& options, uint32_t* id) : m_options(options) {
    CUdp::GetInstance().Add(this);
    m_dwId = CTav::CSystemReferences::GetInstance().Add(this);
    if (id) *id = m_dwId;
    Open();
    CFrameworkLock lock;
    m_bThreadStarted =
        Tav::Ng::CThreadPool::GetInstance().StartThread(&CUdpListener::ThreadJob, this, "Udp socket listener");
}

CUdpListener::~CUdpListener() {
    CTav::CSystemReferences& references = CTav::CSystemReferences::GetInstance();
    if (m_dwId != 0 && references.Find(m_dwId) == this) references.Release(m_dwId);
}

uint16_t CUdpListener::NextPort() {
    CFrameworkLock lock;
    ++g_portCounter;
    if (g_portCounter < 10000) g_portCounter = 10000;
    return g_portCounter;
}

void CUdpListener::SetPortCounter(uint16_t value) {
    CFrameworkLock lock;
    g_portCounter = value;
}

void CUdpListener::SetRetryWaitMs(uint32_t milliseconds) { g_retryWaitMs = milliseconds; }

uint32_t CUdpListener::GetState() {
    CFrameworkLock lock;
    return m_state;
}

bool CUdpListener::CreateSocket(TUdpError& error) {
    int socketError = 0;
    if (!m_socket.Open(static_cast<int>(m_options.m_protocol), &socketError)) {
        error = MakeError(socketError, Format("Could not create socket [WSAerror:%u]", socketError));
        return false;
    }
    m_socket.SetListenerOptions();
    if (m_options.m_bufferSize > kSmallestBufferSize) {
        const int wanted = static_cast<int>(m_options.m_bufferSize);
        int actual = 0;
        if (!m_socket.SetReceiveBufferSize(wanted, actual, &socketError) || actual != wanted) {
            error = MakeError(socketError, Format("Could not set receive buffer to wanted size [Wanted:%u bytes, "
                                                  "actual:%u bytes ,Error:%d]",
                                                  m_options.m_bufferSize, actual, socketError));
            m_socket.Close();
            return false;
        }
        if (!m_socket.SetSendBufferSize(wanted, actual, &socketError) || actual != wanted) {
            error = MakeError(socketError, Format("Could not set send buffer to wanted size [Wanted:%u bytes, "
                                                  "actual:%u bytes ,Error:%d]",
                                                  m_options.m_bufferSize, actual, socketError));
            m_socket.Close();
            return false;
        }
    }
    return true;
}

void CUdpListener::Open() {
    TUdpError error;
    if (!CreateSocket(error)) {
        ReportError(error);
        return;
    }
    uint16_t port = m_options.m_port != 0 ? m_options.m_port : NextPort();
    int socketError = 0;
    bool bound = m_socket.Bind(m_options.m_localAddress, port, &socketError);
    if (!bound) {
        if (socketError != EADDRINUSE) {
            m_socket.Close();
            if (!CreateSocket(error)) {
                ReportError(error);
                return;
            }
        }
        if (m_options.m_port == 0) {
            for (int tries = 0; tries < kPortTries && !bound; ++tries) {
                port = NextPort();
                bound = m_socket.Bind(m_options.m_localAddress, port, &socketError);
                if (!bound && socketError != EADDRINUSE) break;
            }
        }
    }
    if (!bound) {
        error = MakeError(socketError, Format("Could not bind socket to adapter [WSAerror:%u", socketError));
        m_socket.Close();
        ReportError(error);
        return;
    }
    m_bound = {};
    m_bound.sin_family = AF_INET;
    m_bound.sin_port = htons(port);
    m_bound.sin_addr.s_addr = m_options.m_localAddress;

    CFrameworkLock lock;
    if (m_bExit) {
        m_socket.Close();
        m_state = eStopping;
        return;
    }
    if (m_state == eOpening) {
        m_state = eOperational;
        if (m_options.m_callback)
            m_options.m_callback->OnUdpOpened(
                m_dwId, m_options.m_context, platform::net::FormatDottedAddress(m_bound.sin_addr.s_addr).c_str(), port);
    }
}

void CUdpListener::PostStatus(const TUdpError& error) {
    CStatusMessage message(kStatusNumber, stUnattended);
    message.AddStringField(1043, error.m_text.c_str());
    message.AddUInt16Field(1046, m_bound.sin_port != 0 ? ntohs(m_bound.sin_port) : m_options.m_port);
    CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
}

void CUdpListener::ReportError(const TUdpError& error) {
    {
        CFrameworkLock lock;
        if (m_bExit) {
            m_state = eStopping;
            return;
        }
        PostStatus(error);
        if (m_options.m_callback) m_options.m_callback->OnUdpError(m_dwId, m_options.m_context, error);
    }
    if (m_exitEvent.Wait(g_retryWaitMs)) {
        CFrameworkLock lock;
        m_state = eStopping;
    }
}

void CUdpListener::ThreadJob(void* listener) { static_cast<CUdpListener*>(listener)->Run(); }

void CUdpListener::Run() {
    // Not cleared: each datagram is read into it before anything reads it,
    // and pages no datagram reached stay untouched.
    const std::unique_ptr<char[]> buffer(new char[kReceiveBuffer]);
    for (;;) {
        uint32_t state;
        {
            CFrameworkLock lock;
            state = m_state;
        }
        if (state == eOpening)
            Open();
        else if (state == eOperational)
            StateOperational(buffer.get());
        else
            break;
    }
    m_socket.Close();
    // Removed and deleted under the lock, so that SendTo and Close, which
    // find the listener under it, never meet a deleted one.
    CFrameworkLock lock;
    CUdp::GetInstance().Remove(this);
    delete this;
}

void CUdpListener::StateOperational(char* buffer) {
    {
        CFrameworkLock lock;
        if (m_bExit) {
            m_socket.Close();
            m_state = eStopping;
            return;
        }
        m_bInReceive = true;
    }
    sockaddr_in from{};
    int socketError = 0;
    const long received = m_socket.ReceiveFrom(buffer, kReceiveBuffer, from, &socketError);
    CFrameworkLock lock;
    m_bInReceive = false;
    if (received < 0) {
        if (socketError == EMSGSIZE || socketError == ENETRESET || socketError == ECONNRESET ||
            socketError == ECONNREFUSED)
            return;
        m_socket.Close();
        if (m_bExit) {
            m_state = eStopping;
            return;
        }
        m_state = eOpening;
        const TUdpError error =
            MakeError(socketError, Format("Read stopped in StateOperational(2). WSAError:%u", socketError));
        PostStatus(error);
        if (m_options.m_callback) m_options.m_callback->OnUdpError(m_dwId, m_options.m_context, error);
        return;
    }
    if (m_bExit) {
        m_socket.Close();
        m_state = eStopping;
        return;
    }
    // An empty datagram carries nothing to report.
    if (received == 0) return;
    if (m_options.m_callback)
        m_options.m_callback->OnUdpData(m_dwId, m_options.m_context, from, buffer, static_cast<uint32_t>(received));
}

void CUdpListener::Exit() {
    {
        CFrameworkLock lock;
        m_bExit = true;
        if (!m_bThreadStarted) {
            // No thread to end it: it goes now.
            m_socket.Close();
            CUdp::GetInstance().Remove(this);
            delete this;
            return;
        }
    }
    m_socket.Interrupt();
    m_exitEvent.Set();
}

bool CUdpListener::SendTo(uint32_t address, uint16_t port, const void* data, uint32_t length, CError& error) {
    CFrameworkLock lock;
    if (m_state != eOperational) {
        error.code = -1;
        error.text = "State is not UP, so we can not send";
        return false;
    }
    int socketError = 0;
    if (!m_socket.SendTo(data, length, htonl(address), port, &socketError)) {
        error.code = socketError;
        error.text = Format("Send error WSAError[%u]", socketError);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ registry

CUdp& CUdp::GetInstance() {
    // Never destroyed: a listener closed just before the process ends still
    // removes itself from the pool thread that ran it, after main returned.
    static CUdp* const udp = new CUdp;
    return *udp;
}

bool CUdp::Init() {
    CFrameworkLock lock;
    m_bExiting = false;
    m_emptyEvent.Set();
    return true;
}

void CUdp::Exit() {
    std::vector<CUdpListener*> listeners;
    {
        CFrameworkLock lock;
        if (!m_bExiting) {
            m_bExiting = true;
            Tav::Ng::CThreadPool::GetInstance().StartThread(&CUdp::ExitJob, this, "CUdp::Exit");
        }
        void* key = nullptr;
        CUdpListener* listener = nullptr;
        for (bool more = m_listeners.GetFirst(key, listener); more; more = m_listeners.GetNext(key, listener))
            listeners.push_back(listener);
        for (CUdpListener* each : listeners) each->Exit();
    }
}

void CUdp::ExitJob(void* udp) {
    auto* self = static_cast<CUdp*>(udp);
    bool remaining;
    {
        CFrameworkLock lock;
        remaining = self->m_listeners.GetCount() != 0;
    }
    if (remaining) self->m_emptyEvent.Wait();
}

void CUdp::Add(CUdpListener* listener) {
    CFrameworkLock lock;
    m_listeners.Insert(listener, listener, CMemDbs<CMemDbsPtr, CUdpListener*>::kAtTail);
    m_emptyEvent.Reset();
}

void CUdp::Remove(CUdpListener* listener) {
    CFrameworkLock lock;
    m_listeners.Remove(listener);
    if (m_listeners.GetCount() == 0) m_emptyEvent.Set();
}

int32_t CUdp::GetCount() {
    CFrameworkLock lock;
    return m_listeners.GetCount();
}

bool CUdp::WaitUntilEmpty(uint32_t timeoutMs) { return m_emptyEvent.Wait(timeoutMs); }

// ------------------------------------------------------------- entry points

CUdpListener* Open(uint32_t protocol, uintptr_t context, IUdp* callback, uint32_t* id, uint16_t port,
                   uint32_t localAddress, uint32_t bufferSize) {
    TUdpOptions options;
    options.m_protocol = protocol;
    options.m_callback = callback;
    options.m_context = context;
    options.m_localAddress = localAddress;
    options.m_port = port;
    options.m_bufferSize = bufferSize;
    return new CUdpListener(options, id);
}

}  // namespace Tav::Ng::Connections::Udp

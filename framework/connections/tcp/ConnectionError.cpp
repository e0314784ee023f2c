#include "framework/connections/tcp/ConnectionError.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Format.h"

namespace Tav::Ng::Connections {

namespace {

struct TEntry {
    const char* name;
    const char* text;  // printf pattern with at most one %d (the system code)
};

constexpr TEntry kTable[] = {
    {"NoError", "No Error"},
    {"InitAlreadyInitialized", "Object was already initialzied"},
    {"WSAStartupFailed", "WSAStartup failed with error %d"},
    {"WSAConnectError", "WSAConnect failed with error %d"},
    {"WSASendFailed", "WSASend failed with error %d"},
    {"WSASendWouldBlock", "WSASend would have blocked"},
    {"WSARecvFailed", "WSARecv failed with error %d"},
    {"SocketReadError", "Socket read error : %d"},
    {"CompletionPortFailed", "Creation of CompletionPort failed with error %d"},
    {"WorkerThreadFailed", "Creation of WorkerThread failed with error %d"},
    {"InvalidWinsockVersion", "Invalid winsock version"},
    {"NotInitialized", "Object is not initialized"},
    {"OpenSocketFailed", "Creation of socket failed with error %d"},
    {"BindFailed", "Binding of socket failed with error %d"},
    {"ListenFailed", "Listening of socket failed with error %d"},
    {"SocketFailedShutdown", "Socket failed, because in shutdown"},
    {"InvalidHandle", "Invalid handle used"},
    {"InvalidNullHandle", "Invalid NULL handle used"},
    {"NoListenSocketActive", "There is no listen socket active"},
    {"UnknownConnectionType", "Unknown connection type %d"},
    {"GetHostNameFailed", "Get hostname failed with error %d"},
    {"MaxOpenConnectsReached", "Max open outstanding connects is reached %d"},
    {"EventSelectError", "Even select error %d"},
    {"ConnextExFailed", "ConnectEx failed with error %d"},
    {"DisConnectExFailed", "DisConnectEx failed with error %d"},
    {"CloseAlreadyInProgress", "Close is already in progress"},
    {"ShutdownInProgress", "Shutdown is already in progress"},
    {"MaxOpenSendBuffer", "Max open send buffers is reached %d"},
    {"BufferTooSmall", "Buffer too small"},
    {"ReferenceAlreadySet", "Reference already set"},
    {"No more Accepts posted", "No more Accepts posted. Watermark dropped to 0: %d"},
    {"End by watchdog", "Closed by watchdog: %d"},
    {"Closed by local host", "Closed by local party: %d"},
    {"Closed by local or remote host", "Closed by local party or remote party: %d"},
    {"Closed by remote host", "Closed by remote: %d"},
    {"SetSocketOptionFailed", "Set Socket option failed with error %d"},
    {"NotSupportedInSycMode", "Not supported in Sync mode"},
    {"FlowControlMaxQueuedMessagesReached", "The maximum of %d outstanding messages or message size is reached"},
    {"FlowControlArraySizeError", "The size of the flowcontrol data array is to small : %d"},
    {"Tcp write queue overrun or too slow", nullptr},
    {"Ssl error", nullptr},
};
constexpr uint32_t kCount = sizeof(kTable) / sizeof(kTable[0]);

}  // namespace

void CConnectionError::SetErrorText(const std::string& text) {
    const size_t length = std::min(text.size(), kTextSize - 1);
    std::memcpy(m_text, text.data(), length);
    m_text[length] = '\0';
}

std::string CConnectionError::GetText() const {
    if (m_code >= kCount)
        return platform::text::Format("Unknown Error %d with code %d", static_cast<int>(m_code), m_systemCode);
    if (m_code == TcpWriteQueueOverrun) return kTable[m_code].name;
    if (m_code == SslError) return platform::text::Format("Ssl layer error [%s]", m_text);
    const char* text = kTable[m_code].text;
    if (std::strstr(text, "%d") == nullptr) return text;
        // The patterns are the table's own, each with one %d.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return platform::text::Format(text, m_systemCode);
#pragma GCC diagnostic pop
}

const char* CConnectionError::GetErrorName(uint32_t code) { return code < kCount ? kTable[code].name : "UnknownError"; }

}  // namespace Tav::Ng::Connections

// Names and texts of the socket engine's events and errors.
#include <cstdio>

#include "framework/connections/TavAsyncSocket.h"

namespace {

struct ErrorEntry {
    const char* name;
    const char* text;
};

// Indexed by the error number; %d in a text is the code.
constexpr ErrorEntry kErrors[] = {
    {"NoError", "No Error"},
    {"InitAlreadyInitialized", "Object was already initialzied"},
    {"WSAStartupFailed", "WSAStartup failed with error %d"},
    {"WSAConnectError", "WSAConnect failed with error %d"},
    {"WSASendFailed", "WSASend failed with error %d"},
    {"WSARecvFailed", "WSARecv failed with error %d"},
    {"CompletionPortFailed", "Creation of CompletionPort failed with error %d"},
    {"WorkerThreadFailed", "Creation of WorkerThread failed with error %d"},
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
    {"Closed by local party", "Closed by local party: %d"},
    {"Closed by local or remote party", "Closed by local party or remote party: %d"},
    {"64 bit pointer handle issue", nullptr},
    {"Tcp write queue overrun or too slow", nullptr},
};
constexpr uint32_t kErrorCount = sizeof(kErrors) / sizeof(kErrors[0]);

constexpr const char* kEvents[] = {"eConnected",     "eConnectError", "eClosed",
                                   "eListenStopped", "eData",         "eSendBufferNotification"};

}  // namespace

const char* CTavAsyncSocket::GetErrorName(uint32_t error) {
    return error < kErrorCount ? kErrors[error].name : "UnknownError";
}

const char* CTavAsyncSocket::GetEventName(uint32_t event) {
    return event >= eConnected && event <= eSendBufferNotification ? kEvents[event - 1] : "Unknown";
}

std::string CTavAsyncSocket::GetErrorText(uint32_t error, int32_t code) {
    char text[160];
    if (error == TcpWriteQueueOverrun)
        std::snprintf(text, sizeof(text), "%s", kErrors[error].name);
    else if (error >= kErrorCount || kErrors[error].text == nullptr)
        std::snprintf(text, sizeof(text), "Unknown Error %d with code %d", static_cast<int>(error), code);
    else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(text, sizeof(text), kErrors[error].text, code);
#pragma GCC diagnostic pop
    }
    return text;
}

#pragma once
// The error result of the framework's connection operations: the TCP engine
// (CAsyncTcp64) with its watchdog, identification and flow control, and the
// components that run on it. Operations take an optional pointer to one as
// their last parameter and fill it when they fail; callbacks hand one over
// with a connect error or a closed connection.
#include <cstdint>
#include <string>

namespace Tav::Ng::Connections {

class CConnectionError {
public:
    // The numbers are stored by other components and carried by messages.
    enum EError : uint32_t {
        NoError = 0,
        InitAlreadyInitialized = 1,
        WSAStartupFailed = 2,
        WSAConnectError = 3,
        WSASendFailed = 4,
        WSASendWouldBlock = 5,
        WSARecvFailed = 6,
        SocketReadError = 7,
        CompletionPortFailed = 8,
        WorkerThreadFailed = 9,
        InvalidWinsockVersion = 10,
        NotInitialized = 11,
        OpenSocketFailed = 12,
        BindFailed = 13,
        ListenFailed = 14,
        SocketFailedShutdown = 15,
        InvalidHandle = 16,
        InvalidNullHandle = 17,
        NoListenSocketActive = 18,
        UnknownConnectionType = 19,
        GetHostNameFailed = 20,
        MaxOpenConnectsReached = 21,
        EventSelectError = 22,
        ConnextExFailed = 23,
        DisConnectExFailed = 24,
        CloseAlreadyInProgress = 25,
        ShutdownInProgress = 26,
        MaxOpenSendBuffer = 27,
        BufferTooSmall = 28,
        ReferenceAlreadySet = 29,
        NoMoreAcceptsPosted = 30,
        EndByWatchdog = 31,
        ClosedByLocalHost = 32,
        ClosedByLocalOrRemoteHost = 33,
        ClosedByRemoteHost = 34,
        SetSocketOptionFailed = 35,
        NotSupportedInSycMode = 36,
        FlowControlMaxQueuedMessagesReached = 37,
        FlowControlArraySizeError = 38,
        TcpWriteQueueOverrun = 39,
        SslError = 40,
    };

    static constexpr size_t kTextSize = 152;

    CConnectionError() = default;

    // Stores both values; the text is left alone.
    void Set(uint32_t code, int32_t systemCode) {
        m_code = code;
        m_systemCode = systemCode;
    }
    uint32_t GetCode() const { return m_code; }
    int32_t GetSystemCode() const { return m_systemCode; }
    // The TLS layer's own reason (code 40); cut to 151 characters.
    void SetErrorText(const std::string& text);
    const char* GetErrorText() const { return m_text; }

    // The text of the code, with the system code where it has one.
    std::string GetText() const;
    // The name of a code; "UnknownError" beyond the table.
    static const char* GetErrorName(uint32_t code);

private:
    uint32_t m_code = NoError;
    int32_t m_systemCode = 0;
    char m_text[kTextSize] = {};
};

}  // namespace Tav::Ng::Connections

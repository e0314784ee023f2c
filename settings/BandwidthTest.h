#pragma once
// CBandwidthTest: runs the bandwidth test against the service's test server
// for one listener, one run at a time. Requests and every callback (name
// resolution, connections, received lines) go to the current state object,
// which decides what they do in that phase of the run; all of it happens
// under the framework lock.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/connections/TavAsyncSocket.h"
#include "framework/connections/dns/DnsQuery.h"
#include "framework/core/sync/Synchronization.h"
#include "settings/BandwidthProtocol.h"

namespace settings {

enum EBandwidthTestEvent : int32_t {
    NotInited = 0,
    DnsError = 1,
    ConnectError = 2,
    UploadError = 3,
    UploadProgress = 4,
    UploadFinished = 5,
    DownloadError = 6,
    DownloadProgress = 7,
    DownloadFinished = 8,
    Finished = 9,
    InvalidConfig = 10,
    Stopped = 11,
    ServerConfigReceived = 12,
    Connected = 13,
};

class CBandwidthTest : public Tav::Ng::DnsOld::IDnsQuery {
public:
    // What accompanies an event; only the fields the event fills mean
    // anything. A rate that can't be told (no time elapsed) is
    // bandwidth::kNoRate.
    struct TResult {
        int32_t percentage = 0;
        int32_t bytesPerSecond = 0;
        int32_t qUpload = 0;
        int32_t qDownload = 0;
        int32_t qDelay = 0;
        int32_t qLoss = 0;
        char address[100] = {};
    };
    using BandwidthTestCallback = void (*)(uintptr_t data, EBandwidthTestEvent event, TResult result);

    class CState;
    class CStateNull;
    class CStateWaitingForAddresses;
    class CStateConnecting;
    class CStateWaitingForConfig;
    class CStateStartingAdditionalConnections;
    class CStateUploading;
    class CStateDownloading;
    class CStateDisconnecting;
    class CStateStopping;

    using HCONNECTION = CTavAsyncSocket::HCONNECTION;

    // `dns` serves the name resolution (the framework's service unless a
    // test gives its own).
    CBandwidthTest();
    explicit CBandwidthTest(Tav::Ng::DnsOld::CDnsQuery& dns);
    // Afterwards no callback of a connection or name request reaches this
    // object; connections still open are ended.
    virtual ~CBandwidthTest();
    CBandwidthTest(const CBandwidthTest&) = delete;
    CBandwidthTest& operator=(const CBandwidthTest&) = delete;

    bool Init(CTavAsyncSocket* socket, BandwidthTestCallback listener, uintptr_t listenerData);
    bool Uninit();
    void Start(const std::string& host, int32_t port);
    void Stop();
    // The name of the current state, for diagnostics.
    std::string GetStateName();

    void OnDnsQueryFailed(void* tag, const std::string& text, uint32_t code) override;
    void OnDnsQueryResult(void* tag, const std::vector<std::string>& addresses, const std::vector<std::string>& aliases,
                          const std::vector<std::string>& texts) override;
    static void SocketCallback(void* context, CTavAsyncSocket* engine, uint32_t event, uint16_t port,
                               HCONNECTION connection, void* listenData, uint32_t listenDataLength,
                               void* connectionData, uint32_t connectionDataLength, const void* data,
                               uint32_t dataLength, uintptr_t extra, uint32_t error, int32_t code);

    // ------------------------------------------- for the state classes
    bool IsInitialised() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_initialised; }
    bool NeedsNameResolution() const REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool IsConfigValid() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return bandwidth::IsConfigValid(m_config); }
    bool NeedsAdditionalConnections() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_config.connectionCount > 1; }
    bool HasNoConnections() const REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool AllConnectionsOpen() const REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool AllAcknowledged() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_acknowledged == m_config.uploadCount; }
    bool AllSent() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_sent == m_config.uploadCount; }
    bool OutstandingBelow(int32_t n) const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_sent - m_acknowledged < n; }
    bool AllReceived() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_received == m_config.downloadCount; }
    int32_t BurstCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_config.burstCount; }
    int32_t MinOutstanding() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_config.minOutstanding; }

    void Prepare(const std::string& host, int32_t port) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Reset() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StartNameResolution() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void CancelNameResolution() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void UseHostAsAddress() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void TakeAddresses(std::vector<std::string> answer) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Asks for a connection to the current address; the outcome comes as a
    // connection event, also when the socket engine refuses at once.
    void ConnectCurrentAddress() REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool NextAddress() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void AddConnection(HCONNECTION connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendClientId(HCONNECTION connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendVersion(HCONNECTION connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendLine(const std::string& line, HCONNECTION connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendBurst(int32_t count) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendNextAck() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void CloseAllConnections() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void CloseConnection(HCONNECTION connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemoveConnection(HCONNECTION connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void MarkStart() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void MarkEnd() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ParseConfig(const std::string& line) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void NotifyConnected(HCONNECTION connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void NotifyConfig() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Counts an ack of the upload and reports progress or its end; true
    // when it was the last.
    bool CountAck() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Counts a data message of the download and reports progress or its
    // end; true when it was the last.
    bool CountData() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // A download message that overtook the upload's last ack on another
    // connection: acknowledged and counted now, reported once the download
    // has begun.
    void HoldEarlyData() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Reports the download's progress, or its end; true at the end.
    bool ReportDownload() REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool HasReceived() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_received > 0; }
    // Connection requests whose outcome has not arrived yet.
    bool HasPendingConnects() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_pendingConnects > 0; }
    void Notify(EBandwidthTestEvent event) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Notify(EBandwidthTestEvent event, const TResult& result) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SetState(CState& state) REQUIRES(TAV_FRAMEWORK_MUTEX) { m_state = &state; }

private:
    void OnSocketEvent(uint32_t event, HCONNECTION connection, const void* data, uint32_t length)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnDnsAnswer(uintptr_t tag, bool usable, bool failed) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool RequestStage(uintptr_t stage, bool afterFailure) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Progress(EBandwidthTestEvent event, int32_t count, int32_t total) REQUIRES(TAV_FRAMEWORK_MUTEX);
    TResult Rate(int32_t count, uint32_t endMark) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool IsListed(HCONNECTION connection) const REQUIRES(TAV_FRAMEWORK_MUTEX);

    Tav::Ng::DnsOld::CDnsQuery& m_dns;
    // This engine's key among the live engines: what connections carry as
    // callback data, so that an event after the engine's end finds nothing.
    const uintptr_t m_key;
    bool m_initialised GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    CState* m_state GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    CTavAsyncSocket* m_socket GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    BandwidthTestCallback m_listener GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    uintptr_t m_listenerData GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::string m_host GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_port GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::vector<std::string> m_addresses GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_addressIndex GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::vector<HCONNECTION> m_connections GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_pendingConnects GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint64_t m_clientId GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_sent GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_ackIndex GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_acknowledged GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_received GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_startMark GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_endMark GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_lastPercentage GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    bandwidth::TConfig m_config GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

}  // namespace settings

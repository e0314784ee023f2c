#include "settings/BandwidthTestStates.h"

namespace settings {

using S = CBandwidthTest;

#define TALMO_STATE_INSTANCE(Name) \
    S::Name& S::Name::Instance() { \
        static Name instance;      \
        return instance;           \
    }
TALMO_STATE_INSTANCE(CStateNull)
TALMO_STATE_INSTANCE(CStateWaitingForAddresses)
TALMO_STATE_INSTANCE(CStateConnecting)
TALMO_STATE_INSTANCE(CStateWaitingForConfig)
TALMO_STATE_INSTANCE(CStateStartingAdditionalConnections)
TALMO_STATE_INSTANCE(CStateUploading)
TALMO_STATE_INSTANCE(CStateDownloading)
TALMO_STATE_INSTANCE(CStateDisconnecting)
TALMO_STATE_INSTANCE(CStateStopping)
#undef TALMO_STATE_INSTANCE

namespace {

// The closing after a lost connection: straight to Null when it was the
// last one, else through Stopping.
void EndAfterLoss(CBandwidthTest& engine) REQUIRES(TAV_FRAMEWORK_MUTEX) {
    if (engine.HasNoConnections() && !engine.HasPendingConnects()) {
        engine.SetState(S::CStateNull::Instance());
        return;
    }
    engine.CloseAllConnections();
    engine.SetState(S::CStateStopping::Instance());
}

void StopAndClose(CBandwidthTest& engine) REQUIRES(TAV_FRAMEWORK_MUTEX) {
    engine.CloseAllConnections();
    engine.SetState(S::CStateStopping::Instance());
    if (engine.HasNoConnections() && !engine.HasPendingConnects()) {
        engine.Notify(Stopped);
        engine.SetState(S::CStateNull::Instance());
    }
}

}  // namespace

// ------------------------------------------------------------ Null

void S::CStateNull::Start(CBandwidthTest& engine, const std::string& host, int32_t port) {
    if (!engine.IsInitialised()) {
        engine.Notify(NotInited);
        return;
    }
    engine.Prepare(host, port);
    if (engine.NeedsNameResolution()) {
        engine.SetState(CStateWaitingForAddresses::Instance());
        engine.StartNameResolution();
        return;
    }
    engine.UseHostAsAddress();
    engine.SetState(CStateConnecting::Instance());
    engine.ConnectCurrentAddress();
}

// ------------------------------------------------------------ WaitingForAddresses

void S::CStateWaitingForAddresses::Stop(CBandwidthTest& engine) { engine.SetState(CStateStopping::Instance()); }

void S::CStateWaitingForAddresses::DnsFailed(CBandwidthTest& engine) {
    engine.SetState(CStateNull::Instance());
    engine.Notify(DnsError);
}

void S::CStateWaitingForAddresses::DnsResolved(CBandwidthTest& engine, std::vector<std::string> addresses) {
    engine.TakeAddresses(std::move(addresses));
    engine.SetState(CStateConnecting::Instance());
    engine.ConnectCurrentAddress();
}

// ------------------------------------------------------------ Connecting

void S::CStateConnecting::Stop(CBandwidthTest& engine) { StopAndClose(engine); }

void S::CStateConnecting::Connected(CBandwidthTest& engine, HCONNECTION connection) {
    engine.AddConnection(connection);
    engine.NotifyConnected(connection);
    engine.SendClientId(connection);
    engine.SendVersion(connection);
    engine.SetState(CStateWaitingForConfig::Instance());
}

void S::CStateConnecting::Closed(CBandwidthTest& engine, HCONNECTION) {
    if (engine.NextAddress()) {
        engine.ConnectCurrentAddress();
        return;
    }
    engine.SetState(CStateNull::Instance());
    engine.Notify(ConnectError);
}

// ------------------------------------------------------------ WaitingForConfig

void S::CStateWaitingForConfig::Stop(CBandwidthTest& engine) { StopAndClose(engine); }

void S::CStateWaitingForConfig::LineReceived(CBandwidthTest& engine, const std::string& line, HCONNECTION) {
    engine.ParseConfig(line);
    if (!engine.IsConfigValid()) {
        engine.Notify(InvalidConfig);
        engine.CloseAllConnections();
        engine.SetState(CStateStopping::Instance());
        return;
    }
    engine.NotifyConfig();
    if (engine.NeedsAdditionalConnections()) {
        engine.SetState(CStateStartingAdditionalConnections::Instance());
        engine.ConnectCurrentAddress();
        return;
    }
    engine.SetState(CStateUploading::Instance());
    engine.MarkStart();
    engine.SendBurst(engine.BurstCount());
}

void S::CStateWaitingForConfig::Closed(CBandwidthTest& engine, HCONNECTION connection) {
    engine.RemoveConnection(connection);
    engine.SetState(CStateNull::Instance());
    engine.Notify(ConnectError);
}

// ------------------------------------------------------------ StartingAdditionalConnections

void S::CStateStartingAdditionalConnections::Stop(CBandwidthTest& engine) {
    // The connection being opened is closed when it arrives in Stopping.
    StopAndClose(engine);
}

void S::CStateStartingAdditionalConnections::Connected(CBandwidthTest& engine, HCONNECTION connection) {
    engine.AddConnection(connection);
    engine.SendClientId(connection);
    if (!engine.AllConnectionsOpen()) {
        engine.ConnectCurrentAddress();
        return;
    }
    engine.SetState(CStateUploading::Instance());
    engine.MarkStart();
    engine.SendBurst(engine.BurstCount());
}

void S::CStateStartingAdditionalConnections::Closed(CBandwidthTest& engine, HCONNECTION connection) {
    engine.RemoveConnection(connection);
    engine.Notify(ConnectError);
    StopAndClose(engine);
}

// ------------------------------------------------------------ Uploading

void S::CStateUploading::Stop(CBandwidthTest& engine) {
    engine.MarkEnd();
    StopAndClose(engine);
}

void S::CStateUploading::LineReceived(CBandwidthTest& engine, const std::string& line, HCONNECTION) {
    if (bandwidth::IsDataLine(line) && engine.AllSent()) {
        // The server starts its download once it has all our messages; on
        // another connection its data can overtake the last ack.
        engine.HoldEarlyData();
        return;
    }
    if (!bandwidth::IsAckLine(line)) return;
    if (engine.CountAck()) {
        engine.SetState(CStateDownloading::Instance());
        if (engine.HasReceived() && engine.ReportDownload()) {
            engine.CloseAllConnections();
            engine.SetState(CStateDisconnecting::Instance());
        }
        return;
    }
    if (!engine.AllSent() && engine.OutstandingBelow(engine.MinOutstanding())) engine.SendBurst(engine.BurstCount());
}

void S::CStateUploading::Closed(CBandwidthTest& engine, HCONNECTION connection) {
    engine.RemoveConnection(connection);
    engine.MarkEnd();
    engine.Notify(UploadError);
    EndAfterLoss(engine);
}

// ------------------------------------------------------------ Downloading

void S::CStateDownloading::Stop(CBandwidthTest& engine) {
    engine.MarkEnd();
    StopAndClose(engine);
}

void S::CStateDownloading::LineReceived(CBandwidthTest& engine, const std::string& line, HCONNECTION) {
    if (!bandwidth::IsDataLine(line) || !engine.CountData()) return;
    engine.CloseAllConnections();
    engine.SetState(CStateDisconnecting::Instance());
}

void S::CStateDownloading::Closed(CBandwidthTest& engine, HCONNECTION connection) {
    engine.RemoveConnection(connection);
    engine.MarkEnd();
    engine.Notify(DownloadError);
    EndAfterLoss(engine);
}

// ------------------------------------------------------------ Disconnecting

void S::CStateDisconnecting::Connected(CBandwidthTest& engine, HCONNECTION connection) {
    engine.CloseConnection(connection);
}

void S::CStateDisconnecting::Closed(CBandwidthTest& engine, HCONNECTION connection) {
    engine.RemoveConnection(connection);
    if (!engine.HasNoConnections()) return;
    engine.SetState(CStateNull::Instance());
    engine.Notify(Finished);
}

// ------------------------------------------------------------ Stopping

void S::CStateStopping::DnsFailed(CBandwidthTest& engine) {
    engine.SetState(CStateNull::Instance());
    engine.Notify(Stopped);
}

void S::CStateStopping::DnsResolved(CBandwidthTest& engine, std::vector<std::string>) {
    engine.SetState(CStateNull::Instance());
    engine.Notify(Stopped);
}

void S::CStateStopping::Connected(CBandwidthTest& engine, HCONNECTION connection) {
    // A connection requested before the stop: listed so that its closing
    // completes the stop.
    engine.AddConnection(connection);
    engine.CloseConnection(connection);
}

void S::CStateStopping::Closed(CBandwidthTest& engine, HCONNECTION connection) {
    engine.RemoveConnection(connection);
    if (!engine.HasNoConnections() || engine.HasPendingConnects()) return;
    engine.SetState(CStateNull::Instance());
    engine.Notify(Stopped);
}

}  // namespace settings

#pragma once
// The phases of a bandwidth-test run: one stateless object per phase, shared
// by all engines; each operation acts through the engine and names the next
// phase with SetState.
#include <string>
#include <vector>

#include "settings/BandwidthTest.h"

namespace settings {

class CBandwidthTest::CState {
public:
    virtual void Start(CBandwidthTest&, const std::string&, int32_t) REQUIRES(TAV_FRAMEWORK_MUTEX) {}
    virtual void Stop(CBandwidthTest&) REQUIRES(TAV_FRAMEWORK_MUTEX) {}
    virtual void DnsFailed(CBandwidthTest&) REQUIRES(TAV_FRAMEWORK_MUTEX) {}
    virtual void DnsResolved(CBandwidthTest&, std::vector<std::string>) REQUIRES(TAV_FRAMEWORK_MUTEX) {}
    virtual void Connected(CBandwidthTest&, HCONNECTION) REQUIRES(TAV_FRAMEWORK_MUTEX) {}
    virtual void LineReceived(CBandwidthTest&, const std::string&, HCONNECTION) REQUIRES(TAV_FRAMEWORK_MUTEX) {}
    virtual void Closed(CBandwidthTest&, HCONNECTION) REQUIRES(TAV_FRAMEWORK_MUTEX) {}
    virtual std::string GetName() const = 0;

protected:
    CState() = default;
    ~CState() = default;
};

class CBandwidthTest::CStateNull final : public CBandwidthTest::CState {
public:
    static CStateNull& Instance();
    std::string GetName() const override { return "Null"; }
    void Start(CBandwidthTest& engine, const std::string& host, int32_t port) override REQUIRES(TAV_FRAMEWORK_MUTEX);
};

class CBandwidthTest::CStateWaitingForAddresses final : public CBandwidthTest::CState {
public:
    static CStateWaitingForAddresses& Instance();
    std::string GetName() const override { return "WaitingForAddresses"; }
    void Stop(CBandwidthTest& engine) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void DnsFailed(CBandwidthTest& engine) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void DnsResolved(CBandwidthTest& engine, std::vector<std::string> addresses) override REQUIRES(TAV_FRAMEWORK_MUTEX);
};

class CBandwidthTest::CStateConnecting final : public CBandwidthTest::CState {
public:
    static CStateConnecting& Instance();
    std::string GetName() const override { return "Connecting"; }
    void Stop(CBandwidthTest& engine) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Connected(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Closed(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
};

class CBandwidthTest::CStateWaitingForConfig final : public CBandwidthTest::CState {
public:
    static CStateWaitingForConfig& Instance();
    std::string GetName() const override { return "WaitingForConfig"; }
    void Stop(CBandwidthTest& engine) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void LineReceived(CBandwidthTest& engine, const std::string& line, HCONNECTION connection) override
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Closed(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
};

class CBandwidthTest::CStateStartingAdditionalConnections final : public CBandwidthTest::CState {
public:
    static CStateStartingAdditionalConnections& Instance();
    std::string GetName() const override { return "StartingAdditionalConnections"; }
    void Stop(CBandwidthTest& engine) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Connected(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Closed(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
};

class CBandwidthTest::CStateUploading final : public CBandwidthTest::CState {
public:
    static CStateUploading& Instance();
    std::string GetName() const override { return "Uploading"; }
    void Stop(CBandwidthTest& engine) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void LineReceived(CBandwidthTest& engine, const std::string& line, HCONNECTION connection) override
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Closed(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
};

class CBandwidthTest::CStateDownloading final : public CBandwidthTest::CState {
public:
    static CStateDownloading& Instance();
    std::string GetName() const override { return "Downloading"; }
    void Stop(CBandwidthTest& engine) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void LineReceived(CBandwidthTest& engine, const std::string& line, HCONNECTION connection) override
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Closed(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
};

class CBandwidthTest::CStateDisconnecting final : public CBandwidthTest::CState {
public:
    static CStateDisconnecting& Instance();
    std::string GetName() const override { return "Disconnecting"; }
    void Connected(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Closed(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
};

class CBandwidthTest::CStateStopping final : public CBandwidthTest::CState {
public:
    static CStateStopping& Instance();
    std::string GetName() const override { return "Stopping"; }
    void DnsFailed(CBandwidthTest& engine) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void DnsResolved(CBandwidthTest& engine, std::vector<std::string> addresses) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Connected(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Closed(CBandwidthTest& engine, HCONNECTION connection) override REQUIRES(TAV_FRAMEWORK_MUTEX);
};

}  // namespace settings

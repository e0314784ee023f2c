#pragma once
// The interfaces by which the Zup transport reports to the application and
// reaches its storage and trace.
#include <cstdint>
#include <string>

namespace Zup {

// The transport's own state, as the application (the session kernel) hears
// it. Called on the transport's threads with the framework mutex held.
class IZup {
public:
    // Connected to a proxy; the HELLO/WELCOME round trip in milliseconds.
    virtual void OnZupUp(int delayMs) = 0;
    // The connection to the proxy ended.
    virtual void OnZupDown() = 0;
    // No proxy could be reached.
    virtual void OnZupFailed(const std::string& reason) = 0;
    virtual void OnZupProxyWantsToStop() = 0;
    virtual void OnZupNewPreferredWan(int wan) = 0;
    // A line of the transport's own log (for example why a proxy could not
    // be reached).
    virtual void OnZupLog(const std::string& text) = 0;
    virtual ~IZup() = default;
};

// Persistent texts of the transport, by name. The transport reads
// "EnforcedProxies" (proxies as "host[:port]", separated by ';'), "SntpServer"
// and "SntpPort".
class IZupStorage {
public:
    virtual void Store(const std::string& name, const std::string& value) = 0;
    // False when there is no such value (`value` is then untouched).
    virtual bool Load(const std::string& name, std::string& value) = 0;
    virtual ~IZupStorage() = default;
};

// Where the transport writes its trace.
class IZupTrace {
public:
    virtual void Trace(const std::string& text) = 0;
    virtual void Indent() = 0;
    virtual void Outdent() = 0;
    virtual void Resume() = 0;
    // `wasEnabled` tells whether tracing was on; when it was, it is now off.
    virtual void Suspend(bool& wasEnabled) = 0;
    virtual ~IZupTrace() = default;
};

}  // namespace Zup

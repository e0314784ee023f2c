#pragma once
// The sender of storage lines to a remote target: a configured connection to
// the management server, named by the target's "connectionname". The
// framework's connections module provides it; until one is plugged in with
// CStorage::SetRemoteSender, lines of an enabled remote target go nowhere.
#include <cstdint>
#include <string>

namespace Tav::Ng::Storage {

class CLineBuffer;

class IRemoteLineSender {
public:
    virtual ~IRemoteLineSender() = default;
    // Binds the sender to the configuration and the connections; true when
    // it is ready.
    virtual bool Start() = 0;
    // Releases its connection records.
    virtual void Stop() = 0;
    // Registers the sender as a user of the configured connection `name`.
    virtual void AddConnection(const std::string& connectionName) = 0;
    // Sends one line over the connection when `enabled` is set, copying what
    // it keeps (the buffer stays the caller's); true otherwise.
    virtual bool Write(const std::string& connectionName, int32_t kind, const std::string& prefix,
                       const CLineBuffer& line, uint32_t length, bool enabled) = 0;
};

}  // namespace Tav::Ng::Storage

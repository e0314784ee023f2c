#pragma once
// The listener of the web configuration's results (the kernel).

class IWebConfig {
public:
    // The first reply after a request: the settings are those of the reply.
    virtual void OnWebConfigLoaded() = 0;
    // A later reply that differs from the settings held before.
    virtual void OnWebConfigChanged() = 0;
    // The page could not be fetched; the settings stay as they were.
    virtual void OnWebConfigFailed() = 0;

protected:
    ~IWebConfig() = default;
};

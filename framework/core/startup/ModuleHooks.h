#pragma once
// The framework's modules as the start-up and the shut-down see them.
//
// The start-up (CTav::InitTavFramework) and the shut-down
// (CTav::ShutdownTavFramework) reach every module through one slot of this
// registry. The modules of the framework core are in their slots from the
// start. The modules built above the core (configuration, database access,
// connections, name resolution, the framework services) put themselves in
// place with the Set operations before the framework starts; until one does,
// its slot holds a stand-in that does the least the start-up needs: its
// initialisation and start succeed, its stop does nothing.
//
// Slots are set on the start-up thread before the framework starts (tests
// set them in their fixtures) and read by the start-up and the shut-down.
// An installed module must outlive its use here.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Tav::Ng::Startup {

// One module's part in the start-up and the shut-down. What each operation
// stands for is given with the slot (EModule).
class IModule {
public:
    virtual ~IModule() = default;
    virtual bool Init() { return true; }
    virtual bool Start() { return true; }
    virtual void Stop() {}
    // The module's own text for its last failure (the start error text of
    // the configuration carries it).
    virtual std::string GetErrorText() const { return {}; }
};

enum EModule : uint32_t {
    eLogTrace,                    // Init: the log and trace facade's start (file names, indentation);
                                  // Start: the trace activities; Stop: the facade's stop
    eThreadPool,                  // Init: the pool's start; Stop: its shut-down (joins every worker)
    eFileWriter,                  // Init, Stop (waits until the writer threads are gone)
    eTimers,                      // Init: the timer thread; Stop: its stop request
    eOldTimers,                   // Init: the older timer thread; Stop: its stop request
    eSystemReferences,            // Init; Stop: every reference dropped
    eDuplicateInstanceProtector,  // Init; Start: the wait for other instances
    eOldDns,                      // Init: the older DNS query service's worker thread (it takes the
                                  // framework mutex itself); Stop: the worker's stop
    eDatabase,                    // Init (keeps the framework mutex), Stop
    eConfiguration,               // Init (chooses and opens the store), GetErrorText, Start (the link to
                                  // the management service), Stop
    eConnectionPools,             // Init (follows the pool configuration), Stop
    eTcp,                         // Init, Stop
    eUdp,                         // Init, Stop: every UDP listener stopped
    eTls,                         // Init (the TLS provider)
    eConfiguredConnections,       // Start, Stop
    eStatusConnection,            // Init (with the application information), Stop
    eStatusModule,                // Init
    eNetworkStorage,              // Init
    eResourceController,          // Init, Stop
    eRdc,                         // Init, Stop (remote data connections)
    eStorage,                     // Start: reads and applies the targets; Stop
    eItemOperations,              // Init, Stop
    eMail,                        // Stop (waits until its work has ended)
    eSynchronizationConfig,       // Start, Stop (the lock-usage configuration listener)
    eModuleCount
};

// "LogTrace", "ThreadPool", ... ("Unknown (%d)" outside the slots).
std::string GetModuleName(uint32_t slot);

// The version-server client.
class IVersionServer {
public:
    virtual ~IVersionServer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Blocks until the version server has answered: 1 version not
    // configured, 2 version lower than required, 3 to 5 accepted.
    virtual void WaitForResult(uint32_t& result) = 0;
};

// The Message Queuing sender.
class IMQSender {
public:
    virtual ~IMQSender() = default;
    virtual void Init() = 0;
    // Ends its subscriptions and tells its store thread to stop (framework
    // lock held).
    virtual void BeginShutdown() = 0;
    // Waits until the store thread has stopped (framework lock not held).
    virtual void WaitForShutdown() = 0;
    // Ends the remaining subscriptions (framework lock held).
    virtual void EndShutdown() = 0;
};

// The portal session layer.
class IPortalLayer {
public:
    virtual ~IPortalLayer() = default;
    // BeginShutdown of every portal.
    virtual void BeginShutdown() = 0;
    // The six totals over all portals; the shut-down waits until the first
    // two are 0.
    virtual void GetTotals(uint32_t (&totals)[6]) = 0;
    // Deletes every portal and empties the list.
    virtual void DestroyAll() = 0;
};

// A field of a status message: its kind, id, value bytes, value size and
// key flag (the connections' CStatusMessage describes the kinds).
struct TStatusField {
    uint32_t m_dwFieldKind = 0;
    uint32_t m_dwFieldId = 0;
    std::vector<uint8_t> m_data;
    uint32_t m_dwSize = 0;
    uint8_t m_flag = 0;
};

// A whole status message as the connections' status-report interface posts
// it: its number, type and fields, the application it names itself, and the
// post's own arguments (related name, null: the message's; process, 0: the
// message's; instance, -1: the message's; no-merge; log). The related name
// is the caller's and lives only for the post.
struct TStatusRecord {
    int32_t m_statusType = 0;
    int32_t m_statusNumber = -1;
    std::vector<TStatusField> m_fields;
    std::string m_ownRelatedName;
    int32_t m_ownRelatedProcess = 0;
    int32_t m_ownRelatedInstance = -1;
    const char* m_relatedName = nullptr;
    int32_t m_relatedProcess = 0;
    int32_t m_relatedInstance = -1;
    int32_t m_noMerge = 0;
    int32_t m_log = 1;
};

// The one way the framework's lower layers post a status message to the
// status-message connection (framework/services puts it in place while
// status reports are on; until then nothing is posted).
class IStatusPoster {
public:
    static constexpr uint32_t kTextField = 1043;

    virtual ~IStatusPoster() = default;
    // A status message with one text field.
    virtual void PostStatusMessage(uint32_t statusType, uint32_t code, uint32_t fieldId, const std::string& text) = 0;
    // A status message with text fields (field id, text) in that order.
    virtual void PostStatusFields(uint32_t statusType, uint32_t code,
                                  const std::vector<std::pair<uint32_t, std::string>>& textFields) {
        (void)statusType, (void)code, (void)textFields;
    }
    // A whole status message; the result of the post (1 when it was handed
    // on, 0 when the connection is not initialised). A poster without a
    // route of its own for these posts the message's text field 1043 and
    // answers 1.
    virtual int PostStatusRecord(const TStatusRecord& record) {
        std::string text;
        for (const TStatusField& field : record.m_fields)
            if (field.m_dwFieldId == kTextField && field.m_dwFieldKind == 5 && !field.m_data.empty()) {
                const char* value = reinterpret_cast<const char*>(field.m_data.data());
                text.assign(value, strnlen(value, field.m_data.size()));
                break;
            }
        PostStatusMessage(static_cast<uint32_t>(record.m_statusType), static_cast<uint32_t>(record.m_statusNumber),
                          kTextField, text);
        return 1;
    }
};

// The framework splash window (its texts are shown only while the splash
// option is on).
class ISplash {
public:
    virtual ~ISplash() = default;
    virtual void ShowSplash() = 0;
    virtual void CloseSplash() = 0;
    virtual void SetSplashHeader(const std::string& caption) = 0;
    virtual void AddSplashLine(const std::string& text) = 0;
    virtual void ContinueSplashLine(const std::string& text) = 0;
    virtual void EnableSplashButtons() = 0;
};

class CModuleHooks {
public:
    using SleepFunction = void (*)(uint32_t milliseconds);

    static CModuleHooks& GetInstance();

    CModuleHooks();
    ~CModuleHooks();
    CModuleHooks(const CModuleHooks&) = delete;
    CModuleHooks& operator=(const CModuleHooks&) = delete;

    // The module in the slot: the installed one, else the built-in one.
    IModule& Module(EModule slot);
    // Installs `module` (null: back to the built-in one); returns the module
    // installed before (null when it was the built-in one).
    IModule* SetModule(EModule slot, IModule* module);

    IVersionServer& VersionServer();
    IVersionServer* SetVersionServer(IVersionServer* server);
    IMQSender& MQSender();
    IMQSender* SetMQSender(IMQSender* sender);
    IPortalLayer& PortalLayer();
    IPortalLayer* SetPortalLayer(IPortalLayer* portals);
    IStatusPoster& StatusPoster();
    IStatusPoster* SetStatusPoster(IStatusPoster* poster);
    // Null until the window layer puts a splash in place.
    ISplash* Splash();
    ISplash* SetSplash(ISplash* splash);

    // The pause of the shut-down's poll of the portal layer.
    void Sleep(uint32_t milliseconds);
    SleepFunction SetSleepFunction(SleepFunction sleep);

    // Every slot back to its built-in module (for tests).
    void RestoreDefaults();

private:
    struct CBuiltIns;
    CBuiltIns* m_builtIns;
    std::atomic<IModule*> m_modules[eModuleCount];
    std::atomic<IVersionServer*> m_versionServer{nullptr};
    std::atomic<IMQSender*> m_mqSender{nullptr};
    std::atomic<IPortalLayer*> m_portalLayer{nullptr};
    std::atomic<IStatusPoster*> m_statusPoster{nullptr};
    std::atomic<ISplash*> m_splash{nullptr};
    std::atomic<SleepFunction> m_sleep{nullptr};
};

}  // namespace Tav::Ng::Startup

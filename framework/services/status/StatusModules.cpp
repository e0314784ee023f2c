/*
 * Brings status reports from the framework's lower layers to the one process-wide status
 * connection. Three posting methods, differing in how much of a message their callers supply, each
 * build a CStatusMessage and queue it on that connection. One module starts and shuts down the
 * connection; the other installs the posting object in the core, and does so only while status
 * reports are switched on.
 */
#include "framework/services/status/StatusModules.h"

#include "framework/connections/SystemReferences.h"
#include "framework/core/startup/Tav.h"
#include "framework/services/status/StatusMessageInterface.h"

namespace Tav::Ng::Fcr {

namespace {

// Every lower layer's way of posting, onto the framework's connection.
class CStatusRoutes final : public Startup::IStatusPoster {
public:
    // The core's: one text field.
    void PostStatusMessage(uint32_t statusType, uint32_t code, uint32_t fieldId, const std::string& text) override {
        // The constructor takes the code before the type, the reverse of this method's parameters;
        // both are int32_t here, so a swap would still compile.
        CStatusMessage message(static_cast<int32_t>(code), static_cast<int32_t>(statusType));
        message.AddTextField(fieldId, text.c_str());
        // Null, 0 and -1 mean no related application; the last two arguments leave noMerge off and
        // log on. The result is dropped, so the caller does not learn whether the report was
        // queued.
        CFcrMessageConnection::GetInstance().PostStatusMessage(message, nullptr, 0, -1, 0, 1);
    }
    // With text fields (the message codec's).
    void PostStatusFields(uint32_t statusType, uint32_t code,
                          const std::vector<std::pair<uint32_t, std::string>>& textFields) override {
        CStatusMessage message(static_cast<int32_t>(code), static_cast<int32_t>(statusType));
        for (const auto& [id, text] : textFields) message.AddTextField(id, text.c_str());
        CFcrMessageConnection::GetInstance().PostStatusMessage(message, nullptr, 0, -1, 0, 1);
    }
    // The connections' status-message interface: the whole message.
    int PostStatusRecord(const Startup::TStatusRecord& record) override {
        CStatusMessage message(record.m_statusNumber, record.m_statusType);
        for (const auto& field : record.m_fields) message.InsertField(field);
        // A record names two related applications: this one becomes part of the message, the other
        // goes beside it as arguments of the post.
        message.SetRelated(record.m_ownRelatedName, record.m_ownRelatedProcess, record.m_ownRelatedInstance);
        return CFcrMessageConnection::GetInstance().PostStatusMessage(message, record.m_relatedName,
                                                                      record.m_relatedProcess, record.m_relatedInstance,
                                                                      record.m_noMerge, record.m_log);
    }
};

CStatusRoutes& Routes() {
    // Built on first use and kept until the process ends, so the pointer handed to the core
    // outlives the module.
    static CStatusRoutes routes;
    return routes;
}

}  // namespace

bool CStatusConnectionModule::Init() {
    return CFcrMessageConnection::GetInstance().Start(CTav::GetSystem()->GetApplicationInfo().m_name);
}

void CStatusConnectionModule::Stop() { CFcrMessageConnection::GetInstance().Shutdown(); }

bool CStatusModule::Init() {
    if (!CTav::GetOptions().m_bStatusMessages) return true;
    CStatusRoutes& routes = Routes();
    m_corePoster.Install(
        [](Startup::IStatusPoster* p) { return Startup::CModuleHooks::GetInstance().SetStatusPoster(p); }, &routes);
    return true;
}

}  // namespace Tav::Ng::Fcr

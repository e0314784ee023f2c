#pragma once
// The status reports in the framework start-up:
//   CStatusConnectionModule (slot eStatusConnection): starts the process-wide
//     CFcrMessageConnection with the application's name and stops it; both
//     do nothing while status reports are switched off.
//   CStatusModule (slot eStatusModule): routes every status message of the
//     framework's lower layers (the core's status poster, which the message
//     codec posts its decode failures to too, and the connections'
//     CStatusMessageInterface) to that connection; the routes go again with
//     the module.
#include "framework/connections/SystemReferences.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/SeamGuard.h"

namespace Tav::Ng::Fcr {

class CStatusConnectionModule final : public Startup::IModule {
public:
    bool Init() override;
    void Stop() override;
};

class CStatusModule final : public Startup::IModule {
public:
    bool Init() override;

private:
    Startup::CSeamGuard<Startup::IStatusPoster*> m_corePoster;
    Startup::CSeamGuard<IStatusMessageSink*> m_connectionsSink;
};

}  // namespace Tav::Ng::Fcr

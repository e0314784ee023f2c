#pragma once
// The status reports in the framework start-up:
//   CStatusConnectionModule (slot eStatusConnection): starts the process-wide
//     CFcrMessageConnection with the application's name and stops it; both
//     do nothing while status reports are switched off.
//   CStatusModule (slot eStatusModule): routes every status message of the
//     framework's lower layers to that connection through the core's one
//     status poster (the message codec posts its decode failures there, and
//     the connections' CStatusMessageInterface its whole messages); the
//     route goes again with the module.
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
};

}  // namespace Tav::Ng::Fcr

#include "framework/core/startup/Splash.h"

#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"

namespace Tav::Ng::Startup {

namespace {

// The splash to talk to: none while the option is off or none is in place.
ISplash* Target() {
    if (!CTav::GetOptions().m_bFrameworkSplash) return nullptr;
    return CModuleHooks::GetInstance().Splash();
}

}  // namespace

void ShowSplash() {
    if (ISplash* splash = Target()) splash->ShowSplash();
}

void CloseSplash() {
    if (ISplash* splash = Target()) splash->CloseSplash();
}

void SetSplashHeader(const std::string& caption) {
    if (ISplash* splash = Target()) splash->SetSplashHeader(caption);
}

void AddSplashLine(const std::string& text) {
    if (ISplash* splash = Target()) splash->AddSplashLine(text);
}

void ContinueSplashLine(const std::string& text) {
    if (ISplash* splash = Target()) splash->ContinueSplashLine(text);
}

void EnableSplashButtons() {
    if (ISplash* splash = Target()) splash->EnableSplashButtons();
}

}  // namespace Tav::Ng::Startup

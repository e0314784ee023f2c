#pragma once
// The start-up's texts for the framework splash: handed to the splash that
// the window layer puts in place (CModuleHooks::SetSplash), and only while
// the option "framework splash" is on. Without a splash they go nowhere.
#include <string>

namespace Tav::Ng::Startup {

void ShowSplash();
void CloseSplash();
void SetSplashHeader(const std::string& caption);
void AddSplashLine(const std::string& text);
void ContinueSplashLine(const std::string& text);
void EnableSplashButtons();

}  // namespace Tav::Ng::Startup

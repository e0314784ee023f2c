#include "ui/mainwindow/MainWindowSettings.h"

#include "audio/sounds/AudioDeviceList.h"
#include "ui/shell/DesktopIntegration.h"
#include "ui/shell/Helpers.h"

namespace ui::mainwindow {

std::string CInertSettingsHost::GetModuleFolder() { return ui::shell::GetModuleFolder(); }

namespace {

std::vector<std::string> DeviceNames(bool input) {
    CAudioDeviceList list;
    if (input)
        list.EnumerateInputDevices();
    else
        list.EnumerateOutputDevices();
    std::vector<std::string> names;
    for (size_t i = 0; i < list.GetCount(); ++i) names.push_back(list.GetName(i));
    return names;
}

}  // namespace

std::vector<std::string> CProgramSettingsHost::InputDeviceNames() { return DeviceNames(true); }

std::vector<std::string> CProgramSettingsHost::OutputDeviceNames() { return DeviceNames(false); }

void CProgramSettingsHost::SetAutostart(bool enable) { ui::shell::SetAutostart(enable); }

bool CProgramSettingsHost::IsCalltoProtocolRegistered() { return ui::shell::IsCalltoProtocolRegistered(); }

bool CProgramSettingsHost::RegisterCalltoProtocol(bool enable) { return ui::shell::RegisterCalltoProtocol(enable); }

void CProgramSettingsHost::SetAutoPhonebookEnabled(bool enable) { ui::shell::SetAutoPhonebookEnabled(enable); }

}  // namespace ui::mainwindow

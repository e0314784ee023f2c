#include "ui/mainwindow/Speakerphone.h"

#include "framework/core/logtrace/LogTrace.h"

namespace ui::mainwindow {

using Tav::Ng::LogTrace::CLogTraceFacade;

CSpeakerphone::CSpeakerphone(const ::settings::CMainWindowSettings& settings, THost host)
    : m_settings(settings), m_host(std::move(host)) {}

const std::string& CSpeakerphone::Microphone() const { return m_on ? m_settings.InputSP : m_settings.Input; }

const std::string& CSpeakerphone::Speaker() const { return m_on ? m_settings.OutputSP : m_settings.Output; }

void CSpeakerphone::Toggle() {
    m_on = !m_on;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - speakerphone %s: %s and %s", m_on ? "on" : "off",
                                             Microphone().c_str(), Speaker().c_str());
    if (m_host.reportDevices) m_host.reportDevices(Microphone(), Speaker(), m_on);
    if (m_host.changeDevices) m_host.changeDevices(Microphone(), Speaker());
    if (m_host.bindVolume) m_host.bindVolume(Speaker());
    if (m_host.showLatched) m_host.showLatched(m_on);
}

}  // namespace ui::mainwindow

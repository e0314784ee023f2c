#pragma once
// The one place where the transport, the web-request layer and the audio
// engine send their trace: the transport's texts and every layer's
// indentation go to the framework trace; the transport may suspend and
// resume tracing; the texts of the web requests and the audio engine are
// dropped. The start-up hands the audio part to the audio engine and the
// session kernel the other two parts to their layers.
#include <string>
#include <string_view>

#include "audio/codecs/AudioTrace.h"
#include "framework/connections/web/WebRequestCallbacks.h"
#include "zup/Interfaces.h"

namespace ui::shell {

class CTraceInterfaceImplementer final : public VoiceEngine::Trace::ITrace {
public:
    static CTraceInterfaceImplementer& GetInstance();

    // The transport.
    void ZupTrace(std::string_view text);
    void ZupIndent();
    void ZupOutdent();
    // Enables the framework trace and switches its file on.
    void ZupResumeTrace();
    // `wasEnabled` tells whether the trace was enabled; when it was, it is
    // disabled (its file stays as it is).
    void ZupSuspendTrace(bool& wasEnabled);

    // The web requests.
    void WebLog(std::string_view) {}
    void WebTrace(std::string_view) {}
    void WebIndent();
    void WebOutdent();

    // The audio engine; its indentation takes the framework-wide lock.
    void AudioIndent();
    void AudioOutdent();
    void AudioWrite(std::string_view) {}
    void AudioTrace(std::string_view) {}

    // The audio engine's sink (VoiceEngine::SetTraceSink).
    void Indent() override { AudioIndent(); }
    void Unindent() override { AudioOutdent(); }
    void Write(const char*) override {}
    int Trace(const char*) override { return 0; }

    // The transport's sink (Zup::CZup::SetTrace).
    Zup::IZupTrace& Transport() { return m_transport; }
    // The web requests' sink (the kernel hands it to the web request session).
    Tav::IWebRequestLogTrace& WebRequests() { return m_webRequests; }

private:
    class CTransport final : public Zup::IZupTrace {
    public:
        explicit CTransport(CTraceInterfaceImplementer& sink) : m_sink(sink) {}
        void Trace(const std::string& text) override { m_sink.ZupTrace(text); }
        void Indent() override { m_sink.ZupIndent(); }
        void Outdent() override { m_sink.ZupOutdent(); }
        void Resume() override { m_sink.ZupResumeTrace(); }
        void Suspend(bool& wasEnabled) override { m_sink.ZupSuspendTrace(wasEnabled); }

    private:
        CTraceInterfaceImplementer& m_sink;
    };

    class CWebRequests final : public Tav::IWebRequestLogTrace {
    public:
        explicit CWebRequests(CTraceInterfaceImplementer& sink) : m_sink(sink) {}
        void Trace(const std::string& text) override { m_sink.WebTrace(text); }
        void Log(const std::string& text) override { m_sink.WebLog(text); }
        void Indent() override { m_sink.WebIndent(); }
        void Outdent() override { m_sink.WebOutdent(); }

    private:
        CTraceInterfaceImplementer& m_sink;
    };

    CTraceInterfaceImplementer() = default;
    CTransport m_transport{*this};
    CWebRequests m_webRequests{*this};
};

}  // namespace ui::shell

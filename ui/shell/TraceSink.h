#pragma once
// The one place where the transport, the web-request layer and the audio
// engine send their trace: the transport's texts and every layer's
// indentation go to the framework trace; the transport may suspend and
// resume tracing; the texts of the web requests and the audio engine are
// dropped. The start-up hands the audio part to the audio engine and the
// session kernel the other two parts to their layers.
#include <string_view>

namespace ui::shell {

class CTraceInterfaceImplementer {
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

private:
    CTraceInterfaceImplementer() = default;
};

}  // namespace ui::shell

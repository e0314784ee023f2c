#include "audio/codecs/AudioTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace VoiceEngine {
namespace {

std::atomic<Trace::ITrace*> g_sink{nullptr};

// Formats into a buffer of the caller's own: the engine traces from several
// threads at once.
std::string FormatText(const char* format, va_list args) {
    char local[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (size_t(n) < sizeof local) return std::string(local, size_t(n));
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(n));
    return text;
}

}  // namespace

Trace::ITrace* SetTraceSink(Trace::ITrace* sink) { return g_sink.exchange(sink); }
void ClearTraceSink() { g_sink.store(nullptr); }
Trace::ITrace* GetTraceSink() { return g_sink.load(); }

int AudioTrace(const char* format, ...) {
    Trace::ITrace* sink = g_sink.load();
    if (sink == nullptr) return 0;
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    return sink->Trace(text.c_str());
}

void AudioWrite(const char* format, ...) {
    Trace::ITrace* sink = g_sink.load();
    if (sink == nullptr) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    sink->Write(text.c_str());
}

void AudioTraceIndent() {
    if (Trace::ITrace* sink = g_sink.load()) sink->Indent();
}

void AudioTraceUnindent() {
    if (Trace::ITrace* sink = g_sink.load()) sink->Unindent();
}

}  // namespace VoiceEngine

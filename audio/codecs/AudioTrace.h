#pragma once
// The audio engine's trace sink: every message of the engine passes
// AudioTrace, which formats it and hands it to the sink the application
// installed; without a sink nothing is formatted.
#include <cstdint>

namespace VoiceEngine::Trace {

class ITrace {
public:
    virtual ~ITrace() = default;
    virtual void Indent() = 0;
    virtual void Unindent() = 0;
    virtual void Write(const char* text) = 0;
    virtual int Trace(const char* text) = 0;
};

}  // namespace VoiceEngine::Trace

namespace VoiceEngine {

// Installs the process-wide sink (the application does this once at start-up);
// the sink must outlive every later trace call, or be cleared first.
// Returns the sink installed before.
Trace::ITrace* SetTraceSink(Trace::ITrace* sink);
void ClearTraceSink();
Trace::ITrace* GetTraceSink();

int AudioTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AudioWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AudioTraceIndent();
void AudioTraceUnindent();

// Indents the trace for the scope of one section.
class CAudioTraceSection {
public:
    CAudioTraceSection() { AudioTraceIndent(); }
    ~CAudioTraceSection() { AudioTraceUnindent(); }
    CAudioTraceSection(const CAudioTraceSection&) = delete;
    CAudioTraceSection& operator=(const CAudioTraceSection&) = delete;
};

}  // namespace VoiceEngine

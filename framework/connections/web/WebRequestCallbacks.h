#pragma once
// The receivers of the client's web requests. Every operation is given the
// caller's context first and the request's handle second. A request makes
// at most one final call: OnError or the completion of its kind; after a
// cancel it makes none. The calls come on the request's own thread with the
// session's lock held.
#include <cstdint>
#include <string>

namespace Tav {

class IWebRequest {
public:
    // Final.
    virtual void OnError(void* context, uintptr_t request, const std::string& text) = 0;

protected:
    ~IWebRequest() = default;
};

class IWebRequestText : public IWebRequest {
public:
    virtual void OnTextLine(void* context, uintptr_t request, const std::string& line) = 0;
    // Final.
    virtual void OnTextComplete(void* context, uintptr_t request) = 0;

protected:
    ~IWebRequestText() = default;
};

class IWebRequestSize : public IWebRequest {
public:
    // Final.
    virtual void OnSize(void* context, uintptr_t request, uint32_t size) = 0;

protected:
    ~IWebRequestSize() = default;
};

class IWebRequestFile : public IWebRequest {
public:
    // Final.
    virtual void OnFileComplete(void* context, uintptr_t request, const std::string& path, uint32_t size) = 0;
    virtual void OnFileProgress(void* context, uintptr_t request, uint32_t written, uint32_t length) = 0;

protected:
    ~IWebRequestFile() = default;
};

class IWebRequestData : public IWebRequest {
public:
    // One piece (chunked), or the whole reply (not chunked; then final).
    virtual void OnData(void* context, uintptr_t request, const uint8_t* data, uint32_t length) = 0;
    // The end of a chunked reply or of an empty one; final.
    virtual void OnDataComplete(void* context, uintptr_t request, uint32_t total) = 0;
    // `length`: the reply's Content-Length, 0 when it has none.
    virtual void OnDataProgress(void* context, uintptr_t request, uint32_t received, uint32_t length) = 0;

protected:
    ~IWebRequestData() = default;
};

class IWebRequestUpload : public IWebRequest {
public:
    // Final: the local file's name without its folder, and its length.
    virtual void OnUploadComplete(void* context, uintptr_t request, const std::string& fileName, uint64_t size) = 0;
    virtual void OnUploadProgress(void* context, uintptr_t request, uint64_t sent, uint64_t length) = 0;

protected:
    ~IWebRequestUpload() = default;
};

// Where a session may write its trace (its requests write none).
class IWebRequestLogTrace {
public:
    virtual void Trace(const std::string& text) = 0;
    virtual void Log(const std::string& text) = 0;
    virtual void Indent() = 0;
    virtual void Outdent() = 0;

protected:
    ~IWebRequestLogTrace() = default;
};

}  // namespace Tav

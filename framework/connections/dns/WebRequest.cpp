#include "framework/connections/dns/WebRequest.h"

#include <atomic>
#include <cstdlib>

#include "framework/connections/web/CurlLibrary.h"
#include "framework/connections/web/WebRequestSession.h"
#include "platform/text/Url.h"

namespace Tav::Ng::Dns {

namespace {

using Tav::webrequest::CCurlLease;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

}  // namespace

std::string BuildWebDnsRequest(const std::string& page, const std::string& name) {
    std::string url = page + "?dnsrequest=" + platform::text::PercentEncode(name);
    if (!StartsWith(url, "http://") && !StartsWith(url, "https://")) url = "https://" + url;
    return url;
}

void FetchWebText(const std::string& url, const std::string& agent, CWebReply& reply) {
    reply = CWebReply();
    const CCurlLease library;
    if (!library) {
        reply.errorCode = CURLE_FAILED_INIT;
        reply.errorText = library.Error();
        return;
    }
    CURL* curl = library->easyInit();
    if (curl == nullptr) {
        reply.errorCode = CURLE_FAILED_INIT;
        reply.errorText = library->easyStrerror(CURLE_FAILED_INIT);
        return;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const bool secure = StartsWith(url, "https://");
    Tav::webrequest::SetPageOptions(library, curl, url.c_str(), agent.c_str(), errorBuffer, secure);
    Tav::webrequest::VerifyServer(library, curl);
    library->easySetopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    library->easySetopt(curl, CURLOPT_WRITEDATA, &reply.body);
    const CURLcode result = library->easyPerform(curl);
    if (result == CURLE_OK) {
        reply.transferred = true;
        library->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
        reply.errorCode = result;
        reply.errorText = errorBuffer[0] != '\0' ? errorBuffer : library->easyStrerror(result);
        if (reply.errorText.size() > 1024) reply.errorText.resize(1024);
        while (!reply.errorText.empty() && (reply.errorText.back() == '\n' || reply.errorText.back() == '\r'))
            reply.errorText.pop_back();
        reply.body.clear();
    }
    library->easyCleanup(curl);
}

std::vector<std::string> SplitLines(const std::string& body) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

namespace {

std::atomic<IWebTextRequester*> g_requester{nullptr};

}  // namespace

IWebTextRequester& GetWebTextRequester() {
    IWebTextRequester* requester = g_requester.load();
    return requester != nullptr ? *requester : Tav::CWebRequestSession::GetInstance();
}

IWebTextRequester* SetWebTextRequester(IWebTextRequester* requester) { return g_requester.exchange(requester); }

}  // namespace Tav::Ng::Dns

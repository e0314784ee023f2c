#include "framework/connections/dns/WebRequest.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "framework/connections/web/WebRequestSession.h"

namespace Tav::Ng::Dns {

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

}  // namespace

std::string BuildWebDnsRequest(const std::string& page, const std::string& name) {
    InitCurlOnce();
    std::string escaped;
    if (char* text = curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size()))) {
        escaped = text;
        curl_free(text);
    }
    std::string url = page + "?dnsrequest=" + escaped;
    if (!StartsWith(url, "http://") && !StartsWith(url, "https://")) url = "https://" + url;
    return url;
}

void FetchWebText(const std::string& url, const std::string& agent, CWebReply& reply) {
    InitCurlOnce();
    reply = CWebReply();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        reply.errorCode = CURLE_FAILED_INIT;
        reply.errorText = curl_easy_strerror(CURLE_FAILED_INIT);
        return;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const bool secure = StartsWith(url, "https://");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, but a page asked over https never moves to
    // plain http.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The trusted certificates move with OpenSSL's own variables, as for the
    // TLS links.
    if (const char* file = std::getenv("SSL_CERT_FILE")) curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    if (const char* folder = std::getenv("SSL_CERT_DIR")) curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) {
        reply.transferred = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
        reply.errorCode = result;
        reply.errorText = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result);
        if (reply.errorText.size() > 1024) reply.errorText.resize(1024);
        while (!reply.errorText.empty() && (reply.errorText.back() == '\n' || reply.errorText.back() == '\r'))
            reply.errorText.pop_back();
        reply.body.clear();
    }
    curl_easy_cleanup(curl);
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

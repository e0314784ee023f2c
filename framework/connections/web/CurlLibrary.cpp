#include "framework/connections/web/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace Tav::webrequest {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

struct TLoaded {
    std::unique_ptr<TCurl> functions;  // null when the load failed
    std::string error;
};

template <typename TFunction>
bool Take(void* library, const char* name, TFunction& function, std::string& error) {
    function = reinterpret_cast<TFunction>(::dlsym(library, name));
    if (function == nullptr) error = std::string("the web library lacks ") + name;
    return function != nullptr;
}

bool TakeAll(void* library, TCurl& c, std::string& error) {
    return Take(library, "curl_global_init", c.globalInit, error) &&
           Take(library, "curl_easy_init", c.easyInit, error) &&
           Take(library, "curl_easy_setopt", c.easySetopt, error) &&
           Take(library, "curl_easy_perform", c.easyPerform, error) &&
           Take(library, "curl_easy_getinfo", c.easyGetinfo, error) &&
           Take(library, "curl_easy_cleanup", c.easyCleanup, error) &&
           Take(library, "curl_easy_strerror", c.easyStrerror, error) && Take(library, "curl_free", c.free, error) &&
           Take(library, "curl_slist_append", c.slistAppend, error) &&
           Take(library, "curl_slist_free_all", c.slistFreeAll, error) && Take(library, "curl_url", c.url, error) &&
           Take(library, "curl_url_set", c.urlSet, error) && Take(library, "curl_url_get", c.urlGet, error) &&
           Take(library, "curl_url_cleanup", c.urlCleanup, error) &&
           Take(library, "curl_version_info", c.versionInfo, error);
}

TLoaded Load() {
    TLoaded loaded;
    void* const library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        loaded.error = std::string("The web library cannot be loaded: ") + (why != nullptr ? why : kLibrary);
        return loaded;
    }
    auto functions = std::make_unique<TCurl>();
    if (!TakeAll(library, *functions, loaded.error)) {
        loaded.error = std::string("The web library cannot be used: ") + loaded.error + " (" + kLibrary + ")";
        return loaded;
    }
    // A failed global start shows in each request: its handle is not made.
    functions->globalInit(CURL_GLOBAL_DEFAULT);
    loaded.functions = std::move(functions);
    return loaded;
}

// Kept until the process ends: request threads may outlive every caller.
const TLoaded& Loaded() {
    static const TLoaded* const loaded = new TLoaded(Load());
    return *loaded;
}

}  // namespace

const TCurl* Curl() { return Loaded().functions.get(); }

std::string CurlLoadError() { return Loaded().error; }

void SetPageOptions(CURL* curl, const char* url, const char* agent, char* errorBuffer, bool secure) {
    Curl()->easySetopt(curl, CURLOPT_URL, url);
    Curl()->easySetopt(curl, CURLOPT_USERAGENT, agent);
    Curl()->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl()->easySetopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    Curl()->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl()->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl()->easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
    Curl()->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

void VerifyServer(CURL* curl) {
    Curl()->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl()->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = std::getenv("SSL_CERT_FILE")) Curl()->easySetopt(curl, CURLOPT_CAINFO, file);
    if (const char* folder = std::getenv("SSL_CERT_DIR")) Curl()->easySetopt(curl, CURLOPT_CAPATH, folder);
}

}  // namespace Tav::webrequest

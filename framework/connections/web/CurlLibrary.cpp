#include "framework/connections/web/CurlLibrary.h"

#include <cstdlib>

#include "platform/files/SharedLibrary.h"

namespace Tav::webrequest {

namespace {

using TLoadedCurl = platform::files::TLoadedLibrary<TCurl>;

void TakeAll(platform::files::CLibraryFunctions& f, TCurl& c) {
    f("curl_global_init", c.globalInit)("curl_easy_init", c.easyInit)("curl_easy_setopt", c.easySetopt)(
        "curl_easy_perform", c.easyPerform)("curl_easy_getinfo", c.easyGetinfo)("curl_easy_cleanup", c.easyCleanup)(
        "curl_easy_strerror", c.easyStrerror)("curl_free", c.free)("curl_slist_append", c.slistAppend)(
        "curl_slist_free_all", c.slistFreeAll)("curl_url", c.url)("curl_url_set", c.urlSet)("curl_url_get", c.urlGet)(
        "curl_url_cleanup", c.urlCleanup)("curl_version_info", c.versionInfo);
}

TLoadedCurl Load() {
    TLoadedCurl loaded = platform::files::LoadLibrary<TCurl>("libcurl.so.4", "The web library", TakeAll);
    // A failed global start shows in each request: its handle is not made.
    if (loaded.functions != nullptr) loaded.functions->globalInit(CURL_GLOBAL_DEFAULT);
    return loaded;
}

// Kept until the process ends: request threads may outlive every caller.
const TLoadedCurl& Loaded() {
    static const TLoadedCurl* const loaded = new TLoadedCurl(Load());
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

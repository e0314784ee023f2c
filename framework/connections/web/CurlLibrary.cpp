#include "framework/connections/web/CurlLibrary.h"

#include <cstdlib>
#include <memory>

#include "platform/files/SharedLibrary.h"
#include "platform/sync/Sync.h"

namespace Tav::webrequest {

// One load of the library: started globally while it has functions, ended
// globally before it is closed.
struct TCurlLoad {
    platform::files::TOpenedLibrary<TCurl> opened;

    TCurlLoad();
    ~TCurlLoad();
    TCurlLoad(const TCurlLoad&) = delete;
    TCurlLoad& operator=(const TCurlLoad&) = delete;
};

namespace {

void TakeAll(platform::files::CLibraryFunctions& f, TCurl& c) {
    f("curl_global_init", c.globalInit)("curl_easy_init", c.easyInit)("curl_easy_setopt", c.easySetopt)(
        "curl_easy_perform", c.easyPerform)("curl_easy_getinfo", c.easyGetinfo)("curl_easy_cleanup", c.easyCleanup)(
        "curl_easy_strerror", c.easyStrerror)("curl_free", c.free)("curl_slist_append", c.slistAppend)(
        "curl_slist_free_all", c.slistFreeAll)("curl_url", c.url)("curl_url_set", c.urlSet)("curl_url_get", c.urlGet)(
        "curl_url_cleanup", c.urlCleanup)("curl_version_info", c.versionInfo)("curl_global_cleanup", c.globalCleanup);
}

// The leases held now and the load they share, loaded with the first and
// let go with the last.
class CCurlLeases {
public:
    const TCurlLoad* Take() EXCLUDES(m_mutex) {
        platform::MutexLock hold(m_mutex);
        if (m_count == 0) m_load = std::make_unique<TCurlLoad>();
        ++m_count;
        return m_load.get();
    }

    void Give() EXCLUDES(m_mutex) {
        platform::MutexLock hold(m_mutex);
        if (--m_count == 0) m_load.reset();
    }

private:
    platform::Mutex m_mutex;
    int m_count GUARDED_BY(m_mutex) = 0;
    std::unique_ptr<TCurlLoad> m_load GUARDED_BY(m_mutex);
};

// Never destroyed: a request's thread may hold a lease past the end of main.
CCurlLeases& Leases() {
    static CCurlLeases* const leases = new CCurlLeases;
    return *leases;
}

}  // namespace

// A failed global start shows in each request: its handle is not made.
TCurlLoad::TCurlLoad() : opened(platform::files::OpenLibraryTable<TCurl>("libcurl.so.4", "The web library", TakeAll)) {
    if (opened.functions != nullptr) opened.functions->globalInit(CURL_GLOBAL_DEFAULT);
}

// Before 7.87 a handle cleaned up while its name was still being looked up
// left the resolver's thread running in the library: such a library stays.
TCurlLoad::~TCurlLoad() {
    if (opened.functions == nullptr) return;
    if (opened.functions->versionInfo(CURLVERSION_NOW)->version_num < 0x075700) {
        opened.library.Keep();
        return;
    }
    opened.functions->globalCleanup();
}

CCurlLease::CCurlLease() : m_load(Leases().Take()), m_functions(m_load->opened.functions.get()) {}

CCurlLease::~CCurlLease() { Leases().Give(); }

const std::string& CCurlLease::Error() const { return m_load->opened.error; }

void SetPageOptions(const CCurlLease& curl, CURL* handle, const char* url, const char* agent, char* errorBuffer,
                    bool secure) {
    curl->easySetopt(handle, CURLOPT_URL, url);
    curl->easySetopt(handle, CURLOPT_USERAGENT, agent);
    curl->easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl->easySetopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl->easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easySetopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easySetopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl->easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

void VerifyServer(const CCurlLease& curl, CURL* handle) {
    curl->easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = std::getenv("SSL_CERT_FILE")) curl->easySetopt(handle, CURLOPT_CAINFO, file);
    if (const char* folder = std::getenv("SSL_CERT_DIR")) curl->easySetopt(handle, CURLOPT_CAPATH, folder);
}

}  // namespace Tav::webrequest

#pragma once
// libcurl, loaded while something uses it instead of linked: a program that
// makes no web request maps neither it nor the libraries under it, and an
// idle one lets them go again. Every curl function the program calls goes
// through a lease (CCurlLease): the first lease loads the library and
// starts it globally, the last one to go ends it globally and closes it.
#include <curl/curl.h>

#include <string>

namespace Tav::webrequest {

// The library's functions; valid while the lease they came from is held.
struct TCurl {
    TCurl() = default;
    TCurl(const TCurl&) = delete;
    TCurl& operator=(const TCurl&) = delete;

    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_global_cleanup) globalCleanup = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_version_info) versionInfo = nullptr;
};

struct TCurlLoad;

// The library held loaded for as long as the lease lives, on any thread:
// everything made with it (handles, lists, urls) is cleaned up before the
// lease goes. Without the library (or one of its functions) the lease has
// no functions and says why.
class CCurlLease {
public:
    CCurlLease();
    ~CCurlLease();
    CCurlLease(const CCurlLease&) = delete;
    CCurlLease& operator=(const CCurlLease&) = delete;

    explicit operator bool() const { return m_functions != nullptr; }
    // Only when the library was loaded.
    const TCurl* operator->() const { return m_functions; }
    // Why there are no functions: a text for the request's error.
    const std::string& Error() const;

private:
    const TCurlLoad* m_load;
    const TCurl* m_functions;
};

// The options every page request shares (the lease has the library): the
// address and user agent, no signals, errors into `errorBuffer`
// (CURL_ERROR_SIZE bytes), http and https only, redirects followed (at most
// five; with `secure`, the page asked over https, never to plain http).
void SetPageOptions(const CCurlLease& curl, CURL* handle, const char* url, const char* agent, char* errorBuffer,
                    bool secure);
// The server's certificate and name checked against the trusted
// certificates (the system's, or those SSL_CERT_FILE and SSL_CERT_DIR name;
// they move with OpenSSL's own variables, as for the TLS links).
void VerifyServer(const CCurlLease& curl, CURL* handle);

}  // namespace Tav::webrequest

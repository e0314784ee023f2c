#pragma once
// libcurl, loaded by the first web request instead of linked: a program that
// makes none maps neither it nor the libraries under it. Every curl function
// the program calls goes through this one table, filled when the library is
// loaded (and globally initialised, once). Never unloaded.
#include <curl/curl.h>

#include <string>

namespace Tav::webrequest {

struct TCurl {
    decltype(&::curl_global_init) globalInit = nullptr;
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

// The library's functions, loaded by the first call on whichever thread;
// null when the library or one of its functions is missing.
const TCurl* Curl();
// Why Curl() is null: a text for the request's error.
std::string CurlLoadError();

// The options every page request shares (the library is loaded): the
// address and user agent, no signals, errors into `errorBuffer`
// (CURL_ERROR_SIZE bytes), http and https only, redirects followed (at most
// five; with `secure`, the page asked over https, never to plain http).
void SetPageOptions(CURL* curl, const char* url, const char* agent, char* errorBuffer, bool secure);
// The server's certificate and name checked against the trusted
// certificates (the system's, or those SSL_CERT_FILE and SSL_CERT_DIR name;
// they move with OpenSSL's own variables, as for the TLS links).
void VerifyServer(CURL* curl);

}  // namespace Tav::webrequest

#pragma once
// The test service's web pages over HTTPS (the service's certificate), one
// thread per connection, one request per connection:
//   GET  /text            "a\r\nb\n\nc" with its length
//   GET  /status/N        status N, "status N\n" with its length
//   GET  /nolength        "one\ntwo\n", no length, ended by the close
//   GET  /chunked         "one\ntwo\n" in two chunks
//   GET  /empty           no body, length 0
//   GET  /bytes/N         N bytes (byte i is i % 251) with their length
//   GET  /short/N/M       length N, M bytes, then the close
//   GET  /hold            length 100, "first\n", then nothing until the
//                         client goes (or the service ends)
//   POST /echo            the body back, with its length
// With a site folder (SetSiteFolder):
//   GET  /latestversion.aspx?QUERY
//                         the version page: the folder's "latestversion.txt";
//                         QUERY is appended as a line to its
//                         "latestversion.requests"
//   GET  /dnsserver.aspx?QUERY
//                         the name-resolution page: the folder's
//                         "dnsserver.txt"; QUERY is appended as a line to
//                         its "dnsserver.requests"
//   GET  /banner/banner.aspx?QUERY
//                         the banner: the folder's "banner.txt" (a picture
//                         or simple HTML); QUERY is appended as a line to
//                         its "banner.requests"
//   GET  /config.aspx?QUERY
//                         the web configuration: the folder's "config.txt"
//   GET  /applicationcrash.aspx?QUERY
//                         the crash registration: the folder's
//                         "applicationcrash.txt" (empty when missing);
//                         QUERY is appended as a line to its
//                         "applicationcrash.requests"
//   GET  /update/NAME     the folder's file NAME (letters, digits, ".", "-"
//                         and "_" only), with its length
// Anything else is 404.
#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testservice {

class CWebPages {
public:
    ~CWebPages();
    // False with `error` when the listener or the certificate failed.
    bool Start(const std::string& address, const std::string& certificate, const std::string& key, std::string& error);
    void Stop();
    uint16_t GetPort() const { return m_port; }
    // Before Start.
    void SetSiteFolder(const std::string& folder) { m_site = folder; }

private:
    void Accept();
    void Serve(int fd);
    void Answer(SSL* ssl, int fd, const std::string& method, const std::string& path, const std::string& body);

    // The site folder's NAME.txt (without one: 404, or an empty page when
    // it is not `required`); the query appended as a line to its
    // NAME.requests.
    void AnswerFromSite(SSL* ssl, const std::string& name, const std::string& query, bool required = true);

    std::string m_site;
    SSL_CTX* m_context = nullptr;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;  // guarded by m_mutex
};

}  // namespace testservice

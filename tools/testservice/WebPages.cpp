#include "tools/testservice/WebPages.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testservice {

namespace {

bool WriteAll(SSL* ssl, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const int n = SSL_write(ssl, bytes.data() + at, static_cast<int>(bytes.size() - at));
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string Head(int status, const std::string& fields) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nConnection: close\r\n" + fields + "\r\n";
}

std::string WithLength(int status, const std::string& body) {
    return Head(status, "Content-Length: " + std::to_string(body.size()) + "\r\n") + body;
}

std::string Pattern(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

}  // namespace

CWebPages::~CWebPages() { Stop(); }

bool CWebPages::Start(const std::string& address, const std::string& certificate, const std::string& key,
                      std::string& error) {
    m_context = SSL_CTX_new(TLS_server_method());
    if (m_context == nullptr || SSL_CTX_use_certificate_chain_file(m_context, certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        error = "the web pages' certificate could not be loaded";
        return false;
    }
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    if (m_listener < 0 || ::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length) != 0 || ::pipe(m_wake) != 0) {
        error = std::string("the web pages' listener: ") + std::strerror(errno);
        return false;
    }
    m_port = ntohs(local.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
    return true;
}

void CWebPages::Stop() {
    if (m_wake[1] >= 0) {
        const char wake = 1;
        (void)!::write(m_wake[1], &wake, 1);
    }
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connections.swap(m_connections);
    }
    for (std::thread& t : connections) t.join();
    for (int* fd : {&m_listener, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (m_context != nullptr) SSL_CTX_free(m_context);
    m_context = nullptr;
}

void CWebPages::Accept() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

void CWebPages::Serve(int fd) {
    SSL* ssl = SSL_new(m_context);
    SSL_set_fd(ssl, fd);
    std::string request;
    if (SSL_accept(ssl) == 1) {
        char buffer[4096];
        size_t headEnd = std::string::npos;
        while (headEnd == std::string::npos && request.size() < 65536) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
            headEnd = request.find("\r\n\r\n");
        }
        if (headEnd != std::string::npos) {
            std::istringstream line(request.substr(0, request.find("\r\n")));
            std::string method, path;
            line >> method >> path;
            size_t length = 0;
            const size_t field = request.find("\r\nContent-Length:");
            if (field != std::string::npos && field < headEnd)
                length = std::strtoul(request.c_str() + field + 17, nullptr, 10);
            std::string body = request.substr(headEnd + 4);
            while (body.size() < length && body.size() < (1u << 20)) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) break;
                body.append(buffer, static_cast<size_t>(n));
            }
            Answer(ssl, fd, method, path, body);
        }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
}

void CWebPages::Answer(SSL* ssl, int fd, const std::string& method, const std::string& path, const std::string& body) {
    unsigned a = 0, b = 0;
    if (method == "POST" && path == "/echo") {
        WriteAll(ssl, WithLength(200, body));
    } else if (path == "/text") {
        WriteAll(ssl, WithLength(200, "a\r\nb\n\nc"));
    } else if (std::sscanf(path.c_str(), "/status/%u", &a) == 1 && a >= 100 && a <= 599) {
        WriteAll(ssl, WithLength(static_cast<int>(a), "status " + std::to_string(a) + "\n"));
    } else if (path == "/nolength") {
        WriteAll(ssl, Head(200, "") + "one\ntwo\n");
    } else if (path == "/chunked") {
        WriteAll(ssl, Head(200, "Transfer-Encoding: chunked\r\n") + "4\r\none\n\r\n4\r\ntwo\n\r\n0\r\n\r\n");
    } else if (path == "/empty") {
        WriteAll(ssl, WithLength(200, ""));
    } else if (std::sscanf(path.c_str(), "/short/%u/%u", &a, &b) == 2 && b <= a && a <= (64u << 20)) {
        WriteAll(ssl, Head(200, "Content-Length: " + std::to_string(a) + "\r\n") + Pattern(b));
    } else if (std::sscanf(path.c_str(), "/bytes/%u", &a) == 1 && a <= (64u << 20)) {
        WriteAll(ssl, WithLength(200, Pattern(a)));
    } else if (!m_site.empty() && path.rfind("/latestversion.aspx?", 0) == 0) {
        AnswerFromSite(ssl, "latestversion", path.substr(path.find('?') + 1));
    } else if (!m_site.empty() && path.rfind("/dnsserver.aspx?", 0) == 0) {
        AnswerFromSite(ssl, "dnsserver", path.substr(path.find('?') + 1));
    } else if (!m_site.empty() && path.rfind("/applicationcrash.aspx?", 0) == 0) {
        AnswerFromSite(ssl, "applicationcrash", path.substr(path.find('?') + 1), false);
    } else if (!m_site.empty() && path.rfind("/banner/banner.aspx?", 0) == 0) {
        AnswerFromSite(ssl, "banner", path.substr(path.find('?') + 1));
    } else if (!m_site.empty() && path.rfind("/config.aspx?", 0) == 0) {
        std::ifstream page(m_site + "/config.txt", std::ios::binary);
        std::ostringstream text;
        text << page.rdbuf();
        WriteAll(ssl, page ? WithLength(200, text.str()) : WithLength(404, "not found\n"));
    } else if (!m_site.empty() && path.rfind("/update/", 0) == 0 && path.size() > 8 &&
               path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_", 8) ==
                   std::string::npos &&
               path.find("..") == std::string::npos) {
        std::ifstream file(m_site + "/" + path.substr(8), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        WriteAll(ssl, file ? WithLength(200, bytes.str()) : WithLength(404, "not found\n"));
    } else if (path == "/hold") {
        WriteAll(ssl, Head(200, "Content-Length: 100\r\n") + "first\n");
        // Until the client goes or the service ends.
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) >= 0 && fds[1].revents == 0) {
            char scrap[256];
            if (SSL_read(ssl, scrap, sizeof scrap) <= 0) break;
        }
    } else {
        WriteAll(ssl, WithLength(404, "not found\n"));
    }
}

void CWebPages::AnswerFromSite(SSL* ssl, const std::string& name, const std::string& query, bool required) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::ofstream(m_site + "/" + name + ".requests", std::ios::app) << query << "\n";
    }
    std::ifstream page(m_site + "/" + name + ".txt", std::ios::binary);
    if (!page) {
        WriteAll(ssl, required ? WithLength(404, "not found\n") : WithLength(200, ""));
        return;
    }
    std::ostringstream text;
    text << page.rdbuf();
    WriteAll(ssl, WithLength(200, text.str()));
}

}  // namespace testservice

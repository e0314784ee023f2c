#pragma once
// The TLS provider of the framework connections: OpenSSL, and where its
// certificates come from.
//
// Certificate store: a folder of PEM files stands for the user's personal
// certificate store. Each "*.pem" file holds a certificate, optionally the
// certificates of its chain behind it, and its private key, either in the
// same file or in a file of the same name ending in ".key". A certificate is
// found by name: the first file (in the order of the file names) whose
// certificate's subject contains the name, compared without case.
//
// Trust: the peers' certificates are checked against the CA certificates of
// the trust file (PEM), or the system's trust store when no file is set
// (SSL_CERT_FILE and SSL_CERT_DIR move that one).
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Connections {

struct CTlsSettings {
    std::string m_certificateFolder;  // the certificate store (empty: none)
    std::string m_trustFile;          // trusted CA certificates (empty: the system's)
};

namespace _Private::Tls {

struct TFree {
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
    void operator()(SSL* p) const { SSL_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, TFree>;
using SslPtr = std::unique_ptr<SSL, TFree>;
using X509Ptr = std::unique_ptr<X509, TFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, TFree>;
using StorePtr = std::unique_ptr<X509_STORE, TFree>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, TFree>;
using ChainPtr = std::unique_ptr<STACK_OF(X509), TFree>;

// A certificate of the store with its key and chain.
struct TCredential {
    X509Ptr m_certificate;
    KeyPtr m_key;
    ChainPtr m_chain;
    std::string m_file;
};

// The text of OpenSSL's latest error on this thread (the queue is emptied),
// or `fallback` when there is none.
std::string TakeOpenSslError(const std::string& fallback);

// The certificate's subject, one line ("CN=name,O=org").
std::string SubjectText(X509* certificate);

// The first certificate of `folder` whose subject contains `name`.
bool FindCertificate(const std::string& folder, const std::string& name, TCredential& credential,
                     std::string& errorText);

// Puts the certificate, its key and its chain into `ctx`.
bool UseCredential(SSL_CTX* ctx, const TCredential& credential, std::string& errorText);
bool UseCredential(SSL* ssl, const TCredential& credential, std::string& errorText);

// A new TLS context of `method` (null when none can be made). The first one
// loads the library with its error texts: a program that never speaks TLS
// keeps neither.
SSL_CTX* NewContext(const SSL_METHOD* method);

// Makes `ctx` trust what the settings say.
bool LoadTrust(SSL_CTX* ctx, const CTlsSettings& settings, std::string& errorText);

// Checks the certificate and its chain against the trust of the settings
// (validity period included).
bool VerifyCertificate(const TCredential& credential, const CTlsSettings& settings, std::string& errorText);

// The reason a handshake failed: the certificate check's when that failed,
// else OpenSSL's error, else `fallback`.
std::string HandshakeErrorText(SSL* ssl, const std::string& fallback);

// True for a dotted IPv4 or an IPv6 literal.
bool IsAddressLiteral(const std::string& name);

// Sets what the peer's certificate must name: a host name or an address.
bool SetExpectedPeerName(SSL* ssl, const std::string& name);

}  // namespace _Private::Tls

class CTlsProvider {
public:
    static CTlsProvider& GetInstance();

    CTlsProvider() = default;
    CTlsProvider(const CTlsProvider&) = delete;
    CTlsProvider& operator=(const CTlsProvider&) = delete;

    // Set before the framework starts (the composition does); read when a
    // TLS layer makes credentials.
    void SetSettings(const CTlsSettings& settings);
    CTlsSettings GetSettings();

    // Loads the TLS library and checks the trust of the settings; false
    // (with a reason in GetErrorText) when either fails.
    bool Init();
    bool IsLoaded();
    std::string GetErrorText();

private:
    platform::Mutex m_lock;
    CTlsSettings m_settings GUARDED_BY(m_lock);
    bool m_loaded GUARDED_BY(m_lock) = false;
    std::string m_errorText GUARDED_BY(m_lock);
};

}  // namespace Tav::Ng::Connections

/*
 * Reads certificates and keys from a folder of PEM files, puts them on OpenSSL contexts or
 * sessions, and turns OpenSSL failures into readable text. A caller finds a credential by name,
 * may check it against the trust, and then installs it on a context it has made. Helpers that can
 * fail return false and mostly leave a reason in the caller's string, draining OpenSSL's
 * per-thread error queue so that an old error is not blamed for a later failure. The provider
 * singleton at the end keeps the settings, and the outcome of a trial load, under its own lock.
 */
#include "framework/connections/tls/TlsProvider.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/text/Case.h"

namespace Tav::Ng::Connections {

namespace _Private::Tls {

namespace {

namespace fs = std::filesystem;

struct TBioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using BioPtr = std::unique_ptr<BIO, TBioFree>;

bool ReadFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

// The BIO reads straight from the string's memory without copying it, so `bytes` must stay alive
// and unchanged for as long as the BIO is used.
BioPtr MemoryBio(const std::string& bytes) {
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// The certificates of a PEM text, the first one first.
std::vector<X509Ptr> ReadCertificates(const std::string& pem) {
    std::vector<X509Ptr> certificates;
    BioPtr bio = MemoryBio(pem);
    while (bio) {
        // Blocks of other types, such as a private key, are skipped, so key and certificates may
        // share a file in either order. A block that cannot be read ends the loop like the end of
        // the text does, and the certificates before it are kept.
        X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (certificate == nullptr) break;
        certificates.emplace_back(certificate);
    }
    ERR_clear_error();  // the end of the text
    return certificates;
}

KeyPtr ReadKey(const std::string& pem) {
    BioPtr bio = MemoryBio(pem);
    KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A text without a key leaves an error in the queue, which TakeOpenSslError would later report
    // as the cause of something else.
    ERR_clear_error();
    return key;
}

}  // namespace

std::string TakeOpenSslError(const std::string& fallback) {
    unsigned long code = ERR_get_error();
    if (code == 0) return fallback;
    // The first error is the cause; the rest only say where it went.
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    // Null when OpenSSL has no text for the reason; the formatted code then stands in for it.
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? std::string(reason) : std::string(text);
}

std::string SubjectText(X509* certificate) {
    std::string text;
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || certificate == nullptr) return text;
    // Without the ESC_MSB flag, letters beyond ASCII stay as UTF-8 bytes. With it, an "é" would
    // come out as \C3\A9 and a store name containing that letter would not match.
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The memory belongs to the BIO and goes away with it, hence the copy.
    if (size > 0) text.assign(data, static_cast<size_t>(size));
    return text;
}

bool FindCertificate(const std::string& folder, const std::string& name, TCredential& credential,
                     std::string& errorText) {
    if (folder.empty()) {
        errorText = "no certificate store is set";
        return false;
    }
    std::error_code failure;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure))
        if (it->path().extension() == ".pem") files.push_back(it->path());
    if (failure) {
        errorText = "the certificate store " + folder + " cannot be read: " + failure.message();
        return false;
    }
    // Directory order is unspecified; sorting makes the same file win each time when several
    // match.
    std::sort(files.begin(), files.end());
    const std::string wanted = platform::text::FoldCase(name);
    for (const fs::path& file : files) {
        std::string pem;
        if (!ReadFile(file, pem)) continue;
        std::vector<X509Ptr> certificates = ReadCertificates(pem);
        if (certificates.empty()) continue;
        // The name may match any part of the first certificate's subject, ignoring case: "server"
        // finds "CN=Server1,O=Plant". Certificates further down the file are not searched.
        if (platform::text::FoldCase(SubjectText(certificates[0].get())).find(wanted) == std::string::npos) continue;
        KeyPtr key = ReadKey(pem);
        if (!key) {
            // A key missing from the PEM file is looked for beside it: a.pem leads to a.key. If
            // that fails too, the search ends with an error instead of trying the next match.
            fs::path keyFile = file;
            keyFile.replace_extension(".key");
            std::string keyPem;
            if (ReadFile(keyFile, keyPem)) key = ReadKey(keyPem);
        }
        if (!key) {
            errorText = "the certificate " + file.string() + " has no private key";
            return false;
        }
        credential.m_chain.reset(sk_X509_new_null());
        // Certificates after the first form the chain. The stack takes over the pointer without a
        // new reference, so ownership is released only after a successful push; otherwise the
        // vector still frees the certificate.
        for (size_t i = 1; i < certificates.size(); ++i)
            if (credential.m_chain && sk_X509_push(credential.m_chain.get(), certificates[i].get()) > 0)
                certificates[i].release();
        credential.m_certificate = std::move(certificates[0]);
        credential.m_key = std::move(key);
        credential.m_file = file.string();
        return true;
    }
    errorText = "no certificate for \"" + name + "\" in the certificate store";
    return false;
}

// Fails when the key does not belong to the certificate. The final 1 lets the call replace a
// certificate already set. OpenSSL takes its own references, so the credential may be freed
// afterwards.
bool UseCredential(SSL_CTX* ctx, const TCredential& credential, std::string& errorText) {
    if (SSL_CTX_use_cert_and_key(ctx, credential.m_certificate.get(), credential.m_key.get(), credential.m_chain.get(),
                                 1) != 1) {
        errorText = TakeOpenSslError("the certificate and its key do not go together");
        return false;
    }
    return true;
}

bool UseCredential(SSL* ssl, const TCredential& credential, std::string& errorText) {
    if (SSL_use_cert_and_key(ssl, credential.m_certificate.get(), credential.m_key.get(), credential.m_chain.get(),
                             1) != 1) {
        errorText = TakeOpenSslError("the certificate and its key do not go together");
        return false;
    }
    return true;
}

SSL_CTX* NewContext(const SSL_METHOD* method) {
    // Runs once, even with several threads arriving together, and its result is kept: after a
    // failure, later calls return null as well. The loaded strings are what give TakeOpenSslError
    // its reason texts.
    static const bool loaded =
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) == 1;
    return loaded ? SSL_CTX_new(method) : nullptr;
}

bool LoadTrust(SSL_CTX* ctx, const CTlsSettings& settings, std::string& errorText) {
    // An empty trust file selects OpenSSL's default locations.
    const bool loaded = settings.m_trustFile.empty()
                            ? SSL_CTX_set_default_verify_paths(ctx) == 1
                            : SSL_CTX_load_verify_locations(ctx, settings.m_trustFile.c_str(), nullptr) == 1;
    if (!loaded) {
        errorText = TakeOpenSslError("the trusted certificates cannot be loaded") +
                    (settings.m_trustFile.empty() ? "" : " (" + settings.m_trustFile + ")");
        return false;
    }
    return true;
}

bool VerifyCertificate(const TCredential& credential, const CTlsSettings& settings, std::string& errorText) {
    SslCtxPtr ctx(NewContext(TLS_method()));
    if (!ctx || !LoadTrust(ctx.get(), settings, errorText)) return false;
    // Declared after `ctx` so that it is destroyed first, since it borrows that context's store.
    // The credential's chain is passed as untrusted: it helps to build the path to a trusted
    // certificate but vouches for nothing itself.
    StoreCtxPtr check(X509_STORE_CTX_new());
    if (!check || X509_STORE_CTX_init(check.get(), SSL_CTX_get_cert_store(ctx.get()), credential.m_certificate.get(),
                                      credential.m_chain.get()) != 1) {
        errorText = TakeOpenSslError("the certificate cannot be checked");
        return false;
    }
    if (X509_verify_cert(check.get()) != 1) {
        errorText = std::string("certificate verify failed: ") +
                    X509_verify_cert_error_string(X509_STORE_CTX_get_error(check.get()));
        ERR_clear_error();
        return false;
    }
    return true;
}

std::string HandshakeErrorText(SSL* ssl, const std::string& fallback) {
    const long verify = ssl != nullptr ? SSL_get_verify_result(ssl) : X509_V_OK;
    // The verify result is asked first because it is more specific than the queue, for example
    // "certificate verify failed: certificate has expired".
    if (verify != X509_V_OK) {
        ERR_clear_error();
        return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
    }
    return TakeOpenSslError(fallback);
}

bool IsAddressLiteral(const std::string& name) {
    // Large enough for both families; just the return value matters, the parsed address is
    // dropped.
    in6_addr address{};
    return inet_pton(AF_INET, name.c_str(), &address) == 1 || inet_pton(AF_INET6, name.c_str(), &address) == 1;
}

// Must be called before the handshake starts. An address is compared with the certificate's IP
// entries and is not announced, as SNI carries host names only.
bool SetExpectedPeerName(SSL* ssl, const std::string& name) {
    if (IsAddressLiteral(name)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) == 1;
    // Host names are also announced to the server (SNI).
    return SSL_set1_host(ssl, name.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, name.c_str()) == 1;
}

}  // namespace _Private::Tls

CTlsProvider& CTlsProvider::GetInstance() {
    static CTlsProvider instance;
    return instance;
}

// Does not touch the loaded flag or error text; those describe the settings of the last Init until
// it runs again.
void CTlsProvider::SetSettings(const CTlsSettings& settings) {
    platform::MutexLock guard(m_lock);
    m_settings = settings;
}

// Returns a copy, so the caller can use it after the lock is released.
CTlsSettings CTlsProvider::GetSettings() {
    platform::MutexLock guard(m_lock);
    return m_settings;
}

bool CTlsProvider::Init() {
    platform::MutexLock guard(m_lock);
    // Cleared first so that each early return below leaves the provider not loaded, even if an
    // earlier Init succeeded.
    m_loaded = false;
    m_errorText.clear();
    // A trial context, freed on return: it shows that the library works and the trust can be
    // loaded, and none of it is kept.
    _Private::Tls::SslCtxPtr ctx(_Private::Tls::NewContext(TLS_method()));
    if (!ctx) {
        m_errorText = _Private::Tls::TakeOpenSslError("the TLS library cannot make a context");
        return false;
    }
    if (!_Private::Tls::LoadTrust(ctx.get(), m_settings, m_errorText)) return false;
    m_loaded = true;
    return true;
}

bool CTlsProvider::IsLoaded() {
    platform::MutexLock guard(m_lock);
    return m_loaded;
}

std::string CTlsProvider::GetErrorText() {
    platform::MutexLock guard(m_lock);
    return m_errorText;
}

}  // namespace Tav::Ng::Connections

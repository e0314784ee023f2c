#include "protocol/crypto/ProductInfo.h"

#include <cstdarg>
#include <mutex>
#include <vector>

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/utilities/Utilities.h"

// The service's domain, set by the build; a reserved name until it is.
#ifndef TALMO_PRODUCT_DOMAIN
#define TALMO_PRODUCT_DOMAIN "talmo.example"
#endif

namespace {

// Host labels of the sites.
constexpr const char* kClientHost = "client";
constexpr const char* kCommonHost = "common";
constexpr const char* kWebsiteHost = "www";
constexpr const char* kSecureWebsiteHost = "secure";
constexpr const char* kVersionsHost = "versions";

constexpr int32_t kLabelId = 100;
constexpr int32_t kBrandId = 645;
constexpr int32_t kZelProductNumber = 175;

std::string Address(const char* scheme, const char* host) {
    return std::string(scheme) + "://" + host + "." + GetProductDomain();
}

std::string FormatAfter(const std::string& base, const char* format, va_list args) {
    std::vector<char> buffer(256);
    Tav::Ng::LogTrace::FormatInto(buffer, format, args);
    return base + buffer.data();
}

std::mutex g_cachedNameLock;
std::string g_cachedProductName;  // guarded by g_cachedNameLock

}  // namespace

std::string CFileVersion::GetCompanyName() { return TALMO_COMPANY_NAME; }
std::string CFileVersion::GetProductName() { return TALMO_PRODUCT_NAME; }

std::string GetProductDomain() {
    static const std::string domain = TALMO_PRODUCT_DOMAIN;
    return domain;
}

std::string GetCompanyName() {
    static const std::string name = CFileVersion::GetCompanyName();
    return name;
}

std::string GetProductName(bool reload) {
    static const std::string name = CFileVersion::GetProductName();
    return reload ? CFileVersion::GetProductName() : name;
}

std::string GetCachedProductName() {
    std::lock_guard<std::mutex> lock(g_cachedNameLock);
    if (g_cachedProductName.empty()) g_cachedProductName = CFileVersion::GetProductName();
    return g_cachedProductName;
}

bool SetCachedProductName(const std::string& name) {
    if (name.empty()) return false;
    std::lock_guard<std::mutex> lock(g_cachedNameLock);
    g_cachedProductName = name;
    return true;
}

std::string GetClientUrl() {
    static const std::string url = Address("http", kClientHost);
    return url;
}

std::string GetCommonUrl() {
    static const std::string url = Address("http", kCommonHost);
    return url;
}

std::string FormatCommonUrl(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string url = FormatAfter(GetCommonUrl(), format, args);
    va_end(args);
    return url;
}

std::string GetWebsiteUrl() { return Address("http", kWebsiteHost); }

std::string FormatWebsiteUrl(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string url = FormatAfter(GetWebsiteUrl(), format, args);
    va_end(args);
    return url;
}

std::string GetErrorsPageUrl() { return GetWebsiteUrl() + "/errors/default.php"; }

std::string GetAutoLogonUrl() {
    static const std::string url = Address("https", kSecureWebsiteHost) + "/myaccount/autologon.php";
    return url;
}

std::string FormatAutoLogonUrl(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string url = FormatAfter(GetAutoLogonUrl(), format, args);
    va_end(args);
    return url;
}

std::string GetProductDomainWithPrefix() { return Address("http", kVersionsHost); }

uint32_t GetRandomRefreshDelayMs() {
    constexpr uint32_t kFirst = 3600, kLast = 86399;
    const uint32_t draw = static_cast<uint32_t>(Tav::Ng::GetRandom()) * (Tav::Ng::kRandomMax + 1u) +
                          static_cast<uint32_t>(Tav::Ng::GetRandom());
    return (kFirst + draw % (kLast - kFirst + 1)) * 1000u;
}

int32_t GetLabelId() { return kLabelId; }
int32_t GetBrandId() { return kBrandId; }
int32_t GetZelProductNumber() { return kZelProductNumber; }

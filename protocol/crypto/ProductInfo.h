#pragma once
// What build this is and where the service's web sites are. Texts are filled
// on first use (safe when two threads ask at once) and returned as copies.
//
// Each site's address is "<scheme>://<host label>.<product domain>" with no
// trailing slash; the product domain and the host labels are settings of the
// build (TALMO_PRODUCT_DOMAIN; see ProductInfo.cpp for the labels).
#include <cstdint>
#include <string>

std::string GetProductDomain();
std::string GetCompanyName();
// The product name; with `reload` a fresh reading that leaves the cached
// copy as it is.
std::string GetProductName(bool reload = false);
// A second product name: the product name unless SetCachedProductName set
// another (the service's company name, for the client style).
std::string GetCachedProductName();
// False, and nothing changes, for an empty text.
bool SetCachedProductName(const std::string& name);

std::string GetClientUrl();
std::string GetCommonUrl();
std::string FormatCommonUrl(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string GetWebsiteUrl();
std::string FormatWebsiteUrl(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string GetErrorsPageUrl();
std::string GetAutoLogonUrl();
std::string FormatAutoLogonUrl(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The versions site's address.
std::string GetProductDomainWithPrefix();

// A whole number of seconds from 3600 to 86399, in milliseconds; a new
// draw on every call.
uint32_t GetRandomRefreshDelayMs();

int32_t GetLabelId();
int32_t GetBrandId();
int32_t GetZelProductNumber();

// The program's own version information.
class CFileVersion {
public:
    static std::string GetCompanyName();
    static std::string GetProductName();
};

#pragma once
// The version of a program file. Our own executable carries the version of
// the build ("ProductVersion", "FileVersion", "ProductName", "CompanyName");
// other files carry none here, so loading them fails as for a file without
// a version resource. Every failure keeps the name of the step that failed
// and the system's error code for the error reports and the version check.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/shell/VersionNumber.h"

namespace ui::shell {

class CFileVersion {
public:
    // Loads the running executable's version.
    CFileVersion();
    explicit CFileVersion(const std::string& path);
    virtual ~CFileVersion() = default;

    // An empty path means the running executable.
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_block.has_value(); }
    void Release();

    // Reads the value; `translation` 0 means the file's own
    // (language << 16 | code page).
    bool QueryString(std::string& value, std::string_view name, uint32_t translation = 0);
    std::string GetString(std::string_view name, uint32_t translation = 0);
    bool GetProductVersionText(std::string& text) { return QueryString(text, "ProductVersion"); }
    // "ProductVersion" / "FileVersion" read as "%d.%d build %d".
    bool GetProductVersion(int32_t& major, int32_t& minor, int32_t& build);
    bool GetFileVersion(int32_t& major, int32_t& minor, int32_t& build);
    bool GetProductVersionNumber(CVersionNumber& number);
    bool GetFileVersionNumber(CVersionNumber& number);
    // "%u,%u,%u,%u" of the four parts; empty when nothing is loaded.
    std::string GetFixedFileVersionText() const;
    std::string GetFixedProductVersionText() const { return GetFixedFileVersionText(); }

    // Last write of the file in seconds since 1970; 0 when unknown.
    int64_t GetFileTime() const { return m_fileTime; }
    uint32_t GetTranslation() const { return m_translation; }
    void GetLastError(std::string& text, uint32_t& code) const {
        text = m_errorText;
        code = m_errorCode;
    }

private:
    bool ParseBuildForm(std::string_view name, const char* step, int32_t& major, int32_t& minor, int32_t& build);
    void Fail(std::string text, uint32_t code);

    std::optional<std::map<std::string, std::string>> m_block;
    uint32_t m_translation = 0;
    int64_t m_fileTime = 0;
    std::string m_errorText;
    uint32_t m_errorCode = 0;
};

// The running executable's version, loaded once.
class CFileVersionST : public CFileVersion {
public:
    static CFileVersionST& GetInstance();

private:
    CFileVersionST() = default;
};

}  // namespace ui::shell

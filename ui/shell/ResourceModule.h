#pragma once
// A resource module: a set of resources read from a module of their own
// (language and resource files), found by numeric id and type and listed.
//
// Here a module is a folder that holds one sub-folder per resource type
// and one file per resource in it, each named by its number ("6/1234") or
// its name ("PNG/SPLASH"). Loading a module never runs code. Only plain
// files and folders directly in the module count (no links, no hidden
// names), so a module can't reach files outside itself.
#include <cstdint>
#include <string>
#include <vector>

namespace ui::shell {

struct __ResInfo {
    int32_t namedType = 0;  // 1 when the type is a name, 0 for a number
    std::string name;       // the resource's name or number ("%u")
    std::string type;       // the type's name or number ("%u")
    std::string extra;      // empty
};

class CRes {
public:
    CRes() = default;
    explicit CRes(std::string modulePath) : m_modulePath(std::move(modulePath)) {}
    virtual ~CRes() { FreeModule(); }
    CRes(const CRes&) = delete;
    CRes& operator=(const CRes&) = delete;

    void SetModulePath(std::string path) { m_modulePath = std::move(path); }
    const std::string& GetModulePath() const { return m_modulePath; }

    // Frees a loaded module, then opens the module path; true when it is a
    // module folder.
    bool LoadModule();
    void FreeModule();
    bool IsLoaded() const { return m_loaded; }
    // False without a module; true when the resource exists (kept as found).
    bool FindResource(uint16_t id, uint32_t type);
    bool FindResource(uint16_t id, const std::string& type);
    // Reads the found resource; true while a loaded resource is held.
    bool LoadResource();
    // The loaded resource's bytes (null when none); valid until the next
    // load or until the module is freed.
    const void* LockResource();
    size_t GetResourceSize() const { return m_data.size(); }
    // The loaded resource's handle: its file, empty when none.
    const std::string& GetResourceHandle() const { return m_loadedPath; }
    // Appends one entry per resource of the module to the list; false
    // without a module.
    bool EnumResources();
    const std::vector<__ResInfo>& GetResourceList() const { return m_list; }

private:
    std::string m_modulePath;
    std::vector<__ResInfo> m_list;
    bool m_loaded = false;
    std::string m_foundPath;
    std::string m_loadedPath;
    std::vector<char> m_data;
};

}  // namespace ui::shell

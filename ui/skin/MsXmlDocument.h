#pragma once
// An XML document for the skinned dialogs: loaded from a string or a file,
// then walked once, depth first, reporting every node and every attribute
// to a callback.
#include <cstdint>
#include <memory>
#include <string>

namespace pugi {
class xml_document;
}

namespace ui::skin {

class CMsXmlDocument {
public:
    // Deepest element nesting accepted; deeper documents fail to load.
    static constexpr int kMaxDepth = 256;

    enum Event : int32_t { kNodeStart = 0, kAttribute = 1, kEndOfDocument = 2 };
    // user data, event, path, node name, parent id, attribute name,
    // attribute value, pass-through byte.
    using Callback = void (*)(void* userData, int32_t event, std::string path, std::string nodeName,
                              std::string parentId, std::string attributeName, std::string attributeValue,
                              uint8_t passThrough);

    CMsXmlDocument();
    ~CMsXmlDocument();
    CMsXmlDocument(const CMsXmlDocument&) = delete;
    CMsXmlDocument& operator=(const CMsXmlDocument&) = delete;

    bool Create();
    void Release();
    bool LoadXml(const std::string& text);
    bool LoadFile(const std::string& path);
    void Walk(void* userData, Callback callback, uint8_t passThrough);

    // The text describing why the last load failed (empty after success).
    const std::string& GetLastError() const { return m_lastError; }

private:
    void WalkNode(const void* node, const std::string& path, const std::string& parentId, uint8_t passThrough,
                  int depth);

    bool m_created = false;
    std::unique_ptr<pugi::xml_document> m_document;
    Callback m_callback = nullptr;
    void* m_userData = nullptr;
    std::string m_lastError;
};

}  // namespace ui::skin

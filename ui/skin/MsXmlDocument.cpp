#include "ui/skin/MsXmlDocument.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/text/Case.h"
#include "platform/text/Escape.h"
#include "platform/text/Format.h"
#include "ui/skin/SkinArchive.h"
#include "ui/skin/SkinFiles.h"
#include "ui/skin/XmlLimits.h"

namespace ui::skin {

bool WithinDepth(const pugi::xml_node& document, int maxDepth) {
    // Depth-first over the tree with the parent links: no stack at all.
    int depth = 0;
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element && depth >= maxDepth) return false;
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node == document) return true;
        }
        if (node) node = node.next_sibling();
    }
    return true;
}

std::string DescribeParseError(const pugi::xml_parse_result& result, std::string_view text) {
    // Line and position in the line (both from 1) of the offset, and the
    // line itself as the source text.
    const size_t offset = std::min(static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), text.size());
    const size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const size_t from = lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1;
    const size_t lineEnd = std::min(text.find('\n', from), text.size());
    int line = 1;
    for (size_t i = 0; i < from; ++i) line += text[i] == '\n' ? 1 : 0;
    const std::string source(text.substr(from, std::min<size_t>(lineEnd - from, 200)));
    return platform::text::Format("error: %d\nline: %d\nlinepos: %d\nfilepos: %lld\nreason: %s\nurl: %s\nsrctext: %s",
                                  static_cast<int>(result.status), line, static_cast<int>(offset - from) + 1,
                                  static_cast<long long>(offset), result.description(), "",
                                  platform::text::EscapeForDisplay(source).c_str());
}

bool LoadSkinText(pugi::xml_document& document, const std::string& text, std::string& error) {
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), kSkinParseOptions, pugi::encoding_utf8);
    if (!result) {
        error = "Error loading XML:\n\n" + DescribeParseError(result, text);
        document.reset();
        return false;
    }
    if (!WithinDepth(document, CMsXmlDocument::kMaxDepth)) {
        error = "Error loading XML: elements nested too deeply";
        document.reset();
        return false;
    }
    return true;
}

CMsXmlDocument::CMsXmlDocument() = default;
CMsXmlDocument::~CMsXmlDocument() { Release(); }

bool CMsXmlDocument::Create() {
    m_document = std::make_unique<pugi::xml_document>();
    m_created = true;
    return true;
}

void CMsXmlDocument::Release() {
    m_document.reset();
    m_created = false;
}

bool CMsXmlDocument::LoadXml(const std::string& text) {
    m_lastError.clear();
    if (!Create()) {
        m_lastError = "Error loading XML: ";
        return false;
    }
    return LoadSkinText(*m_document, text, m_lastError);
}

bool CMsXmlDocument::LoadFile(const std::string& path) {
    m_lastError.clear();
    if (!Create()) return false;
    std::string text;
    if (!ReadSkinFile(path, CSkinArchive::kMaxItemSize, text)) {
        m_lastError = "Error loading XML file: " + path;
        return false;
    }
    if (LoadSkinText(*m_document, text, m_lastError)) return true;
    m_lastError.replace(0, std::string("Error loading XML").size(), "Error loading XML file");
    return false;
}

void CMsXmlDocument::Walk(void* userData, Callback callback, uint8_t passThrough) {
    m_callback = callback;
    m_userData = userData;
    if (callback == nullptr || !m_document) return;
    const pugi::xml_node root = m_document->document_element();
    if (!root) return;  // nothing loaded: no events
    WalkNode(&root, {}, {}, passThrough, 0);
    m_callback(m_userData, kEndOfDocument, {}, {}, {}, {}, {}, passThrough);
}

void CMsXmlDocument::WalkNode(const void* nodePointer, const std::string& path, const std::string& parentId,
                              uint8_t passThrough, int depth) {
    const pugi::xml_node node = *static_cast<const pugi::xml_node*>(nodePointer);
    std::string name;
    switch (node.type()) {
        case pugi::node_pcdata:
            name = "#text";
            break;
        case pugi::node_cdata:
            name = "#cdata-section";
            break;
        case pugi::node_comment:
            name = "#comment";
            break;
        case pugi::node_element:
            name = node.name();
            break;
        default:
            return;  // processing instructions and declarations are not skin nodes
    }
    m_callback(m_userData, kNodeStart, path, name, parentId, {}, {}, passThrough);
    if (node.type() != pugi::node_element) return;
    const std::string extended = path.empty() ? name : path + "\\" + name;
    std::string ownId;
    for (const pugi::xml_attribute& a : node.attributes()) {
        if (platform::text::EqualsNoCase(a.name(), "id")) ownId = a.value();
        m_callback(m_userData, kAttribute, extended, name, parentId, a.name(), a.value(), passThrough);
    }
    // Loading refused deeper documents; the check keeps the walk bounded
    // whatever the tree.
    if (depth >= kMaxDepth) return;
    for (const pugi::xml_node& child : node.children()) WalkNode(&child, extended, ownId, passThrough, depth + 1);
}

}  // namespace ui::skin

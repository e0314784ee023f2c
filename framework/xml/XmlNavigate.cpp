// Moving through a document, finding elements and nodes, and reading names,
// attributes and text.
#include <cstring>

#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlText.h"

namespace Tav::Ng::Xml {

using _Private::Format;
using _Private::IsSpace;

namespace {

// Bytes that end a name read by ScanName; a token that starts on one is that byte alone.
bool StopsName(unsigned char c) { return _Private::HasClass(c, _Private::kClassStopsName); }

// Bytes that end an attribute token outside a value; a token that starts on one is that byte alone.
bool StopsAttributeToken(unsigned char c) { return _Private::HasClass(c, _Private::kClassStopsAttribute); }

}  // namespace

bool CXmlDocument::ScanName(ScanCursor& cursor) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(cursor.text);
    int32_t i = cursor.next;
    while (IsSpace(t[i])) ++i;
    if (!t[i]) return false;
    cursor.tokenStart = i;
    if (StopsName(t[i])) {
        ++i;
    } else {
        while (t[i] && !StopsName(t[i])) ++i;
    }
    cursor.tokenEnd = i - 1;
    cursor.next = i;
    return true;
}

int32_t CXmlDocument::LastChild(int32_t parent) const {
    const int32_t first = R(parent).firstChild;
    return first ? R(first).prev : 0;
}

int32_t CXmlDocument::FindSibling(int32_t parent, int32_t after, const char* name) const {
    int32_t candidate = after ? R(after).next : R(parent).firstChild;
    if (!name || !*name) return candidate;
    const size_t length = strlen(name);
    ScanCursor cursor;
    cursor.text = m_strDoc.c_str();
    for (; candidate; candidate = R(candidate).next) {
        cursor.next = R(candidate).start + 1;
        if (ScanName(cursor) &&
            NameMatches(name, length, cursor.text + cursor.tokenStart, size_t(cursor.TokenLength()))) {
            return candidate;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Navigation

bool CXmlDocument::FindElement(const char* name) {
    const int32_t found = FindSibling(m_iPosParent, m_iPos, name);
    if (!found) return false;
    SetPosition(m_iPosParent, found, 0);
    return true;
}

bool CXmlDocument::FindChildElement(const char* name) {
    if (!m_iPos && !FindElement(nullptr)) return false;
    const int32_t found = FindSibling(m_iPos, m_iPosChild, name);
    if (!found) return false;
    SetPosition(m_iPosParent, m_iPos, found);
    return true;
}

bool CXmlDocument::EnterElement() {
    if (!m_iPos || m_nNodeType != MNT_ELEMENT) return false;
    SetPosition(m_iPos, m_iPosChild, 0);
    return true;
}

bool CXmlDocument::LeaveElement() {
    if (!m_iPosParent) return false;
    SetPosition(R(m_iPosParent).parent, m_iPosParent, m_iPos);
    return true;
}

void CXmlDocument::ResetCurrentPosition() { SetPosition(m_iPosParent, 0, 0); }

int CXmlDocument::FindNextNode(int typeMask) {
    const int32_t parent = m_iPosParent;
    int32_t passed = m_iPos;
    int32_t offset;
    if (!m_nNodeLength) {
        if (m_iPos) {
            offset = R(m_iPos).End();
        } else if (parent) {
            if (R(parent).IsEmptyElementTag()) return 0;
            offset = R(parent).ContentStart();
        } else {
            offset = 0;
        }
    } else {
        offset = m_nNodeOffset + m_nNodeLength;
    }
    // The index decides where the elements of the level are: a node never
    // runs into the next element or past the parent's content.
    const int32_t contentEnd = parent ? R(parent).End() - R(parent).EndTagLength() : int32_t(m_strDoc.size());
    int32_t element = passed ? R(passed).next : R(parent).firstChild;

    ScanCursor cursor;
    cursor.text = m_strDoc.c_str();
    cursor.next = offset;
    NodeInfo node;
    for (;;) {
        if (cursor.next >= contentEnd) return 0;
        if (element && cursor.next >= R(element).start) {
            if (!typeMask || (typeMask & MNT_ELEMENT)) {
                SetPosition(parent, element, 0);
                return MNT_ELEMENT;
            }
            passed = element;
            if (R(element).End() > cursor.next) cursor.next = R(element).End();
            element = R(element).next;
            continue;
        }
        int type = ScanNode(cursor, node);
        if (type == -2) return 0;
        const int32_t limit = element && R(element).start < contentEnd ? R(element).start : contentEnd;
        if (node.start + node.length > limit) {
            node.length = limit - node.start;
            cursor.next = limit;
        }
        if (type == 0) {
            type = MNT_LONE_END_TAG;
        } else if (type == -1 || type == MNT_ELEMENT) {
            type = MNT_NODE_ERROR;  // a start tag that the index does not hold was refused by the parser
        }
        if (!typeMask || (type & typeMask)) {
            m_iPos = passed;
            m_iPosChild = 0;
            m_nNodeOffset = node.start;
            m_nNodeLength = node.length;
            m_nNodeType = type;
            return type;
        }
    }
}

bool CXmlDocument::SavePosition(const char* name) {
    if (!name) return false;
    if (!m_pSavedPositions) m_pSavedPositions = std::make_unique<std::vector<SavedPosition>[]>(kSavedPositionBuckets);
    unsigned sum = 0;
    for (const char* p = name; *p; ++p) sum += static_cast<unsigned char>(*p);
    std::vector<SavedPosition>& bucket = m_pSavedPositions[sum % kSavedPositionBuckets];

    SavedPosition entry;
    entry.name = name;
    if (m_iPosChild) {
        entry.index = m_iPosChild;
        entry.flags = kSavedChild;
    } else if (m_iPos) {
        entry.index = m_iPos;
        entry.flags = kSavedCurrent;
    } else {
        entry.index = m_iPosParent;
    }
    entry.flags |= kSavedUsed;
    for (SavedPosition& slot : bucket) {
        if (slot.name == entry.name) {
            slot = std::move(entry);
            return true;
        }
    }
    bucket.push_back(std::move(entry));
    return true;
}

bool CXmlDocument::RestorePosition(const char* name) {
    if (!name || !m_pSavedPositions) return false;
    unsigned sum = 0;
    for (const char* p = name; *p; ++p) sum += static_cast<unsigned char>(*p);
    for (const SavedPosition& slot : m_pSavedPositions[sum % kSavedPositionBuckets]) {
        if (!(slot.flags & kSavedUsed) || slot.name != name) continue;
        const int32_t i = slot.index;
        if (slot.flags & kSavedChild) {
            SetPosition(R(R(i).parent).parent, R(i).parent, i);
        } else if (slot.flags & kSavedCurrent) {
            SetPosition(R(i).parent, i, 0);
        } else {
            SetPosition(i, 0, 0);
        }
        return true;
    }
    return false;
}

void CXmlDocument::CheckSavedPositions() {
    if (!m_pSavedPositions) return;
    for (int b = 0; b < kSavedPositionBuckets; ++b) {
        std::vector<SavedPosition>& bucket = m_pSavedPositions[b];
        size_t kept = 0;
        for (size_t k = 0; k < bucket.size(); ++k) {
            if (R(bucket[k].index).Has(kFlagDeleted)) continue;
            if (kept != k) bucket[kept] = std::move(bucket[k]);
            ++kept;
        }
        bucket.resize(kept);
    }
}

// ---------------------------------------------------------------------------
// Reading

std::string CXmlDocument::GetElementName(int32_t index) const {
    if (!index) return {};
    ScanCursor cursor;
    cursor.text = m_strDoc.c_str();
    cursor.next = R(index).start + 1;
    if (!ScanName(cursor)) return {};
    return m_strDoc.substr(size_t(cursor.tokenStart), size_t(cursor.TokenLength()));
}

std::string CXmlDocument::GetElementData(int32_t index) const {
    if (index == m_iPos && m_nNodeLength) {
        auto inner = [&](int32_t open, int32_t close) -> std::string {
            const int32_t length = m_nNodeLength - open - close;
            if (length <= 0) return {};
            return m_strDoc.substr(size_t(m_nNodeOffset + open), size_t(length));
        };
        switch (m_nNodeType) {
            case MNT_COMMENT:
                return inner(4, 3);
            case MNT_PROCESSING_INSTRUCTION:
                return inner(2, 2);
            case MNT_CDATA_SECTION:
                return inner(9, 3);
            case MNT_TEXT:
                return DecodeText(m_strDoc.c_str() + m_nNodeOffset, m_nNodeLength);
            case MNT_LONE_END_TAG:
                return inner(2, 1);
            default:
                return inner(0, 0);
        }
    }
    if (!index) return {};
    const ElementRecord& r = R(index);
    if (r.firstChild || r.IsEmptyElementTag()) return {};
    const int32_t contentStart = r.ContentStart();
    const int32_t contentEnd = contentStart + r.ContentLength();
    if (contentEnd <= contentStart) return {};
    const char* text = m_strDoc.c_str();
    // Content without markup is its text.
    const size_t contentLength = size_t(contentEnd - contentStart);
    bool markup = false;
    if (contentLength <= 32) {
        for (size_t k = 0; k < contentLength && !markup; ++k) markup = text[contentStart + k] == '<';
    } else {
        markup = memchr(text + contentStart, '<', contentLength) != nullptr;
    }
    if (!markup) return DecodeText(text + contentStart, contentEnd - contentStart);
    std::string data;
    ScanCursor cursor;
    cursor.text = text;
    cursor.next = contentStart;
    NodeInfo node;
    while (cursor.next < contentEnd) {
        const int type = ScanNode(cursor, node);
        if (type == -2) break;
        int32_t end = node.start + node.length;
        if (end > contentEnd) end = contentEnd;
        if (type == MNT_TEXT) {
            data += DecodeText(text + node.start, end - node.start);
        } else if (type == MNT_CDATA_SECTION && node.length >= 12 && node.start + node.length <= contentEnd) {
            data.append(text + node.start + 9, size_t(node.length - 12));
        }
    }
    return data;
}

int32_t CXmlDocument::AttributeScanStart(int32_t index) const {
    if (index && m_nNodeType == MNT_ELEMENT) return R(index).start + 1;
    if (index == m_iPos && m_nNodeLength && m_nNodeType == MNT_PROCESSING_INSTRUCTION) return m_nNodeOffset + 2;
    return -1;
}

bool CXmlDocument::FindAttribute(ScanCursor& cursor, const char* name, int n, bool& hasValue) const {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(cursor.text);
    hasValue = false;
    // Reads the next token; false at the end of the text. A quoted token
    // keeps its quotes in the span.
    auto next = [&](bool value) {
        int32_t i = cursor.next;
        while (IsSpace(t[i])) ++i;
        if (!t[i]) return false;
        cursor.tokenStart = i;
        cursor.flags &= ~kTokenQuoted;
        const unsigned char c = t[i];
        if (c == '"' || c == '\'') {
            ++i;
            while (t[i] && t[i] != c) ++i;
            if (t[i]) ++i;
            cursor.flags |= kTokenQuoted;
        } else if (value) {
            ++i;
            if (c != '>') {
                while (t[i] && !IsSpace(t[i]) && t[i] != '>') ++i;
            }
        } else if (StopsAttributeToken(c)) {
            ++i;
        } else {
            while (t[i] && !StopsAttributeToken(t[i])) ++i;
        }
        cursor.tokenEnd = i - 1;
        cursor.next = i;
        return true;
    };
    auto endsTag = [&](bool value) {
        if (cursor.flags & kTokenQuoted) return false;
        const unsigned char c = t[cursor.tokenStart];
        return c == '>' || (!value && (c == '/' || c == '?'));
    };

    // The element name or target is not counted.
    cursor.afterPrevious = -1;
    if (!next(false)) return false;
    if (endsTag(false)) {
        cursor.afterPrevious = cursor.tokenStart;
        cursor.next = cursor.tokenStart;
        return false;
    }
    const size_t nameLength = name ? strlen(name) : 0;
    int32_t lastEnd = cursor.next;
    int count = 0;
    bool value = false;
    bool remembered = false;
    int32_t nameStart = 0, nameEnd = 0;
    auto returnName = [&]() {
        cursor.tokenStart = nameStart;
        cursor.tokenEnd = nameEnd;
        cursor.flags &= ~kTokenQuoted;
        hasValue = false;
        return true;
    };
    for (;;) {
        if (!next(value)) {
            // The text ended inside the tag: there is no place after the
            // last attribute.
            cursor.afterPrevious = -1;
            return false;
        }
        if (endsTag(value)) {
            cursor.next = cursor.tokenStart;
            if (remembered) return returnName();
            cursor.afterPrevious = lastEnd;
            return false;
        }
        if (!value && !(cursor.flags & kTokenQuoted) && t[cursor.tokenStart] == '=') {
            value = true;
            continue;
        }
        if (value) {
            value = false;
            lastEnd = cursor.next;
            if (remembered) {
                hasValue = true;
                return true;
            }
            continue;
        }
        // A name token.
        if (remembered) {
            cursor.next = cursor.tokenStart;
            return returnName();
        }
        if (name) {
            if (NameMatches(name, nameLength, cursor.text + cursor.tokenStart, size_t(cursor.TokenLength()))) {
                remembered = true;
                nameStart = cursor.tokenStart;
                nameEnd = cursor.tokenEnd;
                cursor.afterPrevious = lastEnd;
                cursor.spaceLength = cursor.tokenStart - lastEnd;
            }
        } else if (count == n) {
            hasValue = false;
            return true;
        }
        ++count;
        lastEnd = cursor.next;
    }
}

std::string CXmlDocument::GetAttribute(int32_t index, const char* name) const {
    const int32_t start = AttributeScanStart(index);
    if (start < 0 || !name) return {};
    ScanCursor cursor;
    cursor.text = m_strDoc.c_str();
    cursor.next = start;
    bool hasValue = false;
    if (!FindAttribute(cursor, name, -1, hasValue)) return {};
    int32_t from = cursor.tokenStart, to = cursor.tokenEnd + 1;
    if (cursor.flags & kTokenQuoted) {
        const char quote = m_strDoc[size_t(from)];
        ++from;
        if (to > from && m_strDoc[size_t(to - 1)] == quote) --to;
    }
    return DecodeText(m_strDoc.c_str() + from, to - from);
}

std::string CXmlDocument::GetAttributeName(int n) const {
    const int32_t start = AttributeScanStart(m_iPos);
    if (start < 0 || n < 0) return {};
    ScanCursor cursor;
    cursor.text = m_strDoc.c_str();
    cursor.next = start;
    bool hasValue = false;
    if (!FindAttribute(cursor, nullptr, n, hasValue)) return {};
    return m_strDoc.substr(size_t(cursor.tokenStart), size_t(cursor.TokenLength()));
}

std::string CXmlDocument::GetNodeName() const {
    if (m_nNodeLength) {
        // The name that follows the node's opening bytes, when it lies inside the node.
        auto nameAfter = [&](int skip) -> std::string {
            ScanCursor cursor;
            cursor.text = m_strDoc.c_str();
            cursor.next = m_nNodeOffset + 2;
            const int32_t end = m_nNodeOffset + m_nNodeLength;
            for (int k = 0; k <= skip; ++k) {
                if (!ScanName(cursor) || cursor.tokenEnd >= end) return {};
            }
            if (StopsName(static_cast<unsigned char>(m_strDoc[size_t(cursor.tokenStart)]))) return {};
            return m_strDoc.substr(size_t(cursor.tokenStart), size_t(cursor.TokenLength()));
        };
        switch (m_nNodeType) {
            case MNT_TEXT:
            case MNT_WHITESPACE:
                return "#text";
            case MNT_CDATA_SECTION:
                return "#cdata-section";
            case MNT_COMMENT:
                return "#comment";
            case MNT_PROCESSING_INSTRUCTION:
            case MNT_LONE_END_TAG:
                return nameAfter(0);
            case MNT_DOCUMENT_TYPE:
                return nameAfter(1);
            default:
                return {};
        }
    }
    return m_iPos ? GetElementName(m_iPos) : std::string();
}

std::string CXmlDocument::GetNodeTypeName(int type) {
    switch (type) {
        case MNT_ELEMENT:
            return "MNT_ELEMENT";
        case MNT_TEXT:
            return "MNT_TEXT";
        case MNT_WHITESPACE:
            return "MNT_WHITESPACE";
        case MNT_CDATA_SECTION:
            return "MNT_CDATA_SECTION";
        case MNT_PROCESSING_INSTRUCTION:
            return "MNT_PROCESSING_INSTRUCTION";
        case MNT_COMMENT:
            return "MNT_COMMENT";
        case MNT_DOCUMENT_TYPE:
            return "MNT_DOCUMENT_TYPE";
        case MNT_EXCLUDE_WHITESPACE:
            return "MNT_EXCLUDE_WHITESPACE";
        case MNT_LONE_END_TAG:
            return "MNT_LONE_END_TAG";
        case MNT_NODE_ERROR:
            return "MNT_NODE_ERROR";
        default:
            return "Unknown";
    }
}

std::string CXmlDocument::BuildPath(int32_t index) const {
    std::vector<std::string> parts;
    for (int32_t i = index; i; i = R(i).parent) {
        const std::string name = GetElementName(i);
        int k = 0;
        for (int32_t c = FindSibling(R(i).parent, 0, name.c_str()); c; c = FindSibling(R(i).parent, c, name.c_str())) {
            ++k;
            if (c == i) break;
        }
        parts.push_back(k >= 2 ? Format("/%s[%d]", name.c_str(), k) : "/" + name);
    }
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += *it;
    return path;
}

std::string CXmlDocument::GetElementPath() const { return m_iPos ? BuildPath(m_iPos) : std::string(); }

std::string CXmlDocument::GetChildPathOf(const char* name) const {
    if (!m_iPos) return {};
    return BuildPath(m_iPos) + "/" + (name ? name : "");
}

std::string CXmlDocument::GetAttributePathOf(const char* name, const char* attribute) const {
    if (!m_iPos) return {};
    return BuildPath(m_iPos) + "/" + (name ? name : "") + "@" + (attribute ? attribute : "");
}

std::string CXmlDocument::GetContentMarkup(int32_t index) const {
    if (!index) return {};
    const ElementRecord& r = R(index);
    if (r.ContentLength() <= 0) return {};
    return m_strDoc.substr(size_t(r.ContentStart()), size_t(r.ContentLength()));
}

std::string CXmlDocument::GetSubDocument(int32_t index) const {
    if (!index) return {};
    const ElementRecord& r = R(index);
    int32_t end = r.End();
    int32_t j = end;
    const char* t = m_strDoc.c_str();
    while (IsSpace(static_cast<unsigned char>(t[j]))) ++j;
    if (t[j] == '<' || !t[j]) end = j;
    return m_strDoc.substr(size_t(r.start), size_t(end - r.start));
}

}  // namespace Tav::Ng::Xml

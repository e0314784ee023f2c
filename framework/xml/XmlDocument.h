#pragma once
// The framework's light XML document. The whole document stays one text
// string; beside it an index of element records holds offsets into that
// text. Reading cuts names, attributes and text out of the document on
// demand; editing splices the text in place and shifts the offsets of the
// records that follow, so the document never needs a second parse.
//
// Text is a byte string (UTF-8 here). A document has no lock: keep it on one
// thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tav::Ng::Xml {

// Node types, as ScanNode, FindNextNode and the current node report them.
constexpr int MNT_ELEMENT = 1;
constexpr int MNT_TEXT = 2;
constexpr int MNT_WHITESPACE = 4;
constexpr int MNT_CDATA_SECTION = 8;
constexpr int MNT_PROCESSING_INSTRUCTION = 16;
constexpr int MNT_COMMENT = 32;
constexpr int MNT_DOCUMENT_TYPE = 64;
constexpr int MNT_EXCLUDE_WHITESPACE = 123;  // search mask: every type above but whitespace
constexpr int MNT_LONE_END_TAG = 128;
constexpr int MNT_NODE_ERROR = 0x8000;

// Flags of the adding, changing and escaping operations.
constexpr uint32_t XMLF_CDATA = 1;              // text goes in as a CDATA section
constexpr uint32_t XMLF_NO_LINES = 2;           // no CR LF around the inserted markup
constexpr uint32_t XMLF_SPACE_SLASH = 4;        // "<name />" rather than "<name/>"
constexpr uint32_t XMLF_KEEP_REFERENCES = 8;    // escaping keeps entity and character references
constexpr uint32_t XMLF_NO_END_TAG = 0x10;      // a start tag alone, recorded as not ended
constexpr uint32_t XMLF_ESCAPE_QUOTES = 0x100;  // escaping also replaces ' and "
constexpr uint32_t XMLF_REPLACE = 0x1000;       // internal: the markup replaces the parent's content
constexpr uint32_t XMLF_INSERT = 0x2000;        // before the reference node rather than after it
constexpr uint32_t XMLF_CHILD = 0x4000;         // into the current element, after the child position

class CXmlDocument {
public:
    // Limits of the element record: a start tag of up to 4,194,303 bytes, an
    // end tag of up to 511 bytes, 65,536 nesting levels, and 32-bit offsets.
    static constexpr int32_t kMaxStartTagLength = 0x3FFFFF;
    static constexpr int32_t kMaxEndTagLength = 511;
    static constexpr int32_t kMaxLevel = 0xFFFF;
    static constexpr int32_t kMaxNameLength = kMaxEndTagLength - 3;
    static constexpr int64_t kMaxDocumentLength = 0x7FFFFFFF;

    CXmlDocument();
    CXmlDocument(const CXmlDocument& other);
    CXmlDocument& operator=(const CXmlDocument& other);
    ~CXmlDocument();

    // Whole document.
    bool SetDocumentText(const char* text);
    bool SetDocumentText(const std::string& text);
    const std::string& GetDocumentText() const { return m_strDoc; }
    // The result of the last parse, load or save; empty when nothing was reported.
    const std::string& GetError() const { return m_strError; }
    bool IsWellFormedDocument() const;
    bool LoadFile(const std::string& path);
    bool SaveFile(const std::string& path);
    static bool ReadFileText(const std::string& path, std::string& text, std::string* result);
    static bool WriteFileText(const std::string& path, const std::string& text, std::string* result);

    // Navigation.
    void ResetPosition();
    void ResetCurrentPosition();
    bool FindElement(const char* name = nullptr);
    bool FindElement(const std::string& name) { return FindElement(name.c_str()); }
    bool FindChildElement(const char* name = nullptr);
    bool FindChildElement(const std::string& name) { return FindChildElement(name.c_str()); }
    bool EnterElement();
    bool LeaveElement();
    int FindNextNode(int typeMask = 0);
    bool SavePosition(const char* name);
    bool RestorePosition(const char* name);

    // Reading.
    std::string GetElementName() const { return GetElementName(m_iPos); }
    std::string GetChildElementName() const { return GetElementName(m_iPosChild); }
    std::string GetElementData() const { return GetElementData(m_iPos); }
    std::string GetChildElementData() const { return GetElementData(m_iPosChild); }
    std::string GetAttribute(const char* name) const { return GetAttribute(m_iPos, name); }
    std::string GetAttribute(const std::string& name) const { return GetAttribute(m_iPos, name.c_str()); }
    std::string GetAttributeName(int n) const;
    std::string GetNodeName() const;
    static std::string GetNodeTypeName(int type);
    std::string GetElementPath() const;
    std::string GetChildPathOf(const char* name) const;
    std::string GetAttributePathOf(const char* name, const char* attribute) const;
    std::string GetContentMarkup() const { return GetContentMarkup(m_iPos); }
    std::string GetSubDocument() const { return GetSubDocument(m_iPos); }

    // Escaping.
    static std::string EncodeText(const std::string& text, uint32_t flags = 0);
    static std::string DecodeText(const char* text, int length = -1);
    static std::string EscapeName(const std::string& name);
    static std::string UnescapeName(const std::string& name);
    static std::string EncodeCData(const std::string& text);

    // Adding.
    bool AddElement(const char* name, const char* text = nullptr, uint32_t flags = 0);
    bool AddElement(const std::string& name, const std::string& text, uint32_t flags = 0) {
        return AddElement(name.c_str(), text.c_str(), flags);
    }
    bool AddElement(const char* name, bool value, uint32_t flags = 0);
    bool AddElement(const char* name, char value, uint32_t flags = 0);
    bool AddElement(const char* name, int32_t value, uint32_t flags = 0);
    bool AddElement(const char* name, uint32_t value, uint32_t flags = 0);
    bool AddElement(const char* name, int64_t value, uint32_t flags = 0);
    bool AddElement(const char* name, uint64_t value, uint32_t flags = 0);
    bool AddChildElement(const char* name, const char* text = nullptr, uint32_t flags = 0) {
        return AddElement(name, text, flags | XMLF_CHILD);
    }
    bool AddChildElement(const std::string& name, const std::string& text, uint32_t flags = 0) {
        return AddElement(name.c_str(), text.c_str(), flags | XMLF_CHILD);
    }
    bool AppendNode(int type, const char* text, uint32_t flags = 0);
    bool AddSubDocument(const char* markup, uint32_t flags = 0);

    // Changing.
    bool SetAttribute(const char* name, const char* value) { return SetAttribute(m_iPos, name, value); }
    bool SetAttribute(const std::string& name, const std::string& value) {
        return SetAttribute(m_iPos, name.c_str(), value.c_str());
    }
    bool SetAttribute(const char* name, bool value);
    bool SetAttribute(const char* name, int32_t value);
    bool SetAttribute(const char* name, int64_t value);
    bool SetElementData(const char* text, uint32_t flags = 0) { return SetElementData(m_iPos, text, flags); }
    bool SetElementData(int value);
    bool SetElementContent(const char* markup);

    // Removing.
    bool RemoveElement();
    bool RemoveChildElement();
    bool RemoveCurrentNode();

private:
    friend class XmlIndexCheck;
    friend class CXmlNodeScanner;
    friend class CXmlElementParser;

    static constexpr uint32_t kStartTagMask = 0x3FFFFF;
    static constexpr uint32_t kLevelMask = 0xFFFF;
    static constexpr uint32_t kFlagDeleted = 0x20000;
    static constexpr uint32_t kFlagFirstChild = 0x80000;
    static constexpr uint32_t kFlagNotEnded = 0x100000;
    static constexpr uint32_t kFlagIllData = 0x200000;
    static constexpr uint32_t kFlagIllFormed = 0x800000;
    static constexpr int kNameLengthShift = 24;  // the name's length in the top byte of levelFlags
    static constexpr int32_t kMaxKnownNameLength = 0xFF;
    static constexpr uint32_t kNodeEmptyElement = 0x10000;
    static constexpr int kPageBits = 16;
    static constexpr int32_t kPageSize = 1 << kPageBits;
    static constexpr int kSavedPositionBuckets = 7;

    // Aligned so that no record straddles two cache lines.
    struct alignas(32) ElementRecord {
        int32_t start;        // offset of the '<' of the start tag
        int32_t length;       // through the '>' of the end tag (the start tag alone without one)
        uint32_t tagLengths;  // start-tag length in bits 0-21, end-tag length (signed) in 22-31
        uint32_t levelFlags;  // nesting level in bits 0-15, flags above, the known name length in 24-31
        int32_t parent;
        int32_t firstChild;
        int32_t next;
        int32_t prev;  // for the first child: the last child of the same parent

        int32_t StartTagLength() const { return int32_t(tagLengths & kStartTagMask); }
        int32_t EndTagLength() const { return int32_t(tagLengths) >> 22; }
        void SetTagLengths(int32_t startTag, int32_t endTag) {
            tagLengths = (uint32_t(startTag) & kStartTagMask) | (uint32_t(endTag) << 22);
        }
        void SetStartTagLength(int32_t n) {
            tagLengths = (tagLengths & ~kStartTagMask) | (uint32_t(n) & kStartTagMask);
        }
        void SetEndTagLength(int32_t n) { tagLengths = (tagLengths & kStartTagMask) | (uint32_t(n) << 22); }
        int32_t ContentStart() const { return start + StartTagLength(); }
        int32_t ContentLength() const { return length - StartTagLength() - EndTagLength(); }
        int32_t End() const { return start + length; }
        bool IsEmptyElementTag() const { return StartTagLength() == length; }
        int32_t Level() const { return int32_t(levelFlags & kLevelMask); }
        void SetLevel(int32_t level) { levelFlags = (levelFlags & ~kLevelMask) | (uint32_t(level) & kLevelMask); }
        bool Has(uint32_t flag) const { return (levelFlags & flag) != 0; }
        void Set(uint32_t flag) { levelFlags |= flag; }
        void Clear(uint32_t flag) { levelFlags &= ~flag; }
        // The length of a name that starts right after the '<' and ends
        // where a tag name ends (a space, '/' or '>'), so that every reader
        // of the tag agrees on it; 0 when the name must be read from the text.
        int32_t NameLength() const { return int32_t(levelFlags >> kNameLengthShift); }
        void SetNameLength(int32_t n) {
            const uint32_t known = n > 0 && n <= kMaxKnownNameLength ? uint32_t(n) : 0;
            levelFlags =
                (levelFlags & ~(uint32_t(kMaxKnownNameLength) << kNameLengthShift)) | (known << kNameLengthShift);
        }
    };

    // The state of a scan over a text.
    struct ScanCursor {
        int32_t tokenStart = 0;
        int32_t tokenEnd = -1;  // last byte of the token; below the start for an empty token
        int32_t next = 0;
        const char* text = nullptr;
        uint32_t flags = 0;
        int32_t afterPrevious = 0;  // offset after the token before the found attribute
        int32_t spaceLength = 0;    // whitespace between that token and the attribute
        int32_t TokenLength() const { return tokenEnd - tokenStart + 1; }
    };
    static constexpr uint32_t kTokenQuoted = 0x8000;
    static constexpr uint32_t kPastName = 0x10000;  // an attribute scan starts after the tag's name

    // One node: a scanned one, or markup to insert.
    struct NodeInfo {
        int type = 0;
        int32_t start = 0;
        int32_t length = 0;
        uint32_t flags = 0;
        std::string text;  // error message, or markup to insert
        int32_t nameStart = 0;
        int32_t nameLength = 0;       // the name of a scanned start tag or processing instruction
        int32_t knownNameLength = 0;  // what a start tag's record keeps of its name (see NameLength)
    };

    struct SavedPosition {
        std::string name;
        int32_t index = 0;
        uint32_t flags = 0;
    };
    static constexpr uint32_t kSavedCurrent = 1;
    static constexpr uint32_t kSavedChild = 2;
    static constexpr uint32_t kSavedUsed = 4;

    // Element array.
    ElementRecord& R(int32_t i) { return m_pages[size_t(i) >> kPageBits][i & (kPageSize - 1)]; }
    const ElementRecord& R(int32_t i) const { return m_pages[size_t(i) >> kPageBits][i & (kPageSize - 1)]; }
    void GrowElementArray(int64_t size);
    // Start tags that the text may hold: an upper bound of its elements.
    static int64_t CountPossibleStartTags(const std::string& text);
    int32_t NewElement();

    // Parsing.
    bool Parse();
    static int ScanNode(ScanCursor& cursor, NodeInfo& node);
    int32_t ParseElements(int32_t parent, const char* text, int32_t baseLevel);
    void CloseNotEnded(int32_t index);
    // What the record of the start tag at `start` keeps as its name length.
    static int32_t KnownNameLength(const char* text, int32_t start);
    void MeasureName(int32_t index) { R(index).SetNameLength(KnownNameLength(m_strDoc.c_str(), R(index).start)); }
    static bool ScanName(ScanCursor& cursor);
    static bool IsValidName(const char* name);

    // Position.
    void SetPosition(int32_t parent, int32_t current, int32_t child);
    void ClearNodeCursor();
    int32_t FindSibling(int32_t parent, int32_t after, const char* name) const;
    int32_t FindNamedSibling(int32_t candidate, const char* name) const;
    void CheckSavedPositions();
    int32_t ChildLevel(int32_t parent) const { return parent ? R(parent).Level() + 1 : 0; }
    int32_t LastChild(int32_t parent) const;

    // Reading by index.
    std::string GetElementName(int32_t index) const;
    std::string GetElementData(int32_t index) const;
    std::string GetNodeData() const;
    std::string GetContentText(int32_t contentStart, int32_t contentEnd) const;
    std::string GetAttribute(int32_t index, const char* name) const;
    std::string GetContentMarkup(int32_t index) const;
    std::string GetSubDocument(int32_t index) const;
    class CTagTokens;
    bool FindAttribute(ScanCursor& cursor, const char* name, int n, bool& hasValue) const;
    // The text of the value of attribute `name` in the tag whose tokens
    // start at `tag` (after the tag's name when `pastName`), its quotes
    // removed; an attribute without a value answers with its name.
    static bool FindAttributeValue(const char* tag, bool pastName, const char* name, std::string_view& value);
    // Sets the cursor on the tag whose attributes `index` reads: the start
    // tag of the element, or the current processing instruction; false when
    // there is none.
    bool StartAttributeScan(int32_t index, ScanCursor& cursor) const;
    // Where that tag's attributes are read from: after the '<', or after the
    // name when it is known (`pastName`), or after the "<?"; -1 when there
    // is no tag.
    int32_t AttributeScanStart(int32_t index, bool& pastName) const;
    std::string_view ElementName(int32_t index) const;
    std::string BuildPath(int32_t index) const;

    // Editing.
    static bool CreateNodeText(int type, const char* text, std::string& markup);
    bool CanOpen(int32_t parent) const;
    bool Fits(size_t added) const { return int64_t(m_strDoc.size()) + int64_t(added) <= kMaxDocumentLength - 16; }
    // Where an added element goes: into the current element after the
    // current child (XMLF_CHILD; false without a current element), or after
    // the current element or node.
    bool AddPlace(uint32_t flags, int32_t& parent, int32_t& reference, NodeInfo& node) const;
    // Makes the added element the current child (XMLF_CHILD) or the current
    // element.
    void MoveToAdded(uint32_t flags, int32_t parent, int32_t added);
    int32_t InsertMarkup(int32_t parent, int32_t& reference, NodeInfo& node);
    void ReplaceText(int32_t offset, int32_t oldLength, const std::string& text);
    void AdjustOffsets(int32_t index, int32_t shift, bool after);
    void AdjustForNode(int32_t parent, int32_t element, int32_t shift);
    void LinkElement(int32_t parent, int32_t after, int32_t element);
    int32_t UnlinkElement(int32_t index);
    int32_t ReleaseElement(int32_t index);
    void ReleaseSubtree(int32_t index);
    int32_t RemoveElementAt(int32_t index);
    bool SetAttribute(int32_t index, const char* name, const char* value);
    bool SetElementData(int32_t index, const char* text, uint32_t flags);
    int32_t ParseTemporary(const char* markup, int32_t level);

    std::string m_strDoc;
    std::string m_strError;
    int32_t m_iPosParent = 0;
    int32_t m_iPos = 0;
    int32_t m_iPosChild = 0;
    int32_t m_iPosFree = 1;
    int32_t m_iPosDeleted = 0;
    int m_nNodeType = 0;
    int32_t m_nNodeOffset = 0;
    int32_t m_nNodeLength = 0;
    std::unique_ptr<std::vector<SavedPosition>[]> m_pSavedPositions;
    std::vector<std::unique_ptr<ElementRecord[]>> m_pages;
    int32_t m_nSize = 0;  // records available
};

}  // namespace Tav::Ng::Xml

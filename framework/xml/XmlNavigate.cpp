// Moving through a document, finding elements and nodes, and reading names,
// attributes and text.
#include <cstring>
#include <string_view>

#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlText.h"

namespace Tav::Ng::Xml {

using _Private::Format;
using _Private::IsSpace;
using _Private::NameMatches;

namespace {

using Byte = unsigned char;

// Text is read as unsigned bytes, since the bytes of non-ASCII UTF-8 would be negative where char
// is signed.
const Byte* Bytes(const char* text) { return reinterpret_cast<const Byte*>(text); }

// Bytes that end a name read by ScanName, the zero included; a token that
// starts on one is that byte alone.
bool StopsName(Byte c) { return _Private::HasClass(c, _Private::kClassStopsName); }

// Bytes that end an attribute token outside a value, the zero included; a
// token that starts on one is that byte alone.
bool StopsAttributeToken(Byte c) { return _Private::HasClass(c, _Private::kClassStopsAttribute); }

// The name that ScanName reads at `p`, after any whitespace; a null view
// when the text ends first.
std::string_view NameAt(const Byte* p) {
    while (IsSpace(*p)) ++p;
    // The null data pointer, and not the zero length, is what callers test to learn that the text
    // ended.
    if (!*p) return {};
    const Byte* end = p + 1;
    if (!StopsName(*p)) {
        end = _Private::FindClass(end, _Private::kClassStopsName);
    }
    return {reinterpret_cast<const char*>(p), size_t(end - p)};
}

// Needs zero-terminated text: the zero is not whitespace, so the loop halts there and the caller
// finds the end by testing the byte.
[[gnu::always_inline]] inline const Byte* SkipSpace(const Byte* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

// The end of the token of a tag that starts at `p`, a byte that is not the
// zero. A quoted token keeps its quotes; in value position an unquoted token
// runs to whitespace or '>'.
[[gnu::always_inline]] inline const Byte* TagTokenEnd(const Byte* p, bool value) {
    const Byte c = *p++;
    if (c == '"' || c == '\'') {
        while (*p && *p != c) ++p;
        // A quote that is never closed runs to the zero, and the token then lacks its closing
        // quote; whoever strips quotes has to check for it.
        return *p ? p + 1 : p;
    }
    // A '/' does not end an unquoted value: in <a b=c/> the value is "c/". A '>' in value position
    // is a token by itself.
    if (value) {
        if (c != '>') {
            p = _Private::FindClass(p, _Private::kClassEndsValue);
        }
        return p;
    }
    if (StopsAttributeToken(c)) return p;
    return _Private::FindClass(p, _Private::kClassStopsAttribute);
}

}  // namespace

// The tokens of a start tag or processing instruction as attribute lookups
// read them, with pointers; the cursor learns the outcome.
class CXmlDocument::CTagTokens {
public:
    // The members are set in the order of their declaration, each from the one before. Until the
    // first Next the current token is empty and lies at cursor.next, so End gives the scan's
    // start; FindAttribute uses that when the name is already passed.
    explicit CTagTokens(ScanCursor& cursor)
        : m_cursor(cursor), m_t(Bytes(cursor.text)), m_p(m_t + cursor.next), m_start(m_p) {}

    // Reads the next token; false at the end of the text.
    [[gnu::always_inline]] bool Next(bool value) {
        m_start = SkipSpace(m_p);
        if (!*m_start) return false;
        m_p = TagTokenEnd(m_start, value);
        return true;
    }
    bool Quoted() const { return *m_start == '"' || *m_start == '\''; }
    // A '>', or in name position a '/' or '?', outside quotes.
    bool EndsTag(bool value) const {
        // In value position '/' and '?' can be the first byte of an unquoted value, as in href=/x,
        // so there only '>' ends the tag.
        const Byte c = *m_start;
        return c == '>' || (!value && (c == '/' || c == '?'));
    }
    bool IsEquals() const { return *m_start == '='; }
    bool Matches(const char* name, size_t length) const {
        return NameMatches(name, length, reinterpret_cast<const char*>(m_start), size_t(m_p - m_start));
    }
    int32_t Start() const { return int32_t(m_start - m_t); }
    int32_t End() const { return int32_t(m_p - m_t); }

    // Keeps a matching name while the next token is read, which decides whether the name has a
    // value. The end is the last byte itself, as in the cursor's tokenEnd.
    void Remember() {
        m_nameStart = Start();
        m_nameEnd = End() - 1;
    }
    bool Remembered() const { return m_nameStart >= 0; }

    // The current token is the answer.
    bool ReturnValue(bool& hasValue) {
        // A hit by number comes here with no remembered name, so the token found is a name and
        // hasValue is false.
        Store();
        hasValue = Remembered();
        return true;
    }
    // The remembered name is the answer: its attribute has no value.
    bool ReturnName(bool& hasValue) {
        // Store runs first because it also sets the quoted flag and next from the current token,
        // which is one too far. Both are then put right: next goes back to that token, so that a
        // following scan reads it again.
        Store();
        m_cursor.next = Start();
        m_cursor.tokenStart = m_nameStart;
        m_cursor.tokenEnd = m_nameEnd;
        m_cursor.flags &= ~kTokenQuoted;
        hasValue = false;
        return true;
    }
    // The tag ended: the remembered name is the answer, or nothing is found
    // and an attribute would go after `lastEnd`.
    bool TagEnded(int32_t lastEnd, bool& hasValue) {
        if (Remembered()) return ReturnName(hasValue);
        m_cursor.afterPrevious = lastEnd;
        return StopBefore();
    }
    // The text ended inside the tag: there is no place after the last
    // attribute.
    bool TextEnded() {
        // A remembered name is dropped as well: in "<a b" at the end of the text, b is not found.
        m_cursor.afterPrevious = -1;
        return false;
    }
    // Nothing found; the cursor rests on the token that ends the tag.
    bool StopBefore() {
        Store();
        m_cursor.next = Start();
        return false;
    }

private:
    // Positions are inclusive and keep the quotes: in <a b="x"> the value has tokenStart 5,
    // tokenEnd 7 and next 8, with the quoted flag set. The flag is cleared otherwise, as the
    // cursor may carry it from an earlier token.
    [[gnu::always_inline]] void Store() {
        m_cursor.tokenStart = Start();
        m_cursor.tokenEnd = End() - 1;
        m_cursor.next = End();
        if (Quoted()) {
            m_cursor.flags |= kTokenQuoted;
        } else {
            m_cursor.flags &= ~kTokenQuoted;
        }
    }

    ScanCursor& m_cursor;
    const Byte* const m_t;
    const Byte* m_p;      // after the current token
    const Byte* m_start;  // the current token's first byte
    int32_t m_nameStart = -1;
    int32_t m_nameEnd = -1;
};

// The cursor stays as it was when the text ends before a name. On success tokenEnd is the name's
// last byte and next is the byte after it.
bool CXmlDocument::ScanName(ScanCursor& cursor) {
    const std::string_view name = NameAt(Bytes(cursor.text + cursor.next));
    if (!name.data()) return false;
    cursor.tokenStart = int32_t(name.data() - cursor.text);
    cursor.tokenEnd = cursor.tokenStart + int32_t(name.size()) - 1;
    cursor.next = cursor.tokenEnd + 1;
    return true;
}

// The view points into m_strDoc and holds only until the text changes. A stored length of 0 means
// that it is not known, and the name is then read from the text.
inline std::string_view CXmlDocument::ElementName(int32_t index) const {
    const ElementRecord& r = R(index);
    const char* name = m_strDoc.c_str() + r.start + 1;
    if (const int32_t known = r.NameLength()) return {name, size_t(known)};
    return NameAt(Bytes(name));
}

// The first child's prev holds the last child, so no walk along the siblings is needed; 0 when
// there are no children.
int32_t CXmlDocument::LastChild(int32_t parent) const {
    const int32_t first = R(parent).firstChild;
    return first ? R(first).prev : 0;
}

// With `after` 0 the search begins at the first child, otherwise behind `after`. A null or empty
// name accepts any element.
int32_t CXmlDocument::FindSibling(int32_t parent, int32_t after, const char* name) const {
    const int32_t candidate = after ? R(after).next : R(parent).firstChild;
    if (!name || !*name) return candidate;
    return FindNamedSibling(candidate, name);
}

int32_t CXmlDocument::FindNamedSibling(int32_t candidate, const char* name) const {
    const size_t length = strlen(name);
    for (; candidate; candidate = R(candidate).next) {
        const std::string_view found = ElementName(candidate);
        if (found.data() && NameMatches(name, length, found.data(), found.size())) return candidate;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Navigation

bool CXmlDocument::FindElement(const char* name) {
    // Looks behind the current element, so repeated calls go through the siblings. When nothing is
    // found the position is unchanged.
    const int32_t found = FindSibling(m_iPosParent, m_iPos, name);
    if (!found) return false;
    SetPosition(m_iPosParent, found, 0);
    return true;
}

bool CXmlDocument::FindChildElement(const char* name) {
    // Without a current element the first one of the level becomes current, and it stays so even
    // when the child is then not found.
    if (!m_iPos && !FindElement(nullptr)) return false;
    const int32_t found = FindSibling(m_iPos, m_iPosChild, name);
    if (!found) return false;
    SetPosition(m_iPosParent, m_iPos, found);
    return true;
}

bool CXmlDocument::EnterElement() {
    // On a comment or other node m_iPos is merely the last element passed, so the node type is
    // tested too. The child position becomes the current one, and FindElement inside goes on
    // behind it.
    if (!m_iPos || m_nNodeType != MNT_ELEMENT) return false;
    SetPosition(m_iPos, m_iPosChild, 0);
    return true;
}

bool CXmlDocument::LeaveElement() {
    if (!m_iPosParent) return false;
    // The reverse of EnterElement: the element left becomes current and the one that was current
    // in it becomes its child position, so the search for children can resume there.
    SetPosition(R(m_iPosParent).parent, m_iPosParent, m_iPos);
    return true;
}

void CXmlDocument::ResetCurrentPosition() { SetPosition(m_iPosParent, 0, 0); }

// Goes to the next node of the level whose type is in the mask; a mask of 0 takes any type. Markup
// comes from ScanNode and elements from the index, merged by their offsets. When it returns 0 the
// position is unchanged.
int CXmlDocument::FindNextNode(int typeMask) {
    const int32_t parent = m_iPosParent;
    // The last element gone by. It becomes m_iPos when the search stops at another kind of node.
    int32_t passed = m_iPos;
    int32_t offset;
    if (!m_nNodeLength) {
        if (m_iPos) {
            offset = R(m_iPos).End();
        } else if (parent) {
            // An empty-element tag has no content in which to look for nodes.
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
        // The next element of the level begins here or was already reached: take it from the index
        // without scanning its tag.
        if (element && cursor.next >= R(element).start) {
            if (!typeMask || (typeMask & MNT_ELEMENT)) {
                SetPosition(parent, element, 0);
                return MNT_ELEMENT;
            }
            passed = element;
            // Jumps over the element with all its content, so nodes inside it are not reported for
            // this level. The test keeps the cursor from moving backwards.
            if (R(element).End() > cursor.next) cursor.next = R(element).End();
            element = R(element).next;
            continue;
        }
        int type = ScanNode(cursor, node);
        if (type == -2) return 0;
        const int32_t limit = element && R(element).start < contentEnd ? R(element).start : contentEnd;
        // Cuts a node that runs too far. One that starts at 5 with length 10 while the next
        // element starts at 12 gets length 7, and the scan goes on at 12.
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
            // The node lives in the offset and length, while m_iPos names the element before it. A
            // later FindElement therefore goes on behind that element, and the next call here
            // starts after the node.
            m_iPos = passed;
            m_iPosChild = 0;
            m_nNodeOffset = node.start;
            m_nNodeLength = node.length;
            m_nNodeType = type;
            return type;
        }
    }
}

// Keeps the index of the deepest position set: the child, else the current element, else the
// parent. The node cursor is not kept, so a saved comment or text position comes back as its
// element.
bool CXmlDocument::SavePosition(const char* name) {
    if (!name) return false;
    if (!m_pSavedPositions) m_pSavedPositions = std::make_unique<std::vector<SavedPosition>[]>(kSavedPositionBuckets);
    // The bucket is the sum of the name's bytes modulo the bucket count, so "ab" gives 97 + 98 =
    // 195 before the modulo. RestorePosition has to compute the same sum, or saved names are no
    // longer found.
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
        // No child or current flag marks a bare parent; index 0 is then the top level.
        entry.index = m_iPosParent;
    }
    entry.flags |= kSavedUsed;
    // Saving under a name already in use replaces the old position, so a bucket holds a name once.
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
        // Parent and grandparent are read from the records now, not at the time of saving. The
        // index alone has to be valid, which is why CheckSavedPositions drops entries of deleted
        // records.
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
        // Closes the gaps in place: `kept` never passes k, so no entry is overwritten before it
        // has been looked at. It has to run while the deleted flags still stand, before an index
        // is given to another element.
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
    return std::string(ElementName(index));
}

std::string CXmlDocument::GetElementData(int32_t index) const {
    // While the cursor is on a non-element node, the current index asks for that node's data and
    // not for the element before it.
    if (index == m_iPos && m_nNodeLength) return GetNodeData();
    if (!index) return {};
    const ElementRecord& r = R(index);
    // An element with child elements gives an empty string; its mixed text is not gathered here.
    if (r.firstChild || r.IsEmptyElementTag()) return {};
    const int32_t contentLength = r.ContentLength();
    if (contentLength <= 0) return {};
    const char* content = m_strDoc.c_str() + r.ContentStart();
    const size_t n = size_t(contentLength);
    // Content without markup is its text; without references too, as it stands.
    const char* stop = _Private::FindMarkupOrReference(content, n);
    const size_t rest = n - size_t(stop - content);
    if (!rest) return std::string(content, n);
    // With references but no markup one decoding pass is enough. Markup needs the node scan:
    // "a<!--x-->b" gives "ab".
    if (*stop == '&' && !memchr(stop, '<', rest)) return DecodeText(content, contentLength);
    return GetContentText(r.ContentStart(), r.ContentStart() + contentLength);
}

// The data of the current non-element node.
std::string CXmlDocument::GetNodeData() const {
    // Cuts the delimiters off by their fixed lengths: <!--x--> has 8 bytes, and 8 - 4 - 3 leaves
    // "x". A node too short to hold anything between them gives an empty string.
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
            // Text is the one type whose references are decoded; the others come back as written.
            return DecodeText(m_strDoc.c_str() + m_nNodeOffset, m_nNodeLength);
        case MNT_LONE_END_TAG:
            return inner(2, 1);
        default:
            return inner(0, 0);
    }
}

// The text and CDATA sections of content that holds markup, in order.
std::string CXmlDocument::GetContentText(int32_t contentStart, int32_t contentEnd) const {
    const char* text = m_strDoc.c_str();
    std::string data;
    ScanCursor cursor;
    cursor.text = text;
    cursor.next = contentStart;
    NodeInfo node;
    while (cursor.next < contentEnd) {
        const int type = ScanNode(cursor, node);
        if (type == -2) break;
        int32_t end = node.start + node.length;
        // A node may run past the content, whose end the index decides, so text is cut there.
        if (end > contentEnd) end = contentEnd;
        if (type == MNT_TEXT) {
            data += DecodeText(text + node.start, end - node.start);
        } else if (type == MNT_CDATA_SECTION && node.length >= 12 && node.start + node.length <= contentEnd) {
            data.append(text + node.start + 9, size_t(node.length - 12));
        }
    }
    return data;
}

// The offset where attribute scanning starts, or -1 when the position has no attributes. For <ab
// c="1"> at 0 with the stored name length 2 it is 0 + 1 + 2 = 3, and pastName is true. Without a
// stored length it is the name itself, which the scan must then skip.
inline int32_t CXmlDocument::AttributeScanStart(int32_t index, bool& pastName) const {
    if (index && m_nNodeType == MNT_ELEMENT) {
        const ElementRecord& r = R(index);
        const int32_t known = r.NameLength();
        pastName = known != 0;
        return r.start + 1 + known;
    }
    // The index may be 0 here, as for a declaration ahead of the first element. pastName is not
    // written, so callers set it to false beforehand.
    if (index == m_iPos && m_nNodeLength && m_nNodeType == MNT_PROCESSING_INSTRUCTION) return m_nNodeOffset + 2;
    return -1;
}

// The cursor points into m_strDoc, so it must not be used after the text changes. The flag is only
// added, which calls for a fresh cursor.
bool CXmlDocument::StartAttributeScan(int32_t index, ScanCursor& cursor) const {
    bool pastName = false;
    const int32_t start = AttributeScanStart(index, pastName);
    if (start < 0) return false;
    cursor.text = m_strDoc.c_str();
    cursor.next = start;
    if (pastName) cursor.flags |= kPastName;
    return true;
}

// Finds an attribute by name or, when the name is null, the n-th one from 0. A name is not
// answered at once: it is remembered until the next token shows whether '=' and a value follow.
// The cursor also learns where an attribute could be inserted. FindAttributeValue walks by the
// same token rules, so a change to one belongs in both.
bool CXmlDocument::FindAttribute(ScanCursor& cursor, const char* name, int n, bool& hasValue) const {
    CTagTokens tag(cursor);
    hasValue = false;
    // The element name or target is not counted.
    cursor.afterPrevious = -1;
    if (!(cursor.flags & kPastName)) {
        if (!tag.Next(false)) return false;
        if (tag.EndsTag(false)) {
            // The tag ends before any name, so an attribute would go right there.
            cursor.afterPrevious = tag.Start();
            return tag.StopBefore();
        }
    }
    const size_t nameLength = name ? strlen(name) : 0;
    int32_t lastEnd = tag.End();
    for (int count = 0;;) {
        if (!tag.Next(false)) return tag.TextEnded();
        if (tag.EndsTag(false)) return tag.TagEnded(lastEnd, hasValue);
        if (tag.IsEquals()) {
            // A value follows.
            if (!tag.Next(true)) return tag.TextEnded();
            // In <a b=> the '=' has no value, and b is answered as a name without one.
            if (tag.EndsTag(true)) return tag.TagEnded(lastEnd, hasValue);
            lastEnd = tag.End();
            // A value that belongs to another attribute is passed; only the one right after the
            // remembered name is the answer.
            if (tag.Remembered()) return tag.ReturnValue(hasValue);
            continue;
        }
        // A name token.
        if (tag.Remembered()) return tag.ReturnName(hasValue);
        if (name) {
            if (tag.Matches(name, nameLength)) {
                tag.Remember();
                // The attribute is taken together with the space before it: in <a  b="1"> the name
                // a ends at 2 and b starts at 4, so afterPrevious is 2 and spaceLength is 2.
                cursor.afterPrevious = lastEnd;
                cursor.spaceLength = tag.Start() - lastEnd;
            }
        } else if (count == n) {
            return tag.ReturnValue(hasValue);
        }
        ++count;
        lastEnd = tag.End();
    }
}

// A null name, a missing attribute and an empty value all give an empty string; callers cannot
// tell them apart.
std::string CXmlDocument::GetAttribute(int32_t index, const char* name) const {
    bool pastName = false;
    const int32_t start = name ? AttributeScanStart(index, pastName) : -1;
    if (start < 0) return {};
    const char* tag = m_strDoc.c_str() + start;
    // A tag that ends right after its name has no attributes.
    if (pastName && (*tag == '>' || *tag == '/')) return {};
    std::string_view value;
    if (!FindAttributeValue(tag, pastName, name, value)) return {};
    return DecodeText(value.data(), int(value.size()));
}

// Gives the raw value as a view into the tag, without quotes and not decoded. An attribute without
// a value answers with its own name, so checked in <a checked> gives "checked". Of duplicates the
// first wins, because the token after a match settles the result.
bool CXmlDocument::FindAttributeValue(const char* tag, bool pastName, const char* name, std::string_view& value) {
    auto answer = [&value](const Byte* from, const Byte* to, bool quoted) {
        if (quoted) {
            const Byte quote = *from++;
            // The closing quote is missing when the text ended inside the value. The opening one
            // is already passed, so a lone quote is not taken for both.
            if (to > from && to[-1] == quote) --to;
        }
        value = {reinterpret_cast<const char*>(from), size_t(to - from)};
        return true;
    };
    const Byte* p = Bytes(tag);
    if (!pastName) {
        // The element name or target.
        p = SkipSpace(p);
        if (!*p || *p == '>' || *p == '/' || *p == '?') return false;
        p = TagTokenEnd(p, false);
    }
    size_t length = std::string_view::npos;  // measured at the first name: most tags have none
    const Byte* found = nullptr;             // the matching name, until its value comes
    const Byte* foundEnd = nullptr;
    for (;;) {
        p = SkipSpace(p);
        const Byte c = *p;
        if (!c) return false;
        // The tag ended: a name still waiting for its value is the answer, otherwise nothing is.
        if (c == '>' || c == '/' || c == '?') return found && answer(found, foundEnd, false);
        const Byte* end = TagTokenEnd(p, false);
        if (c == '=') {
            const Byte* v = SkipSpace(end);
            if (!*v) return false;
            if (*v == '>') return found && answer(found, foundEnd, false);
            end = TagTokenEnd(v, true);
            if (found) return answer(v, end, *v == '"' || *v == '\'');
        } else {
            // Another name instead of '=': the matching one has no value.
            if (found) return answer(found, foundEnd, false);
            if (length == std::string_view::npos) length = strlen(name);
            if (NameMatches(name, length, reinterpret_cast<const char*>(p), size_t(end - p))) {
                found = p;
                foundEnd = end;
            }
        }
        p = end;
    }
}

// Attributes are numbered from 0; a negative or too large number gives an empty string.
std::string CXmlDocument::GetAttributeName(int n) const {
    ScanCursor cursor;
    if (n < 0 || !StartAttributeScan(m_iPos, cursor)) return {};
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
            // Two bytes pass "<?", "</" or "<!".
            cursor.next = m_nNodeOffset + 2;
            const int32_t end = m_nNodeOffset + m_nNodeLength;
            for (int k = 0; k <= skip; ++k) {
                // ScanName knows nothing of the node's end and could take a name from the text
                // behind it; such a name is refused.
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
                // The first name in <!DOCTYPE html> is the keyword, so one is skipped to reach
                // "html".
                return nameAfter(1);
            default:
                return {};
        }
    }
    return m_iPos ? GetElementName(m_iPos) : std::string();
}

// Compares the whole value and not its bits, so a mask is not split into its types.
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

// Climbs from the element to the top level and joins the parts in reverse. The number counts
// siblings of the same name and is written from the second on: the first b in a is /a/b, the next
// /a/b[2].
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

// The child is not looked up, so it need not exist; a null name leaves a path that ends in '/'.
std::string CXmlDocument::GetChildPathOf(const char* name) const {
    if (!m_iPos) return {};
    return BuildPath(m_iPos) + "/" + (name ? name : "");
}

// With /a current, "b" and "c" give /a/b@c; neither is looked up.
std::string CXmlDocument::GetAttributePathOf(const char* name, const char* attribute) const {
    if (!m_iPos) return {};
    return BuildPath(m_iPos) + "/" + (name ? name : "") + "@" + (attribute ? attribute : "");
}

// The content as written, child elements included and references not decoded, unlike
// GetElementData.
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
    // Whitespace behind the element is taken along only up to the next markup or the end of the
    // text. Before other text it stays out, as it is part of that text: "<a/> x" gives "<a/>".
    if (t[j] == '<' || !t[j]) end = j;
    return m_strDoc.substr(size_t(r.start), size_t(end - r.start));
}

}  // namespace Tav::Ng::Xml

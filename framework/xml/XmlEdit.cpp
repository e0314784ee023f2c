// Changing a document: every change splices the document text and shifts
// the offsets of the element records that follow, so the index stays exact
// without a new parse. New markup is not indented; every element added
// without XMLF_NO_LINES is followed by CR LF.
#include <cinttypes>
#include <cstring>

#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlText.h"

namespace Tav::Ng::Xml {

using _Private::EndsTagName;
using _Private::Format;
using _Private::IsNameStartByte;
using _Private::IsSpace;

// ---------------------------------------------------------------------------
// Markup of new nodes

bool CXmlDocument::CreateNodeText(int type, const char* text, std::string& markup) {
    // Elements and texts return at once; the cases that break go on to the rescan at the end. An
    // unlisted type gives empty markup and still succeeds, so a caller that must not accept such a
    // type has to filter it first, as AppendNode does.
    const std::string s = text ? text : "";
    switch (type) {
        case MNT_ELEMENT:
            if (!IsValidName(s.c_str())) return false;
            markup = "<" + s + "/>";
            return true;
        case MNT_TEXT:
        case MNT_WHITESPACE:
            markup = EncodeText(s, 0);
            return true;
        case MNT_LONE_END_TAG:
            return false;
        case MNT_CDATA_SECTION:
            if (s.find("]]>") != std::string::npos) return false;
            markup = "<![CDATA[" + s + "]]>";
            break;
        // An empty s is allowed here: s[0] then reads the terminating NUL of the string.
        case MNT_PROCESSING_INSTRUCTION:
            // XML readers need a target name.
            if (!IsNameStartByte(static_cast<unsigned char>(s[0]))) return false;
            markup = "<?" + s + "?>";
            break;
        case MNT_COMMENT:
            // XML readers refuse "--" inside a comment and a '-' before its end.
            if (s.find("--") != std::string::npos || (!s.empty() && s.back() == '-')) return false;
            markup = "<!--" + s + "-->";
            break;
        case MNT_DOCUMENT_TYPE:
            markup = s;  // taken as it stands
            break;
        default:
            markup.clear();
            return true;
    }
    // The markup must read back as this one node: "?>" in an instruction, or
    // a '>' that opens a comment, would end it early.
    ScanCursor cursor;
    cursor.text = markup.c_str();
    NodeInfo node;
    // With "a?>b" the markup is "<?a?>b?>", 8 bytes, but the scan stops after "<?a?>", 5 bytes, so
    // the text is refused.
    return ScanNode(cursor, node) == type && size_t(node.length) == markup.size();
}

// True unless `parent` is an empty-element tag whose name is too long for the
// end tag that opening it would need.
bool CXmlDocument::CanOpen(int32_t parent) const {
    // Parent 0 is the document itself and has no tag to open. An element that is not an
    // empty-element tag needs no new end tag either.
    if (!parent || !R(parent).IsEmptyElementTag()) return true;
    const char* t = m_strDoc.c_str();
    int32_t i = R(parent).start + 1;
    while (!EndsTagName(static_cast<unsigned char>(t[i]))) ++i;
    // The 3 stands for "</" and ">": a one-letter name needs an end tag of 4 bytes.
    return i - R(parent).start - 1 + 3 <= kMaxEndTagLength;
}

// ---------------------------------------------------------------------------
// Splicing and the index

void CXmlDocument::ReplaceText(int32_t offset, int32_t oldLength, const std::string& text) {
    // Changes the text alone; the caller must shift the records afterwards. Any pointer taken from
    // m_strDoc.c_str() before the call must not be used after it, since the buffer may move.
    // Growing by half as much again plus 128 keeps a run of small edits from reallocating each
    // time: 1000 bytes needed reserve 1628.
    const size_t newLength = m_strDoc.size() - size_t(oldLength) + text.size();
    if (m_strDoc.capacity() < newLength) m_strDoc.reserve(newLength + newLength / 2 + 128);
    m_strDoc.replace(size_t(offset), size_t(oldLength), text);
}

int32_t CXmlDocument::InsertMarkup(int32_t parent, int32_t& reference, NodeInfo& node) {
    const bool emptyTag = parent && R(parent).IsEmptyElementTag();
    const bool emptyContent = parent && R(parent).ContentLength() == 0;
    const uint32_t flags = node.flags;
    const bool nodeReference = node.length != 0;
    const char* t = m_strDoc.c_str();

    // offset is where the bare markup will start in the new text, while at, further down, is where
    // the splice starts in the old text. They differ when a parent is opened or a leading CR LF is
    // added.
    int32_t offset;
    if (nodeReference) {
        offset = node.start + ((flags & XMLF_INSERT) ? 0 : node.length);
    } else if (reference) {
        offset = R(reference).start + ((flags & XMLF_INSERT) ? 0 : R(reference).length);
    } else if (emptyTag) {
        // For "<p/>" this is 3 bytes past its start, just behind the "<p>" it will become. A start
        // tag without an end tag keeps its length, so nothing is taken off.
        offset = R(parent).ContentStart() - (R(parent).Has(kFlagNotEnded) ? 0 : 1);
    } else if (flags & (XMLF_REPLACE | XMLF_INSERT)) {
        offset = R(parent).ContentStart();
    } else {
        offset = R(parent).End() - R(parent).EndTagLength();
    }

    // Steps over the line end behind the preceding node so that the new one starts on its own
    // line. If the whitespace leads into text instead of markup or the end, it belongs to that
    // text and the offset stays. An empty-element parent is left out because its offset does not
    // refer to the old text.
    if (!(flags & (XMLF_REPLACE | XMLF_NO_LINES)) && !emptyTag) {
        int32_t j = offset;
        while (IsSpace(static_cast<unsigned char>(t[j]))) ++j;
        if (t[j] == '<' || !t[j]) offset = j;
    }

    if (!nodeReference) {
        if (reference && (flags & XMLF_INSERT)) {
            // The prev of a first child points to the last child, so the flag must be tested
            // before prev can be taken as the sibling in front.
            reference = R(reference).Has(kFlagFirstChild) ? 0 : R(reference).prev;
        } else if (!reference && !(flags & XMLF_INSERT)) {
            reference = LastChild(parent);
        }
    }

    std::string& markup = node.text;
    // Taken before the CR LF is added, so a record made from it covers the markup alone.
    node.length = int32_t(markup.size());
    if (!(flags & XMLF_NO_LINES)) {
        // Content that was empty also gets a CR LF in front of the new node, which moves the node
        // by 2.
        if (emptyTag || emptyContent) offset += 2;
        markup += "\r\n";
    }

    int32_t at;
    int32_t replaced = 0;
    // Adding "<q/>" with line ends to "<p/>" replaces the slash by ">", CR LF, "<q/>", CR LF and
    // "</p", 12 bytes, and the old '>' then closes the end tag. The 4 bytes become 15, a shift of
    // 11. For a lone "<p>" nothing is replaced: the same bytes go in before its '>'.
    if (emptyTag) {
        // "<p/>" or the start tag alone of "<p>" opens into "<p>" ... "</p>".
        int32_t nameEnd = R(parent).start + 1;
        while (!EndsTagName(static_cast<unsigned char>(t[nameEnd]))) ++nameEnd;
        const int32_t nameLength = nameEnd - R(parent).start - 1;
        std::string wrapped = (flags & XMLF_NO_LINES) ? ">" : ">\r\n";
        wrapped += markup;
        wrapped += "</";
        wrapped.append(t + R(parent).start + 1, size_t(nameLength));
        markup.swap(wrapped);
        ElementRecord& p = R(parent);
        if (p.Has(kFlagNotEnded)) {
            at = p.End() - 1;
            p.Clear(kFlagNotEnded);
        } else {
            at = p.End() - 2;
            replaced = 1;
            // The slash leaves the start tag, so "<p/>" with 4 bytes becomes "<p>" with 3.
            p.SetStartTagLength(p.StartTagLength() - 1);
        }
        p.SetEndTagLength(nameLength + 3);
    } else if (flags & XMLF_REPLACE) {
        at = R(parent).ContentStart();
        replaced = R(parent).ContentLength();
    } else if (emptyContent && !(flags & XMLF_NO_LINES)) {
        markup.insert(0, "\r\n");
        at = R(parent).ContentStart();
    } else {
        at = offset;
    }
    ReplaceText(at, replaced, markup);
    if (emptyTag) MeasureName(parent);
    node.start = offset;
    return replaced;
}

// Walks in document order from index, adding shift to the start of the elements that come later
// and to the length of each ancestor it climbs to. The record at index itself is not changed, so
// callers adjust it on their own. With after set, the children of index are passed over. The walk
// ends at a record with a start tag length of 0, which is the document or the root made by
// ParseTemporary.
void CXmlDocument::AdjustOffsets(int32_t index, int32_t shift, bool after) {
    int32_t i = index;
    int32_t top = R(i).parent;  // the innermost ancestor not yet passed on the way up
    bool skipChildren = after;
    while (R(i).StartTagLength()) {
        bool atTop = false;
        if (i == top) {
            top = R(i).parent;
            atTop = true;
        }
        // An ancestor reached from below must not be entered again, or its children would be
        // shifted twice.
        if (!atTop && !skipChildren && R(i).firstChild) {
            i = R(i).firstChild;
        } else if (R(i).next) {
            i = R(i).next;
        } else {
            // Climbs out of subtrees entered on the way down. Their starts have already moved and
            // their lengths stay, so nothing is added until top, which encloses the change, is
            // reached.
            for (;;) {
                i = R(i).parent;
                if (i == top) break;
                if (R(i).next) {
                    i = R(i).next;
                    break;
                }
            }
        }
        skipChildren = false;
        if (i != top) {
            R(i).start += shift;
        } else {
            R(i).length += shift;
        }
    }
}

// For a change in a node that has no record. element is the last element before it, or 0 if none
// precedes it under parent.
void CXmlDocument::AdjustForNode(int32_t parent, int32_t element, int32_t shift) {
    if (element) {
        AdjustOffsets(element, shift, true);
    } else if (const int32_t first = R(parent).firstChild) {
        // The change lies before the first child, which must move too, and AdjustOffsets leaves
        // its starting record alone.
        R(first).start += shift;
        AdjustOffsets(first, shift, false);
    } else {
        R(parent).length += shift;
        AdjustOffsets(parent, shift, true);
    }
}

// Siblings form a forward list that ends in 0, while prev runs in a ring: the first child's prev
// is the last child, and an only child is its own prev. LastChild and inserting before an element
// rely on this.
void CXmlDocument::LinkElement(int32_t parent, int32_t after, int32_t element) {
    ElementRecord& e = R(element);
    e.parent = parent;
    if (after) {
        ElementRecord& a = R(after);
        e.Clear(kFlagFirstChild);
        e.next = a.next;
        if (a.next) {
            R(a.next).prev = element;
        } else {
            // The new element is now last, so the first child's prev must name it.
            R(R(parent).firstChild).prev = element;
        }
        a.next = element;
        e.prev = after;
    } else {
        e.Set(kFlagFirstChild);
        const int32_t old = R(parent).firstChild;
        if (old) {
            e.next = old;
            // Takes over the link to the last child. If old was the only child, its prev is old
            // itself, which is now the last.
            e.prev = R(old).prev;
            R(old).prev = element;
            R(old).Clear(kFlagFirstChild);
        } else {
            e.next = 0;
            e.prev = element;
        }
        R(parent).firstChild = element;
    }
    if (parent) e.SetLevel(R(parent).Level() + 1);
}

// Returns the sibling in front, or 0 if the element was first, and releases the whole subtree.
// Text and offsets are left to the caller.
int32_t CXmlDocument::UnlinkElement(int32_t index) {
    ElementRecord& e = R(index);
    int32_t previous = 0;
    if (e.Has(kFlagFirstChild)) {
        R(e.parent).firstChild = e.next;
        if (e.next) {
            // The new first child inherits the link to the last child; if it is the only one left,
            // that link already names it.
            R(e.next).prev = e.prev;
            R(e.next).Set(kFlagFirstChild);
        }
    } else {
        previous = e.prev;
        R(previous).next = e.next;
        if (e.next) {
            R(e.next).prev = previous;
        } else {
            R(R(e.parent).firstChild).prev = previous;
        }
    }
    ReleaseSubtree(index);
    return previous;
}

// Puts the record on the list of deleted records, which is chained through next. The old next is
// returned because it is overwritten here, as are the level and all flags.
int32_t CXmlDocument::ReleaseElement(int32_t index) {
    ElementRecord& r = R(index);
    const int32_t next = r.next;
    r.next = m_iPosDeleted;
    r.levelFlags = kFlagDeleted;
    m_iPosDeleted = index;
    return next;
}

// Does not take index out of its sibling list; the caller must relink or drop that list. For a
// holding b and d, with c in b, the order is c, b, d, a.
void CXmlDocument::ReleaseSubtree(int32_t index) {
    // Deepest first, without recursion: nesting may be 65,536 levels deep.
    int32_t i = index;
    for (;;) {
        while (R(i).firstChild) i = R(i).firstChild;
        if (i == index) {
            ReleaseElement(i);
            return;
        }
        const int32_t parent = R(i).parent;
        const int32_t next = ReleaseElement(i);
        if (next) {
            i = next;
        } else {
            // With its children gone the parent must look like a leaf, or the descent would enter
            // released records.
            R(parent).firstChild = 0;
            i = parent;
        }
    }
}

// Parses under a throwaway root whose offsets count from the first byte of markup. The cleared
// root has no start tag, which stops AdjustOffsets from leaving the new tree. The caller moves the
// children away and releases the root.
int32_t CXmlDocument::ParseTemporary(const char* markup, int32_t level) {
    const int32_t temporary = NewElement();
    R(temporary) = ElementRecord{};
    ParseElements(temporary, markup, level);
    return temporary;
}

// ---------------------------------------------------------------------------
// Adding

bool CXmlDocument::AddPlace(uint32_t flags, int32_t& parent, int32_t& reference, NodeInfo& node) const {
    // A child is placed relative to the current child, a sibling relative to the current position.
    // Only the sibling case passes on the cursor node, because that node lies at the level of the
    // main position.
    if (flags & XMLF_CHILD) {
        if (!m_iPos) return false;
        parent = m_iPos;
        reference = m_iPosChild;
    } else {
        parent = m_iPosParent;
        reference = m_iPos;
        node.start = m_nNodeOffset;
        node.length = m_nNodeLength;
    }
    return true;
}

void CXmlDocument::MoveToAdded(uint32_t flags, int32_t parent, int32_t added) {
    // Adding a child keeps the main position and moves only the child position; adding a sibling
    // moves the main position and resets the child.
    if (flags & XMLF_CHILD) {
        SetPosition(m_iPosParent, m_iPos, added);
    } else {
        SetPosition(parent, added, 0);
    }
}

bool CXmlDocument::AddElement(const char* name, const char* text, uint32_t flags) {
    // With this flag InsertMarkup would replace all content of the parent.
    flags &= ~XMLF_REPLACE;
    if (!IsValidName(name)) return false;
    int32_t parent, reference;
    NodeInfo node;
    if (!AddPlace(flags, parent, reference, node)) return false;
    // Empty text counts as none: the result is "<b/>" and not "<b></b>".
    const bool hasText = text && *text;
    if ((flags & XMLF_NO_END_TAG) && hasText) return false;
    if (ChildLevel(parent) > kMaxLevel || !CanOpen(parent)) return false;

    const std::string n = name;
    const int32_t nameLength = int32_t(n.size());
    std::string markup;
    int32_t startTag, endTag;
    if (hasText) {
        const std::string body = (flags & XMLF_CDATA) ? EncodeCData(text) : EncodeText(text, flags);
        if (!Fits(body.size() + n.size() * 3 + 16)) return false;
        markup = "<" + n + ">" + body + "</" + n + ">";
        // "<b>hi</b>" gets a start tag of 3 bytes, an end tag of 4 and a total length of 9.
        startTag = nameLength + 2;
        endTag = nameLength + 3;
    } else {
        markup = "<" + n + ((flags & XMLF_NO_END_TAG) ? ">" : (flags & XMLF_SPACE_SLASH) ? " />" : "/>");
        startTag = int32_t(markup.size());
        endTag = 0;
    }
    if (!Fits(markup.size() + n.size() + 16)) return false;
    const int32_t length = int32_t(markup.size());
    node.flags = flags;
    node.text = std::move(markup);

    const int32_t element = NewElement();
    const int32_t replaced = InsertMarkup(parent, reference, node);
    ElementRecord& r = R(element);
    r.start = node.start;
    r.length = length;
    r.SetTagLengths(startTag, endTag);
    r.firstChild = 0;
    r.levelFlags = (flags & XMLF_NO_END_TAG) ? kFlagNotEnded : 0;
    MeasureName(element);
    LinkElement(parent, reference, element);
    // Must follow LinkElement, since the walk goes through the sibling and parent links of the new
    // element. Its own start is already right and is not shifted.
    AdjustOffsets(element, int32_t(node.text.size()) - replaced, false);
    MoveToAdded(flags, parent, element);
    return true;
}

bool CXmlDocument::AddElement(const char* name, bool value, uint32_t flags) {
    return AddElement(name, value ? "true" : "false", flags);
}

bool CXmlDocument::AddElement(const char* name, char value, uint32_t flags) {
    // A NUL character gives an empty string and so an element without content.
    const char text[2] = {value, 0};
    return AddElement(name, text, flags);
}

bool CXmlDocument::AddElement(const char* name, int32_t value, uint32_t flags) {
    return AddElement(name, Format("%d", value).c_str(), flags);
}

bool CXmlDocument::AddElement(const char* name, uint32_t value, uint32_t flags) {
    return AddElement(name, Format("%u", value).c_str(), flags);
}

bool CXmlDocument::AddElement(const char* name, int64_t value, uint32_t flags) {
    return AddElement(name, Format("%" PRId64, value).c_str(), flags);
}

bool CXmlDocument::AddElement(const char* name, uint64_t value, uint32_t flags) {
    return AddElement(name, Format("%" PRIu64, value).c_str(), flags);
}

bool CXmlDocument::AppendNode(int type, const char* text, uint32_t flags) {
    switch (type) {
        case MNT_ELEMENT:
        case MNT_TEXT:
        case MNT_WHITESPACE:
        case MNT_CDATA_SECTION:
        case MNT_PROCESSING_INSTRUCTION:
        case MNT_COMMENT:
        case MNT_DOCUMENT_TYPE:
            break;
        default:
            // CreateNodeText would accept an unknown type with empty markup, so such types are
            // stopped here.
            return false;
    }
    flags &= ~(XMLF_REPLACE | XMLF_CHILD);
    std::string markup;
    if (!CreateNodeText(type, text, markup)) return false;
    if (type == MNT_ELEMENT || type == MNT_TEXT || type == MNT_WHITESPACE || type == MNT_CDATA_SECTION) {
        // A CR LF next to text would become part of that text. Comments, instructions and document
        // types still get one unless the caller forbids it.
        flags |= XMLF_NO_LINES;
    }
    const int32_t parent = m_iPosParent;
    if (type == MNT_ELEMENT && ChildLevel(parent) > kMaxLevel) return false;
    // The extra room covers what opening an empty parent adds: the line ends and an end tag of the
    // greatest length.
    if (!CanOpen(parent) || !Fits(markup.size() + kMaxEndTagLength + 8)) return false;

    int32_t reference = m_iPos;
    NodeInfo node;
    node.flags = flags;
    node.text = std::move(markup);
    node.start = m_nNodeOffset;
    node.length = m_nNodeLength;
    const int32_t element = type == MNT_ELEMENT ? NewElement() : 0;
    const int32_t replaced = InsertMarkup(parent, reference, node);
    if (element) {
        ElementRecord& r = R(element);
        r.start = node.start;
        r.length = node.length;
        r.SetTagLengths(node.length, 0);
        r.firstChild = 0;
        r.levelFlags = 0;
        MeasureName(element);
        LinkElement(parent, reference, element);
    }
    AdjustForNode(parent, element ? element : reference, int32_t(node.text.size()) - replaced);
    // A node without a record is held by the cursor, with m_iPos on the last element before it, or
    // 0.
    m_iPos = element ? element : reference;
    m_iPosChild = 0;
    // Length 0 means that there is no cursor node, so an appended empty text cannot be the current
    // node.
    if (element || !node.length) {
        ClearNodeCursor();
    } else {
        m_nNodeOffset = node.start;
        m_nNodeLength = node.length;
        m_nNodeType = type;
    }
    return true;
}

// A single root element is required, but ill-formed markup that has one is still added and the
// call returns false. Without exactly one root element the text stays as it was and m_strError
// tells why.
bool CXmlDocument::AddSubDocument(const char* markup, uint32_t flags) {
    flags &= ~XMLF_REPLACE;
    int32_t parent, reference;
    NodeInfo node;
    if (!AddPlace(flags, parent, reference, node)) return false;
    const char* m = markup ? markup : "";
    if (!CanOpen(parent) || !Fits(strlen(m) + kMaxEndTagLength + 8)) return false;

    const int32_t temporary = ParseTemporary(m, ChildLevel(parent));
    const int32_t first = R(temporary).firstChild;
    if (!first || R(first).next) {
        // A sub-document is one element: several would not be one node to add.
        ReleaseSubtree(temporary);
        m_strError = first ? "Root element has sibling" : "No root element";
        return false;
    }
    const bool clean = !R(temporary).Has(kFlagIllFormed);
    if (R(temporary).Has(kFlagIllData)) R(parent).Set(kFlagIllData);
    int32_t base;
    if (clean) {
        // Only the root element is taken; a declaration or comments around it stay behind.
        node.text.assign(m + R(first).start, size_t(R(first).length));
        node.flags = flags;
        base = R(first).start;
    } else {
        // Ill-formed markup goes in whole, so its offsets already count from the first inserted
        // byte and base is 0.
        node.text = m;
        node.flags = flags | XMLF_NO_LINES;
        base = 0;
    }
    const int32_t replaced = InsertMarkup(parent, reference, node);
    // For "<?xml?><b/>" base is 7; inserted at 40, the elements move by 33.
    const int32_t shift = node.start - base;
    R(first).start += shift;
    // Must run while first still hangs under the temporary root. After linking, the walk would run
    // on into the document.
    AdjustOffsets(first, shift, false);
    R(temporary).firstChild = 0;
    ReleaseElement(temporary);
    LinkElement(parent, reference, first);
    // The children already have their final offsets, so they are passed over.
    AdjustOffsets(first, int32_t(node.text.size()) - replaced, true);
    MoveToAdded(flags, parent, first);
    return clean;
}

// ---------------------------------------------------------------------------
// Changing

bool CXmlDocument::SetAttribute(int32_t index, const char* name, const char* value) {
    if (!IsValidName(name)) return false;
    ScanCursor cursor;
    if (!StartAttributeScan(index, cursor)) return false;
    // Otherwise the target is the processing instruction at the node cursor, which has no record.
    const bool element = index && m_nNodeType == MNT_ELEMENT;
    std::string valueText = "\"";
    valueText += EncodeText(value ? value : "", XMLF_ESCAPE_QUOTES);
    valueText += '"';

    bool hasValue = false;
    int32_t at, oldLength;
    std::string insert;
    if (FindAttribute(cursor, name, -1, hasValue)) {
        if (hasValue) {
            at = cursor.tokenStart;
            oldLength = cursor.TokenLength();
            insert = valueText;
        } else {
            // An attribute written without a value gets one after its name.
            at = cursor.tokenEnd + 1;
            oldLength = 0;
            insert = "=" + valueText;
        }
    } else {
        // A new attribute goes right behind the last token, before the closing bytes: adding y to
        // <a x="1"/> gives <a x="1" y="2"/>, a shift of 6.
        at = cursor.afterPrevious;
        oldLength = 0;
        insert = std::string(" ") + name + "=" + valueText;
    }
    // The change must lie inside the tag, before the bytes that close it. A
    // tag that cannot be read to its end (an open quote that runs past it)
    // leaves no place for an attribute: the edit fails.
    const int32_t tagStart = element ? R(index).start : m_nNodeOffset;
    const int32_t tagEnd = element ? R(index).start + R(index).StartTagLength() : m_nNodeOffset + m_nNodeLength;
    if (at <= tagStart || at + oldLength >= tagEnd) return false;
    const int32_t shift = int32_t(insert.size()) - oldLength;
    if (!Fits(insert.size())) return false;
    if (element && int64_t(R(index).StartTagLength()) + shift > kMaxStartTagLength) return false;

    // The tag must still end where it did (an unquoted value may hold a
    // quote or the slash of an empty-element tag); otherwise nothing changes.
    const std::string old = m_strDoc.substr(size_t(at), size_t(oldLength));
    ReplaceText(at, oldLength, insert);
    ScanCursor check;
    check.text = m_strDoc.c_str();
    NodeInfo node;
    bool same;
    if (element) {
        const ElementRecord& r = R(index);
        check.next = r.start;
        const bool emptyElement = r.IsEmptyElementTag() && !r.Has(kFlagNotEnded);
        same = ScanNode(check, node) == MNT_ELEMENT && node.length == r.StartTagLength() + shift &&
               ((node.flags & kNodeEmptyElement) != 0) == emptyElement;
    } else {
        check.next = m_nNodeOffset;
        same = ScanNode(check, node) == MNT_PROCESSING_INSTRUCTION && node.length == m_nNodeLength + shift;
    }
    // No record has been touched yet, so putting the old bytes back undoes the whole edit.
    if (!same) {
        ReplaceText(at, int32_t(insert.size()), old);
        return false;
    }

    if (element) {
        ElementRecord& r = R(index);
        r.SetStartTagLength(r.StartTagLength() + shift);
        r.length += shift;
        MeasureName(index);
        AdjustOffsets(index, shift, false);  // its children follow the start tag
    } else {
        // The instruction itself stays where it is; only what follows it moves and its parent
        // grows.
        AdjustForNode(m_iPosParent, m_iPos, shift);
        m_nNodeLength += shift;
    }
    return true;
}

bool CXmlDocument::SetAttribute(const char* name, bool value) {
    return SetAttribute(m_iPos, name, value ? "true" : "false");
}

bool CXmlDocument::SetAttribute(const char* name, int32_t value) {
    return SetAttribute(m_iPos, name, Format("%d", value).c_str());
}

bool CXmlDocument::SetAttribute(const char* name, int64_t value) {
    return SetAttribute(m_iPos, name, Format("%" PRId64, value).c_str());
}

bool CXmlDocument::SetElementData(int32_t index, const char* text, uint32_t flags) {
    // At a cursor node the whole node is rebuilt with its type kept. Empty text, or a type that
    // CreateNodeText does not list, leaves no bytes, so the node disappears and the cursor is
    // cleared.
    if (index == m_iPos && m_nNodeLength) {
        std::string markup;
        if (!CreateNodeText(m_nNodeType, text, markup) || !Fits(markup.size())) return false;
        const int32_t shift = int32_t(markup.size()) - m_nNodeLength;
        ReplaceText(m_nNodeOffset, m_nNodeLength, markup);
        AdjustForNode(m_iPosParent, m_iPos, shift);
        m_nNodeLength = int32_t(markup.size());
        if (!m_nNodeLength) ClearNodeCursor();
        return true;
    }
    // An element with child elements is refused, as their records would otherwise outlive their
    // text.
    if (!index || R(index).firstChild || !CanOpen(index)) return false;
    const std::string s = text ? text : "";
    NodeInfo node;
    node.text = (flags & XMLF_CDATA) ? EncodeCData(s) : EncodeText(s, flags);
    if (!Fits(node.text.size() + kMaxEndTagLength + 8)) return false;
    node.flags = XMLF_REPLACE | XMLF_NO_LINES;
    int32_t reference = 0;
    const int32_t replaced = InsertMarkup(index, reference, node);
    const int32_t shift = int32_t(node.text.size()) - replaced;
    AdjustOffsets(index, shift, false);
    // AdjustOffsets does not change its starting record. For "<p/>" set to "hi", 6 bytes replace
    // 1, and the length grows from 4 to 9.
    R(index).length += shift;
    R(index).Clear(kFlagIllData);
    return true;
}

bool CXmlDocument::SetElementData(int value) { return SetElementData(m_iPos, Format("%d", value).c_str(), 0); }

// Like AddSubDocument, this stores ill-formed markup too and reports it by returning false. The
// old children are gone by then, so false does not always mean unchanged.
bool CXmlDocument::SetElementContent(const char* markup) {
    if (!m_iPos || m_nNodeLength) return false;
    const int32_t element = m_iPos;
    const char* m = markup ? markup : "";
    if (!CanOpen(element) || !Fits(strlen(m) + kMaxEndTagLength + 8)) return false;
    NodeInfo node;
    node.text = m;  // copied first: the markup may point into this document

    for (int32_t child = R(element).firstChild; child;) {
        // Read before the release, which overwrites next with the list of deleted records.
        const int32_t next = R(child).next;
        ReleaseSubtree(child);
        child = next;
    }
    R(element).firstChild = 0;
    // Runs before ParseTemporary asks for new records, while the released ones still carry
    // kFlagDeleted.
    CheckSavedPositions();

    const int32_t temporary = ParseTemporary(node.text.c_str(), ChildLevel(element));
    const bool clean = !R(temporary).Has(kFlagIllFormed);
    if (R(temporary).Has(kFlagIllData)) {
        R(element).Set(kFlagIllData);
    } else {
        R(element).Clear(kFlagIllData);
    }
    node.flags = XMLF_REPLACE | XMLF_NO_LINES;
    int32_t reference = 0;
    const int32_t replaced = InsertMarkup(element, reference, node);
    if (const int32_t first = R(temporary).firstChild) {
        R(first).start += node.start;
        // The walk must come before the children get their new parent: it has to end at the
        // temporary root. The sibling links and first-child flag carry over as they are.
        AdjustOffsets(first, node.start, false);
        for (int32_t c = first; c; c = R(c).next) R(c).parent = element;
        R(element).firstChild = first;
        R(temporary).firstChild = 0;
    }
    ReleaseElement(temporary);
    const int32_t shift = int32_t(node.text.size()) - replaced;
    AdjustOffsets(element, shift, true);
    R(element).length += shift;
    SetPosition(m_iPosParent, element, 0);
    return clean;
}

// ---------------------------------------------------------------------------
// Removing

int32_t CXmlDocument::RemoveElementAt(int32_t index) {
    const int32_t start = R(index).start;
    int32_t end = R(index).End();
    const char* t = m_strDoc.c_str();
    int32_t j = end;
    while (IsSpace(static_cast<unsigned char>(t[j]))) ++j;
    // Whitespace up to the next markup goes too, so no blank line is left: removing a from "<a/>",
    // CR LF, "<b/>" leaves "<b/>". Whitespace that leads into text is kept.
    if (t[j] == '<' || !t[j]) end = j;
    ReplaceText(start, end - start, std::string());
    // Needs the links of the element, so it must run before UnlinkElement releases the record.
    AdjustOffsets(index, start - end, true);
    const int32_t previous = UnlinkElement(index);
    CheckSavedPositions();
    return previous;
}

bool CXmlDocument::RemoveElement() {
    if (!m_iPos || m_nNodeType != MNT_ELEMENT) return false;
    const int32_t previous = RemoveElementAt(m_iPos);
    // The position falls back to the sibling in front, or to none if the first element was
    // removed.
    SetPosition(m_iPosParent, previous, 0);
    return true;
}

bool CXmlDocument::RemoveChildElement() {
    if (!m_iPosChild) return false;
    const int32_t previous = RemoveElementAt(m_iPosChild);
    SetPosition(m_iPosParent, m_iPos, previous);
    return true;
}

// Removes exactly the bytes of the node or element, without the whitespace behind it that
// RemoveElementAt takes. The position then moves to the node in front.
bool CXmlDocument::RemoveCurrentNode() {
    const int32_t parent = m_iPosParent;
    const int removedType = m_nNodeType;
    int32_t spanStart, spanLength, previous;
    if (m_nNodeLength) {
        spanStart = m_nNodeOffset;
        spanLength = m_nNodeLength;
        previous = m_iPos;
    } else if (m_iPos && m_nNodeType == MNT_ELEMENT) {
        spanStart = R(m_iPos).start;
        spanLength = R(m_iPos).length;
        previous = UnlinkElement(m_iPos);
        CheckSavedPositions();
    } else {
        return false;
    }

    ReplaceText(spanStart, spanLength, std::string());
    // The element is already unlinked, so the shift starts from previous; if that is 0, the first
    // remaining child moves as well.
    AdjustForNode(parent, previous, -spanLength);

    // The last node of the text as it now is that starts before the removed span.
    ScanCursor cursor;
    cursor.text = m_strDoc.c_str();
    cursor.next = previous ? R(previous).End() : R(parent).ContentStart();
    NodeInfo node, before;
    int beforeType = 0;
    while (cursor.next < spanStart) {
        const int type = ScanNode(cursor, node);
        if (type == -2 || node.start >= spanStart) break;
        // Text on both sides of the gap now reads as one node. Removing the comment from
        // "ab<!--x-->cd" leaves "abcd", and the node is cut back to "ab", length 2.
        if (node.start + node.length > spanStart) {
            node.length = spanStart - node.start;
            cursor.next = spanStart;
        }
        before = node;
        // An element found here lies outside the indexed children, so it counts as an error node,
        // like a failed scan.
        beforeType = type == 0 ? MNT_LONE_END_TAG : (type == -1 || type == MNT_ELEMENT) ? MNT_NODE_ERROR : type;
    }
    m_iPos = previous;
    m_iPosChild = 0;
    if (beforeType && beforeType != MNT_ELEMENT) {
        m_nNodeOffset = before.start;
        m_nNodeLength = before.length;
        m_nNodeType = beforeType;
    } else {
        ClearNodeCursor();
    }

    if (removedType == MNT_LONE_END_TAG || removedType == MNT_NODE_ERROR) {
        // The parent is clean again when nothing else ill stands in its content.
        const int32_t contentEnd = parent ? R(parent).End() - R(parent).EndTagLength() : int32_t(m_strDoc.size());
        cursor.text = m_strDoc.c_str();
        cursor.next = R(parent).ContentStart();
        int32_t child = R(parent).firstChild;
        bool clean = true;
        while (cursor.next < contentEnd) {
            // Child elements are jumped over, since only nodes directly in the parent's content
            // count. The cursor is moved forward only, even if it already stands past the child.
            if (child && cursor.next >= R(child).start) {
                if (R(child).End() > cursor.next) cursor.next = R(child).End();
                child = R(child).next;
                continue;
            }
            const int type = ScanNode(cursor, node);
            if (type == -2) break;
            // A node that runs into the next indexed child is cut off at its start, so that child
            // is still skipped by its record.
            if (child && cursor.next > R(child).start) cursor.next = R(child).start;
            if (type == 0 || type == -1 || type == MNT_ELEMENT) {
                clean = false;
                break;
            }
        }
        if (clean) R(parent).Clear(kFlagIllData);
    }
    return true;
}

}  // namespace Tav::Ng::Xml

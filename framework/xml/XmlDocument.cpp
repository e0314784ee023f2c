// The document model, the node scanner, the element parser, and loading and
// saving whole documents.
#include "framework/xml/XmlDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/xml/XmlText.h"
#include "platform/files/AtomicFile.h"

namespace Tav::Ng::Xml {

using _Private::EndsTagName;
using _Private::FindClass;
using _Private::FindMarkup;
using _Private::FindStartTagEnd;
using _Private::Format;
using _Private::IsNameByte;
using _Private::IsNameStartByte;
using _Private::IsSpace;
using _Private::IsTagNameStart;
using _Private::NameMatches;
using _Private::SkipTagName;

// The cast picks the pointer overload, and null text is parsed as an empty document. Even a new
// object so has record 0, which R(0) and the position methods rely on, and reports "Empty
// document" as its error.
CXmlDocument::CXmlDocument() { SetDocumentText(static_cast<const char*>(nullptr)); }

// The member initializers in the class have already made this an empty object with no pages, so
// the assignment can treat it like any other target.
CXmlDocument::CXmlDocument(const CXmlDocument& other) { *this = other; }

CXmlDocument::~CXmlDocument() = default;

// A deep copy: the pages and the saved positions have a single owner each, so their contents are
// duplicated rather than shared. Positions are record indices, not pointers, and stay valid in the
// copy as they are.
CXmlDocument& CXmlDocument::operator=(const CXmlDocument& other) {
    if (this == &other) return *this;
    m_strDoc = other.m_strDoc;
    m_strError = other.m_strError;
    m_iPosParent = other.m_iPosParent;
    m_iPos = other.m_iPos;
    m_iPosChild = other.m_iPosChild;
    m_iPosFree = other.m_iPosFree;
    m_iPosDeleted = other.m_iPosDeleted;
    m_nNodeType = other.m_nNodeType;
    m_nNodeOffset = other.m_nNodeOffset;
    m_nNodeLength = other.m_nNodeLength;

    m_pages.clear();
    m_nSize = 0;
    // Only records in use are provided for, with at least 8. One growth adds at most one page,
    // hence the loop: 70,000 records take one call up to 65,536 and a second up to 70,000.
    int32_t records = other.m_iPosFree < 8 ? 8 : other.m_iPosFree;
    while (m_nSize < records) GrowElementArray(records);
    // The spare records beyond m_iPosFree hold nothing worth copying. With 70,000 in use, page 0
    // gives 65,536 records and page 1 gives 4,464. A record is plain integers, so memcpy is
    // enough.
    for (int32_t page = 0; int64_t(page) * kPageSize < other.m_iPosFree; ++page) {
        int32_t count = other.m_iPosFree - page * kPageSize;
        if (count > kPageSize) count = kPageSize;
        memcpy(m_pages[size_t(page)].get(), other.m_pages[size_t(page)].get(), size_t(count) * sizeof(ElementRecord));
    }

    // The bucket array exists only once a position has been saved, so a source without one leaves
    // the copy without one too.
    m_pSavedPositions.reset();
    if (other.m_pSavedPositions) {
        m_pSavedPositions = std::make_unique<std::vector<SavedPosition>[]>(kSavedPositionBuckets);
        for (int b = 0; b < kSavedPositionBuckets; ++b) m_pSavedPositions[b] = other.m_pSavedPositions[b];
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Element array

void CXmlDocument::GrowElementArray(int64_t size) {
    // Zero asks for half as much again as is in use: 8 records become 12. A size that is already
    // available changes nothing. Growing may replace the last page, so a reference got from R()
    // must not be kept across this call.
    if (size == 0) size = int64_t(m_iPosFree) + m_iPosFree / 2;
    if (size < 1) size = 1;
    if (size <= m_nSize) return;
    // With no records yet the last page counts as -1, which makes the limit below exactly one
    // page.
    const int64_t lastPage = m_nSize ? int64_t(m_nSize - 1) >> kPageBits : -1;
    const int64_t limit = (lastPage + 2) * kPageSize;  // a growth adds at most one page
    if (size > limit) size = limit;
    if (size > INT32_MAX) size = INT32_MAX;
    const int64_t newLastPage = (size - 1) >> kPageBits;

    // R() finds a record by splitting its index into page and slot, so every page but the last
    // must have all its slots. A short last page is therefore replaced by a full one before
    // another is added.
    if (lastPage >= 0 && newLastPage > lastPage) {
        // A new page follows: the last page becomes a full one first.
        const int32_t lastCount = int32_t(m_nSize - lastPage * kPageSize);
        if (lastCount < kPageSize) {
            std::unique_ptr<ElementRecord[]> full(new ElementRecord[kPageSize]);
            memcpy(full.get(), m_pages[size_t(lastPage)].get(), size_t(lastCount) * sizeof(ElementRecord));
            m_pages[size_t(lastPage)] = std::move(full);
        }
    }
    // The last page is allocated only as large as needed: 98,304 records make a full page 0 and
    // 32,768 slots in page 1. The slots are not initialized, so whoever takes a record must write
    // all of its fields.
    const int32_t newCount = int32_t(size - newLastPage * kPageSize);
    std::unique_ptr<ElementRecord[]> page(new ElementRecord[size_t(newCount)]);
    if (newLastPage == lastPage) {
        const int32_t lastCount = int32_t(m_nSize - lastPage * kPageSize);
        memcpy(page.get(), m_pages[size_t(lastPage)].get(), size_t(lastCount) * sizeof(ElementRecord));
        m_pages[size_t(lastPage)] = std::move(page);
    } else {
        if (m_pages.size() == m_pages.capacity()) m_pages.reserve(size_t(newLastPage) * 2 + 4);
        m_pages.push_back(std::move(page));
    }
    m_nSize = int32_t(size);
}

// Gives an upper bound, since a '<' inside a comment or a CDATA section counts as well. For
// "<a><!--x--></a>" the answer is 1: the comment and the end tag are ruled out by the byte after
// their '<'.
int64_t CXmlDocument::CountPossibleStartTags(const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    auto startsTag = [p](size_t i) {
        // Single & operators evaluate all four tests without branching, which keeps the loop below
        // fit for vector instructions.
        const unsigned char next = p[i + 1];
        return uint8_t((p[i] == '<') & (next != '/') & (next != '!') & (next != '?'));
    };
    // Counted in blocks whose sums fit a byte, a loop the compiler turns
    // into vector instructions.
    constexpr size_t kBlock = 128;
    int64_t count = 0;
    size_t i = 0;
    // The strict comparison leaves at least one byte after the block, because startsTag also reads
    // the byte that follows. A block adds at most 128, within the 255 that a uint8_t holds.
    for (; i + kBlock < n; i += kBlock) {
        uint8_t block = 0;
        for (size_t k = 0; k < kBlock; ++k) block = uint8_t(block + startsTag(i + k));
        count += block;
    }
    for (; i + 1 < n; ++i) count += startsTag(i);
    // A '<' that ends the text may begin a tag too.
    if (n && p[n - 1] == '<') ++count;
    return count;
}

// Hands out the next index; the record behind it still has undefined contents. Index 0 is the
// document itself, so 0 can stand for "none" in every link. The call may move a page, so take
// references after it.
int32_t CXmlDocument::NewElement() {
    if (m_iPosFree >= m_nSize) GrowElementArray(0);
    return m_iPosFree++;
}

// ---------------------------------------------------------------------------
// Whole document

bool CXmlDocument::SetDocumentText(const char* text) {
    // Text that is too long is refused before anything changes: the old document and its index
    // stay, and only the error is replaced.
    if (text && int64_t(strlen(text)) > kMaxDocumentLength) {
        m_strError = strerror(EFBIG);
        return false;
    }
    m_strDoc = text ? text : "";
    // Parse puts a message it finds here in front of its own, so an earlier one must go first.
    m_strError.clear();
    return Parse();
}

bool CXmlDocument::SetDocumentText(const std::string& text) {
    if (int64_t(text.size()) > kMaxDocumentLength) {
        m_strError = strerror(EFBIG);
        return false;
    }
    m_strDoc = text;
    m_strError.clear();
    return Parse();
}

// Three conditions: the parser flagged nothing on record 0, there is a root element, and it has no
// sibling. "<a/><b/>" fails only the last one, as each of its elements is fine by itself.
bool CXmlDocument::IsWellFormedDocument() const {
    const ElementRecord& root = R(0);
    return !root.Has(kFlagIllFormed) && root.firstChild && !R(root.firstChild).next;
}

bool CXmlDocument::Parse() {
    // A message from LoadFile, the byte count, has to survive the parse, and the parser clears
    // m_strError when it starts. It is set aside here and joined to the parser's message at the
    // end.
    std::string kept = std::move(m_strError);
    m_strError.clear();
    SetPosition(0, 0, 0);
    // Saved positions refer to records by index, and those indices are about to be given to other
    // elements.
    m_pSavedPositions.reset();
    // Record 0 is reserved for the document, so elements are numbered from 1. Pages from an
    // earlier parse are kept and reused.
    m_iPosFree = 1;
    m_iPosDeleted = 0;
    // Every element begins with a "<" that no "/", "!" or "?" follows: the
    // array is sized for that many records at once instead of growing by
    // half again and again during the scan.
    const int64_t wanted = std::max(CountPossibleStartTags(m_strDoc), int64_t(m_strDoc.size() / 64)) + 8;
    // The array grows by a page at most per call. When its size can go no further, a call leaves
    // it as it was, and the check on the previous size ends the loop.
    while (m_nSize < wanted) {
        const int32_t before = m_nSize;
        GrowElementArray(wanted);
        if (m_nSize == before) break;
    }
    // Record 0 is the container of the root element. All zero means level 0, no links, no flags
    // and no start tag, so its content begins at offset 0.
    R(0) = ElementRecord{};

    if (m_strDoc.empty()) {
        m_strError = "Empty document";
    } else {
        int32_t first = ParseElements(0, m_strDoc.c_str(), 0);
        // With tag lengths of 0, this makes the content of record 0 the whole text.
        R(0).length = int32_t(m_strDoc.size());
        if (!first) {
            m_strError = "No root element";
        } else {
            R(0).firstChild = first;
            // More than one element at the top level is legal for the parser, which also reads
            // fragments, so it is checked here. An element that was never ended also leaves its
            // children as siblings: "<a><b/>" arrives here with b after a. The message replaces
            // the parser's own.
            if (R(first).next) m_strError = "Root element has sibling";
        }
    }
    SetPosition(0, 0, 0);
    if (!kept.empty()) m_strError = m_strError.empty() ? kept : kept + ", " + m_strError;
    return IsWellFormedDocument();
}

// The text is read into a local string first, so a failed read keeps the current document and its
// index and changes only the error. On success the reader's byte count stays in m_strError for
// Parse to pick up.
bool CXmlDocument::LoadFile(const std::string& path) {
    std::string text;
    if (!ReadFileText(path, text, &m_strError)) return false;
    m_strDoc = std::move(text);
    return Parse();
}

// The text is written exactly as it stands. Success also leaves a message, the byte count, so a
// non-empty GetError does not by itself mean failure.
bool CXmlDocument::SaveFile(const std::string& path) { return WriteFileText(path, m_strDoc, &m_strError); }

// The caller's text is assigned only after the whole file has been read; on any failure it keeps
// its old value. A null result means the caller wants no message.
bool CXmlDocument::ReadFileText(const std::string& path, std::string& text, std::string* result) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (result) *result = strerror(errno);
        return false;
    }
    std::string content;
    struct stat st {};
    // Only a regular file has a size that can be known ahead. It allows an early refusal and a
    // single allocation; for everything else the read loop applies the limit.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size > kMaxDocumentLength) {
            close(fd);
            if (result) *result = strerror(EFBIG);
            return false;
        }
        content.reserve(size_t(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any byte arrived; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        // The total is checked before appending, as a file may grow after fstat or have no known
        // size. The limit also keeps every offset within an int32_t.
        if (n < 0 || int64_t(content.size()) + n > kMaxDocumentLength) {
            // errno is copied before close, which may overwrite it.
            int error = n < 0 ? errno : EFBIG;
            close(fd);
            if (result) *result = strerror(error);
            return false;
        }
        if (n == 0) break;
        content.append(buffer, size_t(n));
    }
    close(fd);
    text = std::move(content);
    if (result) *result = Format("%s%d bytes", "", int(text.size()));
    return true;
}

bool CXmlDocument::WriteFileText(const std::string& path, const std::string& text, std::string* result) {
    // Documents hold per-user state: replaced whole, readable by the owner
    // only.
    const int error = platform::files::ReplaceFile(path, text);
    // The result is an errno value, with 0 for success, and strerror turns it into the message.
    if (error != 0) {
        if (result) *result = strerror(error);
        return false;
    }
    if (result) *result = Format("%s%d bytes", "", int(text.size()));
    return true;
}

// ---------------------------------------------------------------------------
// Scanner

// One scan of one node: a function per kind of node, over the shared ways a
// scan ends (finished, unterminated, malformed, incorrect).
class CXmlNodeScanner {
public:
    using ScanCursor = CXmlDocument::ScanCursor;
    using NodeInfo = CXmlDocument::NodeInfo;

    // The scanner keeps references to the caller's cursor and node and writes its results there.
    // The text is held under two types: s for the string functions, t for classifying bytes, where
    // a UTF-8 byte of 0x80 or more must not become negative. The text must end with a zero byte,
    // as that is the only end the scan knows.
    CXmlNodeScanner(ScanCursor& cursor, NodeInfo& node)
        : m_cursor(cursor),
          m_node(node),
          s(cursor.text),
          t(reinterpret_cast<const unsigned char*>(cursor.text)),
          m_start(cursor.next) {}

    // Returns what was found: -2 at the end of the text, -1 for a node in error, 0 for an end tag,
    // 1 for a start tag, or else the MNT_ value of the node. The second byte decides the kind of
    // markup.
    int Scan() {
        const int32_t i = m_start;
        // The cursor stays where it is, so scanning again at the end gives -2 again.
        if (!t[i]) {
            m_node.length = 0;
            m_node.type = 0;
            return -2;
        }
        if (t[i] != '<') return ScanText(i);
        const unsigned char ch = t[i + 1];
        if (IsTagNameStart(ch)) return ScanStartTag(i + 1);
        if (ch == '/') return ScanEndTag(i + 2);
        if (ch == '?') return ScanProcessingInstruction(i + 2);
        if (ch == '!') return ScanDeclaration(i);
        if (!ch) return Unterminated(i + 1, "tag");
        return Incorrect("tag name character", i + 2);
    }

private:
    // ---- endings

    int Finish(int32_t end, int type) {
        // Nodes in error move the cursor as well, so a caller that scans in a loop gets past them.
        m_cursor.next = end;
        m_node.length = end - m_start;
        m_node.type = type;
        return type;
    }
    int Unterminated(int32_t end, const char* word) {
        m_node.text = Format("%s at offset %d unterminated", word, m_start);
        return Finish(end, -1);
    }
    // A malformed node ends at the next '>' or just before the next '<'.
    int Malformed(int32_t from) {
        // For "<!x y>" the search stops at the '>' and the node takes all 6 bytes. For "<!x y<b>"
        // it stops at offset 5, and the next scan begins with the tag b.
        const int32_t j = from + int32_t(strcspn(s + from, "<>"));
        // With neither bracket left, this message replaces the one that Incorrect has just set.
        if (!t[j]) return Unterminated(j, "tag");
        return Finish(t[j] == '>' ? j + 1 : j, -1);
    }
    int Incorrect(const char* what, int32_t from) {
        // The offset reported is that of the node's '<', not of the byte that was wrong.
        m_node.text = Format("Incorrect %s at offset %d", what, m_start);
        return Malformed(from);
    }
    // Finds the '>' that completes a delimiter of `length` bytes ending in '>'
    // whose other bytes are `before` (one or two bytes).
    int Delimited(int32_t from, const char* before, int32_t length, int type, const char* word) {
        // The number of bytes to compare in front of the '>'. For "<!-- x -->" the '>' is at
        // offset 9, the two bytes from offset 7 are "--", and the node ends at 10.
        const int32_t need = length - 1;
        for (int32_t j = from;;) {
            j += int32_t(strcspn(s + j, ">"));
            if (!t[j]) return Unterminated(j, word);
            if (j > length && memcmp(s + j - need, before, size_t(need)) == 0) return Finish(j + 1, type);
            // This '>' belongs to the content, as in a comment that holds "a > b"; the search goes
            // on behind it.
            ++j;
        }
    }

    // ---- kinds of node

    int ScanText(int32_t i) {
        // Text counts as whitespace until another byte turns up; from there only the next '<'
        // matters, so the rest is skipped in one search. "  hi <b>" gives one text node of 5
        // bytes, its leading spaces included.
        int type = MNT_WHITESPACE;
        for (;; ++i) {
            const unsigned char ch = t[i];
            if (!ch || ch == '<') break;
            if (!IsSpace(ch)) {
                type = MNT_TEXT;
                i = int32_t(strchrnul(s + i, '<') - s);
                break;
            }
        }
        return Finish(i, type);
    }

    int ScanStartTag(int32_t i) {
        m_node.nameStart = i;
        i = Offset(SkipTagName(t + i));
        m_node.nameLength = i - m_node.nameStart;
        i = Offset(FindStartTagEnd(t + i));
        if (!t[i]) return Unterminated(i, "Element tag");
        // A '/' directly before the '>' marks an element that will have no end tag.
        if (t[i - 1] == '/') m_node.flags |= CXmlDocument::kNodeEmptyElement;
        return Finish(i + 1, 1);
    }

    int ScanEndTag(int32_t i) {
        // An end tag's name goes into the cursor's token, not into the node. tokenEnd is the last
        // byte of the name, so "</>" gives an end below the start, which stands for an empty name.
        m_cursor.tokenStart = i;
        i = Offset(SkipTagName(t + i));
        m_cursor.tokenEnd = i - 1;
        // Whatever stands between the name and the '>' is skipped without a message.
        i = int32_t(strchrnul(s + i, '>') - s);
        if (!t[i]) return Unterminated(i, "Element end tag");
        return Finish(i + 1, 0);
    }

    int32_t Offset(const unsigned char* p) const { return int32_t(p - t); }

    int ScanProcessingInstruction(int32_t i) {
        m_node.nameStart = i;
        while (!EndsTagName(t[i])) ++i;
        // The loop above has no other stop at the end of the text than EndsTagName accepting the
        // zero byte.
        m_node.nameLength = i - m_node.nameStart;
        return Delimited(i, "?", 2, MNT_PROCESSING_INSTRUCTION, "Processing instruction");
    }

    // "<!": a comment, a CDATA section, the document type or a markup declaration.
    int ScanDeclaration(int32_t i) {
        const unsigned char c2 = t[i + 2];
        // The byte at i + 3 may be read only if the one before it is not the end of the text.
        const unsigned char c3 = c2 ? t[i + 3] : 0;
        if (c2 == '-') {
            if (c3 == '-') return Delimited(i + 4, "--", 3, MNT_COMMENT, "Comment");
            if (!c3) return Unterminated(i + 3, "tag");
            return Incorrect("comment tag", i + 4);
        }
        if (c2 == '[') {
            if (c3 == 'C') return Delimited(i + 4, "]]", 3, MNT_CDATA_SECTION, "CDATA Section");
            if (!c3) return Unterminated(i + 3, "tag");
            return Incorrect("tag", i + 4);
        }
        if (c2 == 'D') return ScanDoctype(i + 3);
        if (c2 == 'E' || c2 == 'A' || c2 == 'N') return Malformed(i + 3);  // markup declaration, no message
        if (!c2) return Unterminated(i + 2, "tag");
        return Incorrect("! tag", i + 3);
    }

    // ---- the document type: declarations, comments and processing
    // instructions of the internal subset are skipped whole.

    enum ESeen { kNone, kLt, kBang, kDash };

    int ScanDoctype(int32_t from) {
        // The scan is in one of two modes: inside an item of the subset while m_pDelimiter is set,
        // or between items, where the first '>' ends the whole node. In "<!DOCTYPE a [<!ELEMENT b
        // ANY>]>" the first '>' only completes the ELEMENT item; the second ends the document
        // type.
        for (int32_t k = from;; ++k) {
            const unsigned char c = t[k];
            if (!c) return Unterminated(k, "Doctype");
            if (m_pDelimiter) {
                // The node ends before this '<', which the next scan then reads as the start of a
                // node.
                if (InSubsetItem(k, c)) return Finish(k, -1);
                continue;
            }
            // Between items, m_eSeen tells how much of an opening has been read: nothing, "<",
            // "<!" or "<!-". The next byte decides which item it is and so which delimiter to wait
            // for.
            switch (m_eSeen) {
                case kLt:
                    AfterLt(k, c);
                    break;
                case kBang:
                    AfterBang(c);
                    break;
                case kDash:
                    AfterDash(c);
                    break;
                case kNone:
                    if (c == '<') {
                        m_eSeen = kLt;
                    } else if (c == '>') {
                        // An incorrect item that still reached its '>' has left a message. The
                        // document type as a whole ended properly, so the message is dropped.
                        m_node.text.clear();
                        return Finish(k + 1, MNT_DOCUMENT_TYPE);
                    }
                    break;
            }
        }
    }

    // Inside an item of the internal subset until its delimiter; true when
    // an item in error runs into the next '<', which ends the node.
    bool InSubsetItem(int32_t k, unsigned char c) {
        // Inside quotes a '>' is part of a value. Quotes are tracked only for items that look like
        // start tags, so in other items the flags stay false.
        if (c == '>' && !m_bDq && !m_bSq) {
            if (m_iDelimiterLength == 1 ||
                (k > m_iDelimiterLength &&
                 memcmp(s + k - m_iDelimiterLength + 1, m_pDelimiter, size_t(m_iDelimiterLength - 1)) == 0)) {
                // Back between items. The quote flags need no reset, as both are false whenever
                // this point is reached.
                m_pDelimiter = nullptr;
                m_bItemError = m_bTagItem = false;
            }
        } else if (c == '<' && m_bItemError) {
            return true;
        } else if (m_bTagItem && c == '"') {
            // A quote of one kind inside the other is plain content: in a="it's" the apostrophe
            // changes nothing.
            if (!m_bSq) m_bDq = !m_bDq;
        } else if (m_bTagItem && c == '\'') {
            if (!m_bDq) m_bSq = !m_bSq;
        }
        return false;
    }

    // The pointer itself is kept, not a copy, so the delimiter must outlive the scan; the callers
    // pass string literals. Setting it is what switches ScanDoctype into an item.
    void Expect(const char* delimiter) {
        m_pDelimiter = delimiter;
        m_iDelimiterLength = int32_t(strlen(delimiter));
    }

    // The first message is kept. The item then runs to the next '>', unless a '<' comes first and
    // ends the whole node in error.
    void ItemIncorrect(const char* what) {
        m_bItemError = true;
        if (m_node.text.empty()) m_node.text = Format("Incorrect %s at offset %d", what, m_start);
        Expect(">");
    }

    // k is the loop counter of ScanDoctype, taken by reference so that a tag name can be skipped
    // here. The skip stops on the last byte of the name: the loop's own step then lands on the
    // byte after it, which may already be the closing '>'.
    void AfterLt(int32_t& k, unsigned char c) {
        m_eSeen = kNone;
        if (IsTagNameStart(c)) {
            Expect(">");
            m_bTagItem = true;
            m_bDq = m_bSq = false;
            while (!EndsTagName(t[k + 1])) ++k;
        } else if (c == '/') {
            Expect(">");
        } else if (c == '!') {
            m_eSeen = kBang;
        } else if (c == '?') {
            Expect("?>");
        } else {
            ItemIncorrect("tag name character");
        }
    }

    void AfterBang(unsigned char c) {
        m_eSeen = kNone;
        if (c == '-') {
            m_eSeen = kDash;
        } else if (c == 'E' || c == 'A' || c == 'N') {
            Expect(">");
        } else {
            ItemIncorrect("! tag");
        }
    }

    void AfterDash(unsigned char c) {
        m_eSeen = kNone;
        if (c == '-')
            Expect("-->");
        else
            ItemIncorrect("comment tag");
    }

    ScanCursor& m_cursor;
    NodeInfo& m_node;
    // The same text as t, for the C string functions.
    const char* const s;
    const unsigned char* const t;
    // Kept apart because the cursor moves: lengths and the offsets in messages are counted from
    // here.
    const int32_t m_start;
    // The document type's scan.
    ESeen m_eSeen = kNone;
    const char* m_pDelimiter = nullptr;  // pending end of an item of the internal subset
    int32_t m_iDelimiterLength = 0;
    bool m_bItemError = false;
    // The item began like a start tag, the only case in which quotes can hide a '>'.
    bool m_bTagItem = false;
    bool m_bDq = false;
    bool m_bSq = false;
};

// Scans the node at cursor.next and leaves the cursor behind it. Values of the previous node are
// cleared first, the message above all, while type and length are set by whichever way the scan
// ends. A new scanner each time means that the document type's state starts fresh.
int CXmlDocument::ScanNode(ScanCursor& cursor, NodeInfo& node) {
    node.start = cursor.next;
    node.flags = 0;
    node.nameStart = 0;
    node.nameLength = 0;
    node.knownNameLength = 0;
    if (!node.text.empty()) node.text.clear();
    return CXmlNodeScanner(cursor, node).Scan();
}

// For "<item id='1'>" the answer is 4. It is 0 when the name must be read from the text instead:
// the tag does not start with a name, the name stops on a byte that does not end a tag name, or it
// is longer than the 255 that fit the record's byte.
int32_t CXmlDocument::KnownNameLength(const char* text, int32_t start) {
    const unsigned char* name = reinterpret_cast<const unsigned char*>(text) + start + 1;
    if (!IsTagNameStart(*name)) return 0;
    const unsigned char* end = FindClass(name, _Private::kClassStopsName);
    const int32_t length = int32_t(end - name);
    return EndsTagName(*end) && length <= kMaxKnownNameLength ? length : 0;
}

bool CXmlDocument::IsValidName(const char* name) {
    if (!name || !IsNameStartByte(static_cast<unsigned char>(name[0]))) return false;
    size_t n = 1;
    for (; name[n]; ++n) {
        if (!IsNameByte(static_cast<unsigned char>(name[n]))) return false;
    }
    // The limit is 508: an end tag may have 511 bytes, and "</" and ">" take three of them.
    return n <= size_t(kMaxNameLength);
}

// ---------------------------------------------------------------------------
// Parser

// Builds the element records of one text under one parent. The nodes that
// make up most documents (character data, start tags and end tags) are read
// here with pointers; every other kind, and every node in error, goes
// through ScanNode.
class CXmlElementParser {
public:
    using ElementRecord = CXmlDocument::ElementRecord;

    // The text is passed separately from the document, and the offsets stored in the records count
    // from its start. baseLevel is the nesting level that the outermost elements of this text
    // receive.
    CXmlElementParser(CXmlDocument& doc, int32_t parent, const char* text, int32_t baseLevel)
        : m_doc(doc),
          m_parent(parent),
          m_text(text),
          m_t(reinterpret_cast<const unsigned char*>(text)),
          m_baseLevel(baseLevel),
          m_current(parent) {
        m_cursor.text = text;
    }

    // The index of the first element created; 0 when none.
    int32_t Run() {
        // From here on an error is stored only while m_strError is empty, so the first problem
        // found is the one reported.
        m_doc.m_strError.clear();
        for (;;) {
            const int type = NextNode();
            // Types other than the four handled here, such as comments and processing
            // instructions, pass through the loop without a record.
            if (type == -2) break;
            if (type == 1) {
                OnStartTag();
            } else if (type == 0) {
                OnEndTag();
            } else if (type == -1) {
                MarkIll(m_node.text);
            }
        }
        // Whatever is still open when the text ends was never ended.
        CloseAbove(0, nullptr, 0);
        return m_first;
    }

private:
    struct alignas(16) Open {  // a power of two: the depth is a shift
        // Index of the record, followed by the place of the name in the text, so that end tags can
        // be matched without looking at the record.
        int32_t index;
        int32_t nameStart;
        int32_t nameLength;
    };

    // The reference is good only until the next NewElement, which may move the page.
    ElementRecord& R(int32_t i) { return m_doc.R(i); }
    int32_t Offset(const unsigned char* p) const { return int32_t(p - m_t); }

    // The next node that matters to the index: character data is stepped
    // over, as it creates no record.
    int NextNode() {
        const unsigned char* p = m_t + m_cursor.next;
        if (*p != '<') {
            p = FindMarkup(p);
            if (!*p) return -2;
            m_cursor.next = Offset(p);
        }
        // Both readers return false only when no '>' follows, and they leave the cursor alone in
        // that case. ScanNode then reads the same node again and produces the message.
        if (IsTagNameStart(p[1]) && ReadStartTag(p)) return 1;
        if (p[1] == '/' && ReadEndTag(p)) return 0;
        return CXmlDocument::ScanNode(m_cursor, m_node);
    }

    // A start tag that its '>' ends; false when the text ends first.
    bool ReadStartTag(const unsigned char* p) {
        const unsigned char* name = p + 1;
        // The name as the readers see it ends on the first byte that stops
        // a name; mostly that is where the tag name ends too.
        const unsigned char* nameEnd = FindClass(name, _Private::kClassStopsName);
        const bool known = EndsTagName(*nameEnd);
        if (!known) nameEnd = SkipTagName(nameEnd);
        const unsigned char* close = FindStartTagEnd(nameEnd);
        if (!*close) return false;
        m_node.start = Offset(p);
        m_node.length = int32_t(close + 1 - p);
        // At least one byte of name stands before the '>', so close[-1] is still inside the tag.
        m_node.flags = close[-1] == '/' ? CXmlDocument::kNodeEmptyElement : 0;
        m_node.nameStart = Offset(name);
        m_node.nameLength = int32_t(nameEnd - name);
        // 0 tells later readers that the two ways of ending a name disagree here, and that they
        // must take it from the text.
        m_node.knownNameLength = known ? m_node.nameLength : 0;
        m_cursor.next = Offset(close + 1);
        return true;
    }

    // An end tag that its '>' ends; false when the text ends first.
    bool ReadEndTag(const unsigned char* p) {
        const unsigned char* name = p + 2;
        const unsigned char* nameEnd = SkipTagName(name);
        const char* close = reinterpret_cast<const char*>(nameEnd);
        // Mostly the '>' follows the name at once, which saves the search.
        if (*close != '>') close = strchrnul(close, '>');
        if (!*close) return false;
        m_node.start = Offset(p);
        m_node.length = int32_t(close + 1 - reinterpret_cast<const char*>(p));
        m_cursor.tokenStart = Offset(name);
        m_cursor.tokenEnd = Offset(nameEnd) - 1;
        m_cursor.next = m_node.start + m_node.length;
        return true;
    }

    // The ill-formed flag goes on the parent of the whole parse, record 0 for a full document,
    // where IsWellFormedDocument looks for it. The ill-data flag goes on the innermost open
    // element, whose content holds the fault.
    void MarkIll(const std::string& message) {
        R(m_parent).Set(CXmlDocument::kFlagIllFormed);
        R(m_current).Set(CXmlDocument::kFlagIllData);
        if (m_doc.m_strError.empty()) m_doc.m_strError = message;
    }

    // Marks the node just read as refused; out of the way of the nodes that pass.
    [[gnu::cold]] [[gnu::noinline]] void Refuse(const char* node, const char* problem) {
        MarkIll(Format("%s at offset %d %s", node, m_node.start, problem));
    }

    void OnStartTag() {
        // Two open elements and a base level of 0 put this one at level 2.
        const int32_t level = m_baseLevel + int32_t(m_open.size());
        // A start-tag length has 22 bits in the record and a level has 16. A refused tag gets no
        // record and is not opened, so its end tag will match an outer element of the same name or
        // be reported as having no start tag.
        if (m_node.length > CXmlDocument::kMaxStartTagLength) return Refuse("Element tag", "too long");
        if (level > CXmlDocument::kMaxLevel) return Refuse("Element tag", "nested too deep");
        const int32_t e = m_doc.NewElement();
        // Taken after NewElement, which may have moved the page. All fields are written below,
        // prev by AppendChild, because the slot holds undefined values.
        ElementRecord& r = R(e);
        r.start = m_node.start;
        r.length = m_node.length;
        // Until an end tag is read, the record looks like that of an empty element: the whole is
        // as long as its start tag.
        r.SetTagLengths(m_node.length, 0);
        // Overwrites the entire word, so the name length and the first-child flag have to be set
        // after it.
        r.levelFlags = uint32_t(level);
        r.SetNameLength(m_node.knownNameLength);
        r.parent = m_current;
        r.firstChild = 0;
        r.next = 0;
        AppendChild(R(m_current), r, e);
        if (!m_first) m_first = e;
        if (!(m_node.flags & CXmlDocument::kNodeEmptyElement)) {
            // Only an element that expects an end tag is opened and becomes the parent of what
            // follows.
            m_open.push_back({e, m_node.nameStart, m_node.nameLength});
            m_current = e;
        }
    }

    // Links a new record after the last child of `p`.
    void AppendChild(ElementRecord& p, ElementRecord& r, int32_t e) {
        if (p.firstChild) {
            ElementRecord& firstSibling = R(p.firstChild);
            // The first child's prev leads to the last child, so appending needs no walk along the
            // list. With children 5 and 6, adding 7 sets 6's next to 7, 7's prev to 6 and 5's prev
            // to 7.
            const int32_t last = firstSibling.prev;
            R(last).next = e;
            r.prev = last;
            firstSibling.prev = e;
        } else {
            p.firstChild = e;
            // An only child is also the last one, so its prev points to itself.
            r.prev = e;
            r.Set(CXmlDocument::kFlagFirstChild);
        }
    }

    void OnEndTag() {
        // The end-tag length is a signed 10-bit field, which holds no more than 511. The element
        // stays open and is ended by a later tag or closed as not ended.
        if (m_node.length > CXmlDocument::kMaxEndTagLength) return Refuse("Element end tag", "too long");
        const char* name = m_text + m_cursor.tokenStart;
        // An empty name has tokenEnd below tokenStart and is given length 0.
        const size_t nameLength = m_cursor.tokenEnd >= m_cursor.tokenStart ? size_t(m_cursor.TokenLength()) : 0;
        // Most end tags close the innermost element with its very name.
        if (m_open.empty() || !SameName(m_open.back(), name, nameLength)) return OnOtherEndTag(name, nameLength);
        CloseInnermost();
    }

    // Ends the innermost open element at the end tag just read.
    void CloseInnermost() {
        ElementRecord& r = R(m_open.back().index);
        // In "<a>hi</a>" the end tag starts at 5 and has 4 bytes, so the element is 9 long; less
        // the two tags, 2 bytes of content remain.
        r.length = m_node.start - r.start + m_node.length;
        r.SetEndTagLength(m_node.length);
        // For the outermost element this is the parent of the whole parse again.
        m_current = r.parent;
        m_open.pop_back();
    }

    // An end tag that closes an outer element, leaving the ones inside it
    // not ended, or that closes none.
    [[gnu::noinline]] void OnOtherEndTag(const char* name, size_t nameLength) {
        // In "<a><b></a>" the name matches a at depth 0 while b is still open above it. b is
        // closed as not ended, which makes a the innermost element, and a is then ended normally.
        const size_t match = MatchOpen(name, nameLength);
        // No open element fits: the end tag is reported and otherwise ignored, and all open
        // elements stay open.
        if (match == m_open.size()) {
            MarkIll(Format("No start tag for end tag '%s' at offset %d", std::string(name, nameLength).c_str(),
                           m_node.start));
            return;
        }
        if (m_open.size() > match + 1) {
            const std::string endName(name, nameLength);
            CloseAbove(match + 1, &endName, m_node.start + 1);
        }
        CloseInnermost();
    }

    // The depth of the innermost open start tag that the end tag's name
    // matches; the open depth when none does.
    size_t MatchOpen(const char* name, size_t nameLength) const {
        // Counts down from the top; testing before the decrement lets an unsigned index reach 0
        // and copes with an empty stack.
        for (size_t d = m_open.size(); d-- > 0;) {
            const Open& o = m_open[d];
            if (NameMatches(m_text + o.nameStart, size_t(o.nameLength), name, nameLength)) return d;
        }
        return m_open.size();
    }

    bool SameName(const Open& o, const char* name, size_t nameLength) const {
        if (size_t(o.nameLength) != nameLength) return false;
        const char* open = m_text + o.nameStart;
        for (size_t k = 0; k < nameLength; ++k) {
            if (open[k] != name[k]) return false;
        }
        return true;
    }

    // Closes the open elements above `depth` as not ended, innermost first.
    // Their children follow them as siblings; the parent links of everything
    // that moved are set once at the end.
    void CloseAbove(size_t depth, const std::string* endName, int32_t endOffset) {
        // Run calls this at the end of every parse, so a text whose elements were all ended must
        // leave here before the flag is set.
        if (m_open.size() <= depth) return;
        R(m_parent).Set(CXmlDocument::kFlagIllFormed);
        // Remembered now, because its entry is gone from the stack when the loop is done.
        const int32_t outermost = m_open[depth].index;
        while (m_open.size() > depth) {
            const Open& o = m_open.back();
            if (m_doc.m_strError.empty()) NotEndedError(o, endName, endOffset);
            // Innermost first, so that each element hands up a list that already includes what
            // came out of the ones inside it. In "<a><b><c/></a>" closing b puts c behind b among
            // the children of a.
            m_doc.CloseNotEnded(o.index);
            m_open.pop_back();
        }
        // The outermost element was its parent's last child, so everything behind it now came from
        // inside it. One walk corrects all the parent links, however many levels were closed.
        const int32_t newParent = R(outermost).parent;
        for (int32_t k = R(outermost).next; k; k = R(k).next) R(k).parent = newParent;
        m_current = m_open.empty() ? m_parent : m_open.back().index;
    }

    void NotEndedError(const Open& o, const std::string* endName, int32_t endOffset) {
        const std::string name(m_text + o.nameStart, size_t(o.nameLength));
        // The place of the start tag, which the record keeps unchanged while it is being closed.
        const int32_t at = R(o.index).start;
        m_doc.m_strError = endName ? Format("End tag '%s' at offset %d does not match start tag '%s' at offset %d",
                                            endName->c_str(), endOffset, name.c_str(), at)
                                   : Format("Element '%s' at offset %d not ended", name.c_str(), at);
    }

    CXmlDocument& m_doc;
    const int32_t m_parent;
    const char* const m_text;
    const unsigned char* const m_t;
    const int32_t m_baseLevel;
    // The innermost open element, or m_parent when none is open: the parent of the next element
    // and the one that MarkIll flags.
    int32_t m_current;
    int32_t m_first = 0;
    // Outermost first. The number of entries gives the level of the next element.
    std::vector<Open> m_open;
    CXmlDocument::ScanCursor m_cursor;
    CXmlDocument::NodeInfo m_node;
};

int32_t CXmlDocument::ParseElements(int32_t parent, const char* text, int32_t baseLevel) {
    return CXmlElementParser(*this, parent, text, baseLevel).Run();
}

// Reduces an open element to its start tag and moves its children up one list. It must be its
// parent's last child, and the children keep their old parent links, which CloseAbove sets
// afterwards.
void CXmlDocument::CloseNotEnded(int32_t index) {
    ElementRecord& r = R(index);
    r.SetTagLengths(r.StartTagLength(), 0);
    r.length = r.StartTagLength();
    // The lengths now equal those of an empty element tag; this flag is what tells the two apart.
    r.Set(kFlagNotEnded);
    const int32_t parent = r.parent;
    // The content that held the fault now lies in the parent, so the mark moves there.
    if (r.Has(kFlagIllData)) {
        r.Clear(kFlagIllData);
        R(parent).Set(kFlagIllData);
    }
    const int32_t child = r.firstChild;
    if (!child) return;
    // The element is the last child of its parent while it is open: its
    // children follow it in the parent's list.
    const int32_t tail = R(child).prev;
    r.firstChild = 0;
    r.next = child;
    R(child).prev = index;
    // It now has a sibling in front of it.
    R(child).Clear(kFlagFirstChild);
    // The parent's list ends where the moved children end. If element 2 is the only child and has
    // children 3 and 4, the list becomes 2, 3, 4 and 2's prev is 4.
    R(R(parent).firstChild).prev = tail;
}

// ---------------------------------------------------------------------------
// Position

void CXmlDocument::ClearNodeCursor() {
    // Forgets a current node that is not an element. The type follows m_iPos, so the position must
    // be set before this is called.
    m_nNodeOffset = 0;
    m_nNodeLength = 0;
    m_nNodeType = m_iPos ? MNT_ELEMENT : 0;
}

void CXmlDocument::SetPosition(int32_t parent, int32_t current, int32_t child) {
    m_iPosParent = parent;
    m_iPos = current;
    m_iPosChild = child;
    ClearNodeCursor();
}

void CXmlDocument::ResetPosition() { SetPosition(0, 0, 0); }

}  // namespace Tav::Ng::Xml

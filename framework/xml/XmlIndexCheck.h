/*
 * Reads the inner state of a CXmlDocument, without changing it, and tests whether its element
 * records still describe its text. Records refer to one another by index: record 0 stands for the
 * whole text and is the parent of the top level, while 0 in a child or sibling link means none.
 * Get copies one record into plain values, Walk lines these up in document order, and Check
 * follows the same links while holding each record against the text. Walk relies on sound links
 * and would not end on a ring of them, so a document in doubt goes through Check first.
 */
#pragma once
// A look inside CXmlDocument for its tests and its fuzzer: the element
// records, the position, and a check that the index describes the text.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/xml/XmlDocument.h"

namespace Tav::Ng::Xml {

class XmlIndexCheck {
public:
    // Holds no array index: the parent is given by its place in the walk, so two documents compare
    // equal even when their records sit at different indexes.
    struct Record {
        int32_t start = 0;
        int32_t length = 0;
        int32_t startTagLength = 0;
        int32_t endTagLength = 0;
        int32_t level = 0;
        bool notEnded = false;
        bool illData = false;
        int32_t parentOrder = -1;  // position of the parent in the walk; -1 for the top level
        bool operator==(const Record&) const = default;
    };

    static int32_t Parent(const CXmlDocument& d) { return d.m_iPosParent; }
    static int32_t Current(const CXmlDocument& d) { return d.m_iPos; }
    static int32_t Child(const CXmlDocument& d) { return d.m_iPosChild; }
    static int NodeType(const CXmlDocument& d) { return d.m_nNodeType; }
    static int32_t NodeOffset(const CXmlDocument& d) { return d.m_nNodeOffset; }
    static int32_t NodeLength(const CXmlDocument& d) { return d.m_nNodeLength; }
    static bool RootIllFormed(const CXmlDocument& d) { return d.R(0).Has(CXmlDocument::kFlagIllFormed); }

    // Leaves parentOrder at -1, since the order is known only to Walk, which fills it in.
    static Record Get(const CXmlDocument& d, int32_t index) {
        const auto& r = d.R(index);
        Record out;
        out.start = r.start;
        out.length = r.length;
        out.startTagLength = r.StartTagLength();
        out.endTagLength = r.EndTagLength();
        out.level = r.Level();
        out.notEnded = r.Has(CXmlDocument::kFlagNotEnded);
        out.illData = r.Has(CXmlDocument::kFlagIllData);
        return out;
    }

    // Every live element in document order (depth first).
    static std::vector<Record> Walk(const CXmlDocument& d) {
        std::vector<Record> out;
        struct Frame {
            int32_t index;
            int32_t order;
        };
        std::vector<Frame> stack;
        for (int32_t c = d.R(0).firstChild; c;) {
            Record r = Get(d, c);
            r.parentOrder = stack.empty() ? -1 : stack.back().order;
            out.push_back(r);
            if (d.R(c).firstChild) {
                stack.push_back({c, int32_t(out.size()) - 1});
                c = d.R(c).firstChild;
                continue;
            }
            // Climbs from a last sibling until an ancestor has a next one. With a holding b, b
            // holding c, and d after a: from c it pops b, then a, and goes on at d.
            while (c && !d.R(c).next && !stack.empty()) {
                c = stack.back().index;
                stack.pop_back();
            }
            c = c ? d.R(c).next : 0;
        }
        return out;
    }

    // True when the links are consistent and every record lies inside its
    // parent's content, after its previous sibling, within the text; else
    // false with the reason.
    static bool Check(const CXmlDocument& d, std::string* why) {
        auto fail = [&](const std::string& reason, int32_t index) {
            if (why) *why = reason + " at record " + std::to_string(index);
            return false;
        };
        const int64_t size = int64_t(d.m_strDoc.size());
        if (d.R(0).length != size) return fail("root length is not the text length", 0);
        if (d.m_iPosFree > d.m_nSize) return fail("next free index beyond the array", d.m_iPosFree);
        int64_t visited = 0;
        std::vector<int32_t> stack{0};
        while (!stack.empty()) {
            const int32_t p = stack.back();
            stack.pop_back();
            const auto& parent = d.R(p);
            // Bounds for the children: the whole text for record 0, otherwise the parent's content
            // without its tags.
            int64_t from = p ? parent.ContentStart() : 0;
            const int64_t to = p ? int64_t(parent.End()) - parent.EndTagLength() : size;
            const int32_t first = parent.firstChild;
            int32_t previous = 0;
            for (int32_t c = first; c; c = d.R(c).next) {
                // Counted over the whole check and not per sibling list, so a ring in the links
                // ends here instead of looping on.
                if (++visited > d.m_iPosFree) return fail("cycle in the links", c);
                if (c <= 0 || c >= d.m_iPosFree) return fail("index out of range", c);
                const auto& r = d.R(c);
                if (r.Has(CXmlDocument::kFlagDeleted)) return fail("deleted record linked", c);
                if (r.parent != p) return fail("wrong parent link", c);
                if (r.Has(CXmlDocument::kFlagFirstChild) != (c == first)) return fail("wrong first-child flag", c);
                // The first child is left out because its prev holds the last child; that link is
                // tested after the loop.
                if (c != first && r.prev != previous) return fail("wrong previous link", c);
                if (r.StartTagLength() < 1 || r.EndTagLength() < 0 || r.ContentLength() < 0)
                    return fail("bad tag lengths", c);
                if (r.start < from || int64_t(r.End()) > to) return fail("outside the parent's content", c);
                if (d.m_strDoc[size_t(r.start)] != '<') return fail("start is not a '<'", c);
                if (d.m_strDoc[size_t(r.start + r.StartTagLength() - 1)] != '>')
                    return fail("start tag not ended by '>'", c);
                // ElementName takes a nonzero stored length without looking at the text, so a
                // stale one would give wrong names.
                if (r.NameLength() != CXmlDocument::KnownNameLength(d.m_strDoc.c_str(), r.start))
                    return fail("name length not the start tag's", c);
                // An end tag length of 0 means there is no end tag to look at.
                if (r.EndTagLength() && (d.m_strDoc.compare(size_t(r.End() - r.EndTagLength()), 2, "</") != 0 ||
                                         d.m_strDoc[size_t(r.End() - 1)] != '>'))
                    return fail("end tag not where the record says", c);
                // The next sibling may start right here but no earlier, which rules out overlaps.
                from = r.End();
                previous = c;
                if (r.firstChild) stack.push_back(c);
            }
            if (first && d.R(first).prev != previous) return fail("first child does not point at the last", first);
        }
        if (d.m_iPos && d.R(d.m_iPos).Has(CXmlDocument::kFlagDeleted))
            return fail("position on a deleted record", d.m_iPos);
        if (d.m_iPosChild && d.R(d.m_iPosChild).Has(CXmlDocument::kFlagDeleted))
            return fail("child position on a deleted record", d.m_iPosChild);
        if (d.m_nNodeLength && int64_t(d.m_nNodeOffset) + d.m_nNodeLength > size)
            return fail("node cursor beyond the text", d.m_nNodeOffset);
        return true;
    }
};

}  // namespace Tav::Ng::Xml

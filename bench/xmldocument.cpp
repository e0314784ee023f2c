// Parsing and walking a 1 MB document with the framework's XML document,
// beside pugixml on the same text. The walk visits every element and reads
// its name, its "id" attribute and its text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "framework/xml/XmlDocument.h"

namespace {

using Tav::Ng::Xml::CXmlDocument;

// Built once, at the first call, and then shared, so both parsers get the same bytes and the
// reference stays valid to the end of the program.
const std::string& Text() {
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<catalog>\r\n";
        // The size is tested before each item, so the text always ends with a whole item and comes
        // out slightly over 1,048,576 bytes.
        for (int i = 0; t.size() < (1u << 20); ++i) {
            const std::string n = std::to_string(i);
            t += "<item id=\"" + n + "\" kind=\"k" + std::to_string(i % 7) + "\">\r\n";
            t += "<name>Item " + n + "</name>\r\n";
            t += "<price cur=\"EUR\">" + std::to_string(i % 100) + ".99</price>\r\n";
            // The entity makes both parsers unescape: the text read back is "a & b", 5 bytes.
            t += "<note>a &amp; b</note>\r\n";
            t += "<flags/>\r\n";
            t += "</item>\r\n";
        }
        t += "</catalog>\r\n";
        return t;
    }();
    return text;
}

struct Totals {
    size_t elements = 0;
    size_t bytes = 0;
    bool operator==(const Totals&) const = default;
};

// Walks with the document's own cursor, depth first and without recursion. Every element found is
// entered, even a leaf; when no further element is found at that level, the walk leaves it and
// goes on behind the parent. It ends when there is no level left to leave.
Totals WalkTalmo(CXmlDocument& doc) {
    Totals t;
    // The same document is walked repeatedly, and a finished walk leaves the cursor at the end.
    doc.ResetPosition();
    for (;;) {
        if (doc.FindElement()) {
            ++t.elements;
            t.bytes += doc.GetElementName().size() + doc.GetAttribute("id").size() + doc.GetElementData().size();
            doc.EnterElement();
            continue;
        }
        if (!doc.LeaveElement()) break;
    }
    return t;
}

void WalkPugi(const pugi::xml_node& node, Totals& t) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Text nodes are children too in pugixml and must not be counted as elements.
        if (child.type() != pugi::node_element) continue;
        ++t.elements;
        // A missing attribute or text reads as an empty string in pugixml, never null, so strlen
        // is fine here. Item 0 with its children adds 5 + 10 + 9 + 9 + 5 = 38 bytes.
        t.bytes += strlen(child.name()) + strlen(child.attribute("id").value()) + strlen(child.child_value());
        WalkPugi(child, t);
    }
}

Totals WalkPugi(const pugi::xml_document& doc) {
    Totals t;
    WalkPugi(doc, t);
    return t;
}

// Both walks must read the same; a benchmark that reads something else is no comparison.
bool SameReading() {
    static const bool same = [] {
        CXmlDocument doc;
        doc.SetDocumentText(Text());
        pugi::xml_document pugi;
        pugi.load_buffer(Text().data(), Text().size());
        // The lower bound catches two walks that agree because both read next to nothing. An item
        // makes five elements in roughly 127 bytes, so the text holds about 41,000.
        return WalkTalmo(doc) == WalkPugi(pugi) && WalkTalmo(doc).elements > 10000;
    }();
    return same;
}

// Bytes are always the full text per iteration, also for the benchmarks that only walk, so all
// rates share one base.
void Finish(benchmark::State& state, const Totals& t) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
    state.counters["elements"] = double(t.elements);
}

void BM_ParseWalk_Talmo(benchmark::State& state) {
    if (!SameReading()) return state.SkipWithError("the walks read different things");
    Totals t;
    for (auto _ : state) {
        // The document is built and destroyed inside the loop, so freeing it is timed as well.
        CXmlDocument doc;
        doc.SetDocumentText(Text());
        t = WalkTalmo(doc);
        benchmark::DoNotOptimize(t);
    }
    Finish(state, t);
}

void BM_ParseWalk_Pugixml(benchmark::State& state) {
    if (!SameReading()) return state.SkipWithError("the walks read different things");
    Totals t;
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(Text().data(), Text().size());
        t = WalkPugi(doc);
        benchmark::DoNotOptimize(t);
    }
    Finish(state, t);
}

void BM_Parse_Talmo(benchmark::State& state) {
    for (auto _ : state) {
        CXmlDocument doc;
        benchmark::DoNotOptimize(doc.SetDocumentText(Text()));
    }
    // Nothing was walked, so the elements counter shows 0.
    Finish(state, Totals{});
}

void BM_Parse_Pugixml(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(Text().data(), Text().size()));
    }
    Finish(state, Totals{});
}

void BM_Walk_Talmo(benchmark::State& state) {
    CXmlDocument doc;
    // Parsed once before the loop; only the walk is timed.
    doc.SetDocumentText(Text());
    Totals t;
    for (auto _ : state) {
        t = WalkTalmo(doc);
        benchmark::DoNotOptimize(t);
    }
    Finish(state, t);
}

void BM_Walk_Pugixml(benchmark::State& state) {
    pugi::xml_document doc;
    doc.load_buffer(Text().data(), Text().size());
    Totals t;
    for (auto _ : state) {
        t = WalkPugi(doc);
        benchmark::DoNotOptimize(t);
    }
    Finish(state, t);
}

BENCHMARK(BM_ParseWalk_Talmo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWalk_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Talmo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Talmo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Pugixml)->Unit(benchmark::kMillisecond);

}  // namespace

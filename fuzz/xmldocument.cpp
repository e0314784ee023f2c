// Fuzzes the XML document: the parser on any bytes, then a script of
// navigation, reading and editing on the part of the input before its first
// zero byte (the bytes after it drive the script). After every step the
// element index must describe the text; at the end a fresh parse of the
// text must find the same elements whenever that parse is clean.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlIndexCheck.h"

using namespace Tav::Ng::Xml;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail, const std::string& text) {
    fprintf(stderr, "%s: %s\n--- text ---\n%s\n------------\n", what, detail.c_str(), text.c_str());
    __builtin_trap();
}

void CheckIndex(const CXmlDocument& doc, const char* step) {
    std::string why;
    if (!XmlIndexCheck::Check(doc, &why)) Fail(step, why, doc.GetDocumentText());
}

// Reads everything the position offers; only the sanitizers judge it.
void ReadHere(const CXmlDocument& doc) {
    size_t sink = 0;
    sink += doc.GetElementName().size() + doc.GetChildElementName().size();
    sink += doc.GetElementData().size() + doc.GetChildElementData().size();
    sink += doc.GetNodeName().size() + doc.GetElementPath().size();
    sink += doc.GetContentMarkup().size() + doc.GetSubDocument().size();
    sink += doc.GetAttribute("a").size() + doc.GetAttributeName(0).size() + doc.GetAttributeName(1).size();
    (void)sink;
}

// Visits every element and node of the document.
void WalkAll(CXmlDocument& doc) {
    doc.ResetPosition();
    int steps = 0;
    for (;;) {
        if (++steps > 100000) Fail("walk", "does not end", doc.GetDocumentText());
        if (doc.FindNextNode()) {
            ReadHere(doc);
            if (doc.EnterElement()) continue;
            continue;
        }
        if (!doc.LeaveElement()) break;
        ReadHere(doc);
    }
    doc.ResetPosition();
}

std::vector<XmlIndexCheck::Record> Shape(const CXmlDocument& doc, bool withFlags = true) {
    auto records = XmlIndexCheck::Walk(doc);
    if (!withFlags) {
        for (auto& r : records) {
            r.level = 0;
            r.notEnded = false;
            r.illData = false;
        }
    }
    return records;
}

const char* const kNames[] = {"a", "b", "item", "x:y", "_n", "1a", "", "a b", "r"};

std::string Name(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
    return in.ConsumeRandomLengthString(12);
}

uint32_t Flags(FuzzedDataProvider& in) {
    static const uint32_t kFlags[] = {XMLF_CDATA,           XMLF_NO_LINES,   XMLF_SPACE_SLASH,
                                      XMLF_KEEP_REFERENCES, XMLF_NO_END_TAG, XMLF_ESCAPE_QUOTES,
                                      XMLF_REPLACE,         XMLF_INSERT,     XMLF_CHILD};
    const uint16_t bits = in.ConsumeIntegral<uint16_t>();
    uint32_t flags = 0;
    for (size_t k = 0; k < std::size(kFlags); ++k) {
        if (bits & (1u << k)) flags |= kFlags[k];
    }
    return flags;
}

// Runs the script; false when it put ill-formed markup in (which the
// document does, reporting false, by design).
bool RunScript(CXmlDocument& doc, FuzzedDataProvider& in) {
    bool clean = true;
    static const int kTypes[] = {MNT_ELEMENT,
                                 MNT_TEXT,
                                 MNT_WHITESPACE,
                                 MNT_CDATA_SECTION,
                                 MNT_PROCESSING_INSTRUCTION,
                                 MNT_COMMENT,
                                 MNT_DOCUMENT_TYPE,
                                 MNT_LONE_END_TAG,
                                 0};
    static const bool trace = getenv("XML_FUZZ_TRACE") != nullptr;
    for (int step = 0; step < 64 && in.remaining_bytes(); ++step) {
        const int op = in.ConsumeIntegralInRange<int>(0, 19);
        if (trace) fprintf(stderr, "op %d\n", op);
        switch (op) {
            case 0: {
                const std::string name = Name(in);
                doc.FindElement(in.ConsumeBool() ? nullptr : name.c_str());
                break;
            }
            case 1: {
                const std::string name = Name(in);
                doc.FindChildElement(in.ConsumeBool() ? nullptr : name.c_str());
                break;
            }
            case 2:
                doc.EnterElement();
                break;
            case 3:
                doc.LeaveElement();
                break;
            case 4:
                if (in.ConsumeBool()) {
                    doc.ResetPosition();
                } else {
                    doc.ResetCurrentPosition();
                }
                break;
            case 5:
                doc.FindNextNode(in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint8_t>());
                break;
            case 6:
            case 7: {
                const std::string name = Name(in);
                const std::string text = in.ConsumeRandomLengthString(16);
                doc.AddElement(name.c_str(), in.ConsumeBool() ? nullptr : text.c_str(), Flags(in));
                break;
            }
            case 8: {
                const std::string name = Name(in);
                const std::string value = in.ConsumeRandomLengthString(16);
                doc.SetAttribute(name.c_str(), value.c_str());
                break;
            }
            case 9: {
                const std::string text = in.ConsumeRandomLengthString(16);
                doc.SetElementData(text.c_str(), Flags(in));
                break;
            }
            case 10: {
                const int type = kTypes[in.ConsumeIntegralInRange<size_t>(0, std::size(kTypes) - 1)];
                const std::string text = in.ConsumeRandomLengthString(16);
                doc.AppendNode(type, text.c_str(), Flags(in));
                break;
            }
            case 11: {
                const std::string markup = in.ConsumeRandomLengthString(40);
                const std::string before = doc.GetDocumentText();
                if (!doc.AddSubDocument(markup.c_str(), Flags(in)) && doc.GetDocumentText() != before) clean = false;
                break;
            }
            case 12: {
                const std::string markup = in.ConsumeRandomLengthString(40);
                const std::string before = doc.GetDocumentText();
                if (!doc.SetElementContent(markup.c_str()) && doc.GetDocumentText() != before) clean = false;
                break;
            }
            case 13:
                doc.RemoveElement();
                break;
            case 14:
                doc.RemoveChildElement();
                break;
            case 15:
                doc.RemoveCurrentNode();
                break;
            case 16: {
                const std::string name = in.ConsumeRandomLengthString(4);
                if (in.ConsumeBool()) {
                    doc.SavePosition(name.c_str());
                } else {
                    doc.RestorePosition(name.c_str());
                }
                break;
            }
            case 17:
                ReadHere(doc);
                break;
            case 18:
                doc.SetElementData(in.ConsumeIntegral<int>());
                break;
            default:
                doc.SetAttribute("n", in.ConsumeIntegral<int32_t>());
                break;
        }
        if (trace)
            fprintf(stderr, "  -> [%s] pos %d/%d/%d node %d %d/%d\n", doc.GetDocumentText().c_str(),
                    XmlIndexCheck::Parent(doc), XmlIndexCheck::Current(doc), XmlIndexCheck::Child(doc),
                    XmlIndexCheck::NodeType(doc), XmlIndexCheck::NodeOffset(doc), XmlIndexCheck::NodeLength(doc));
        CheckIndex(doc, "after an edit");
    }
    return clean;
}

void CheckEscaping(const std::string& bytes) {
    if (CXmlDocument::UnescapeName(CXmlDocument::EscapeName(bytes)) != bytes)
        Fail("escape", "EscapeName does not read back", bytes);
    for (uint32_t flags : {0u, XMLF_ESCAPE_QUOTES}) {
        const std::string encoded = CXmlDocument::EncodeText(bytes, flags);
        if (CXmlDocument::DecodeText(encoded.data(), int(encoded.size())) != bytes)
            Fail("escape", "EncodeText does not read back", bytes);
    }
    if (bytes.find('\0') == std::string::npos) {
        CXmlDocument doc;
        doc.SetDocumentText("<r>" + CXmlDocument::EncodeCData(bytes) + "</r>");
        doc.FindElement("r");
        if (doc.GetElementData() != bytes) Fail("escape", "CDATA does not read back", bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The parser on every byte, zeros included.
    {
        CXmlDocument doc;
        doc.SetDocumentText(input);
        CheckIndex(doc, "after parsing");
        if (doc.GetDocumentText() != input) Fail("parse", "text changed", input);
        WalkAll(doc);
        CXmlDocument copy(doc);
        CheckIndex(copy, "after copying");
    }
    if (size <= 256) CheckEscaping(input);

    // A script of changes on the text before the first zero.
    const size_t zero = input.find('\0');
    const std::string text = input.substr(0, zero);
    const std::string script = zero == std::string::npos ? std::string() : input.substr(zero + 1);
    CXmlDocument doc;
    doc.SetDocumentText(text.c_str());
    const bool cleanBefore = !XmlIndexCheck::RootIllFormed(doc);
    FuzzedDataProvider in(reinterpret_cast<const uint8_t*>(script.data()), script.size());
    const bool cleanScript = RunScript(doc, in);
    WalkAll(doc);

    // Edits never parse the document again, so what an ill-formed text or
    // ill-formed inserted markup runs into is not foreseen; otherwise the
    // index must be what a parse finds.
    if (!cleanBefore || !cleanScript) return 0;
    CXmlDocument fresh;
    fresh.SetDocumentText(doc.GetDocumentText());
    if (!XmlIndexCheck::RootIllFormed(fresh) && Shape(fresh, true) != Shape(doc, true)) {
        Fail("reparse", "the index differs from a new parse", doc.GetDocumentText());
    }
    return 0;
}

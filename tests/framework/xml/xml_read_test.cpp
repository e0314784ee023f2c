// Moving through an XML document and reading it, and the escaping of text
// and names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlIndexCheck.h"

// This file's names, apart from those of the files compiled in its batch.
namespace xml_read_test {

namespace {

using namespace Tav::Ng::Xml;

CXmlDocument Parsed(const char* text) {
    CXmlDocument doc;
    doc.SetDocumentText(text);
    return doc;
}

// ---------------------------------------------------------------------------
// Navigation

TEST(XmlNavigate, FindElementIgnoresABracketedIndex) {
    CXmlDocument doc = Parsed("<r><b/><a x='1'/><a x='2'/></r>");
    doc.FindElement("r");
    doc.EnterElement();
    ASSERT_TRUE(doc.FindElement("a[2]"));
    EXPECT_EQ(doc.GetAttribute("x"), "1");
    ASSERT_TRUE(doc.FindElement("a"));
    EXPECT_EQ(doc.GetAttribute("x"), "2");
    EXPECT_FALSE(doc.FindElement("a"));
    EXPECT_EQ(doc.GetAttribute("x"), "2");  // unchanged
    EXPECT_FALSE(doc.FindElement("ab"));
}

TEST(XmlNavigate, NameMustMatchWhole) {
    CXmlDocument doc = Parsed("<r><ab/><a/></r>");
    doc.FindElement("r");
    ASSERT_TRUE(doc.FindChildElement("a"));
    EXPECT_EQ(doc.GetChildElementName(), "a");
}

TEST(XmlNavigate, FindChildElementInAnElementWithoutChildren) {
    CXmlDocument doc = Parsed("<r><a>text</a></r>");
    doc.FindElement("r");
    doc.FindChildElement("a");
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetElementName(), "a");
    EXPECT_FALSE(doc.FindChildElement());
    EXPECT_EQ(doc.GetElementName(), "a");
    EXPECT_EQ(doc.GetElementPath(), "/r/a");
    EXPECT_EQ(XmlIndexCheck::Child(doc), 0);
}

TEST(XmlNavigate, FindChildElementStartsAtTheFirstElement) {
    CXmlDocument doc = Parsed("<r><a/></r>");
    ASSERT_TRUE(doc.FindChildElement("a"));
    EXPECT_EQ(doc.GetElementName(), "r");
    EXPECT_EQ(doc.GetChildElementName(), "a");
}

TEST(XmlNavigate, EnterAndLeave) {
    CXmlDocument doc = Parsed("<r><a><b/></a></r>");
    EXPECT_FALSE(doc.EnterElement());
    EXPECT_FALSE(doc.LeaveElement());
    doc.FindElement();
    doc.FindChildElement();
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetElementName(), "a");
    EXPECT_EQ(doc.GetChildElementName(), "");
    ASSERT_TRUE(doc.EnterElement());  // into a, before its first child
    EXPECT_EQ(doc.GetElementName(), "");
    EXPECT_TRUE(doc.FindElement("b"));
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetElementName(), "a");
    EXPECT_EQ(doc.GetChildElementName(), "b");
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetElementName(), "r");
    EXPECT_EQ(doc.GetChildElementName(), "a");
    EXPECT_FALSE(doc.LeaveElement());
    doc.ResetCurrentPosition();
    EXPECT_EQ(doc.GetElementName(), "");
    EXPECT_TRUE(doc.FindElement("r"));
}

TEST(XmlNavigate, FindNextNodeVisitsEveryNodeOfTheLevel) {
    CXmlDocument doc = Parsed(
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ELEMENT r ANY>]>\r\n<!--c-->\r\n"
        "<r>t<![CDATA[d]]><?p q?><a><inner/></a></x><1y>\r\n</r>");
    struct Seen {
        int type;
        std::string name;
        std::string data;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> top;
    while (int type = doc.FindNextNode()) top.push_back({type, doc.GetNodeName(), doc.GetElementData()});
    const std::vector<Seen> expectedTop = {
        {MNT_PROCESSING_INSTRUCTION, "xml", "xml version=\"1.0\""},
        {MNT_WHITESPACE, "#text", "\r\n"},
        {MNT_DOCUMENT_TYPE, "r", "<!DOCTYPE r [<!ELEMENT r ANY>]>"},
        {MNT_WHITESPACE, "#text", "\r\n"},
        {MNT_COMMENT, "#comment", "c"},
        {MNT_WHITESPACE, "#text", "\r\n"},
        {MNT_ELEMENT, "r", ""},
    };
    EXPECT_EQ(top, expectedTop);

    doc.ResetPosition();
    doc.FindElement("r");
    doc.EnterElement();
    std::vector<Seen> inner;
    while (int type = doc.FindNextNode()) inner.push_back({type, doc.GetNodeName(), doc.GetElementData()});
    const std::vector<Seen> expectedInner = {
        {MNT_TEXT, "#text", "t"},
        {MNT_CDATA_SECTION, "#cdata-section", "d"},
        {MNT_PROCESSING_INSTRUCTION, "p", "p q"},
        {MNT_ELEMENT, "a", ""},
        {MNT_LONE_END_TAG, "x", "x"},
        {MNT_NODE_ERROR, "", "<1y>"},
        {MNT_WHITESPACE, "#text", "\r\n"},
    };
    EXPECT_EQ(inner, expectedInner);

    doc.ResetCurrentPosition();
    std::vector<int> masked;
    while (int type = doc.FindNextNode(MNT_EXCLUDE_WHITESPACE)) masked.push_back(type);
    EXPECT_EQ(masked, (std::vector<int>{MNT_TEXT, MNT_CDATA_SECTION, MNT_PROCESSING_INSTRUCTION, MNT_ELEMENT}));
    doc.ResetCurrentPosition();
    ASSERT_EQ(doc.FindNextNode(MNT_LONE_END_TAG), MNT_LONE_END_TAG);
    EXPECT_EQ(doc.GetElementName(), "a");  // the element passed last
}

TEST(XmlNavigate, FindNextNodeInAnEmptyElementTag) {
    CXmlDocument doc = Parsed("<r/>");
    doc.FindElement("r");
    doc.EnterElement();
    EXPECT_EQ(doc.FindNextNode(), 0);
}

TEST(XmlNavigate, NodeTypeNames) {
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_ELEMENT), "MNT_ELEMENT");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_TEXT), "MNT_TEXT");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_WHITESPACE), "MNT_WHITESPACE");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_CDATA_SECTION), "MNT_CDATA_SECTION");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_PROCESSING_INSTRUCTION), "MNT_PROCESSING_INSTRUCTION");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_COMMENT), "MNT_COMMENT");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_DOCUMENT_TYPE), "MNT_DOCUMENT_TYPE");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_EXCLUDE_WHITESPACE), "MNT_EXCLUDE_WHITESPACE");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_LONE_END_TAG), "MNT_LONE_END_TAG");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(MNT_NODE_ERROR), "MNT_NODE_ERROR");
    EXPECT_EQ(CXmlDocument::GetNodeTypeName(3), "Unknown");
}

TEST(XmlNavigate, SavedPositions) {
    CXmlDocument doc = Parsed("<r><a><b/></a><c/></r>");
    EXPECT_FALSE(doc.SavePosition(nullptr));
    EXPECT_FALSE(doc.RestorePosition("none"));
    ASSERT_TRUE(doc.SavePosition("top"));
    doc.FindElement("r");
    doc.FindChildElement("a");
    ASSERT_TRUE(doc.SavePosition("child a"));
    doc.EnterElement();
    ASSERT_TRUE(doc.SavePosition("current a"));
    doc.EnterElement();
    ASSERT_TRUE(doc.SavePosition("inside a"));
    // Names whose bytes sum alike share a bucket.
    for (const char* name : {"ab", "ba", "ca", "ac", "bb", "cc"}) ASSERT_TRUE(doc.SavePosition(name));

    doc.ResetPosition();
    ASSERT_TRUE(doc.RestorePosition("child a"));
    EXPECT_EQ(doc.GetElementName(), "r");
    EXPECT_EQ(doc.GetChildElementName(), "a");
    ASSERT_TRUE(doc.RestorePosition("current a"));
    EXPECT_EQ(doc.GetElementName(), "a");
    EXPECT_EQ(doc.GetChildElementName(), "");
    ASSERT_TRUE(doc.RestorePosition("inside a"));
    EXPECT_EQ(doc.GetElementName(), "");
    EXPECT_TRUE(doc.FindElement("b"));
    ASSERT_TRUE(doc.RestorePosition("top"));
    EXPECT_FALSE(doc.LeaveElement());
    EXPECT_TRUE(doc.FindElement("r"));
    ASSERT_TRUE(doc.RestorePosition("cc"));
    EXPECT_TRUE(doc.FindElement("b"));
    EXPECT_FALSE(doc.RestorePosition("c"));

    // A name saved again moves.
    doc.ResetPosition();
    doc.FindElement("r");
    doc.FindChildElement("c");
    ASSERT_TRUE(doc.SavePosition("child a"));
    doc.ResetPosition();
    ASSERT_TRUE(doc.RestorePosition("child a"));
    EXPECT_EQ(doc.GetChildElementName(), "c");
}

// ---------------------------------------------------------------------------
// Reading

TEST(XmlRead, ElementDataJoinsTextAndCData) {
    CXmlDocument doc = Parsed(
        "<r><e>x &amp; y<![CDATA[<tag>]]> w</e><f>a<!--c-->b<?p?>c\r\n</f><g><h/></g><i/><j>&lt;&#65;&bogus;</j></r>");
    doc.FindElement("r");
    doc.FindChildElement("e");
    EXPECT_EQ(doc.GetChildElementData(), "x & y<tag> w");
    doc.FindChildElement("f");
    EXPECT_EQ(doc.GetChildElementData(), "abc\r\n");
    doc.FindChildElement("g");
    EXPECT_EQ(doc.GetChildElementData(), "");
    doc.FindChildElement("i");
    EXPECT_EQ(doc.GetChildElementData(), "");
    doc.FindChildElement("j");
    EXPECT_EQ(doc.GetChildElementData(), "<A&bogus;");
    EXPECT_EQ(doc.GetElementData(), "");  // r has children
}

TEST(XmlRead, Attributes) {
    CXmlDocument doc = Parsed("<e a=\"1\" b='two &amp; three' c=four flag d = \"5\" a:b=\"ns\" e=\"\"/>");
    doc.FindElement("e");
    EXPECT_EQ(doc.GetAttribute("a"), "1");
    EXPECT_EQ(doc.GetAttribute("b"), "two & three");
    EXPECT_EQ(doc.GetAttribute("c"), "four");
    EXPECT_EQ(doc.GetAttribute("flag"), "flag");
    EXPECT_EQ(doc.GetAttribute("d"), "5");
    EXPECT_EQ(doc.GetAttribute("a:b"), "ns");
    EXPECT_EQ(doc.GetAttribute("e"), "");
    EXPECT_EQ(doc.GetAttribute("missing"), "");
    EXPECT_EQ(doc.GetAttribute(std::string("d")), "5");
    std::vector<std::string> names;
    for (int n = 0;; ++n) {
        std::string name = doc.GetAttributeName(n);
        if (name.empty()) break;
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "flag", "d", "a:b", "e"}));
    EXPECT_EQ(doc.GetAttributeName(-1), "");
}

// The element's name as the readers see it, however long, and wherever a
// reader stops in it; its attributes, its text and its edits around it.
struct NamedTag {
    std::string tagName;   // as the start tag writes it
    std::string readName;  // what GetElementName reads
};

class ElementNames : public testing::TestWithParam<NamedTag> {};

TEST_P(ElementNames, ReadTheSameBeforeAndAfterAnEdit) {
    const NamedTag& c = GetParam();
    CXmlDocument doc = Parsed(("<r><" + c.tagName + " c='1'>t</" + c.tagName + "><z/></r>").c_str());
    ASSERT_TRUE(doc.FindElement("r"));
    ASSERT_TRUE(doc.FindChildElement(c.readName));
    doc.EnterElement();
    for (int edit = 0; edit < 2; ++edit) {
        EXPECT_EQ(doc.GetElementName(), c.readName);
        EXPECT_EQ(doc.GetAttribute("c"), "1");
        EXPECT_EQ(doc.GetElementData(), "t");
        ASSERT_TRUE(doc.SetAttribute("d", "2"));
        EXPECT_EQ(doc.GetAttribute("d"), "2");
        std::string why;
        EXPECT_TRUE(XmlIndexCheck::Check(doc, &why)) << why;
    }
    EXPECT_TRUE(doc.FindElement("z"));
}

INSTANTIATE_TEST_SUITE_P(XmlRead, ElementNames,
                         testing::Values(NamedTag{"n", "n"}, NamedTag{std::string(255, 'n'), std::string(255, 'n')},
                                         NamedTag{std::string(256, 'n'), std::string(256, 'n')},
                                         NamedTag{std::string(400, 'n'), std::string(400, 'n')}, NamedTag{"a=b", "a"},
                                         NamedTag{"a\\b", "a"}, NamedTag{"a!b", "a"}, NamedTag{"x:y", "x:y"}));

TEST(XmlRead, Paths) {
    CXmlDocument doc = Parsed("<r><a/><b/><a><c/><c/></a></r>");
    EXPECT_EQ(doc.GetElementPath(), "");
    EXPECT_EQ(doc.GetChildPathOf("x"), "");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("a");
    EXPECT_EQ(doc.GetElementPath(), "/r/a");
    doc.FindElement("a");
    EXPECT_EQ(doc.GetElementPath(), "/r/a[2]");
    doc.EnterElement();
    doc.FindElement("c");
    doc.FindElement("c");
    EXPECT_EQ(doc.GetElementPath(), "/r/a[2]/c[2]");
    EXPECT_EQ(doc.GetChildPathOf("d"), "/r/a[2]/c[2]/d");
    EXPECT_EQ(doc.GetAttributePathOf("d", "x"), "/r/a[2]/c[2]/d@x");
}

TEST(XmlRead, MarkupOfAnElement) {
    CXmlDocument doc = Parsed("<r>\r\n<a x='1'><b/>t</a>  \r\n<c/> tail</r>");
    EXPECT_EQ(doc.GetSubDocument(), "");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("a");
    EXPECT_EQ(doc.GetContentMarkup(), "<b/>t");
    EXPECT_EQ(doc.GetSubDocument(), "<a x='1'><b/>t</a>  \r\n");
    doc.FindElement("c");
    EXPECT_EQ(doc.GetContentMarkup(), "");
    EXPECT_EQ(doc.GetSubDocument(), "<c/>");
}

// ---------------------------------------------------------------------------
// Escaping

struct Decoded {
    const char* name;
    const char* in;
    const char* out;
};

class DecodeText : public testing::TestWithParam<Decoded> {};

TEST_P(DecodeText, ReplacesReferences) { EXPECT_EQ(CXmlDocument::DecodeText(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Xml, DecodeText,
    testing::Values(Decoded{"Decimal", "&#65;", "A"}, Decoded{"Hexadecimal", "&#x42;", "B"},
                    Decoded{"UpperCaseXIsNotHex", "&#X42;", "&#X42;"},
                    // Text is UTF-8 here: the ISO-8859-1 letters come out in UTF-8.
                    Decoded{"LatinLetter", "&eacute;", "\xC3\xA9"}, Decoded{"LatinCapital", "&AElig;", "\xC3\x86"},
                    Decoded{"LastLatinLetter", "&yuml;", "\xC3\xBF"},
                    Decoded{"EntityNamesAreCaseSensitive", "&EACUTE;", "&EACUTE;"},
                    Decoded{"TimesIsNotALetter", "&times;", "&times;"}, Decoded{"Unknown", "&bogus;", "&bogus;"},
                    Decoded{"CharacterZero", "&#0;", "&#0;"}, Decoded{"Xml", "&lt;&amp;&gt;&apos;&quot;", "<&>'\""},
                    Decoded{"BeyondTheBasicPlane", "&#x1F600;", "\xF0\x9F\x98\x80"},
                    Decoded{"Surrogate", "&#xD800;", "&#xD800;"}, Decoded{"TooLarge", "&#x110000;", "&#x110000;"},
                    Decoded{"TooManyDigits", "&#12345678;", "&#12345678;"},
                    Decoded{"Unterminated", "&amp &#65", "&amp &#65"}, Decoded{"LoneAmpersand", "a & b", "a & b"},
                    Decoded{"Mixed", "x &lt;y&gt; &#233;t&#xE9;", "x <y> \xC3\xA9t\xC3\xA9"}),
    [](const testing::TestParamInfo<Decoded>& info) { return info.param.name; });

TEST(XmlEscape, DecodeTextStopsAtTheLength) {
    EXPECT_EQ(CXmlDocument::DecodeText("&amp;", 4), "&amp");
    EXPECT_EQ(CXmlDocument::DecodeText("&amp;x", 5), "&");
    EXPECT_EQ(CXmlDocument::DecodeText(nullptr), "");
}

TEST(XmlEscape, EncodeText) {
    EXPECT_EQ(CXmlDocument::EncodeText("a < b & c > 'd' \"e\""), "a &lt; b &amp; c &gt; 'd' \"e\"");
    EXPECT_EQ(CXmlDocument::EncodeText("'d' \"e\"", XMLF_ESCAPE_QUOTES), "&apos;d&apos; &quot;e&quot;");
    EXPECT_EQ(CXmlDocument::EncodeText("&amp; & x &#65; &_a.b-c:d; &a b;", XMLF_KEEP_REFERENCES),
              "&amp; &amp; x &#65; &_a.b-c:d; &amp;a b;");
    EXPECT_EQ(CXmlDocument::EncodeText("&amp;"), "&amp;amp;");
    EXPECT_EQ(CXmlDocument::EncodeText("&amp", XMLF_KEEP_REFERENCES), "&amp;amp");
    EXPECT_EQ(CXmlDocument::EncodeText(""), "");
    const std::string long_(1000, '<');
    EXPECT_EQ(CXmlDocument::EncodeText(long_).size(), 4000u);
}

TEST(XmlEscape, EncodeCDataSplitsTheClosingSequence) {
    EXPECT_EQ(CXmlDocument::EncodeCData("a]]>b"), "<![CDATA[a]]]]><![CDATA[>b]]>");
    EXPECT_EQ(CXmlDocument::EncodeCData("]]>]]>"), "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>");
    EXPECT_EQ(CXmlDocument::EncodeCData(""), "<![CDATA[]]>");
}

struct Escaped {
    const char* name;
    std::string in;
    const char* out;
};

class EscapeName : public testing::TestWithParam<Escaped> {};

TEST_P(EscapeName, MakesAnElementNameThatReadsBack) {
    const Escaped& c = GetParam();
    const std::string escaped = CXmlDocument::EscapeName(c.in);
    EXPECT_EQ(escaped, c.out);
    EXPECT_EQ(CXmlDocument::UnescapeName(escaped), c.in);
    // Written as an element and parsed again.
    CXmlDocument doc;
    ASSERT_TRUE(doc.AddElement(escaped.c_str()));
    CXmlDocument again;
    ASSERT_TRUE(again.SetDocumentText(doc.GetDocumentText())) << again.GetError();
    ASSERT_TRUE(again.FindElement());
    EXPECT_EQ(CXmlDocument::UnescapeName(again.GetElementName()), c.in);
}

INSTANTIATE_TEST_SUITE_P(
    Xml, EscapeName,
    testing::Values(Escaped{"DeviceName", "Mic (USB) 2", "Mic_x0020__x0028_USB_x0029__x0020_2"},
                    Escaped{"LettersAndDigits", "abc123", "abc123"}, Escaped{"Underscore", "a_b", "a_x005f_b"},
                    // A leading digit is escaped: an element name cannot begin with one.
                    Escaped{"LeadingDigit", "1st USB Headset", "_x0031_st_x0020_USB_x0020_Headset"},
                    Escaped{"OnlyDigits", "42", "_x0034_2"}, Escaped{"Multibyte", "caf\xC3\xA9", "caf_x00c3__x00a9_"},
                    Escaped{"EveryByte", std::string("\x01\x7F\xFF<>&\"'", 8),
                            "_x0001__x007f__x00ff__x003c__x003e__x0026__x0022__x0027_"}),
    [](const testing::TestParamInfo<Escaped>& info) { return info.param.name; });

TEST(XmlEscape, UnescapeNameLeavesOtherUnderscores) {
    EXPECT_EQ(CXmlDocument::UnescapeName("a_b"), "a_b");
    EXPECT_EQ(CXmlDocument::UnescapeName("_x0041"), "_x0041");  // too short
    EXPECT_EQ(CXmlDocument::UnescapeName("_x0041_"), "A");
    EXPECT_EQ(CXmlDocument::UnescapeName("_xzz41_"), "_xzz41_");  // no digit
    EXPECT_EQ(CXmlDocument::UnescapeName("_x4_abc"), "\x04");     // one digit is enough
    EXPECT_EQ(CXmlDocument::UnescapeName("x_x0141_y"), "xAy");    // low byte of the value
}

TEST(XmlEscape, DigitNameFromTheOldCalibrationIsRejectedByTheParser) {
    CXmlDocument doc;
    EXPECT_FALSE(doc.SetDocumentText("<VoiceEngine>\r\n<1st/>\r\n</VoiceEngine>\r\n"));
    EXPECT_EQ(doc.GetError(), "Incorrect tag name character at offset 15");
    EXPECT_FALSE(doc.AddElement("1st"));
}

}  // namespace

}  // namespace xml_read_test

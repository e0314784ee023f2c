// Changing an XML document: where new markup goes and which line breaks
// surround it, attributes and data, sub-documents, removal, and the changes
// that are refused because they would break the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "framework/core/xml/XmlDocument.h"
#include "framework/core/xml/XmlIndexCheck.h"

namespace {

using namespace Tav::Ng::Xml;

// The index describes the text exactly: its links hold, and a fresh parse of
// the text (when that parse is clean) finds the same elements.
testing::AssertionResult Consistent(const CXmlDocument& doc) {
    std::string why;
    if (!XmlIndexCheck::Check(doc, &why)) return testing::AssertionFailure() << why << " in\n" << doc.GetDocumentText();
    CXmlDocument fresh;
    fresh.SetDocumentText(doc.GetDocumentText());
    if (!XmlIndexCheck::RootIllFormed(fresh) && XmlIndexCheck::Walk(fresh) != XmlIndexCheck::Walk(doc)) {
        return testing::AssertionFailure() << "index differs from a new parse of\n" << doc.GetDocumentText();
    }
    return testing::AssertionSuccess();
}

CXmlDocument Parsed(const char* text) {
    CXmlDocument doc;
    doc.SetDocumentText(text);
    return doc;
}

// ---------------------------------------------------------------------------
// Adding elements and the layout of the markup

TEST(XmlEdit, FirstElementOfAnEmptyDocument) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.AddElement("a"));
    EXPECT_EQ(doc.GetDocumentText(), "<a/>\r\n");
    EXPECT_TRUE(doc.IsWellFormedDocument());
    EXPECT_EQ(doc.GetElementName(), "a");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, BuildsLinesWithoutIndentation) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.AddElement("Version"));
    ASSERT_TRUE(doc.AddChildElement("VersionHigh", "3"));
    EXPECT_EQ(doc.GetDocumentText(), "<Version>\r\n<VersionHigh>3</VersionHigh>\r\n</Version>\r\n");
    EXPECT_EQ(doc.GetChildElementData(), "3");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, ChildIntoAnEmptyElementTagOpensIt) {
    CXmlDocument doc = Parsed("<p/>");
    ASSERT_TRUE(doc.FindElement("p"));
    ASSERT_TRUE(doc.AddChildElement("c"));
    EXPECT_EQ(doc.GetDocumentText(), "<p>\r\n<c/>\r\n</p>");
    const auto p = XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc));
    EXPECT_EQ(p.startTagLength, 3);
    EXPECT_EQ(p.endTagLength, 4);
    EXPECT_EQ(p.length, 15);
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, ChildIntoEmptyContentGetsLinesAround) {
    CXmlDocument doc = Parsed("<p></p>");
    doc.FindElement("p");
    ASSERT_TRUE(doc.AddChildElement("c", "x"));
    EXPECT_EQ(doc.GetDocumentText(), "<p>\r\n<c>x</c>\r\n</p>");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, NewElementKeepsItsOwnLine) {
    CXmlDocument doc = Parsed("<r>\r\n<a/>\r\n<b/>\r\n</r>\r\n");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("a");
    ASSERT_TRUE(doc.AddElement("n"));
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<a/>\r\n<n/>\r\n<b/>\r\n</r>\r\n");
    EXPECT_TRUE(Consistent(doc));
    ASSERT_TRUE(doc.FindElement());
    EXPECT_EQ(doc.GetElementName(), "b");
}

TEST(XmlEdit, InsertGoesBeforeTheReference) {
    CXmlDocument doc = Parsed("<r>\r\n<a/>\r\n<b/>\r\n</r>");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("b");
    ASSERT_TRUE(doc.AddElement("n", "1", XMLF_INSERT));
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<a/>\r\n<n>1</n>\r\n<b/>\r\n</r>");
    EXPECT_TRUE(Consistent(doc));
    doc.FindElement("a");  // not after n
    doc.ResetCurrentPosition();
    doc.FindElement("a");
    ASSERT_TRUE(doc.AddElement("m", nullptr, XMLF_INSERT | XMLF_NO_LINES));
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<m/><a/>\r\n<n>1</n>\r\n<b/>\r\n</r>");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, ElementWithoutEndTag) {
    CXmlDocument doc = Parsed("<r></r>");
    doc.FindElement("r");
    EXPECT_FALSE(doc.AddChildElement("a", "text", XMLF_NO_END_TAG));
    EXPECT_EQ(doc.GetDocumentText(), "<r></r>");
    ASSERT_TRUE(doc.AddChildElement("a", nullptr, XMLF_NO_END_TAG | XMLF_NO_LINES));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a></r>");
    EXPECT_TRUE(XmlIndexCheck::Get(doc, XmlIndexCheck::Child(doc)).notEnded);
    EXPECT_TRUE(Consistent(doc));
    // It opens like an empty-element tag when it gets a child.
    doc.EnterElement();
    ASSERT_TRUE(doc.AddChildElement("b", nullptr, XMLF_NO_LINES));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a><b/></a></r>");
    EXPECT_FALSE(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).notEnded);
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, TypedValuesAndSpaceSlash) {
    CXmlDocument doc;
    doc.AddElement("r");
    doc.AddChildElement("b", nullptr, XMLF_SPACE_SLASH);
    doc.AddElement("t", true, XMLF_CHILD);
    doc.AddElement("c", 'x', XMLF_CHILD);
    doc.AddElement("i", int32_t(-5), XMLF_CHILD);
    doc.AddElement("u", uint32_t(4000000000u), XMLF_CHILD);
    doc.AddElement("l", int64_t(-9000000000), XMLF_CHILD);
    doc.AddElement("m", uint64_t(18000000000000000000u), XMLF_CHILD);
    EXPECT_EQ(doc.GetDocumentText(),
              "<r>\r\n<b />\r\n<t>true</t>\r\n<c>x</c>\r\n<i>-5</i>\r\n<u>4000000000</u>\r\n"
              "<l>-9000000000</l>\r\n<m>18000000000000000000</m>\r\n</r>\r\n");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, TextIsEscapedOrWrapped) {
    CXmlDocument doc = Parsed("<r/>");
    doc.FindElement("r");
    ASSERT_TRUE(doc.AddChildElement("a", "1 < 2 & \"q\"", XMLF_NO_LINES));
    ASSERT_TRUE(doc.AddChildElement("b", "&amp; & x", XMLF_NO_LINES | XMLF_KEEP_REFERENCES));
    ASSERT_TRUE(doc.AddChildElement("c", "x]]>y", XMLF_NO_LINES | XMLF_CDATA));
    EXPECT_EQ(doc.GetDocumentText(),
              "<r><a>1 &lt; 2 &amp; \"q\"</a><b>&amp; &amp; x</b><c><![CDATA[x]]]]><![CDATA[>y]]></c></r>");
    EXPECT_EQ(doc.GetChildElementData(), "x]]>y");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, ReplaceIsNotAnAddFlag) {
    CXmlDocument doc = Parsed("<r><a/><b/></r>");
    doc.FindElement("r");
    ASSERT_TRUE(doc.AddChildElement("c", nullptr, XMLF_REPLACE | XMLF_NO_LINES));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a/><b/><c/></r>");
    EXPECT_TRUE(Consistent(doc));
}

// ---------------------------------------------------------------------------
// Other nodes

TEST(XmlEdit, AppendNodeOfEveryKind) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.AppendNode(MNT_PROCESSING_INSTRUCTION, "xml version=\"1.0\""));
    EXPECT_EQ(XmlIndexCheck::NodeType(doc), MNT_PROCESSING_INSTRUCTION);
    ASSERT_TRUE(doc.AppendNode(MNT_DOCUMENT_TYPE, "<!DOCTYPE r>"));
    ASSERT_TRUE(doc.AppendNode(MNT_WHITESPACE, "\r\n"));
    ASSERT_TRUE(doc.AppendNode(MNT_COMMENT, " made here "));
    ASSERT_TRUE(doc.AppendNode(MNT_ELEMENT, "r"));
    EXPECT_EQ(doc.GetElementName(), "r");
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.AppendNode(MNT_TEXT, "a<b"));
    ASSERT_TRUE(doc.AppendNode(MNT_CDATA_SECTION, "<x>"));
    ASSERT_TRUE(doc.AppendNode(MNT_ELEMENT, "e"));
    ASSERT_TRUE(doc.AppendNode(MNT_TEXT, "tail"));
    EXPECT_EQ(
        doc.GetDocumentText(),
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE r>\r\n\r\n<!-- made here --><r>a&lt;b<![CDATA[<x>]]><e/>tail</r>\r\n");
    EXPECT_TRUE(doc.IsWellFormedDocument());
    EXPECT_TRUE(Consistent(doc));
    EXPECT_EQ(XmlIndexCheck::NodeType(doc), MNT_TEXT);
    EXPECT_EQ(doc.GetElementData(), "tail");
    EXPECT_EQ(doc.GetElementName(), "e");  // the element before the node
}

TEST(XmlEdit, AppendNodeInsertsBeforeTheCurrentNode) {
    CXmlDocument doc = Parsed("<r><!--a--><b/></r>");
    doc.FindElement("r");
    doc.EnterElement();
    ASSERT_EQ(doc.FindNextNode(MNT_COMMENT), MNT_COMMENT);
    ASSERT_TRUE(doc.AppendNode(MNT_TEXT, "t", XMLF_INSERT));
    EXPECT_EQ(doc.GetDocumentText(), "<r>t<!--a--><b/></r>");
    EXPECT_EQ(doc.GetElementData(), "t");
    EXPECT_TRUE(Consistent(doc));
}

struct RefusedNode {
    const char* name;
    int type;
    const char* text;
};

class RefusedNodes : public testing::TestWithParam<RefusedNode> {};

// Markup that would end early or that XML readers refuse is not written.
TEST_P(RefusedNodes, LeaveTheDocumentAsItWas) {
    const RefusedNode& c = GetParam();
    const char* text = "<r><!--old--></r>";
    CXmlDocument doc = Parsed(text);
    doc.FindElement("r");
    doc.EnterElement();
    EXPECT_FALSE(doc.AppendNode(c.type, c.text));
    EXPECT_EQ(doc.GetDocumentText(), text);
    ASSERT_EQ(doc.FindNextNode(MNT_COMMENT), MNT_COMMENT);
    if (c.type == MNT_COMMENT) {
        EXPECT_FALSE(doc.SetElementData(c.text));
        EXPECT_EQ(doc.GetDocumentText(), text);
    }
    EXPECT_TRUE(Consistent(doc));
}

INSTANTIATE_TEST_SUITE_P(Xml, RefusedNodes,
                         testing::Values(RefusedNode{"CommentWithDoubleHyphen", MNT_COMMENT, "a -- b"},
                                         RefusedNode{"CommentEndingInHyphen", MNT_COMMENT, "a -"},
                                         RefusedNode{"CommentClosingEarly", MNT_COMMENT, "x-->y"},
                                         RefusedNode{"CommentOpeningWithGreaterThan", MNT_COMMENT, "><a/>"},
                                         RefusedNode{"CommentOpeningWithArrow", MNT_COMMENT, "->x"},
                                         RefusedNode{"InstructionClosingEarly", MNT_PROCESSING_INSTRUCTION, "pi a?>b"},
                                         RefusedNode{"InstructionWithoutTarget", MNT_PROCESSING_INSTRUCTION, " a"},
                                         RefusedNode{"CDataClosingEarly", MNT_CDATA_SECTION, "a]]>b"},
                                         RefusedNode{"DoctypeThatIsAnElement", MNT_DOCUMENT_TYPE, "<a>"},
                                         RefusedNode{"DoctypeWithMore", MNT_DOCUMENT_TYPE, "<!DOCTYPE a><b/>"},
                                         RefusedNode{"LoneEndTag", MNT_LONE_END_TAG, "r"},
                                         RefusedNode{"ElementNameWithSpace", MNT_ELEMENT, "a b"},
                                         RefusedNode{"UnknownType", 3, "x"}),
                         [](const testing::TestParamInfo<RefusedNode>& info) { return info.param.name; });

TEST(XmlEdit, SetElementDataOfTheCurrentNode) {
    CXmlDocument doc = Parsed("<r><!--old--><?pi x?></r>");
    doc.FindElement("r");
    doc.EnterElement();
    ASSERT_EQ(doc.FindNextNode(MNT_COMMENT), MNT_COMMENT);
    ASSERT_TRUE(doc.SetElementData("newer"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><!--newer--><?pi x?></r>");
    EXPECT_EQ(doc.GetElementData(), "newer");
    ASSERT_EQ(doc.FindNextNode(), MNT_PROCESSING_INSTRUCTION);
    EXPECT_FALSE(doc.SetElementData("pi y?>"));
    ASSERT_TRUE(doc.SetElementData("pi y"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><!--newer--><?pi y?></r>");
    EXPECT_TRUE(Consistent(doc));
}

// ---------------------------------------------------------------------------
// Names

TEST(XmlEdit, NamesThatCannotBeReadBackAreRefused) {
    const std::string tooLong(CXmlDocument::kMaxNameLength + 1, 'n');
    for (const char* name : {"", "1a", "a b", "a>b", "a/", "-a", "a=b", "a&b", "a\"b"}) {
        CXmlDocument doc = Parsed("<r/>");
        doc.FindElement("r");
        EXPECT_FALSE(doc.AddChildElement(name)) << name;
        EXPECT_FALSE(doc.SetAttribute(name, "v")) << name;
        EXPECT_EQ(doc.GetDocumentText(), "<r/>");
    }
    CXmlDocument doc = Parsed("<r/>");
    doc.FindElement("r");
    EXPECT_FALSE(doc.AddChildElement(nullptr));
    EXPECT_FALSE(doc.AddChildElement(tooLong.c_str()));
    EXPECT_TRUE(doc.AddChildElement(tooLong.substr(1).c_str()));
    EXPECT_TRUE(doc.AddChildElement("_a-b.c:d\xC3\xA9"));
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, EmptyElementWithANameTooLongForAnEndTagStaysClosed) {
    const std::string name(600, 'n');
    CXmlDocument doc = Parsed(("<" + name + "/>").c_str());
    ASSERT_TRUE(doc.FindElement());
    EXPECT_FALSE(doc.AddChildElement("c"));
    EXPECT_FALSE(doc.SetElementData("x"));
    EXPECT_FALSE(doc.SetElementContent("<c/>"));
    EXPECT_FALSE(doc.AddSubDocument("<c/>", XMLF_CHILD));
    EXPECT_EQ(doc.GetDocumentText(), "<" + name + "/>");
    EXPECT_TRUE(Consistent(doc));
}

// ---------------------------------------------------------------------------
// Attributes

TEST(XmlEdit, SetAttributeReplacesOnlyTheValue) {
    CXmlDocument doc = Parsed("<a x='1' y=\"22\">t</a>");
    doc.FindElement("a");
    ASSERT_TRUE(doc.SetAttribute("y", "3"));
    EXPECT_EQ(doc.GetDocumentText(), "<a x='1' y=\"3\">t</a>");
    ASSERT_TRUE(doc.SetAttribute("x", "say \"hi\" & <go>"));
    EXPECT_EQ(doc.GetDocumentText(), "<a x=\"say &quot;hi&quot; &amp; &lt;go&gt;\" y=\"3\">t</a>");
    EXPECT_EQ(doc.GetAttribute("x"), "say \"hi\" & <go>");
    EXPECT_EQ(doc.GetElementData(), "t");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, NewAttributeGoesBeforeTheClosingSlash) {
    CXmlDocument doc = Parsed("<a />");
    doc.FindElement("a");
    ASSERT_TRUE(doc.SetAttribute("b", int32_t(1)));
    ASSERT_TRUE(doc.SetAttribute("c", true));
    ASSERT_TRUE(doc.SetAttribute("d", int64_t(-7000000000)));
    EXPECT_EQ(doc.GetDocumentText(), "<a b=\"1\" c=\"true\" d=\"-7000000000\" />");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, SetAttributeMovesTheChildrenToo) {
    CXmlDocument doc = Parsed("<r><a><b>x</b><c/></a><d/></r>");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("a");
    ASSERT_TRUE(doc.SetAttribute("long", "value that moves everything after the start tag"));
    EXPECT_TRUE(Consistent(doc));
    ASSERT_TRUE(doc.FindChildElement("b"));
    EXPECT_EQ(doc.GetChildElementData(), "x");
    ASSERT_TRUE(doc.FindChildElement("c"));
    ASSERT_TRUE(doc.FindElement("d"));
}

TEST(XmlEdit, AttributeWithoutValueGetsOne) {
    CXmlDocument doc = Parsed("<a b c='2'/>");
    doc.FindElement("a");
    EXPECT_EQ(doc.GetAttribute("b"), "b");
    ASSERT_TRUE(doc.SetAttribute("b", "1"));
    EXPECT_EQ(doc.GetDocumentText(), "<a b=\"1\" c='2'/>");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, AttributeChangeThatWouldMoveTheTagEndIsRefused) {
    // The unquoted value holds a quote that the scanner pairs with a later one.
    const char* text = "<a b=x\"y>z\">t</a>";
    CXmlDocument doc = Parsed(text);
    ASSERT_TRUE(doc.FindElement("a"));
    EXPECT_FALSE(doc.SetAttribute("b", "v"));
    EXPECT_EQ(doc.GetDocumentText(), text);
    // The slash of an empty-element tag inside an unquoted value.
    CXmlDocument empty = Parsed("<a b=x/>");
    ASSERT_TRUE(empty.FindElement("a"));
    EXPECT_FALSE(empty.SetAttribute("b", "v"));
    EXPECT_EQ(empty.GetDocumentText(), "<a b=x/>");
    EXPECT_FALSE(empty.SetAttribute("c", "v"));
    EXPECT_EQ(empty.GetDocumentText(), "<a b=x/>");
    EXPECT_TRUE(Consistent(empty));
}

TEST(XmlEdit, AttributeOfAProcessingInstruction) {
    CXmlDocument doc = Parsed("<?xml version=\"1.0\"?>\r\n<r/>");
    ASSERT_EQ(doc.FindNextNode(MNT_PROCESSING_INSTRUCTION), MNT_PROCESSING_INSTRUCTION);
    EXPECT_EQ(doc.GetAttribute("version"), "1.0");
    ASSERT_TRUE(doc.SetAttribute("encoding", "UTF-8"));
    EXPECT_EQ(doc.GetDocumentText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r/>");
    EXPECT_EQ(doc.GetAttributeName(1), "encoding");
    EXPECT_TRUE(Consistent(doc));
    EXPECT_TRUE(doc.FindElement("r"));
}

TEST(XmlEdit, AttributeOnNothingIsRefused) {
    CXmlDocument doc = Parsed("<r><!--c--></r>");
    EXPECT_FALSE(doc.SetAttribute("a", "1"));
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindNextNode(MNT_COMMENT);
    EXPECT_FALSE(doc.SetAttribute("a", "1"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><!--c--></r>");
}

// ---------------------------------------------------------------------------
// Element data and content

TEST(XmlEdit, SetElementData) {
    CXmlDocument doc = Parsed("<r><a/><b>old</b><c><d/></c></r>");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("a");
    ASSERT_TRUE(doc.SetElementData("x & y"));
    doc.FindElement("b");
    ASSERT_TRUE(doc.SetElementData(42));
    doc.FindElement("c");
    EXPECT_FALSE(doc.SetElementData("z"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a>x &amp; y</a><b>42</b><c><d/></c></r>");
    EXPECT_TRUE(Consistent(doc));
    doc.ResetCurrentPosition();
    doc.FindElement("a");
    EXPECT_EQ(doc.GetElementData(), "x & y");
    ASSERT_TRUE(doc.SetElementData("a]]>b", XMLF_CDATA));
    EXPECT_EQ(doc.GetElementData(), "a]]>b");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, SetElementDataClearsIllData) {
    CXmlDocument doc = Parsed("<r><a></x></a></r>");
    doc.FindElement("r");
    doc.FindChildElement("a");
    doc.EnterElement();
    ASSERT_TRUE(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).illData);
    ASSERT_TRUE(doc.SetElementData("fine"));
    EXPECT_FALSE(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).illData);
    EXPECT_EQ(doc.GetDocumentText(), "<r><a>fine</a></r>");
}

TEST(XmlEdit, SetElementContentReplacesTheChildren) {
    CXmlDocument doc = Parsed("<r>\r\n<a><old/><old2>x</old2></a>\r\n<z/>\r\n</r>");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("a");
    doc.FindChildElement("old2");
    doc.SavePosition("old");
    ASSERT_TRUE(doc.SetElementContent("<n1 k='v'><n2/></n1>text<n3/>"));
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<a><n1 k='v'><n2/></n1>text<n3/></a>\r\n<z/>\r\n</r>");
    EXPECT_TRUE(Consistent(doc));
    EXPECT_FALSE(doc.RestorePosition("old"));
    ASSERT_TRUE(doc.FindChildElement("n1"));
    EXPECT_EQ(doc.GetElementName(), "a");
    ASSERT_TRUE(doc.FindChildElement("n3"));
    EXPECT_TRUE(doc.FindElement("z"));

    // Ill-formed markup goes in and is reported.
    doc.ResetCurrentPosition();
    doc.FindElement("a");
    EXPECT_FALSE(doc.SetElementContent("<p></q>"));
    EXPECT_EQ(doc.GetError(), "No start tag for end tag 'q' at offset 3");
    EXPECT_TRUE(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).illData);
    EXPECT_EQ(doc.GetContentMarkup(), "<p></q>");
    std::string why;
    EXPECT_TRUE(XmlIndexCheck::Check(doc, &why)) << why;
}

TEST(XmlEdit, SetElementContentOpensAnEmptyElementTag) {
    CXmlDocument doc = Parsed("<r><a/></r>");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("a");
    ASSERT_TRUE(doc.SetElementContent("<b/>"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><a><b/></a></r>");
    EXPECT_TRUE(Consistent(doc));
}

// ---------------------------------------------------------------------------
// Sub-documents

TEST(XmlEdit, AddSubDocumentTakesTheElementOnly) {
    CXmlDocument doc = Parsed("<r>\r\n<a/>\r\n</r>");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("a");
    ASSERT_TRUE(doc.AddSubDocument("<?xml version=\"1.0\"?>\r\n<s x='1'><t>y</t></s>\r\n"));
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<a/>\r\n<s x='1'><t>y</t></s>\r\n</r>");
    EXPECT_EQ(doc.GetElementName(), "s");
    EXPECT_TRUE(Consistent(doc));
    ASSERT_TRUE(doc.FindChildElement("t"));
    EXPECT_EQ(doc.GetChildElementData(), "y");

    doc.ResetPosition();
    doc.FindElement("r");
    ASSERT_TRUE(doc.AddSubDocument("<c/>", XMLF_CHILD | XMLF_INSERT));
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<c/>\r\n<a/>\r\n<s x='1'><t>y</t></s>\r\n</r>");
    EXPECT_EQ(doc.GetChildElementName(), "c");
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, AddSubDocumentAtTheTopLevel) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.AddSubDocument("<s><t/></s>"));
    EXPECT_EQ(doc.GetDocumentText(), "<s><t/></s>\r\n");
    EXPECT_TRUE(doc.IsWellFormedDocument());
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, AddSubDocumentWithSeveralRootsOrNoneIsRefused) {
    const char* text = "<r>\r\n<a/>\r\n</r>";
    CXmlDocument doc = Parsed(text);
    doc.FindElement("r");
    EXPECT_FALSE(doc.AddSubDocument("<x/><y/>", XMLF_CHILD));
    EXPECT_EQ(doc.GetError(), "Root element has sibling");
    EXPECT_FALSE(doc.AddSubDocument("<x><p/></x>\r\n<y><q/></y>", XMLF_CHILD));
    EXPECT_FALSE(doc.AddSubDocument("just text", XMLF_CHILD));
    EXPECT_EQ(doc.GetError(), "No root element");
    EXPECT_FALSE(doc.AddSubDocument("", XMLF_CHILD));
    EXPECT_EQ(doc.GetDocumentText(), text);
    EXPECT_EQ(doc.GetElementName(), "r");
    EXPECT_TRUE(Consistent(doc));
    ASSERT_TRUE(doc.FindChildElement());
    EXPECT_EQ(doc.GetChildElementName(), "a");
    EXPECT_FALSE(doc.FindChildElement());
}

TEST(XmlEdit, IllFormedSubDocumentGoesInWholeAndIsReported) {
    CXmlDocument doc = Parsed("<r></r>");
    doc.FindElement("r");
    EXPECT_FALSE(doc.AddSubDocument("<x><y></x>", XMLF_CHILD));
    EXPECT_EQ(doc.GetDocumentText(), "<r><x><y></x></r>");
    EXPECT_EQ(doc.GetError(), "End tag 'x' at offset 7 does not match start tag 'y' at offset 3");
    std::string why;
    EXPECT_TRUE(XmlIndexCheck::Check(doc, &why)) << why;
}

// ---------------------------------------------------------------------------
// Removing

TEST(XmlEdit, RemoveTheOnlyChildTakesItsLineBreak) {
    CXmlDocument doc = Parsed("<p>\r\n<c/>\r\n</p>");
    doc.FindElement("p");
    doc.FindChildElement("c");
    ASSERT_TRUE(doc.RemoveChildElement());
    EXPECT_EQ(doc.GetDocumentText(), "<p>\r\n</p>");
    EXPECT_EQ(XmlIndexCheck::Child(doc), 0);
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, RemoveElementMovesToThePreviousSibling) {
    CXmlDocument doc = Parsed("<r>\r\n<a/>\r\n<b><x/></b>\r\n<c/>\r\n</r>");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("b");
    ASSERT_TRUE(doc.RemoveElement());
    EXPECT_EQ(doc.GetElementName(), "a");
    EXPECT_EQ(doc.GetDocumentText(), "<r>\r\n<a/>\r\n<c/>\r\n</r>");
    EXPECT_TRUE(Consistent(doc));
    ASSERT_TRUE(doc.RemoveElement());
    EXPECT_EQ(XmlIndexCheck::Current(doc), 0);
    EXPECT_FALSE(doc.RemoveElement());
    EXPECT_TRUE(doc.FindElement("c"));
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, SavedPositionOfARemovedElementIsGone) {
    CXmlDocument doc = Parsed("<r><a/><b/></r>");
    doc.FindElement("r");
    doc.FindChildElement("a");
    ASSERT_TRUE(doc.SavePosition("a"));
    doc.FindChildElement("b");
    ASSERT_TRUE(doc.SavePosition("b"));
    doc.ResetPosition();
    ASSERT_TRUE(doc.RestorePosition("a"));
    ASSERT_TRUE(doc.RemoveChildElement());
    EXPECT_FALSE(doc.RestorePosition("a"));
    ASSERT_TRUE(doc.RestorePosition("b"));
    EXPECT_EQ(doc.GetChildElementName(), "b");
}

TEST(XmlEdit, RemoveCurrentNode) {
    CXmlDocument doc = Parsed("<r>x<!--c--><a/>y<b/></r>");
    doc.FindElement("r");
    doc.EnterElement();
    ASSERT_EQ(doc.FindNextNode(MNT_COMMENT), MNT_COMMENT);
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_EQ(doc.GetDocumentText(), "<r>x<a/>y<b/></r>");
    EXPECT_EQ(XmlIndexCheck::NodeType(doc), MNT_TEXT);
    EXPECT_EQ(doc.GetElementData(), "x");
    EXPECT_TRUE(Consistent(doc));

    doc.ResetCurrentPosition();
    doc.FindElement("b");
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_EQ(doc.GetDocumentText(), "<r>x<a/>y</r>");
    EXPECT_EQ(doc.GetElementData(), "y");
    EXPECT_EQ(doc.GetElementName(), "a");
    EXPECT_TRUE(Consistent(doc));
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_EQ(XmlIndexCheck::NodeType(doc), MNT_ELEMENT);
    ASSERT_TRUE(doc.RemoveCurrentNode());
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_EQ(doc.GetDocumentText(), "<r></r>");
    EXPECT_FALSE(doc.RemoveCurrentNode());
    EXPECT_TRUE(Consistent(doc));
}

TEST(XmlEdit, RemovingTheLoneEndTagClearsIllData) {
    CXmlDocument doc = Parsed("<r><a/></x><b/></r>");
    doc.FindElement("r");
    ASSERT_TRUE(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).illData);
    doc.EnterElement();
    ASSERT_EQ(doc.FindNextNode(MNT_LONE_END_TAG), MNT_LONE_END_TAG);
    EXPECT_EQ(doc.GetNodeName(), "x");
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_EQ(doc.GetDocumentText(), "<r><a/><b/></r>");
    doc.LeaveElement();
    EXPECT_FALSE(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).illData);

    // The same for a malformed node, but not while another one remains.
    doc.SetDocumentText("<r><1x/><b/><2y/></r>");
    doc.FindElement("r");
    doc.EnterElement();
    ASSERT_EQ(doc.FindNextNode(MNT_NODE_ERROR), MNT_NODE_ERROR);
    ASSERT_TRUE(doc.RemoveCurrentNode());
    doc.LeaveElement();
    EXPECT_TRUE(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).illData);
    doc.EnterElement();
    ASSERT_EQ(doc.FindNextNode(MNT_NODE_ERROR), MNT_NODE_ERROR);
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_EQ(doc.GetDocumentText(), "<r><b/></r>");
    doc.LeaveElement();
    EXPECT_FALSE(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).illData);
    EXPECT_TRUE(Consistent(doc));
}

// ---------------------------------------------------------------------------
// Documents built and changed as the program does, written to files that
// XML readers accept.

class XmlWrittenFiles : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/talmo-xml-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Saves, reloads and lints the document.
    void SaveAndCheck(CXmlDocument& doc, const std::string& name) {
        const std::string path = m_dir + "/" + name;
        ASSERT_TRUE(doc.SaveFile(path));
        CXmlDocument loaded;
        EXPECT_TRUE(loaded.LoadFile(path)) << loaded.GetError();
        EXPECT_EQ(loaded.GetDocumentText(), doc.GetDocumentText());
        EXPECT_EQ(XmlIndexCheck::Walk(loaded), XmlIndexCheck::Walk(doc));
        if (system("command -v xmllint >/dev/null 2>&1") == 0) {
            const std::string command = "xmllint --noout '" + path + "' 2>&1";
            FILE* p = popen(command.c_str(), "r");
            ASSERT_NE(p, nullptr);
            std::string out;
            char buffer[512];
            while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
            EXPECT_EQ(pclose(p), 0) << out << "\n" << doc.GetDocumentText();
        }
    }
    std::string m_dir;
};

TEST_F(XmlWrittenFiles, ChatHistory) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.AppendNode(MNT_PROCESSING_INSTRUCTION, "xml version=\"1.0\" encoding=\"UTF-8\""));
    ASSERT_TRUE(doc.AppendNode(MNT_PROCESSING_INSTRUCTION, "xml-stylesheet type=\"text/xsl\" href=\"chat.xsl\""));
    ASSERT_TRUE(doc.AddElement("ChatHistory"));
    ASSERT_TRUE(doc.SetAttribute("user", "al <al@example.org>"));
    doc.EnterElement();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(doc.AddElement("Message", "caf\xC3\xA9 & \"tea\" <3 ]]>"));
        ASSERT_TRUE(doc.SetAttribute("from", i % 2 ? "bo" : "al"));
        ASSERT_TRUE(doc.SetAttribute("time", int64_t(1700000000 + i)));
    }
    ASSERT_TRUE(doc.AppendNode(MNT_COMMENT, " end of day "));
    EXPECT_TRUE(doc.IsWellFormedDocument());
    EXPECT_TRUE(Consistent(doc));
    SaveAndCheck(doc, "ChatHistory_al.xml");

    // Reopened and appended to.
    CXmlDocument again;
    ASSERT_TRUE(again.LoadFile(m_dir + "/ChatHistory_al.xml"));
    ASSERT_TRUE(again.FindElement("ChatHistory"));
    ASSERT_TRUE(again.EnterElement());
    int n = 0;
    while (again.FindElement("Message")) {
        EXPECT_EQ(again.GetElementData(), "caf\xC3\xA9 & \"tea\" <3 ]]>");
        ++n;
    }
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(again.AddElement("Message", "later"));
    ASSERT_TRUE(again.SetAttribute("from", "bo"));
    EXPECT_TRUE(Consistent(again));
    SaveAndCheck(again, "ChatHistory_al2.xml");
}

TEST_F(XmlWrittenFiles, DeviceCalibration) {
    const std::string devices[] = {"Speakers (Realtek High Definition Audio)", "1st USB Headset", "Mic_2 #3",
                                   "HDA Intel PCH: ALC3234 Analog (hw:0,0)", "Caf\xC3\xA9 micro"};
    CXmlDocument doc;
    EXPECT_FALSE(doc.SetDocumentText(""));
    EXPECT_EQ(doc.GetError(), "Empty document");
    ASSERT_TRUE(doc.AddElement("VoiceEngine"));
    ASSERT_TRUE(doc.AddChildElement("Version"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.AddChildElement("VersionHigh", "3"));
    ASSERT_TRUE(doc.LeaveElement());
    for (const std::string& device : devices) {
        ASSERT_TRUE(doc.AddChildElement(CXmlDocument::EscapeName(device).c_str())) << device;
        ASSERT_TRUE(doc.EnterElement());
        ASSERT_TRUE(doc.AddElement("Gain", int32_t(-3), XMLF_CHILD));
        ASSERT_TRUE(doc.AddElement("Delay", uint32_t(120), XMLF_CHILD));
        ASSERT_TRUE(doc.LeaveElement());
    }
    EXPECT_TRUE(doc.IsWellFormedDocument());
    EXPECT_TRUE(Consistent(doc));
    SaveAndCheck(doc, "VoiceEngine.xml");

    CXmlDocument loaded;
    ASSERT_TRUE(loaded.LoadFile(m_dir + "/VoiceEngine.xml")) << loaded.GetError();
    loaded.ResetCurrentPosition();
    ASSERT_TRUE(loaded.FindElement("VoiceEngine"));
    ASSERT_TRUE(loaded.EnterElement());
    std::vector<std::string> found;
    while (loaded.FindElement()) {
        if (loaded.GetElementName() == "Version") continue;
        found.push_back(CXmlDocument::UnescapeName(loaded.GetElementName()));
        ASSERT_TRUE(loaded.FindChildElement("Gain"));
        EXPECT_EQ(loaded.GetChildElementData(), "-3");
    }
    EXPECT_EQ(found, std::vector<std::string>(std::begin(devices), std::end(devices)));
}

TEST_F(XmlWrittenFiles, EditedDocument) {
    CXmlDocument doc = Parsed(
        "<?xml version=\"1.0\"?>\r\n<!-- settings -->\r\n<r>\r\n<a "
        "x=\"1\"/>\r\n<b>text</b>\r\n<c><d/></c>\r\n</r>\r\n");
    doc.FindElement("r");
    doc.EnterElement();
    doc.FindElement("a");
    ASSERT_TRUE(doc.AddChildElement("a1", "one"));
    ASSERT_TRUE(doc.SetAttribute("y", "2"));
    doc.FindElement("b");
    ASSERT_TRUE(doc.SetElementData("new <text>"));
    ASSERT_TRUE(doc.AddSubDocument("<s><t u='v'/></s>"));
    doc.FindElement("c");
    ASSERT_TRUE(doc.SetElementContent("<e/><f>g</f>"));
    ASSERT_TRUE(doc.AppendNode(MNT_COMMENT, " after c "));
    ASSERT_TRUE(doc.AppendNode(MNT_CDATA_SECTION, "<raw>"));
    ASSERT_TRUE(doc.AppendNode(MNT_PROCESSING_INSTRUCTION, "app flag"));
    ASSERT_TRUE(doc.RemoveCurrentNode());
    EXPECT_TRUE(doc.IsWellFormedDocument());
    EXPECT_TRUE(Consistent(doc));
    SaveAndCheck(doc, "edited.xml");
}

// ---------------------------------------------------------------------------
// Edits on ill-formed text found by the fuzzer: the index must still describe
// the text afterwards, and an attribute never lands outside a tag. A start
// tag that cannot be read to its end (here an open quote runs to the end of
// the text) takes no attribute: the edit fails and changes nothing.

TEST(XmlEditFuzzFindings, NoAttributeForAStartTagThatCannotBeRead) {
    for (const uint32_t appendFlags :
         {XMLF_CDATA | XMLF_SPACE_SLASH | XMLF_ESCAPE_QUOTES | XMLF_INSERT, XMLF_REPLACE | XMLF_CHILD}) {
        SCOPED_TRACE(appendFlags);
        const auto prepared = [appendFlags] {
            CXmlDocument doc = Parsed("<<V<<\xff\xff\xff<b='>");
            doc.AppendNode(MNT_ELEMENT, "ab", appendFlags);
            if (appendFlags & XMLF_INSERT) {
                doc.FindNextNode(59);  // the fuzzer's own steps
            } else {
                doc.ResetPosition();
                doc.FindElement("b");
            }
            EXPECT_EQ(doc.GetElementName(), "b");
            return doc;
        };
        const std::string before = prepared().GetDocumentText();
        const std::vector<std::function<bool(CXmlDocument&)>> edits = {
            [](CXmlDocument& d) { return d.SetAttribute("x:y", ""); },
            [](CXmlDocument& d) { return d.SetAttribute("b", "v"); },
            [](CXmlDocument& d) { return d.SetAttribute("n", int32_t(7)); },
            [](CXmlDocument& d) { return d.SetAttribute("n", int64_t(-7)); },
        };
        for (size_t k = 0; k < edits.size(); ++k) {
            CXmlDocument doc = prepared();
            EXPECT_FALSE(edits[k](doc)) << "edit " << k;
            EXPECT_EQ(doc.GetDocumentText(), before) << "edit " << k;
            EXPECT_TRUE(Consistent(doc)) << "edit " << k;
        }
    }
}

}  // namespace

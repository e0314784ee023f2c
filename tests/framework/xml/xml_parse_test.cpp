// The XML document's parser: error texts, the element index it builds, the
// limits of the element record, and loading and saving files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlIndexCheck.h"

namespace {

using Tav::Ng::Xml::CXmlDocument;
using Tav::Ng::Xml::XmlIndexCheck;

// Gives an empty string when the index is consistent. Comparing with "" makes a failing test print
// what is wrong.
std::string IndexProblem(const CXmlDocument& doc) {
    std::string why;
    return XmlIndexCheck::Check(doc, &why) ? std::string() : why;
}

struct ParseCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores only.
    const char* name;
    std::string text;
    const char* error;
    bool wellFormed;
};

class ParseErrors : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseErrors, ReportsTheFirstFaultAndIndexesWhatItCan) {
    const ParseCase& c = GetParam();
    CXmlDocument doc;
    EXPECT_EQ(doc.SetDocumentText(c.text), c.wellFormed);
    EXPECT_EQ(doc.IsWellFormedDocument(), c.wellFormed);
    EXPECT_EQ(doc.GetError(), c.error);
    EXPECT_EQ(IndexProblem(doc), "");
    // The text is kept as it was given, even when the parser rejects it.
    EXPECT_EQ(doc.GetDocumentText(), c.text);
}

// Where a text has several faults, one is reported: in "<a><!-- x" it is the comment, not the
// unended a. A lone "<1x/>" makes no element at all, hence "No root element". Inside a doctype's
// brackets a '>' does not end the doctype, and in an attribute value it does not end the tag. Text
// before the root is accepted.
INSTANTIATE_TEST_SUITE_P(
    Xml, ParseErrors,
    testing::Values(
        ParseCase{"Empty", "", "Empty document", false},
        ParseCase{"DeclarationAndComments", "<?xml version=\"1.0\"?>\r\n<!-- one -->\r\n<!-- two -->\r\n",
                  "No root element", false},
        ParseCase{"TwoTopLevelElements", "<a/><b/>", "Root element has sibling", false},
        ParseCase{"EndTagMismatch", "<a><b></a>", "End tag 'a' at offset 7 does not match start tag 'b' at offset 3",
                  false},
        ParseCase{"LoneStartTag", "<a>", "Element 'a' at offset 0 not ended", false},
        ParseCase{"LoneEndTag", "</x><a/>", "No start tag for end tag 'x' at offset 0", false},
        ParseCase{"DigitStartsTagName", "<r><1x/></r>", "Incorrect tag name character at offset 3", false},
        ParseCase{"DigitTagAlone", "<1x/>", "No root element", false},
        ParseCase{"UnterminatedCommentOutranksUnendedElement", "<a><!-- x", "Comment at offset 3 unterminated", false},
        ParseCase{"UnterminatedStartTag", "<a><b x='1'", "Element tag at offset 3 unterminated", false},
        ParseCase{"UnterminatedCData", "<a><![CDATA[x]]</a>", "CDATA Section at offset 3 unterminated", false},
        ParseCase{"UnterminatedInstruction", "<a/><?pi x", "Processing instruction at offset 4 unterminated", false},
        ParseCase{"UnterminatedDoctype", "<a/><!DOCTYPE a [ <!ELEMENT a ANY>", "Doctype at offset 4 unterminated",
                  false},
        ParseCase{"BadCommentOpening", "<a><!-x></a>", "Incorrect comment tag at offset 3", false},
        ParseCase{"BadBangTag", "<a><!x></a>", "Incorrect ! tag at offset 3", false},
        ParseCase{"QuotedGreaterThan", "<a b='x>y' c=\"p>q\"/>", "", true},
        ParseCase{"DoctypeWithInternalSubset",
                  "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!-- > --><?pi > ?>]>\r\n<a>x</a>\r\n", "", true},
        ParseCase{"EverythingWellFormed",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- c -->\r\n<r a=\"1\">\r\n<x>t &amp; u</x>\r\n"
                  "<![CDATA[<raw>]]><y/>\r\n<?pi data?>\r\n</r>\r\n",
                  "", true},
        ParseCase{"TextBeforeTheRoot", "text<a/>", "", true}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(XmlParse, SiblingsAtTheTopLevelAreAllIndexed) {
    CXmlDocument doc;
    doc.SetDocumentText("<a/><b/>");
    ASSERT_TRUE(doc.FindElement("b"));
    EXPECT_EQ(doc.GetElementName(), "b");
    // "<a/>" takes up offsets 0 to 3, so b starts at 4. Having two top-level elements is an error,
    // but both get a record.
    EXPECT_EQ(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).start, 4);
}

TEST(XmlParse, UnendedElementIsClosedAtItsStartTag) {
    CXmlDocument doc;
    doc.SetDocumentText("<a><b></a>");
    ASSERT_TRUE(doc.FindElement("a"));
    ASSERT_TRUE(doc.FindChildElement("b"));
    const auto b = XmlIndexCheck::Get(doc, XmlIndexCheck::Child(doc));
    EXPECT_EQ(b.start, 3);
    // The element is cut back to its start tag "<b>": length and start tag length are both 3, and
    // there is no end tag.
    EXPECT_EQ(b.length, 3);
    EXPECT_EQ(b.startTagLength, 3);
    EXPECT_EQ(b.endTagLength, 0);
    EXPECT_TRUE(b.notEnded);
    // The enclosing element still covers the whole text: 3 + 3 + 4 = 10 bytes.
    EXPECT_EQ(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).length, 10);
}

TEST(XmlParse, ChildrenOfAnUnendedElementFollowItAndNewChildrenComeAfterThem) {
    CXmlDocument doc;
    doc.SetDocumentText("<a><b><c/></a>");
    ASSERT_TRUE(doc.FindElement("a"));
    ASSERT_TRUE(doc.FindChildElement());
    EXPECT_EQ(doc.GetChildElementName(), "b");
    // Since b is closed right at its start tag, c is not its child but the next child of a.
    // Without a name, FindChildElement moves on from child to child.
    ASSERT_TRUE(doc.FindChildElement());
    EXPECT_EQ(doc.GetChildElementName(), "c");
    EXPECT_FALSE(doc.FindChildElement());

    doc.ResetPosition();
    ASSERT_TRUE(doc.FindElement("a"));
    // Goes into a, stops on c and comes back out, so that d is added with c as the last place
    // visited. The order "bcd" then shows that d landed behind it.
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindElement("c"));
    ASSERT_TRUE(doc.LeaveElement());
    ASSERT_TRUE(doc.AddChildElement("d"));
    EXPECT_EQ(IndexProblem(doc), "");
    doc.ResetPosition();
    doc.FindElement("a");
    std::string names;
    while (doc.FindChildElement()) names += doc.GetChildElementName();
    EXPECT_EQ(names, "bcd");
}

TEST(XmlParse, LoneEndTagLeavesTheElementAfterItIndexed) {
    CXmlDocument doc;
    // The stray end tag has no start tag to close, so it is passed over, and a is still found
    // although the document counts as malformed.
    doc.SetDocumentText("</x><a/>");
    EXPECT_TRUE(doc.FindElement("a"));
}

TEST(XmlParse, MalformedTagMarksTheEnclosingElementIllData) {
    CXmlDocument doc;
    doc.SetDocumentText("<r><1x/></r>");
    ASSERT_TRUE(doc.FindElement("r"));
    const auto r = XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc));
    // The bad tag gets no record of its own, so the mark is put on r. The length still covers all
    // of it: 3 + 5 + 4 = 12 bytes.
    EXPECT_TRUE(r.illData);
    EXPECT_EQ(r.length, 12);
}

TEST(XmlParse, GreaterThanInsideQuotesDoesNotEndTheStartTag) {
    CXmlDocument doc;
    doc.SetDocumentText("<a b='x>y'><c/></a>");
    ASSERT_TRUE(doc.FindElement("a"));
    // The tag is 11 bytes long. Ending it at the first '>', at offset 7, would have given 8 and
    // cut the value short.
    EXPECT_EQ(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).startTagLength, 11);
    EXPECT_EQ(doc.GetAttribute("b"), "x>y");
    EXPECT_TRUE(doc.FindChildElement("c"));
}

TEST(XmlParse, LevelsFollowTheNesting) {
    CXmlDocument doc;
    doc.SetDocumentText("<a><b><c/></b><d/></a>");
    std::vector<int> levels;
    for (const auto& r : XmlIndexCheck::Walk(doc)) levels.push_back(r.level);
    // Walk visits the elements in document order: a at 0, b at 1, c at 2 and d back at 1.
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 1}));
}

TEST(XmlParse, EveryParseClearsThePositionAndTheSavedPositions) {
    CXmlDocument doc;
    doc.SetDocumentText("<a><b/></a>");
    doc.FindElement("a");
    doc.FindChildElement("b");
    ASSERT_TRUE(doc.SavePosition("p"));
    doc.SetDocumentText("<a><b/></a>");
    // Record 0 stands for no current element. The text is the same as before, so the clearing does
    // not depend on a change.
    EXPECT_EQ(XmlIndexCheck::Current(doc), 0);
    EXPECT_FALSE(doc.RestorePosition("p"));
}

TEST(XmlParse, LargeDocumentsGrowTheRecordArrayPageByPage) {
    // More than one page of 65,536 records.
    std::string text = "<r>";
    for (int i = 0; i < 150000; ++i) text += "<e/>";
    text += "</r>";
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDocumentText(text));
    // 150,000 children and the root. Two pages hold 131,072 records, so this needs a third one.
    EXPECT_EQ(XmlIndexCheck::Walk(doc).size(), 150001u);
    EXPECT_EQ(IndexProblem(doc), "");
    CXmlDocument copy;
    copy = doc;
    // The copy must carry over the records of all pages, not only the first.
    EXPECT_EQ(XmlIndexCheck::Walk(copy), XmlIndexCheck::Walk(doc));
}

TEST(XmlParse, CopyIsIndependent) {
    CXmlDocument doc;
    doc.SetDocumentText("<a><b/></a>");
    doc.FindElement("a");
    doc.SavePosition("a");
    CXmlDocument copy(doc);
    // The copy takes over the current position and the saved ones, and from then on changes
    // without affecting its source.
    EXPECT_EQ(copy.GetElementName(), "a");
    EXPECT_TRUE(copy.RestorePosition("a"));
    ASSERT_TRUE(copy.AddChildElement("c"));
    EXPECT_EQ(doc.GetDocumentText(), "<a><b/></a>");
    // A new child is written with a line break behind it, which is why the end tag moves to a line
    // of its own.
    EXPECT_EQ(copy.GetDocumentText(), "<a><b/><c/>\r\n</a>");
}

// ---------------------------------------------------------------------------
// Limits of the element record: refused, never overflowed.

TEST(XmlLimits, OverLongStartTagIsRefused) {
    // The value alone is as long as the limit. With the 6 bytes before it and the 3 after it, the
    // tag is 9 bytes too long.
    const std::string tag = "<a b=\"" + std::string(CXmlDocument::kMaxStartTagLength, 'x') + "\"/>";
    CXmlDocument doc;
    EXPECT_FALSE(doc.SetDocumentText("<r>" + tag + "<c/></r>"));
    EXPECT_EQ(doc.GetError(), "Element tag at offset 3 too long");
    ASSERT_TRUE(doc.FindElement("r"));
    EXPECT_TRUE(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).illData);
    ASSERT_TRUE(doc.FindChildElement());
    // The refused tag gets no record, so the first child found is the element after it. The
    // enclosing r carries the mark instead.
    EXPECT_EQ(doc.GetChildElementName(), "c");
    EXPECT_EQ(IndexProblem(doc), "");
}

TEST(XmlLimits, LongestStartTagFits) {
    // Takes off the 9 bytes around the value, so that the tag is exactly as long as allowed.
    const std::string tag = "<a b=\"" + std::string(CXmlDocument::kMaxStartTagLength - 9, 'x') + "\"/>";
    ASSERT_EQ(tag.size(), size_t(CXmlDocument::kMaxStartTagLength));
    CXmlDocument doc;
    EXPECT_TRUE(doc.SetDocumentText(tag));
    ASSERT_TRUE(doc.FindElement("a"));
    EXPECT_EQ(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).startTagLength, CXmlDocument::kMaxStartTagLength);
    // An attribute that would make it longer is refused.
    EXPECT_FALSE(doc.SetAttribute("c", "1"));
    // The refused attribute must leave the text untouched, with no half-made change.
    EXPECT_EQ(doc.GetDocumentText(), tag);
}

TEST(XmlLimits, OverLongEndTagIsRefused) {
    // The spaces before the '>' are part of the end tag and make it 604 bytes long.
    const std::string text = "<r><a></a" + std::string(600, ' ') + "></r>";
    CXmlDocument doc;
    EXPECT_FALSE(doc.SetDocumentText(text));
    EXPECT_EQ(doc.GetError(), "Element end tag at offset 6 too long");
    ASSERT_TRUE(doc.FindElement("r"));
    ASSERT_TRUE(doc.FindChildElement("a"));
    // The refused end tag does not close a, so a is treated like an element that was never ended.
    EXPECT_TRUE(XmlIndexCheck::Get(doc, XmlIndexCheck::Child(doc)).notEnded);
    EXPECT_EQ(IndexProblem(doc), "");
}

TEST(XmlLimits, NestingBeyondTheLevelFieldIsRefused) {
    const int levels = CXmlDocument::kMaxLevel + 1;  // levels 0 .. 65535 fit
    std::string text;
    // The loop includes i == levels and so writes one element more than fits: 65,537 of them, with
    // levels 0 to 65,536.
    for (int i = 0; i <= levels; ++i) text += "<a>";
    for (int i = 0; i <= levels; ++i) text += "</a>";
    CXmlDocument doc;
    EXPECT_FALSE(doc.SetDocumentText(text));
    // Each start tag is 3 bytes, so the first one that is too deep begins at 3 * 65,536 = 196,608.
    EXPECT_EQ(doc.GetError(), "Element tag at offset " + std::to_string(3 * levels) + " nested too deep");
    const auto walk = XmlIndexCheck::Walk(doc);
    ASSERT_EQ(walk.size(), size_t(levels));
    EXPECT_EQ(walk.back().level, CXmlDocument::kMaxLevel);
    // The deepest element kept encloses the refused one and therefore carries the mark.
    EXPECT_TRUE(walk.back().illData);
    EXPECT_EQ(IndexProblem(doc), "");
}

TEST(XmlLimits, DeepestElementTakesNoChild) {
    const int levels = CXmlDocument::kMaxLevel + 1;
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDocumentText(text));
    ASSERT_TRUE(doc.FindElement());
    // Starts at the root on level 0 and goes down one level per round. After levels - 1 rounds the
    // deepest element is the current one.
    for (int i = 1; i < levels; ++i) {
        ASSERT_TRUE(doc.FindChildElement());
        ASSERT_TRUE(doc.EnterElement());
    }
    EXPECT_EQ(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).level, CXmlDocument::kMaxLevel);
    EXPECT_FALSE(doc.AddChildElement("b"));
    EXPECT_FALSE(doc.AddSubDocument("<b/>", Tav::Ng::Xml::XMLF_CHILD));
    // Inside the deepest element, AddElement and AppendNode would also create a child, so they
    // have to be refused just as AddChildElement was.
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_FALSE(doc.AddElement("b"));
    EXPECT_FALSE(doc.AppendNode(Tav::Ng::Xml::MNT_ELEMENT, "b"));
    EXPECT_EQ(doc.GetDocumentText(), text);
    EXPECT_EQ(IndexProblem(doc), "");
    // Beside it there is room.
    ASSERT_TRUE(doc.LeaveElement());
    // A sibling stays on the same level, so the limit does not stand in its way.
    EXPECT_TRUE(doc.AddElement("b"));
    EXPECT_EQ(XmlIndexCheck::Get(doc, XmlIndexCheck::Current(doc)).level, CXmlDocument::kMaxLevel);
    EXPECT_EQ(IndexProblem(doc), "");
}

TEST(XmlLimits, DeepNestingIsReleasedWithoutRecursion) {
    std::string text = "<r>";
    // 60,000 levels stay within the level limit but are deep enough to exhaust the stack if each
    // level took a call of its own.
    for (int i = 0; i < 60000; ++i) text += "<a>";
    for (int i = 0; i < 60000; ++i) text += "</a>";
    text += "</r>";
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDocumentText(text));
    doc.FindElement("r");
    // Replacing the content of r drops the whole nested chain in one step.
    ASSERT_TRUE(doc.SetElementContent("<b/>"));
    EXPECT_EQ(doc.GetDocumentText(), "<r><b/></r>");
    EXPECT_EQ(IndexProblem(doc), "");
}

// ---------------------------------------------------------------------------
// Files

class XmlFiles : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/talmo-xml-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    static std::string Read(const std::string& path) {
        // Binary mode, as in Write, so that line breaks are compared byte for byte.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the next line uses it.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Runs xmllint on a file when it is installed; empty when it accepts the
    // file (or is not there), else its report.
    static std::string Lint(const std::string& path) {
        if (system("command -v xmllint >/dev/null 2>&1") != 0) return {};
        const std::string command = "xmllint --noout '" + path + "' 2>&1";
        FILE* p = popen(command.c_str(), "r");
        if (!p) return "cannot run xmllint";
        std::string out;
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        const int status = pclose(p);
        // Callers take an empty string as acceptance, so a failure without any output needs a text
        // of its own.
        if (status != 0 && out.empty()) out = "xmllint failed";
        return status == 0 ? std::string() : out;
    }
    std::string m_dir;
};

TEST_F(XmlFiles, LoadReportsTheByteCountAndTheParseResult) {
    Write(Path("good.xml"), "<a>x</a>\r\n");
    CXmlDocument doc;
    EXPECT_TRUE(doc.LoadFile(Path("good.xml")));
    // After a successful load the error text holds the size: 8 bytes of markup plus the line
    // break's 2.
    EXPECT_EQ(doc.GetError(), "10 bytes");

    Write(Path("none.xml"), "<!-- only a comment -->");
    EXPECT_FALSE(doc.LoadFile(Path("none.xml")));
    // When parsing fails, the parser's message follows the size. The file itself was read.
    EXPECT_EQ(doc.GetError(), "23 bytes, No root element");
}

TEST_F(XmlFiles, LoadOfAMissingFileKeepsTheDocument) {
    CXmlDocument doc;
    doc.SetDocumentText("<a/>");
    doc.FindElement("a");
    // A file that cannot be opened changes only the error text. The document and its position stay
    // as they were.
    EXPECT_FALSE(doc.LoadFile(Path("missing.xml")));
    EXPECT_EQ(doc.GetError(), "No such file or directory");
    EXPECT_EQ(doc.GetDocumentText(), "<a/>");
    EXPECT_EQ(doc.GetElementName(), "a");
}

TEST_F(XmlFiles, SaveWritesTheTextAndReportsFailure) {
    CXmlDocument doc;
    doc.SetDocumentText("<a/>");
    EXPECT_TRUE(doc.SaveFile(Path("out.xml")));
    EXPECT_EQ(doc.GetError(), "4 bytes");
    EXPECT_EQ(Read(Path("out.xml")), "<a/>");
    struct stat st {};
    ASSERT_EQ(stat(Path("out.xml").c_str(), &st), 0);
    // The saved file can be read and written by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_FALSE(doc.SaveFile(Path("no/such/folder.xml")));
    EXPECT_EQ(doc.GetError(), "No such file or directory");

    std::string result;
    // Empty text is no error: an empty file is created and the call succeeds.
    EXPECT_TRUE(CXmlDocument::WriteFileText(Path("empty.xml"), "", &result));
    EXPECT_EQ(result, "0 bytes");
    EXPECT_EQ(Read(Path("empty.xml")), "");
}

// A save replaces the file whole: a link at the path is refused and its
// target kept; a file others could read becomes the owner's own.
TEST_F(XmlFiles, SaveReplacesTheFileWholeAndFollowsNoLink) {
    const std::string target = Path("target.xml");
    ASSERT_TRUE(CXmlDocument::WriteFileText(target, "<kept/>", nullptr));
    // Opens the file to other readers first, so that the 0600 found at the end must come from the
    // save.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(target.c_str(), Path("link.xml").c_str()), 0);
    CXmlDocument doc;
    doc.SetDocumentText("<new/>");
    EXPECT_FALSE(doc.SaveFile(Path("link.xml")));
    EXPECT_EQ(Read(target), "<kept/>");

    EXPECT_TRUE(doc.SaveFile(target));
    EXPECT_EQ(Read(target), "<new/>");
    struct stat st {};
    // lstat does not follow links, so this looks at what is really at the path.
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(XmlFiles, ReadFileTextLeavesTheTextOnFailure) {
    std::string text = "kept", result;
    EXPECT_FALSE(CXmlDocument::ReadFileText(Path("missing.xml"), text, &result));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(result, "No such file or directory");
    // A directory is a path that exists but has no text to read; this failure must leave the
    // caller's string alone too.
    EXPECT_FALSE(CXmlDocument::ReadFileText(m_dir, text, &result));
    EXPECT_EQ(result, "Is a directory");
    EXPECT_EQ(text, "kept");
}

// Parse and save give back every byte, line breaks, encoding and
// oddities included; and what XML readers accept stays acceptable.
TEST_F(XmlFiles, ParseThenSaveIsByteExact) {
    // The mix covers both kinds of line break, a byte order mark, odd spacing in tags, a doctype
    // subset, and two texts the parser rejects.
    const std::string texts[] = {
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<chat>\r\n<msg from=\"al\" time=\"1\">hi &amp; bye</msg>\r\n"
        "</chat>\r\n",
        "\xEF\xBB\xBF<r>\n\t<x a='1'  b = \"2\" >caf\xC3\xA9 &#233; &#x1F600;</x>\n</r>\n",
        "<!DOCTYPE r [\n<!ELEMENT r ANY>\n<!-- in the subset -->\n]>\n<r><![CDATA[ <not a tag> ]]><?pi x?></r>",
        "<r>\r\n  <!-- comment -->\r\n  <e/>\r\n  <e />\r\n</r>",
        "<r><a><b></a></r>",  // ill-formed: still kept as it was
        "</x><a/>trailing text",
    };
    int n = 0;
    for (const std::string& text : texts) {
        const std::string in = Path("in" + std::to_string(n) + ".xml");
        const std::string out = Path("out" + std::to_string(n) + ".xml");
        ++n;
        Write(in, text);
        CXmlDocument doc;
        const bool wellFormed = doc.LoadFile(in);
        // Saving does not depend on the parse result, so rejected texts go through the byte
        // comparison too.
        ASSERT_TRUE(doc.SaveFile(out));
        EXPECT_EQ(Read(out), text);
        // Only documents the parser accepts are given to xmllint. It checks the input as well, so
        // the parser's verdict is compared with another reader's.
        if (wellFormed) {
            EXPECT_EQ(Lint(in), "") << text;
            EXPECT_EQ(Lint(out), "") << text;
        }
    }
}

}  // namespace

// The skin document, its XML walker, skin packages, skin files and the value
// grammar and arithmetic of skin layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "tests/platform/gdi/PictureBombs.h"
#include "tests/ui/skin/SkinTestFiles.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/MsXmlDocument.h"
#include "ui/skin/SkinArchive.h"
#include "ui/skin/SkinFiles.h"
#include "ui/skin/SkinImage.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinXml.h"

// This file's names, apart from those of the files compiled in its batch.
namespace skin_document_test {

namespace {

using namespace ui::skin;
using platform::gdi::COLORREF;
using platform::gdi::CRect;
using platform::gdi::RGB;
namespace win = platform::win;
using skintest::TempDir;
using skintest::WriteFile;

// ------------------------------------------------------------ grammar

TEST(SkinGrammar, CoordinatesTakeTheirReferenceAndOffset) {
    // A value is an optional reference word, in either case, followed by a signed offset. A bare
    // number keeps the reference the caller passed in: "116" stays centred if it was centred
    // before. An unknown word loses its number as well, so "x12" gives 0 and not 12. An empty
    // value keeps the reference but sets the offset to 0, and an offset too large for the range is
    // clamped to kMaxCoordinate with its sign kept.
    const struct {
        const char* value;
        int before;  // reference before the value is read
        int reference;
        int offset;
    } cases[] = {
        {"R-110", 0, kRefRight, -110},
        {"B-114", 0, kRefBottom, -114},
        {"c-84", 0, kRefCenter, -84},
        {"C+80", 0, kRefCenter, 80},
        {"W-15", 0, kRefWidth, -15},
        {"h-198", 0, kRefHeight, -198},
        {"W", 0, kRefWidth, 0},
        {"116", 0, kRefAbsolute, 116},
        {"116", kRefCenter, kRefCenter, 116},
        {"h", 0, kRefHeight, 0},
        {"bottom-5", 0, kRefBottom, -5},
        {"Left+3", 0, kRefLeft, 3},
        {"center", 0, kRefCenter, 0},
        {"x12", 0, kRefAbsolute, 0},
        {"", kRefTop, kRefTop, 0},
        {"R-99999999999", 0, kRefRight, -kMaxCoordinate},
    };
    for (const auto& c : cases) {
        // The reference goes in and comes out, while the offset is output only; 1234 would remain
        // visible if a call forgot to set it.
        int offset = 1234, reference = c.before;
        ParseCoordinate(c.value, offset, reference);
        EXPECT_EQ(reference, c.reference) << c.value;
        EXPECT_EQ(offset, c.offset) << c.value;
    }
}

TEST(SkinGrammar, WordsColoursAndNumbers) {
    // Edge words add up as bits: left and top make 0x5, and right adds 0x2 to make 0x7. The words
    // width and height are accepted but add nothing.
    EXPECT_EQ(ParseAnchorWords("Left,top"), 0x5);
    EXPECT_EQ(ParseAnchorWords("CenterX,CenterY"), 0x300);
    EXPECT_EQ(ParseAnchorWords("left,right,top,height"), 0x7);
    EXPECT_EQ(ParseAnchorWords("width"), 0);
    // Two modes in one value do not add up; here stretch alone comes out.
    EXPECT_EQ(ParseBkModeWords("tile stretch"), kBkStretch);
    EXPECT_EQ(ParseBkModeWords("mask"), kBkMask);
    int code = 0;
    EXPECT_TRUE(ParseTextLocation("BR", code));
    EXPECT_EQ(code, 9);
    // An unknown location reports failure and leaves the code as it was, so the 9 from the call
    // before is still there.
    EXPECT_FALSE(ParseTextLocation("xx", code));
    EXPECT_EQ(code, 9);
    EXPECT_TRUE(ParseDialogBool("On"));
    // Booleans are words in this grammar. The digit 1 does not count as true.
    EXPECT_FALSE(ParseDialogBool("1"));
    // Follows atoi for leading blanks, trailing text and text without digits, but is defined on
    // overflow too: the result stops at the largest int.
    EXPECT_EQ(SkinAtoi("12px"), 12);
    EXPECT_EQ(SkinAtoi("abc"), 0);
    EXPECT_EQ(SkinAtoi("  -7"), -7);
    EXPECT_EQ(SkinAtoi("99999999999999"), 2147483647);

    // The # form is read in pairs of hex digits, and the last may be short: "#12345" gives 12, 34
    // and 5. "#fff" gives only ff and f, leaves no third part and fails. In the decimal form a
    // blank may follow a comma but not precede it, text after the third number is ignored, and a
    // number above 255 keeps its low byte: 300 - 256 = 44.
    const struct {
        const char* text;
        bool ok;
        COLORREF colour;
    } colours[] = {
        {"#FF0000", true, RGB(255, 0, 0)},
        {"#fff", false, 0},
        {"255 ,0,0", false, 0},
        {"255, 0, 0", true, RGB(255, 0, 0)},
        {"300,0,0", true, RGB(44, 0, 0)},
        {"#12345", true, RGB(0x12, 0x34, 0x05)},
        {"", false, 0},
        {"1,2", false, 0},
        {"1,2,3 trailing", true, RGB(1, 2, 3)},
    };
    for (const auto& c : colours) {
        // A failed parse must leave the caller's colour alone, so a default set beforehand
        // survives; the start value checks that.
        COLORREF colour = 0xABCDEF;
        EXPECT_EQ(CSkinXml::ParseColor(c.text, colour), c.ok) << c.text;
        EXPECT_EQ(colour, c.ok ? c.colour : 0xABCDEFu) << c.text;
    }
}

// ---------------------------------------------------------- arithmetic

TEST(SkinLayoutArithmetic, PlacementResolvesReferencesAgainstTheClientArea) {
    // The offsets for left, top, width and height come first, then their references in the same
    // order. The status bar height is taken off the bottom before vertical references are
    // resolved: B-114 gives 500 - 20 - 114 = 366, and c-84 gives (302 - 20) / 2 - 84 = 57.
    // Horizontal results do not change with it.
    const struct {
        TCoordinates c;
        CRect client;
        int status;
        TPlacement want;
    } cases[] = {
        // left R-110, top 6 in 383 x 500
        {{-110, 6, 10, 10, kRefRight, 0, 0, 0}, {0, 0, 383, 500}, 0, {273, 6, 10, 10}},
        // top B-114, without and with a status bar of 20
        {{0, -114, 10, 10, 0, kRefBottom, 0, 0}, {0, 0, 383, 500}, 0, {0, 386, 10, 10}},
        {{0, -114, 10, 10, 0, kRefBottom, 0, 0}, {0, 0, 383, 500}, 20, {0, 366, 10, 10}},
        // left c-64, top c-84 in 380 x 302, without and with a status bar
        {{-64, -84, 10, 10, kRefCenter, kRefCenter, 0, 0}, {0, 0, 380, 302}, 0, {126, 67, 10, 10}},
        {{-64, -84, 10, 10, kRefCenter, kRefCenter, 0, 0}, {0, 0, 380, 302}, 20, {126, 57, 10, 10}},
        // width W-15 in 367, height h-198 in 500
        {{0, 0, -15, -198, 0, 0, kRefWidth, kRefHeight}, {0, 0, 367, 500}, 0, {0, 0, 352, 302}},
        // references of the other axis are ignored; offsets left at -1 stay
        {{5, 5, -1, -1, kRefTop, kRefLeft, kRefHeight, kRefWidth}, {0, 0, 100, 100}, 0, {5, 5, -1, -1}},
        // no element grows beyond what a window can be
        {{0, 0, 99999, 16000000, 0, 0, kRefWidth, 0}, {0, 0, 100, 100}, 0, {0, 0, kMaxSkinSide, kMaxSkinSide}},
    };
    for (const auto& c : cases) {
        const TPlacement p = ResolvePlacement(c.c, c.client, c.status);
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        EXPECT_EQ(p.w, c.want.w);
        EXPECT_EQ(p.h, c.want.h);
    }
}

TEST(SkinLayoutArithmetic, ControlsFollowTheirAnchorsFromTheRecordedLayout) {
    // Edges move by the growth of the client since the layout was recorded. With right,top and 100
    // more in width, 273 becomes 373 and the size stays. Centring moves by half the growth: 126 +
    // 100 / 2 = 176 and 67 + 50 / 2 = 92. Relative anchors scale both edges, cutting fractions: 66
    // * 100 / 99 is 66. In the shrinking case -3 / 2 is -1, giving 49, where rounding down would
    // give 48.
    const struct {
        const char* anchor;
        CRect layout;
        CRect layoutClient;
        CRect client;
        CRect want;
    } cases[] = {
        {"left,right,top,height", {0, 0, 383, 50}, {0, 0, 383, 500}, {0, 0, 483, 500}, {0, 0, 483, 50}},
        {"right,top", {273, 6, 300, 30}, {0, 0, 383, 500}, {0, 0, 483, 500}, {373, 6, 400, 30}},
        {"CenterX,CenterY", {126, 67, 166, 107}, {0, 0, 380, 302}, {0, 0, 480, 352}, {176, 92, 216, 132}},
        {"relativex", {100, 0, 200, 20}, {0, 0, 300, 100}, {0, 0, 600, 100}, {200, 0, 400, 20}},
        {"left,top", {10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 300, 300}, {10, 10, 20, 20}},
        {"bottom", {10, 80, 20, 90}, {0, 0, 100, 100}, {0, 0, 100, 130}, {10, 110, 20, 120}},
        {"top,bottom", {10, 10, 20, 90}, {0, 0, 100, 100}, {0, 0, 100, 130}, {10, 10, 20, 120}},
        {"relativey", {0, 33, 10, 66}, {0, 0, 100, 99}, {0, 0, 100, 100}, {0, 33, 10, 66}},
        // halves truncate towards zero when the area shrinks
        {"centerx", {50, 0, 60, 10}, {0, 0, 100, 100}, {0, 0, 97, 100}, {49, 0, 59, 10}},
    };
    for (const auto& c : cases) {
        // Repeated steps start from the layout, not from the last place.
        const CRect step =
            RepositionRect(ParseAnchorWords(c.anchor), c.layout, c.layout, c.layoutClient, CRect(0, 0, 1000, 1000));
        // The third argument is the place the control has now, here the one for a 1000 x 1000
        // client. The expected rectangles are those computed straight from the layout, so rounding
        // cannot pile up over many resizes.
        EXPECT_EQ(RepositionRect(ParseAnchorWords(c.anchor), c.layout, step, c.layoutClient, c.client), c.want)
            << c.anchor;
    }
    // Images: centre-y and the relative flags play no part.
    EXPECT_EQ(
        AnchoredImageRect(kAnchorCenterY | kAnchorRelativeX, {10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 200, 200}),
        CRect(10, 10, 20, 20));
    // The left edge is held while centre-x moves the right one by half the growth of 100, so the
    // image widens: 20 + 50 = 70.
    EXPECT_EQ(AnchoredImageRect(kAnchorLeft | kAnchorCenterX, {10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 200, 200}),
              CRect(10, 10, 70, 20));
    // Without left or top to hold them, both edges of an axis move by the full growth, 40 across
    // and 50 down, and the size stays 10 x 10.
    EXPECT_EQ(AnchoredImageRect(kAnchorRight | kAnchorBottom, {10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 140, 150}),
              CRect(50, 60, 60, 70));
}

TEST(SkinLayoutArithmetic, ViewImageCoordinates) {
    // Here the value resolves to a number at once. The word alone picks the axis, since the
    // function is not told whether it reads a left or a top: "cx+5" is 300 / 2 + 5 = 155 and
    // "CenterVertical" is 200 / 2 = 100. A bare number is taken as it stands, even when negative.
    // The offset is clamped before it is added, so the sum cannot overflow.
    const CRect reference(0, 0, 300, 200);
    const struct {
        const char* value;
        int want;
    } cases[] = {{"B-116", 84},
                 {"W", 300},
                 {"4", 4},
                 {"R-10", 290},
                 {"cx+5", 155},
                 {"CenterVertical", 100},
                 {"h-1", 199},
                 {"L+7", 7},
                 {"top", 0},
                 {"-3", -3},
                 {"bottom", 200},
                 {"x", 0},
                 {"R+99999999999", 300 + kMaxCoordinate}};
    for (const auto& c : cases) EXPECT_EQ(ResolveImageCoordinate(c.value, reference), c.want) << c.value;
}

// ------------------------------------------------------------- walker

struct Event {
    // One callback of the walker. Event 0 is a node, 1 an attribute and 2 the end of the walk. The
    // path of a node stops at its parent, while that of an attribute includes the element that
    // carries it. In both cases parentId is the id of the enclosing element, not of the element
    // itself.
    int event;
    std::string path, name, parentId, attribute, value;
    bool operator==(const Event& o) const {
        return event == o.event && path == o.path && name == o.name && parentId == o.parentId &&
               attribute == o.attribute && value == o.value;
    }
};

// Walks even after a failed load, so that a test can see what such a document reports: nothing,
// not even the end event.
std::vector<Event> WalkText(const std::string& text, bool* loaded = nullptr) {
    std::vector<Event> events;
    CMsXmlDocument document;
    const bool ok = document.LoadXml(text);
    if (loaded != nullptr) *loaded = ok;
    // The callback captures nothing and reaches the list through the user pointer. The trailing 7
    // has to arrive unchanged with each event.
    document.Walk(
        &events,
        [](void* user, int32_t event, std::string path, std::string name, std::string parentId, std::string attribute,
           std::string value, uint8_t passThrough) {
            EXPECT_EQ(passThrough, 7);
            static_cast<std::vector<Event>*>(user)->push_back({event, path, name, parentId, attribute, value});
        },
        7);
    return events;
}

TEST(XmlWalker, ReportsNodesAndAttributesDepthFirst) {
    const std::vector<Event> events = WalkText(
        "<skin version='2'>\n  <view id='MainView'>\n    <button id='ok' left='3'/>\n    <!-- note -->\n"
        "    <group><image id='x'/></group>\n  </view>\n</skin>");
    // Attributes follow their element directly, in document order and before its children. The
    // line breaks and blanks between elements produce no events, while a comment counts as a node
    // named #comment.
    const std::vector<Event> want = {
        {0, "", "skin", "", "", ""},
        {1, "skin", "skin", "", "version", "2"},
        {0, "skin", "view", "", "", ""},
        {1, "skin\\view", "view", "", "id", "MainView"},
        {0, "skin\\view", "button", "MainView", "", ""},
        {1, "skin\\view\\button", "button", "MainView", "id", "ok"},
        {1, "skin\\view\\button", "button", "MainView", "left", "3"},
        {0, "skin\\view", "#comment", "MainView", "", ""},
        {0, "skin\\view", "group", "MainView", "", ""},
        // an element without an id hands an empty parent id to its children
        {0, "skin\\view\\group", "image", "", "", ""},
        {1, "skin\\view\\group\\image", "image", "", "id", "x"},
        {2, "", "", "", "", ""},
    };
    // Must stop the test on a mismatch, as the loop below indexes both lists by the expected size.
    ASSERT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(events[i] == want[i]) << i << " " << events[i].name;
}

TEST(XmlWalker, MalformedAndDeeplyNestedTextFailToLoad) {
    bool loaded = true;
    EXPECT_TRUE(WalkText("<skin><view></skin>", &loaded).empty());
    EXPECT_FALSE(loaded);
    CMsXmlDocument broken;
    EXPECT_FALSE(broken.LoadXml("<skin>\n  <view></skin>\n"));
    // The error has to lead a skin author to the spot: it gives the number of the faulty line and
    // quotes the line with its indentation.
    EXPECT_NE(broken.GetLastError().find("\nline: 2\n"), std::string::npos) << broken.GetLastError();
    EXPECT_NE(broken.GetLastError().find("srctext:   <view></skin>"), std::string::npos) << broken.GetLastError();
    // Far deeper than any skin: refused with an error, no stack exhausted.
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    for (int i = 0; i < 200000; ++i) deep += "</a>";
    CMsXmlDocument document;
    EXPECT_FALSE(document.LoadXml(deep));
    EXPECT_NE(document.GetLastError().find("nested"), std::string::npos);
    // The limit itself still loads.
    std::string limit;
    for (int i = 0; i < CMsXmlDocument::kMaxDepth; ++i) limit += "<a>";
    for (int i = 0; i < CMsXmlDocument::kMaxDepth; ++i) limit += "</a>";
    // The same document object is used again after a refused load, so a failure must not stick to
    // it.
    EXPECT_TRUE(document.LoadXml(limit));
    // One level more than kMaxDepth, which pins the limit from both sides.
    EXPECT_FALSE(document.LoadXml("<a>" + limit + "</a>"));
    // From a file: the same text, the same answers.
    const std::string folder = skintest::TempDir();
    WriteFile(folder + "/deep.xml", deep);
    WriteFile(folder + "/limit.xml", limit);
    EXPECT_FALSE(document.LoadFile(folder + "/deep.xml"));
    // A find anchored at position 0 that yields 0 means the message starts with this text.
    EXPECT_EQ(document.GetLastError().rfind("Error loading XML file", 0), 0u);
    EXPECT_TRUE(document.LoadFile(folder + "/limit.xml"));
    EXPECT_FALSE(document.LoadFile(folder + "/missing.xml"));
    skintest::RemoveTree(folder);
}

// ------------------------------------------------------------ document

class SkinDocument : public ::testing::Test {
protected:
    // The skin object is one for the whole process, so what an earlier test loaded would still be
    // there. Loading the default choice gives each test the same start.
    void SetUp() override {
        folder_ = TempDir();
        ASSERT_FALSE(folder_.empty());
        ASSERT_TRUE(skin_.LoadActiveSkin({}));
    }
    void TearDown() override {
        skin_.Unload();
        skintest::RemoveTree(folder_);
    }
    // The text is passed in directly and no skin.xml has to exist; the folder serves for files the
    // skin refers to, such as pictures.
    bool LoadText(const std::string& text) { return skin_.LoadFromFolder(folder_, text); }

    std::string folder_;
    // A reference to the shared instance and not a copy, so TearDown has to unload it for the sake
    // of later tests.
    CSkinXml& skin_ = CSkinXml::GetInstance();
};

TEST_F(SkinDocument, QueriesAreWithoutRegardToCase) {
    ASSERT_TRUE(
        LoadText("<Skin Version='3'><View id='MainView'><View id='x'>"
                 "<List id='CallList1' BkColor='#FF0000' Count='12px' Bad='abc' Flag='Yes' F2='TRUE' F3='1'/>"
                 "<List id='ContactList' bkcolor='0,0,255'/>"
                 "</View><image id='a'/><image id='#b'/><image/><image id='C'/></View></Skin>"));
    EXPECT_EQ(skin_.GetVersion(), 3);
    COLORREF colour = 0;
    EXPECT_TRUE(skin_.GetColor("//skin/View/View/list", "CallList1", "bkcolor", colour));
    EXPECT_EQ(colour, RGB(255, 0, 0));
    EXPECT_TRUE(skin_.GetColor("//skin/view/view/list", "contactlist", "BKCOLOR", colour));
    EXPECT_EQ(colour, RGB(0, 0, 255));
    int n = -1;
    EXPECT_TRUE(skin_.GetInt("//skin/view/view/list", "calllist1", "count", n));
    EXPECT_EQ(n, 12);
    // Success tells that the attribute exists, not that it holds a number: "abc" returns true and
    // gives 0.
    EXPECT_TRUE(skin_.GetInt("//skin/view/view/list", "calllist1", "bad", n));
    EXPECT_EQ(n, 0);
    bool flag = false;
    EXPECT_TRUE(skin_.GetBool("//skin/view/view/list", "calllist1", "flag", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(skin_.GetBool("//skin/view/view/list", "calllist1", "f2", flag));
    EXPECT_TRUE(flag);
    // Found, but "1" is not one of the words for true, so the earlier true is overwritten with
    // false.
    EXPECT_TRUE(skin_.GetBool("//skin/view/view/list", "calllist1", "f3", flag));
    EXPECT_FALSE(flag);
    flag = true;
    // A missing attribute returns false and leaves the variable alone, which lets callers set a
    // default first.
    EXPECT_FALSE(skin_.GetBool("//skin/view/view/list", "calllist1", "missing", flag));
    EXPECT_TRUE(flag);
    std::vector<std::string> ids;
    EXPECT_TRUE(skin_.GetChildIds("skin/view", "MainView", "image", ids));
    // The ids come back in document order and in lower case ("C" as "c"). The image without an id
    // is skipped, while one starting with # is still listed here.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "#b", "c"}));
    // A skin without a version leaves the number as it was.
    ASSERT_TRUE(LoadText("<skin><view id='v'/></skin>"));
    EXPECT_EQ(skin_.GetVersion(), 3);
    EXPECT_FALSE(LoadText("<skin><view></skin>"));
    EXPECT_FALSE(skin_.GetLastError().empty());
}

// The parsed document can be freed while nothing reads it: the next query
// parses it again from its text and answers as before; a document whose
// parse failed has nothing to free, and a skin loaded or unloaded afterwards
// replaces what was freed.
TEST_F(SkinDocument, AFreedDocumentAnswersAsBeforeAtTheNextQuery) {
    ASSERT_TRUE(
        LoadText("<Skin Version='4'><View id='V'><List id='L' BkColor='#00FF00'/><image id='a'/>"
                 "<image id='b'/></View></Skin>"));
    // Gathers a single-value query and a list query into one tuple, so that the answers before and
    // after freeing can be compared as a whole.
    const auto ask = [this] {
        COLORREF colour = 0;
        std::vector<std::string> ids;
        const bool found = skin_.GetColor("//skin/view/list", "l", "bkcolor", colour) &&
                           skin_.GetChildIds("skin/view", "v", "image", ids);
        return std::make_tuple(found, colour, ids);
    };
    const auto before = ask();
    EXPECT_TRUE(std::get<0>(before));
    // The second round frees a document that was itself parsed again on demand, so rebuilding has
    // to work more than once.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(skin_.ReleaseParsed());
        // Nothing parsed is left for a second call to free. The skin still counts as loaded,
        // because its text is kept.
        EXPECT_FALSE(skin_.ReleaseParsed());
        EXPECT_TRUE(skin_.IsLoaded());
        EXPECT_EQ(ask(), before);
    }
    ASSERT_TRUE(skin_.ReleaseParsed());
    ASSERT_TRUE(LoadText("<skin version='5'><view id='v'><list id='l' bkcolor='#0000FF'/></view></skin>"));
    // The new text must win over the one kept for the freed document; a stale text would answer
    // with version 4 and green.
    EXPECT_EQ(skin_.GetVersion(), 5);
    COLORREF colour = 0;
    EXPECT_TRUE(skin_.GetColor("//skin/view/list", "l", "bkcolor", colour));
    EXPECT_EQ(colour, RGB(0, 0, 255));
    EXPECT_FALSE(LoadText("<skin><view></skin>"));
    EXPECT_FALSE(skin_.ReleaseParsed());
    // A failed load does not fall back to the skin loaded before it: the blue list that was there
    // a moment ago is gone.
    EXPECT_FALSE(skin_.GetColor("//skin/view/list", "l", "bkcolor", colour));
    ASSERT_TRUE(LoadText("<skin><view id='v'/></skin>"));
    ASSERT_TRUE(skin_.ReleaseParsed());
    // Unloading after a release has to drop the kept text as well, or the next query would bring
    // the skin back.
    skin_.Unload();
    EXPECT_FALSE(skin_.IsLoaded());
    std::string value;
    EXPECT_FALSE(skin_.GetAttributeById("skin/view", "v", "id", value));
}

TEST_F(SkinDocument, AnIdCannotChangeWhatAQuerySelects) {
    ASSERT_TRUE(LoadText("<skin><view id='v'><text id='credits' secret='s'/><text id=\"it's\" a='1'/></view></skin>"));
    std::string value;
    // Pasted into an XPath predicate as it stands, this id would turn into a condition that is
    // true for every text element. The next one would close the predicate and add a second path
    // that selects credits. Both must be compared as plain text, and then no element matches.
    EXPECT_FALSE(skin_.GetAttributeById("skin/view/text", "x' or '1'='1", "secret", value));
    EXPECT_FALSE(skin_.GetAttributeById("skin/view/text", "x'] | //text[@id='credits", "secret", value));
    // A quote is still legal in an id, so rejecting such ids outright would be wrong too.
    EXPECT_TRUE(skin_.GetAttributeById("skin/view/text", "it's", "a", value));
    EXPECT_EQ(value, "1");
}

TEST_F(SkinDocument, ImagesComeFromTheSkinFolderOnly) {
    WriteFile(folder_ + "/skin/images/logo.png", skintest::Run("convert -size 7x5 xc:red png:- 2>/dev/null"));
    WriteFile(folder_ + "/outside.png", skintest::Run("convert -size 3x3 xc:blue png:- 2>/dev/null"));
    // The link lies inside the skin folder but leads out of it, so comparing path text is not
    // enough; the target of the link has to be looked at.
    ASSERT_EQ(symlink((folder_ + "/outside.png").c_str(), (folder_ + "/skin/link.png").c_str()), 0);
    ASSERT_TRUE(skin_.LoadFromFolder(folder_ + "/skin", "<skin/>"));
    platform::gdi::HBITMAP bitmap = nullptr;
    ui::controls::CGdiImage* none = nullptr;
    // Skins write backslashes, while the file lies under a path with slashes.
    EXPECT_TRUE(skin_.LoadImage("images\\logo.png", none, &bitmap));
    ASSERT_NE(bitmap, nullptr);
    platform::gdi::BITMAP info;
    platform::gdi::GetBitmapInfo(bitmap, &info);
    EXPECT_EQ(info.bmWidth, 7);
    platform::gdi::DeleteObject(bitmap);
    // Covers a climb at the start and in the middle of a name, the link, an absolute path, an
    // empty name and a file that does not exist. The resolver and the loader are both asked, so
    // neither can be looser than the other.
    for (const char* name :
         {"../outside.png", "images/../../outside.png", "link.png", "/etc/passwd", "", "missing.png"}) {
        std::string path;
        EXPECT_FALSE(ResolveSkinFile(folder_ + "/skin", name, path)) << name;
        bitmap = nullptr;
        EXPECT_FALSE(skin_.LoadImage(name, none, &bitmap)) << name;
    }
    skin_.Unload();
    EXPECT_FALSE(skin_.LoadImage("images/logo.png", none, &bitmap));  // neither package nor folder
}

TEST(SkinFiles, PictureSizesAreCheckedBeforeDecoding) {
    const std::string ok = skintest::Run("convert -size 40x30 xc:red png:- 2>/dev/null");
    int w = 0, h = 0;
    ASSERT_TRUE(PeekImageSize(ok.data(), ok.size(), w, h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_TRUE(IsSkinImageWithinBounds(ok.data(), ok.size()));
    // A header that declares a huge picture is refused without decoding it.
    std::string huge = ok;
    // A PNG header holds the width in bytes 16 to 19, most significant first, so 00 00 40 00 reads
    // as 16384. The pixel data behind it is still that of the 40 x 30 picture.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x40, huge[19] = 0;  // width 16384
    EXPECT_FALSE(IsSkinImageWithinBounds(huge.data(), huge.size()));
    for (const char* format : {"gif", "bmp3", "jpg"}) {
        const std::string bytes =
            skintest::Run(std::string("convert -size 33x21 xc:green ") + format + ":- 2>/dev/null");
        ASSERT_FALSE(bytes.empty()) << format;
        EXPECT_TRUE(PeekImageSize(bytes.data(), bytes.size(), w, h)) << format;
        EXPECT_EQ(w, 33) << format;
        EXPECT_EQ(h, 21) << format;
        // Five bytes end before the size fields of these formats, so the reader must check the
        // length it was given before it looks at them.
        EXPECT_FALSE(PeekImageSize(bytes.data(), 5, w, h)) << format;
    }
    // Data of an unknown kind counts as out of bounds, not as unchecked.
    EXPECT_FALSE(IsSkinImageWithinBounds("text", 4));
}

// ------------------------------------------------------------ packages

class SkinPackage : public ::testing::Test {
protected:
    // Prepares a folder only. Tests of this fixture that load the shared skin object have to
    // unload it themselves.
    void SetUp() override {
        folder_ = TempDir();
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { skintest::RemoveTree(folder_); }
    std::string folder_;
};

TEST_F(SkinPackage, AZipOfAFolderReadsAsTheFolderDoes) {
    const std::string source = folder_ + "/src";
    const std::string xml =
        "<Skin version='2'><View id='MainView' width='321'><image id='logo' bitmap='logo.png'/>"
        "</View></Skin>";
    // The skin lies one folder down and its name is in mixed case, as user-made packages may have
    // it. The search must ignore case, yet return the folder as the package spells it.
    WriteFile(source + "/Blue/Skin.XML", xml);
    WriteFile(source + "/Blue/logo.png", skintest::Run("convert -size 9x4 xc:red png:- 2>/dev/null"));
    WriteFile(source + "/readme.txt", std::string(5000, 'x'));
    const std::string zip = folder_ + "/blue.zip";
    ASSERT_TRUE(skintest::ZipFolder(source, zip));

    CSkinArchive package;
    ASSERT_TRUE(package.OpenFile(zip));
    std::string found;
    ASSERT_TRUE(package.FindFolder("skin.xml", found));
    EXPECT_EQ(found, "Blue/");
    // unzip -l lists the same sizes as the package declares.
    const std::string listing = skintest::Run("unzip -l '" + zip + "'");
    for (const char* item : {"Blue/Skin.XML", "Blue/logo.png", "readme.txt"}) {
        uint32_t size = 0;
        ASSERT_TRUE(package.GetItemSize(item, size)) << item;
        // unzip prints the length followed by two blanks, which ties the match to the length
        // column.
        EXPECT_NE(listing.find(std::to_string(size) + "  "), std::string::npos) << item << "\n" << listing;
        std::string bytes;
        ASSERT_TRUE(package.ReadItem(item, bytes));
        EXPECT_EQ(bytes, skintest::ReadFile(source + "/" + item)) << item;
    }
    uint32_t size = 0;
    EXPECT_TRUE(package.GetItemSize("blue/skin.xml", size));
    EXPECT_EQ(size, xml.size());
    std::string small(size - 1, '\0');
    uint32_t smallSize = size - 1;
    // The buffer is one byte short, and the call has to fail rather than deliver a cut-off item.
    EXPECT_FALSE(package.Extract("blue/skin.xml", small.data(), smallSize));
    EXPECT_FALSE(package.GetItemSize("missing.xml", size));

    // The document from the package answers as from the folder, and as
    // xmllint reads the file.
    CSkinXml& skin = CSkinXml::GetInstance();
    // The choice is made of the skin-edit flag, the kind of source (1 for a package, 2 for a
    // folder) and its path.
    ASSERT_TRUE(skin.LoadActiveSkin({true, 1, zip}));
    EXPECT_EQ(g_skinPackageFolder, "Blue/");
    EXPECT_TRUE(skin.HasPackage());
    std::string width;
    ASSERT_TRUE(skin.GetAttributeById("skin/view", "mainview", "width", width));
    // xmllint ends its output with a line break, hence the one added here. XPath is case-sensitive
    // there, so the query spells the names as the file does.
    EXPECT_EQ(width + "\n", skintest::Run("xmllint --xpath 'string(/Skin/View[@id=\"MainView\"]/@width)' '" + source +
                                          "/Blue/Skin.XML'"));
    ui::controls::CGdiImage* none = nullptr;
    platform::gdi::HBITMAP fromPackage = nullptr;
    // Inside a package a picture is addressed from the root of the archive, so the folder prefix
    // is needed. For a skin read from a folder the bare name is enough.
    ASSERT_TRUE(skin.LoadImage(g_skinPackageFolder + "logo.png", none, &fromPackage));
    // Loading from a folder opens the lower-case name on the file system. The rename has to come
    // after the comparisons above, which still read the file under its old name.
    std::rename((source + "/Blue/Skin.XML").c_str(), (source + "/Blue/skin.xml").c_str());
    ASSERT_TRUE(skin.LoadActiveSkin({true, 2, source + "/Blue"}));
    EXPECT_FALSE(skin.HasPackage());
    std::string width2;
    ASSERT_TRUE(skin.GetAttributeById("skin/view", "mainview", "width", width2));
    EXPECT_EQ(width2, width);
    platform::gdi::HBITMAP fromFolder = nullptr;
    ASSERT_TRUE(skin.LoadImage("logo.png", none, &fromFolder));
    platform::gdi::BITMAP a, b;
    platform::gdi::GetBitmapInfo(fromPackage, &a);
    platform::gdi::GetBitmapInfo(fromFolder, &b);
    EXPECT_EQ(a.bmWidth, b.bmWidth);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(fromPackage, 3, 2), platform::gdi::GetBitmapPixel(fromFolder, 3, 2));
    platform::gdi::DeleteObject(fromPackage);
    platform::gdi::DeleteObject(fromFolder);
    // Outside skin-edit mode the choice does not count: the built-in skin
    // is taken.
    ASSERT_TRUE(skin.LoadActiveSkin({false, 2, source + "/Blue"}));
    ASSERT_TRUE(skin.GetAttributeById("skin/view", "mainview", "width", width2));
    // Tied to the skin that is built in: a new width of its main view has to be entered here too.
    EXPECT_EQ(width2, "340");  // the built-in main view
    EXPECT_TRUE(skin.HasPackage());
    skin.Unload();
}

TEST_F(SkinPackage, FirstSkinInTheDirectoryWinsAndCopiesOutliveTheOriginal) {
    WriteFile(folder_ + "/a/skin.xml", "<skin/>");
    WriteFile(folder_ + "/a/Blue/skin.xml", "<skin/>");
    ASSERT_TRUE(skintest::ZipFolder(folder_ + "/a", folder_ + "/a.zip"));
    const std::string bytes = skintest::ReadFile(folder_ + "/a.zip");
    CSkinArchive package;
    ASSERT_TRUE(package.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())));
    std::string first;
    ASSERT_TRUE(package.FindFolder("SKIN.xml", first));
    const std::string listing = skintest::Run("unzip -Z1 '" + folder_ + "/a.zip'");
    // The order of entries depends on the program that made the archive, so the expected winner is
    // read from unzip's listing, one name per line, and not assumed.
    EXPECT_EQ(first, listing.rfind("skin.xml\n", 0) == 0 ? "" : "Blue/");
    CSkinArchive copy;
    // The copy must hold data of its own, because the original is closed before the copy is asked
    // for anything.
    ASSERT_TRUE(copy.CopyFrom(package));
    package.Close();
    uint32_t size = 0;
    EXPECT_TRUE(copy.GetItemSize("blue/skin.xml", size));
    EXPECT_EQ(size, 7u);
    CSkinArchive closed, target;
    // Copying from a closed package fails and leaves the target closed as well.
    EXPECT_FALSE(target.CopyFrom(closed));
    EXPECT_FALSE(target.IsOpen());
    EXPECT_FALSE(closed.GetItemSize("skin.xml", size));
    // The length of 15 counts the terminating zero. The signature at the front does not make a
    // package; there must be a directory too.
    EXPECT_FALSE(package.OpenMemory("PK\3\4 not a zip", 15));
    EXPECT_FALSE(package.OpenFile(folder_ + "/a/skin.xml"));
}

// Sizes that a package declares are checked against the data and capped.
TEST_F(SkinPackage, DeclaredSizesMustMatchTheData) {
    WriteFile(folder_ + "/s/skin.xml", std::string(100, 'a'));
    // The entry has to be stored without compression, because the last step looks for the hundred
    // letters in the raw archive bytes and changes one of them.
    ASSERT_TRUE(skintest::ZipFolder(folder_ + "/s", folder_ + "/s.zip", true));
    const std::string original = skintest::ReadFile(folder_ + "/s.zip");
    // The uncompressed size in the local header (offset 22) and in the
    // central directory entry (offset 24 after its signature).
    auto withSize = [&](uint32_t size) {
        std::string bytes = original;
        const size_t central = bytes.find("PK\1\2");
        // ZIP numbers are stored lowest byte first, so 101 becomes 65 00 00 00. Both places belong
        // to the first entry, so skin.xml has to be that entry. Changing only one of them would
        // test a disagreement between the headers instead.
        for (size_t at : {size_t{22}, central + 24})
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        return bytes;
    };
    // A size that is off by one looks plausible and is reported; only unpacking reveals that the
    // data does not fit it. The two sizes above the cap are refused when the size is asked for,
    // before a caller would reserve that much memory.
    const struct {
        uint32_t declared;
        bool sizeOk;
        bool extractOk;
    } cases[] = {{100, true, true},
                 {99, true, false},
                 {101, true, false},
                 {0x7FFFFFFF, false, false},
                 {CSkinArchive::kMaxItemSize + 1, false, false}};
    for (const auto& c : cases) {
        const std::string bytes = withSize(c.declared);
        CSkinArchive package;
        ASSERT_TRUE(package.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())));
        uint32_t size = 0;
        EXPECT_EQ(package.GetItemSize("skin.xml", size), c.sizeOk) << c.declared;
        std::string data;
        EXPECT_EQ(package.ReadItem("skin.xml", data), c.extractOk) << c.declared;
    }
    // A changed byte of the data fails the checksum.
    std::string damaged = original;
    // The length stays right, so none of the size checks can catch this change.
    damaged[damaged.find(std::string(100, 'a')) + 50] = 'b';
    CSkinArchive package;
    ASSERT_TRUE(package.OpenMemory(damaged.data(), static_cast<uint32_t>(damaged.size())));
    std::string data;
    EXPECT_FALSE(package.ReadItem("skin.xml", data));
}

// --------------------------------------------------------- view images

class ViewImages : public SkinDocument {
protected:
    // The base class goes first because it creates the folder the picture is written to. The
    // window's 300 x 400 client is what the images are first laid out in. TearDown undoes this in
    // reverse order.
    void SetUp() override {
        SkinDocument::SetUp();
        WriteFile(folder_ + "/pic.png", skintest::Run("convert -size 30x20 xc:red png:- 2>/dev/null"));
        ASSERT_TRUE(win::CreateWindowEx(&owner_, 0, win::WS_POPUP, platform::gdi::RECT{0, 0, 300, 400}, nullptr));
    }
    void TearDown() override {
        owner_.DestroyWindow();
        SkinDocument::TearDown();
    }
    win::CWindow owner_;
};

TEST_F(ViewImages, ImagesLayThemselvesOutByTheirAnchors) {
    ASSERT_TRUE(
        LoadText("<skin version='2'><view id='main'>"
                 "<image id='footer' left='0' top='B-116' height='116' width='W' bitmap='pic.png'"
                 " anchor='left,right,bottom,height'/>"
                 "<image id='plain' bitmap='pic.png'/>"
                 "<image id='#hidden' bitmap='pic.png'/>"
                 "<image id='nofile' left='3'/>"
                 "</view></skin>"));
    CSkinImageV2List list;
    // The last argument is the height kept free at the bottom, so the layout is recorded for 300 x
    // 380: B-116 puts the footer's top at 380 - 116 = 264.
    ASSERT_TRUE(list.LoadFromSkin(skin_, owner_.m_hWnd, "skin/view", "main", 20));
    // Only footer and plain become images. An id starting with # and an element without a bitmap
    // are both left out.
    ASSERT_EQ(list.GetSize(), 2u);
    CSkinImageV2* footer = list.GetAt(0);
    // The picture the element names is loaded with it.
    ASSERT_NE(footer->GetBitmap(), nullptr);
    EXPECT_EQ(footer->GetImageWidth(), 30);
    // 300 x 380 (400 less the reserved 20): glued to the bottom, 116 high.
    EXPECT_EQ(footer->ComputeRect(CRect(0, 0, 300, 380)), CRect(0, 264, 300, 380));
    // Bottom moves the top edge by the 40 gained in height, 264 to 304, and left with right takes
    // up the extra width.
    EXPECT_EQ(footer->ComputeRect(CRect(0, 0, 340, 420)), CRect(0, 304, 340, 420));
    // No coordinates: natural size at (0, 0), stretched in proportion.
    EXPECT_EQ(list.GetAt(1)->ComputeRect(CRect(0, 0, 300, 380)), CRect(0, 0, 30, 20));
    // Both sides of the client doubled, so 30 x 20 becomes 60 x 40.
    EXPECT_EQ(list.GetAt(1)->ComputeRect(CRect(0, 0, 600, 760)), CRect(0, 0, 60, 40));
    // An older skin keeps the natural size.
    ASSERT_TRUE(LoadText("<skin version='1'><view id='main'><image id='plain' bitmap='pic.png'/></view></skin>"));
    // Loading into the same list replaces its contents: index 0 was the footer and is now the
    // plain image.
    ASSERT_TRUE(list.LoadFromSkin(skin_, owner_.m_hWnd, "skin/view", "main"));
    EXPECT_EQ(list.GetAt(0)->ComputeRect(CRect(0, 0, 600, 800)), CRect(0, 0, 30, 20));
}

// Pictures of a skin that would decode to far more than they weigh are
// refused, from a folder as from a package, and the refusal names the file
// and the reason; the skin's other pictures load.
TEST_F(SkinPackage, PictureBombsAreRefusedWithTheFileAndTheReason) {
    const std::string source = folder_ + "/src";
    WriteFile(source + "/Bomb/skin.xml", "<Skin version='2'><View id='MainView' width='10'/></Skin>");
    // The limit of 16777216 pixels is exactly one frame of 4096 x 4096. Frames are counted at the
    // full picture size, so five of them come to 83886080. small.gif also has 40 frames, but 64 x
    // 64 x 40 is only 163840, so a high frame count alone is no reason to refuse.
    WriteFile(source + "/Bomb/five.gif", picturetest::GifOfTinyFrames(4096, 4096, 5));
    WriteFile(source + "/Bomb/forty.gif", picturetest::GifOfTinyFrames(4096, 4096, 40));
    // Only 4097 pixels in all, so the total cannot be what refuses it; the rule for a single side
    // does. The next file sits exactly on that limit and must load.
    WriteFile(source + "/Bomb/wide.png", skintest::Run("convert -size 4097x1 xc:red png:- 2>/dev/null"));
    WriteFile(source + "/Bomb/edge.png", skintest::Run("convert -size 4096x1 xc:red png:- 2>/dev/null"));
    WriteFile(source + "/Bomb/small.gif", picturetest::GifOfTinyFrames(64, 64, 40, 63, 63));
    const std::string zip = folder_ + "/bomb.zip";
    ASSERT_TRUE(skintest::ZipFolder(source, zip));
    struct Picture {
        const char* name;
        const char* refusal;  // null: loads
    } const pictures[] = {
        {"five.gif", "5 frames of 4096 x 4096 pixels: more than 16777216 pixels in all"},
        {"forty.gif", "40 frames of 4096 x 4096 pixels: more than 16777216 pixels in all"},
        {"wide.png", "4097 x 1 pixels: a side longer than 4096"},
        {"edge.png", nullptr},
        {"small.gif", nullptr},
    };
    CSkinXml& skin = CSkinXml::GetInstance();
    // Folder and package read their bytes in different ways, and both have to apply the same
    // limits with the same wording.
    for (const bool package : {false, true}) {
        SCOPED_TRACE(package ? "package" : "folder");
        ASSERT_TRUE(skin.LoadActiveSkin({true, package ? 1 : 2, package ? zip : source + "/Bomb"}));
        ASSERT_EQ(skin.HasPackage(), package);
        for (const Picture& picture : pictures) {
            const std::string name = (package ? g_skinPackageFolder : std::string()) + picture.name;
            ui::controls::CGdiImage image;
            platform::gdi::HBITMAP bitmap = nullptr;
            const bool loaded = skin.LoadImage(name, &image, &bitmap);
            if (picture.refusal == nullptr) {
                EXPECT_TRUE(loaded) << name << ": " << skin.GetLastError();
                if (bitmap != nullptr) platform::gdi::DeleteObject(bitmap);
                continue;
            }
            EXPECT_FALSE(loaded) << name;
            // A refusal must hand out no bitmap, since the caller would have to delete it.
            EXPECT_EQ(bitmap, nullptr) << name;
            const std::string& error = skin.GetLastError();
            // The name and the reason are looked for separately, so the test does not depend on
            // how the message joins them.
            EXPECT_NE(error.find(picture.name), std::string::npos) << error;
            EXPECT_NE(error.find(picture.refusal), std::string::npos) << error;
        }
    }
    skin.Unload();
}

}  // namespace

}  // namespace skin_document_test

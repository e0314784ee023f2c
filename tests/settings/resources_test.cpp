// The texts of the compiled-in dialog templates, menus and string tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/Resources.h"
#include "settings/Resources.h"

namespace {

// Builds resource bytes in their little-endian layouts.
class Bytes {
public:
    Bytes& U16(uint16_t v) {
        m_data += static_cast<char>(v & 0xFF);
        m_data += static_cast<char>(v >> 8);
        return *this;
    }
    Bytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v & 0xFFFF)).U16(static_cast<uint16_t>(v >> 16)); }
    Bytes& Text(const std::u16string& text) {
        for (const char16_t c : text) U16(c);
        return U16(0);
    }
    Bytes& Counted(const std::u16string& text) {
        U16(static_cast<uint16_t>(text.size()));
        for (const char16_t c : text) U16(c);
        return *this;
    }
    Bytes& Align() {
        while (m_data.size() % 4 != 0) m_data += '\0';
        return *this;
    }
    const std::string& Get() const { return m_data; }

private:
    std::string m_data;
};

// An extended dialog: caption, font, then controls with the given titles
// (an empty title is an empty string, nullptr an ordinal).
std::string Dialog(const std::u16string& caption, const std::vector<const char16_t*>& titles) {
    Bytes b;
    b.U16(1).U16(0xFFFF).U32(0).U32(0).U32(0x80C800C0).U16(static_cast<uint16_t>(titles.size()));
    b.U16(0).U16(0).U16(200).U16(100);
    b.U16(0).U16(0);  // no menu, the default class
    b.Text(caption);
    b.U16(8).U16(400).U16(0x0100).Text(u"MS Shell Dlg");
    b.Align();
    for (const char16_t* title : titles) {
        b.U32(0).U32(0).U32(0x50010000).U16(1).U16(2).U16(50).U16(14).U32(1000);
        b.U16(0xFFFF).U16(0x0080);  // a button
        if (title != nullptr) {
            b.Text(title);
        } else {
            b.U16(0xFFFF).U16(7);
        }
        b.U16(2).U16(0xABCD);  // creation data
        b.Align();
    }
    return b.Get();
}

TEST(ResourceTexts, DialogCaptionAndTitledControls) {
    std::vector<std::string> texts;
    CollectDialogTexts(Dialog(u"", {u"OK", nullptr, u"", u"Größe"}), texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"", "OK", "Größe"}));
    // A classic template adds nothing.
    Bytes classic;
    classic.U32(0x80C800C0).U32(0).U16(0);
    texts.clear();
    CollectDialogTexts(classic.Get(), texts);
    EXPECT_TRUE(texts.empty());
}

TEST(ResourceTexts, MenuWithSeparatorAndStringTable) {
    Bytes menu;
    menu.U16(0).U16(0);
    menu.U16(0x0010).Text(u"&File");
    menu.U16(0).U16(101).Text(u"&Open");
    menu.U16(0).U16(0).Text(u"");  // separator
    menu.U16(0x0080).U16(102).Text(u"E&xit");
    std::vector<std::string> texts;
    CollectMenuTexts(menu.Get(), texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"&File", "&Open", "", "E&xit"}));

    Bytes table;
    table.Counted(u"Today").Counted(u"Yesterday").Counted(u"%d calls");
    for (int i = 0; i < 13; ++i) table.Counted(u"");
    texts.clear();
    CollectStringTableTexts(table.Get(), texts);
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[2], "%d calls");
    EXPECT_EQ(texts[15], "");
}

TEST(ResourceTexts, DamagedResourcesStopWithoutHarm) {
    const std::string dialog = Dialog(u"Options", {u"Save", u"Cancel"});
    for (size_t size = 0; size < dialog.size(); ++size) {
        std::vector<std::string> texts;
        CollectDialogTexts(dialog.substr(0, size), texts);
        EXPECT_LE(texts.size(), 3u);
    }
    std::vector<std::string> texts;
    Bytes table;
    table.Counted(u"One").U16(500).U16('x');
    CollectStringTableTexts(table.Get(), texts);
    EXPECT_EQ(texts, std::vector<std::string>{"One"});
}

TEST(CResources, CollectsTheProgramsOwnResourcesOnly) {
    platform::win::RegisterResource(41001, "DIALOG", Dialog(u"About", {u"Close"}));
    Bytes table;
    table.Counted(u"Ready");
    for (int i = 0; i < 15; ++i) table.Counted(u"");
    platform::win::RegisterResource(41002, "STRING", table.Get());
    platform::win::RegisterResource(41003, "PNG", "not text");

    CResources resources;
    EXPECT_EQ(resources.Load("/bin/sh"), 0);
    EXPECT_TRUE(resources.m_texts.empty());
    ASSERT_NE(resources.Load(""), 0);
    const std::vector<std::string> once = resources.m_texts;
    EXPECT_NE(std::find(once.begin(), once.end(), "About"), once.end());
    EXPECT_NE(std::find(once.begin(), once.end(), "Ready"), once.end());
    // A second collection appends the texts again.
    ASSERT_NE(resources.Load(""), 0);
    EXPECT_EQ(resources.m_texts.size(), 2 * once.size());
}

}  // namespace

// The translation editor's table: ".lang" and CSV (";") round trips, a
// translation whose conversions differ refused with its line, pairs without
// a row kept, and a save that fails reported with the table still modified.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/Translator.h"
#include "tests/support/Home.h"
#include "ui/settings/TranslationTable.h"

namespace {

using ui::settings::CTranslationTable;

class TranslationTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.Made()); }
    std::string Path(const std::string& name) const { return home_.Path().string() + "/" + name; }
    static CTranslationTable Table() {
        return CTranslationTable({"Never", "Always", "Call %s now", "Two\r\nlines", "Say \"hi\"", "%d of %d"});
    }
    testsupport::ScopedTalmoHome home_{"talmo-translation"};
};

TEST_F(TranslationTableTest, ALangFileComesBackAsItWasSavedWithThePairsItCouldNotPlace) {
    std::ofstream(Path("Old.lang")) << "FILEVERSION=1\r\nLANGUAGE=Deutsch\r\nLANGVERSION=3\r\n"
                                    << "ORIGINAL=Never\r\nTRANSLATION=Nie\r\n"
                                    << "ORIGINAL=Two<BR>lines\r\nTRANSLATION=Zwei<BR>Zeilen\r\n"
                                    << "ORIGINAL=Gone from the program\r\nTRANSLATION=Weg\r\n"
                                    << "ORIGINAL=Call %s now\r\nTRANSLATION=Ruf %d jetzt\r\n";
    CTranslationTable table = Table();
    ASSERT_TRUE(table.LoadLangFile(Path("Old.lang")));
    EXPECT_EQ(table.m_languageName, "Deutsch");
    EXPECT_EQ(table.m_revision, 3);
    EXPECT_EQ(table.Rows()[0].translation, "Nie");
    EXPECT_EQ(table.Rows()[3].translation, "Zwei\r\nZeilen");
    EXPECT_EQ(table.Rows()[2].translation, "");  // refused
    ASSERT_EQ(table.Refusals().size(), 1u);
    EXPECT_EQ(table.Refusals()[0], "line 11: the translation's conversions differ from the original's");
    ASSERT_EQ(table.Unplaced().size(), 1u);

    ASSERT_TRUE(table.SetTranslation(5, "%d von %d"));
    EXPECT_FALSE(table.SetTranslation(2, "Ruf %n"));
    EXPECT_FALSE(table.SetTranslation(2, "Ruf %*s"));
    ASSERT_TRUE(table.SaveLangFile(Path("German.lang")));
    EXPECT_FALSE(table.IsModified());
    CTranslationTable again = Table();
    ASSERT_TRUE(again.LoadLangFile(Path("German.lang")));
    for (size_t i = 0; i < again.Rows().size(); ++i)
        EXPECT_EQ(again.Rows()[i].translation, table.Rows()[i].translation) << i;
    EXPECT_EQ(again.Unplaced(), table.Unplaced());
    EXPECT_EQ(again.m_revision, 3);
    CTranslator translator;
    ASSERT_TRUE(translator.ReadLangFile(Path("German.lang")));
    std::string text = "Never";
    EXPECT_TRUE(translator.TranslateText(text));
    EXPECT_EQ(text, "Nie");
}

TEST_F(TranslationTableTest, ASpreadsheetWithSemicolonsComesBackAndKeepsRowsAlreadyTranslated) {
    CTranslationTable table = Table();
    ASSERT_TRUE(table.SetTranslation(0, "Nie"));
    ASSERT_TRUE(table.SetTranslation(3, "Zwei\r\nZeilen"));
    ASSERT_TRUE(table.SetTranslation(4, "Sag \"hallo\""));
    ASSERT_TRUE(table.ExportCsv(Path("texts.csv"), ";"));
    std::ifstream in(Path("texts.csv"), std::ios::binary);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "\"Never\";\"Nie\"\r");

    CTranslationTable back = Table();
    ASSERT_TRUE(back.SetTranslation(0, "Niemals"));  // already translated: stays
    ASSERT_TRUE(back.ImportCsv(Path("texts.csv"), ';'));
    EXPECT_EQ(back.Rows()[0].translation, "Niemals");
    EXPECT_EQ(back.Rows()[3].translation, "Zwei\r\nZeilen");
    EXPECT_EQ(back.Rows()[4].translation, "Sag \"hallo\"");
    EXPECT_TRUE(back.IsModified());

    std::ofstream(Path("bad.csv")) << "\"Always\";\"Immer\"\r\n\"%d of %d\";\"%s von %d\"\r\n";
    CTranslationTable bad = Table();
    ASSERT_TRUE(bad.ImportCsv(Path("bad.csv"), ';'));
    EXPECT_EQ(bad.Rows()[1].translation, "Immer");
    EXPECT_EQ(bad.Rows()[5].translation, "");
    ASSERT_EQ(bad.Refusals().size(), 1u);
    EXPECT_EQ(bad.Refusals()[0], "line 2: the translation's conversions differ from the original's");
}

TEST_F(TranslationTableTest, ASaveThatFailsIsReportedAndTheTableStaysModified) {
    CTranslationTable table = Table();
    ASSERT_TRUE(table.SetTranslation(1, "Immer"));
    EXPECT_FALSE(table.SaveLangFile(Path("no/such/folder/German.lang")));
    EXPECT_TRUE(table.IsModified());
    EXPECT_FALSE(table.ExportCsv(Path("no/such/folder/texts.csv"), ","));
}

TEST(EditorTexts, EachTextOnceInOrderWithoutTheOnesNotToTranslate) {
    const std::vector<std::string> texts = ui::settings::EditorTexts(
        {"Open", "open", "%", "Dial %1 now", "----- cut", "   ", "#Tracefile...", "  Save ", "never", "Cancel"});
    // In the key order (a blank sorts first); the first of two spellings stays.
    EXPECT_EQ(texts, (std::vector<std::string>{"  Save ", "Always", "Cancel", "never", "Open", "When offline",
                                               "When offline, away or not available"}));
}

}  // namespace

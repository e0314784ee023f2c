#pragma once
// What the translation editor edits: one row per English text of the
// program with its translation, the language's name and revision, loaded
// from and saved to ".lang" files and exchanged with spreadsheets as
// character-separated files (each text quoted, quotes doubled, CR LF line
// ends). A translation must keep its original's printf conversions; one
// that does not is refused and named by its row or line. Pairs of a loaded
// file whose original is none of the rows are kept and saved again.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CTranslator;

namespace ui::settings {

class CTranslationTable {
public:
    struct TRow {
        std::string original;
        std::string translation;
    };

    // The rows in their first order (the texts of the program).
    explicit CTranslationTable(std::vector<std::string> originals);

    const std::vector<TRow>& Rows() const { return m_rows; }
    const std::vector<std::pair<std::string, std::string>>& Unplaced() const { return m_unplaced; }
    std::string m_languageName;
    int32_t m_revision = 1;
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    // What the last load, import or change refused, one line a refusal
    // ("line 4: ..."; "row 2: ...").
    const std::vector<std::string>& Refusals() const { return m_refusals; }

    // A row's translation; false (nothing changed) when its conversions
    // are not the original's.
    bool SetTranslation(size_t row, const std::string& translation);
    void ClearTranslations();

    // Reads a ".lang" file into the rows (the translations cleared first);
    // false when it can't be read.
    bool LoadLangFile(const std::string& path);
    // Writes the rows with a translation and the unplaced pairs; false when
    // the file can't be written (the table then stays modified).
    bool SaveLangFile(const std::string& path);
    // The spreadsheet exchange with `separator` between the two texts.
    bool ExportCsv(const std::string& path, const std::string& separator) const;
    // Each line's translation goes to the first row of its original that
    // has none yet; false when the file can't be read.
    bool ImportCsv(const std::string& path, char separator);
    // The table into a translator (language, revision, the translated rows).
    void ToTranslator(CTranslator& translator) const;

private:
    int FindRow(const std::string& original, bool withoutTranslation) const;
    void Place(const std::string& original, const std::string& translation, size_t line);

    std::vector<TRow> m_rows;
    std::vector<std::pair<std::string, std::string>> m_unplaced;
    std::vector<std::string> m_refusals;
    bool m_modified = false;
};

// The texts the editor lists, from the given texts of the program and the
// four the program sets at run time: each once (texts that differ only in
// the case of A to Z count as one), in that case-blind order, without "%",
// texts holding "%1", texts beginning "-----" and texts that are blank or
// begin with "#" once trimmed (a listed text keeps its blanks).
std::vector<std::string> EditorTexts(const std::vector<std::string>& programTexts);
// The texts of the program's own resources, as EditorTexts lists them.
std::vector<std::string> ProgramEditorTexts();

// A ".lang" value with its line ends written as "<CR>" and "<LF>", and back
// ("<BR>" is CR LF in files of version 1).
std::string EscapeLangText(const std::string& text);
std::string UnescapeLangText(std::string text, int fileVersion);

}  // namespace ui::settings

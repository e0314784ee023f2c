#include "ui/settings/TranslationTable.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "contacts/files/CsvReader.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Case.h"
#include "settings/LanguageFiles.h"
#include "settings/Resources.h"
#include "settings/Translator.h"

namespace ui::settings {

namespace {

bool StartsWithNoCase(const std::string& line, std::string_view keyword, std::string& value) {
    if (line.size() < keyword.size() || !platform::text::EqualsNoCase(line.substr(0, keyword.size()), keyword))
        return false;
    value = line.substr(keyword.size());
    return true;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::string EscapeLangText(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : std::string(1, c);
    return out;
}

std::string UnescapeLangText(std::string text, int fileVersion) {
    ReplaceAll(text, "<CR>", "\r");
    ReplaceAll(text, "<LF>", "\n");
    if (fileVersion == 1) ReplaceAll(text, "<BR>", "\r\n");
    return text;
}

std::vector<std::string> EditorTexts(const std::vector<std::string>& programTexts) {
    // Folds A to Z only, as the translator's index does.
    struct TLessAscii {
        bool operator()(const std::string& a, const std::string& b) const {
            auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [&](char x, char y) { return fold(x) < fold(y); });
        }
    };
    std::map<std::string, bool, TLessAscii> texts;
    std::vector<std::string> all = programTexts;
    for (const char* text : {"Never", "Always", "When offline", "When offline, away or not available"})
        all.emplace_back(text);
    for (const std::string& text : all) {
        if (text == "%" || text.find("%1") != std::string::npos || text.rfind("-----", 0) == 0) continue;
        texts.emplace(text, true);
    }
    std::vector<std::string> rows;
    for (const auto& [text, unused] : texts) {
        (void)unused;
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos || text[first] == '#') continue;
        rows.push_back(text);
    }
    return rows;
}

std::vector<std::string> ProgramEditorTexts() {
    CResources resources;
    resources.Load({});
    return EditorTexts(resources.m_texts);
}

CTranslationTable::CTranslationTable(std::vector<std::string> originals) {
    for (std::string& original : originals) m_rows.push_back(TRow{std::move(original), {}});
}

int CTranslationTable::FindRow(const std::string& original, bool withoutTranslation) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].original == original && (!withoutTranslation || m_rows[i].translation.empty()))
            return static_cast<int>(i);
    return -1;
}

bool CTranslationTable::SetTranslation(size_t row, const std::string& translation) {
    if (row >= m_rows.size()) return false;
    if (!translation.empty() && !CTranslator::FormatsMatch(m_rows[row].original, translation)) {
        m_refusals.push_back("row " + std::to_string(row + 1) +
                             ": the translation's conversions differ from the original's");
        return false;
    }
    m_rows[row].translation = translation;
    m_modified = true;
    return true;
}

void CTranslationTable::ClearTranslations() {
    for (TRow& row : m_rows) row.translation.clear();
    m_unplaced.clear();
}

void CTranslationTable::Place(const std::string& original, const std::string& translation, size_t line) {
    if (original.empty() || translation.empty()) return;
    if (!CTranslator::FormatsMatch(original, translation)) {
        m_refusals.push_back("line " + std::to_string(line) +
                             ": the translation's conversions differ from the original's");
        return;
    }
    const int row = FindRow(original, false);
    if (row >= 0)
        m_rows[static_cast<size_t>(row)].translation = translation;
    else
        m_unplaced.emplace_back(original, translation);
}

bool CTranslationTable::LoadLangFile(const std::string& path) {
    std::vector<std::string> lines;
    m_refusals.clear();
    if (!::settings::ReadLanguageFileLines(path, lines)) return false;
    ClearTranslations();
    int version = 0;
    std::string value;
    for (const std::string& line : lines)
        if (StartsWithNoCase(line, "FILEVERSION=", value)) {
            version = std::atoi(value.c_str());
            break;
        }
    std::string original, translation;
    bool haveOriginal = false, haveTranslation = false;
    for (size_t i = 0; version >= 1 && i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (StartsWithNoCase(line, "LANGUAGE=", value)) {
            m_languageName = value;
        } else if (StartsWithNoCase(line, "LANGVERSION=", value)) {
            m_revision = std::atoi(value.c_str());
        } else if (StartsWithNoCase(line, "ORIGINAL=", value)) {
            original = UnescapeLangText(value, version);
            haveOriginal = true;
        } else if (StartsWithNoCase(line, "TRANSLATION=", value)) {
            translation = UnescapeLangText(value, version);
            haveTranslation = true;
        }
        if (haveOriginal && haveTranslation) {
            Place(original, translation, i + 1);
            haveOriginal = haveTranslation = false;
        }
    }
    m_modified = false;
    return true;
}

bool CTranslationTable::SaveLangFile(const std::string& path) {
    std::vector<std::string> lines = {"FILEVERSION=2", "LANGUAGE=" + m_languageName,
                                      "LANGVERSION=" + std::to_string(m_revision)};
    auto add = [&](const std::string& original, const std::string& translation) {
        lines.push_back("ORIGINAL=" + EscapeLangText(original));
        lines.push_back("TRANSLATION=" + EscapeLangText(translation));
    };
    for (const TRow& row : m_rows)
        if (!row.translation.empty()) add(row.original, row.translation);
    for (const auto& [original, translation] : m_unplaced) add(original, translation);
    if (!::settings::WriteLanguageFileLines(path, lines)) return false;
    m_modified = false;
    return true;
}

bool CTranslationTable::ExportCsv(const std::string& path, const std::string& separator) const {
    std::string text;
    for (const TRow& row : m_rows) text += Quoted(row.original) + separator + Quoted(row.translation) + "\r\n";
    platform::files::CAtomicFileWriter writer;
    if (writer.Begin(path) != 0) return false;
    if (!writer.Write(text)) {
        writer.Abandon();
        return false;
    }
    return writer.Commit() == 0;
}

bool CTranslationTable::ImportCsv(const std::string& path, char separator) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    m_refusals.clear();
    class CSink final : public CsvFile::CCsvFileItf {
    public:
        explicit CSink(CTranslationTable& table) : m_table(table) {}
        void OnRecord(int row, CsvFile::CStringArray& fields) override {
            if (fields.size() < 2 || fields[1].empty()) return;
            const int at = m_table.FindRow(fields[0], true);
            if (at < 0) return;
            if (!CTranslator::FormatsMatch(fields[0], fields[1])) {
                m_table.m_refusals.push_back("line " + std::to_string(row + 1) +
                                             ": the translation's conversions differ from the original's");
                return;
            }
            m_table.m_rows[static_cast<size_t>(at)].translation = fields[1];
            m_table.m_modified = true;
        }
        void OnField(int, int, const std::string&) override {}

    private:
        CTranslationTable& m_table;
    } sink(*this);
    CsvFile::CCsvReader reader;
    reader.Parse(file, separator, &sink);
    return true;
}

void CTranslationTable::ToTranslator(CTranslator& translator) const {
    translator.SetLanguage(m_languageName);
    translator.SetLanguageVersion(m_revision);
    translator.Unload();
    for (const TRow& row : m_rows)
        if (!row.translation.empty()) translator.SetTranslation(row.original, row.translation);
}

}  // namespace ui::settings

#pragma once
// The ring of the 500 most recent trace lines, each with a tag text, kept
// for the log writer. No lock of its own: its users serialise their calls.
#include <array>
#include <cstddef>
#include <string>
#include <utility>

class CRecentTraceLines {
public:
    static constexpr size_t kEntries = 500;
    static constexpr size_t kMaxLineLength = 8192;

    // The process's ring, built on first use, destroyed at exit.
    static CRecentTraceLines& GetInstance();

    CRecentTraceLines() = default;

    // Stores (tag, line) at the write index (the line cut to its first 8192
    // characters), records that index as the last written and moves the
    // write index on, from the last entry back to the first.
    void Add(const std::string& tag, const std::string& line);

    size_t GetWriteIndex() const { return m_writeIndex; }
    size_t GetLastWrittenIndex() const { return m_lastWritten; }
    const std::pair<std::string, std::string>& GetEntry(size_t index) const { return m_entries[index % kEntries]; }

private:
    size_t m_writeIndex = 0;
    size_t m_lastWritten = 0;
    std::array<std::pair<std::string, std::string>, kEntries> m_entries;
};

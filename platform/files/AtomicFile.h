#pragma once
// The one way a per-user file is rewritten: the new content goes to a
// temporary file beside it ("<path>.tmp", readable by the user only), is
// synced to the disk and then renamed over the file, and the folder is
// synced. Readers, and a file left by a writer killed at any moment, hold
// either the old content or the new one, whole.
//
// A symbolic link (or anything but a plain file) at the path is refused, not
// followed; the new file is 0600 whatever mode the old one had. Writers of
// one file take turns: each holds a lock on the temporary file from the start
// of its write to the rename, and the last one to finish stands.
#include <string>
#include <string_view>

namespace platform::files {

// A rewrite under way. Nothing changes at the path until Commit succeeds; a
// rewrite dropped before that leaves the file as it was.
class CAtomicFileWriter {
public:
    CAtomicFileWriter() = default;
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    // Starts the rewrite of `path`; 0, or the errno value of what failed
    // (ELOOP for a link at the path, EINVAL for something other than a file
    // at the path or at the temporary path).
    int Begin(const std::string& path);
    // Adds to the new content; false when a write failed (Commit then
    // reports it).
    bool Write(std::string_view bytes);
    // Puts the new content in place; 0 or the errno value of what failed, the
    // old file then as it was (unless only the folder sync failed).
    int Commit();
    // Drops the rewrite; the temporary file goes.
    void Abandon();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int Flush();

    std::string m_path;
    std::string m_tempPath;
    std::string m_buffer;
    int m_fd = -1;
    int m_error = 0;
};

// Replaces the file at `path` with `bytes` as above; 0 or an errno value.
int ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace platform::files

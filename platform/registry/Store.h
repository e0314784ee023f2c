#pragma once
// One hive's file, shared with the other processes of the user: a cached
// copy of its tree that follows the file, and atomic replacement of the file
// under an exclusive lock (see Registry.h for the whole story).
#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/registry/Tree.h"

namespace platform::registry {

namespace detail {
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // nanoseconds
    int64_t changed = 0;
    bool operator==(const FileIdentity&) const = default;
};
}  // namespace detail

class Store {
public:
    explicit Store(std::string filePath);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& FilePath() const { return m_file; }

    // Runs `fn` on the current tree.
    Error Read(const std::function<Error(const detail::Node& root)>& fn);
    // Runs `fn` on the current tree under the hive's lock and, when it
    // returns Ok with `changed` set, replaces the file with the new tree.
    // `fn` must leave the tree as it was when it fails.
    Error Write(const std::function<Error(detail::Node& root, bool& changed)>& fn);

    // A batch: from the first write after BeginBatch until the matching
    // EndBatch the hive stays locked against other writers and the writes
    // change only the cached tree; the outermost EndBatch replaces the file
    // once with everything they changed. Batches nest. Until then this
    // process reads the changed tree and every other process the old file,
    // which is also what stays when the process dies before the end.
    void BeginBatch();
    Error EndBatch();

private:
    Error WriteInBatch(const std::function<Error(detail::Node& root, bool& changed)>& fn);
    // Writes the cached tree to the file (the lock held).
    Error Persist();
    // Brings the cached tree up to the file. A damaged file is set aside
    // only with the lock held; without it `needLock` is set instead.
    Error Refresh(bool locked, bool* needLock);
    Error SetAside(const std::string& reason);
    Error Lock();
    void Unlock();
    Error Replace(const std::string& bytes);

    const std::string m_file;
    const std::string m_folder;
    const std::string m_lockPath;

    std::mutex m_mutex;  // guards everything below
    int m_lockFd = -1;
    pid_t m_lockOwner = 0;  // the process that opened m_lockFd
    // The file the tree came from: its write stamp (0: no file) and what
    // stat says of it, so that a file changed in place is read again too.
    detail::Node m_root;
    uint64_t m_stamp = 0;
    detail::FileIdentity m_identity;
    bool m_loaded = false;
    int m_batchDepth = 0;
    bool m_batchLocked = false;  // the hive's lock held for the batch
    bool m_batchChanged = false;
};

// The store of a hive in the folder the environment names; null (with the
// error) when no folder can be found.
std::shared_ptr<Store> StoreFor(Hive hive, Error& error);

}  // namespace platform::registry

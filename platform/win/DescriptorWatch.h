#pragma once
// One thread for the program's waits on descriptors that seldom become
// ready: the stop signals, the second-start FIFO, the listening socket of
// the inter-process link. Each watch names a descriptor and what to do when
// it can be read (or has hung up or failed); the thread polls all of them at
// once, and calls the handlers one after another.
//
// The thread is started by the first watch and ends when the last one is
// removed. It blocks every signal, so that signals meant for a signalfd or
// sigwait stay pending for them. A handler should be short: the others wait
// while it runs. The descriptor must stay open until the watch is removed
// and its handler has returned; a handler that owns its descriptor through a
// shared object keeps it alive for as long as the thread can still use it.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::win {

using DescriptorWatchId = uint64_t;

// Watches `fd` for reading; `onReady` runs on the watch thread each time the
// descriptor is ready (again and again while it stays ready, so it reads
// what is there). 0 when the watch thread could not be started.
DescriptorWatchId AddDescriptorWatch(int fd, std::function<void()> onReady);
// Ends a watch: its handler is not called again, except for a call already
// running on the watch thread (it is not waited for, so this may be called
// with locks held that the handler takes). The handler object is destroyed
// by the watch thread once it no longer uses it.
void RemoveDescriptorWatch(DescriptorWatchId id);
// For tests: the watches there are and whether the thread runs.
size_t GetDescriptorWatchCount();
bool IsDescriptorWatchThreadRunning();

}  // namespace platform::win

// Trace lines per second through the framework trace into its file, with
// the file writer keeping up: the tracing threads hold back while the file's
// queue is near the flow-control limit, so no line is dropped, and the time
// runs until the last line is in the file.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Storage.h"

namespace {

namespace fs = std::filesystem;
using Tav::Ng::Storage::IStorageInterface;

constexpr uint32_t kHoldBackAt = 1500;

struct CTraceFile {
    CTraceFile() {
        char pattern[] = "/tmp/talmo-bench-logtrace-XXXXXX";
        dir = ::mkdtemp(pattern);
        Tav::Ng::Storage::SetApplicationIdentity({"bench", 1, ""});
        auto& storage = Tav::Ng::Storage::CStorage::GetInstance();
        storage.SetDirectory(IStorageInterface::eTrace, dir);
        storage.SetLocalEnabled(IStorageInterface::eTrace, true);
        Tav::Ng::LogTrace::CTrace::GetInstance().SetEnabled(true, false);
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Start();
        name = Tav::Ng::LogTrace::CTrace::GetInstance().GetFileName();
    }
    ~CTraceFile() {
        Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Lines in the trace file and in the files it rotated to.
    size_t Lines() const {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) ++n;
        }
        return n;
    }
    std::string dir, name;
};

void Trace(int threads, int linesPerThread, const CTraceFile& file) {
    auto& writer = Tav::Ng::Storage::CFileWriter::GetInstance();
    auto& facade = Tav::Ng::LogTrace::CLogTraceFacade::GetInstance();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < linesPerThread; ++i) {
                if (i % 64 == 0)
                    // Held back by sleeping: the writer runs at idle priority
                    // and gets no time from a thread that only yields.
                    while (writer.GetQueuedCount(file.dir, file.name) >= kHoldBackAt)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                facade.TraceFormat("CCallRouter::Route - call %d message %d from thread %d to the server", i % 64, i,
                                   t);
            }
        });
    for (std::thread& worker : workers) worker.join();
    writer.Stop();  // returns once every line is in the file
}

void BM_TraceLinesToFile(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int linesPerThread = 50000;
    CTraceFile file;
    size_t total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Trace(threads, linesPerThread, file);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += static_cast<size_t>(threads) * linesPerThread;
    }
    if (file.Lines() != total) state.SkipWithError("lines were lost: the writer did not keep up");
    state.SetItemsProcessed(static_cast<int64_t>(total));
    state.counters["threads"] = threads;
}

}  // namespace

BENCHMARK(BM_TraceLinesToFile)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

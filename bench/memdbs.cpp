// In-memory tables against the ordered containers std::map and Abseil's
// B-tree (inserts, lookups and ordered walks at 1k, 10k and 100k integer and
// text keys; the hash table's lookups as a report line), the page pool
// against the general heap, and timer-queue operations with many timers
// running.
//
// Run it pinned to two idle CPUs with its repetitions back to back, and read
// the medians: taskset -c A,B bench_memdbs --benchmark_repetitions=3
// --benchmark_filter='UInt|String'. Random interleaving of the repetitions
// made the ratios less steady on a loaded machine, not more.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("align-loops=64")
#endif
#include <benchmark/benchmark.h>

#include <strings.h>
#include <cctype>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/memdbs/MemDbs.h"
#include "framework/memdbs/MemDbsTimerQueue.h"

// After the table's headers: Abseil defines lock annotations of the same
// names, which it may then define again in its own headers without a warning.
#include <absl/container/btree_map.h>

namespace {

// Every measured function starts on a 64-byte boundary, so that its loops
// keep their alignment when the code before them in the binary changes (a
// walk's figure moved by a fifth with its loop's placement alone).
#define ALIGNED_CODE __attribute__((aligned(64)))

std::vector<unsigned> RandomKeys(size_t n) {
    std::mt19937 rng(42);
    std::vector<unsigned> keys(n);
    for (unsigned& k : keys) k = static_cast<unsigned>(rng());
    return keys;
}

std::vector<std::string> Names(size_t n) {
    std::mt19937 rng(7);
    std::vector<std::string> names(n);
    for (std::string& s : names) {
        s = "Contact ";
        for (int i = 0; i < 12; ++i) s += static_cast<char>('a' + rng() % 26);
    }
    return names;
}

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct NoCaseHash {
    size_t operator()(const std::string& text) const {
        size_t h = 1469598103934665603ull;
        for (const char c : text)
            h = (h ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))) * 1099511628211ull;
        return h;
    }
};

struct NoCaseEqual {
    bool operator()(const std::string& a, const std::string& b) const {
        return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
    }
};

// Fills and empties one table: emptied pages go back to the system (but one
// per pool), so the larger size also pays for taking pages again.
ALIGNED_CODE void BM_MemDbsUIntInsertRemove(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    CMemDbs<CMemDbsUInt, uint32_t> table(1);
    for (auto _ : state) {
        for (unsigned k : keys) table.Add(k, k);
        for (unsigned k : keys) table.Remove(k);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_MemDbsUIntInsertRemove)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_StdMapUIntInsertRemove(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    std::map<unsigned, uint32_t> table;
    for (auto _ : state) {
        for (unsigned k : keys) table[k] = k;
        for (unsigned k : keys) table.erase(k);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_StdMapUIntInsertRemove)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_BtreeMapUIntInsertRemove(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    absl::btree_map<unsigned, uint32_t> table;
    for (auto _ : state) {
        for (unsigned k : keys) table[k] = k;
        for (unsigned k : keys) table.erase(k);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_BtreeMapUIntInsertRemove)->Arg(1000)->Arg(10000)->Arg(100000);

// Lookups of keys that are all present, in a random order, at three sizes.
ALIGNED_CODE void BM_MemDbsUIntLookup(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    CMemDbs<CMemDbsUInt, uint32_t> table(1);
    for (unsigned k : keys) table.Add(k, k);
    uint32_t value = 0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Lookup(keys[i], value));
        if (++i == keys.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemDbsUIntLookup)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_StdMapUIntLookup(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    std::map<unsigned, uint32_t> table;
    for (unsigned k : keys) table[k] = k;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(keys[i]));
        if (++i == keys.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMapUIntLookup)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_BtreeMapUIntLookup(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    absl::btree_map<unsigned, uint32_t> table;
    for (unsigned k : keys) table[k] = k;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(keys[i]));
        if (++i == keys.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BtreeMapUIntLookup)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_UnorderedMapUIntLookup(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    std::unordered_map<unsigned, uint32_t> table;
    for (unsigned k : keys) table[k] = k;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(keys[i]));
        if (++i == keys.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapUIntLookup)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_MemDbsStringLookup(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    CMemDbs<CMemDbsString<80, 0>, uint32_t> table(1);
    for (const std::string& n : names) table.Add(n, 1);
    uint32_t value = 0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Lookup(names[i], value));
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemDbsStringLookup)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_StdMapStringLookup(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    std::map<std::string, uint32_t, NoCaseLess> table;
    for (const std::string& n : names) table[n] = 1;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(names[i]));
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMapStringLookup)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_BtreeMapStringLookup(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    absl::btree_map<std::string, uint32_t, NoCaseLess> table;
    for (const std::string& n : names) table[n] = 1;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(names[i]));
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BtreeMapStringLookup)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_UnorderedMapStringLookup(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    std::unordered_map<std::string, uint32_t, NoCaseHash, NoCaseEqual> table;
    for (const std::string& n : names) table[n] = 1;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(names[i]));
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapStringLookup)->Arg(1000)->Arg(10000)->Arg(100000);

// Walks a table in key order, as its users do: GetFirst, then GetNext with
// the key handed out.
ALIGNED_CODE uint64_t WalkInKeyOrder(CMemDbs<CMemDbsUInt, uint32_t>& table) {
    unsigned key = 0;
    uint32_t value = 0;
    uint64_t sum = 0;
    for (bool more = table.GetFirst(key, value); more; more = table.GetNext(key, value)) sum += value;
    return sum;
}

// Every record in key order, one item per record.
ALIGNED_CODE void BM_MemDbsUIntOrderedWalk(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    CMemDbs<CMemDbsUInt, uint32_t> table(1);
    for (unsigned k : keys) table.Add(k, k);
    for (auto _ : state) benchmark::DoNotOptimize(WalkInKeyOrder(table));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemDbsUIntOrderedWalk)->Arg(1000)->Arg(10000)->Arg(100000);

// The first walk after a change to the table (one record removed and added
// again before every walk).
ALIGNED_CODE void BM_MemDbsUIntOrderedWalkAfterChange(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    CMemDbs<CMemDbsUInt, uint32_t> table(1);
    for (unsigned k : keys) table.Add(k, k);
    for (auto _ : state) {
        table.Remove(keys[0]);
        table.Add(keys[0], keys[0]);
        benchmark::DoNotOptimize(WalkInKeyOrder(table));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemDbsUIntOrderedWalkAfterChange)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_StdMapUIntOrderedWalk(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    std::map<unsigned, uint32_t> table;
    for (unsigned k : keys) table[k] = k;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const auto& [key, value] : table) sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapUIntOrderedWalk)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_BtreeMapUIntOrderedWalk(benchmark::State& state) {
    const std::vector<unsigned> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    absl::btree_map<unsigned, uint32_t> table;
    for (unsigned k : keys) table[k] = k;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const auto& [key, value] : table) sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BtreeMapUIntOrderedWalk)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_MemDbsStringOrderedWalk(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    CMemDbs<CMemDbsString<80, 0>, uint32_t> table(1);
    for (const std::string& n : names) table.Add(n, 1);
    for (auto _ : state) {
        std::string key;
        uint32_t value = 0;
        uint64_t sum = 0;
        for (bool more = table.GetFirst(key, value); more; more = table.GetNext(key, value)) sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemDbsStringOrderedWalk)->Arg(1000)->Arg(10000)->Arg(100000);

// The first walk after a change, with text keys.
ALIGNED_CODE void BM_MemDbsStringOrderedWalkAfterChange(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    CMemDbs<CMemDbsString<80, 0>, uint32_t> table(1);
    for (const std::string& n : names) table.Add(n, 1);
    for (auto _ : state) {
        table.Remove(names[0]);
        table.Add(names[0], 1);
        std::string key;
        uint32_t value = 0;
        uint64_t sum = 0;
        for (bool more = table.GetFirst(key, value); more; more = table.GetNext(key, value)) sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemDbsStringOrderedWalkAfterChange)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_StdMapStringOrderedWalk(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    std::map<std::string, uint32_t, NoCaseLess> table;
    for (const std::string& n : names) table[n] = 1;
    for (auto _ : state) {
        std::string key;
        uint64_t sum = 0;
        for (const auto& [name, value] : table) {
            key = name;  // as the table's walk hands out a copy of each key
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(key);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapStringOrderedWalk)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_BtreeMapStringOrderedWalk(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    absl::btree_map<std::string, uint32_t, NoCaseLess> table;
    for (const std::string& n : names) table[n] = 1;
    for (auto _ : state) {
        std::string key;
        uint64_t sum = 0;
        for (const auto& [name, value] : table) {
            key = name;  // as the table's walk hands out a copy of each key
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(key);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BtreeMapStringOrderedWalk)->Arg(1000)->Arg(10000)->Arg(100000);

ALIGNED_CODE void BM_PoolAllocFree(benchmark::State& state) {
    CMemDbsAllocator pool;
    pool.Init(64, false, true);
    std::vector<void*> blocks(1000);
    for (auto _ : state) {
        for (void*& b : blocks) b = pool.Alloc();
        for (void* b : blocks) pool.Free(b);
    }
    pool.FreeAll();
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_PoolAllocFree);

ALIGNED_CODE void BM_HeapAllocFree(benchmark::State& state) {
    std::vector<void*> blocks(1000);
    for (auto _ : state) {
        for (void*& b : blocks) b = std::malloc(64);
        for (void* b : blocks) std::free(b);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_HeapAllocFree);

// Re-arming one timer while `range` others run.
ALIGNED_CODE void BM_TimerQueueSetTimer(benchmark::State& state) {
    CMemDbsTimerQueue queue;
    queue.Start(nullptr, 0);
    const uint32_t running = static_cast<uint32_t>(state.range(0));
    for (uint32_t i = 0; i < running; ++i) queue.SetTimer(1, i, 0, 0, 60000 + i, false);
    uint32_t interval = 1000;
    for (auto _ : state) {
        queue.SetTimer(2, 0, 0, 0, interval, false);
        interval ^= 1;
    }
    queue.Stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimerQueueSetTimer)->Arg(10)->Arg(10000);

}  // namespace

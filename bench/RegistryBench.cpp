// Listing the sub-keys of a large Wine registry, as the account import does
// on the window's thread: a "user.reg" holding 1,000 or 15,000 sub-keys
// under one key (about 0.25 and 3.7 MB), each with a few values and a
// sub-key of its own. The time should grow with the file, not faster.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "support/BenchFolder.h"

namespace {

std::string WriteLargeRegistry(int subKeys) {
    const std::string path = bench::MakeProgramFolder(false) + "user.reg";
    std::ofstream out(path, std::ios::binary);
    out << "WINE REGISTRY Version 2\n";
    const std::string root = "[Software\\\\Microsoft\\\\Internet Account Manager\\\\Accounts\\\\";
    for (int k = 0; k < subKeys; ++k) {
        const std::string name = std::to_string(10000000 + k);
        out << root << name << "] 1700000000\n#time=1d9e1c2a3b4c5d6\n\"Account Name\"=\"Account " << k
            << "\"\n\"POP3 Port\"=dword:0000006e\n";
        out << root << name << "\\\\Extra] 1700000000\n\"X\"=\"y\"\n";
    }
    return path;
}

void ListSubKeys(benchmark::State& state) {
    const std::string path = WriteLargeRegistry(static_cast<int>(state.range(0)));
    std::vector<platform::TRegistryKey> keys;
    for (auto _ : state) {
        platform::TRegistryView::ReadSubKeysFromFile(path, "Software\\Microsoft\\Internet Account Manager\\Accounts",
                                                     keys);
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ListSubKeys)->Arg(1000)->Arg(15000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// FiltersProbe <path>: loads the filter plug-in at the path, looks up both of
// its entry points and prints its version number. The program runs this
// before it loads a downloaded plug-in itself, so that a library that crashes
// or hangs while it loads ends this process, not the program. The program
// hands it the file open (a plug-in in a held folder has no name it could be
// reached by here) and names it "/proc/self/fd/3".
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

#include "filtering/FiltersDllCheck.h"
#include "plugin/FilterDllMessage.h"

using filtering::FiltersDllProbeCannotLoad;
using filtering::FiltersDllProbeNoEntry;
using filtering::FiltersDllProbeUsage;

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] != '/') return FiltersDllProbeUsage;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return FiltersDllProbeCannotLoad;
    }
    auto version = reinterpret_cast<TGetFiltersDllVersionProc>(dlsym(library, FILTER_DLL_GET_VERSION_NAME));
    void* filter = dlsym(library, FILTER_DLL_FILTER_MESSAGE_NAME);
    if (!version || !filter) return FiltersDllProbeNoEntry;
    uint16_t year = 0;
    uint8_t month = 0, day = 0, build = 0;
    version(&year, &month, &day, &build);
    std::printf("%u\n", static_cast<unsigned>(year) * 1000000u + month * 10000u + day * 100u + build);
    return std::fflush(stdout) == 0 ? 0 : FiltersDllProbeCannotLoad;
}

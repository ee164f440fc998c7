#include "support/BenchFolder.h"

#include <sys/resource.h>

#include <cstdlib>

#include "records/Global.h"
#include "records/SharedProcs.h"

using records::AppInfo;
using records::CreateDataFolders;
using records::SetAppFolder;

namespace bench {

std::string MakeProgramFolder(bool ownExePath) {
    std::string pattern =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/mailkeep-bench-XXXXXX";
    char* made = mkdtemp(pattern.data());
    std::string path = made ? std::string(made) + "/" : std::string("./");
    SetAppFolder(path);
    if (ownExePath) AppInfo.ExePath = path + "Mailkeep";
    CreateDataFolders();
    return path;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace bench

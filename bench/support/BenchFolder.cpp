/*
 * Makes a temporary folder the program folder before CreateDataFolders runs, and reads the
 * process's peak memory. Folders made here go into a list guarded by madeLock, which one exit
 * handler empties from disk.
 */
#include "support/BenchFolder.h"

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "records/Global.h"
#include "records/SharedProcs.h"

using records::AppInfo;
using records::CreateDataFolders;
using records::SetAppFolder;

namespace bench {

namespace {

// The folders this run made; they go when the run ends, so that repeated
// runs do not fill the disk with mailboxes nobody reads again.
std::mutex madeLock;
std::vector<std::string> madeFolders;

void RemoveMadeFolders() {
    std::lock_guard<std::mutex> hold(madeLock);
    for (const std::string& folder : madeFolders) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    madeFolders.clear();
}

void RememberMadeFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(madeLock);
    // An empty list means that the handler is not registered yet, so several folders still give
    // one registration.
    if (madeFolders.empty()) std::atexit(RemoveMadeFolders);
    madeFolders.push_back(folder);
}

}  // namespace

std::string MakeProgramFolder(bool ownExePath) {
    std::string pattern =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/mailkeep-bench-XXXXXX";
    // mkdtemp writes the real name over the X's in pattern itself.
    char* made = mkdtemp(pattern.data());
    std::string path = made ? std::string(made) + "/" : std::string("./");
    if (made && !std::getenv("MAILKEEP_BENCH_KEEP")) RememberMadeFolder(made);
    SetAppFolder(path);
    if (ownExePath) AppInfo.ExePath = path + "Mailkeep";
    CreateDataFolders();
    return path;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes: 204800 becomes 200.0.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace bench

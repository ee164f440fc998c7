#pragma once
// The program folder a benchmark works in, the memory it took, and the
// check of a set-up step.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// A set-up write that must succeed: a benchmark that went on without it would
// measure something else, so the run ends at once saying what failed.
inline void Require(bool done, const char* what) {
    if (done) return;
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::abort();
}

// A new folder under the temporary folder (TMPDIR, else /tmp) made the
// program folder, its data folders created; its path with a trailing "/"
// ("./" when it could not be made). With ownExePath the program's path lies
// in it too, so that no plug-in is found but one the benchmark puts there.
// The folder is removed when the process exits normally, unless
// MAILKEEP_BENCH_KEEP is set (to look at what a run stored).
std::string MakeProgramFolder(bool ownExePath);

// The peak resident memory of the process so far, in MB.
double PeakMegabytes();

}  // namespace bench

#pragma once
// The program folder a benchmark works in, and the memory it took.
#include <string>

namespace bench {

// A new folder under the temporary folder (TMPDIR, else /tmp) made the
// program folder, its data folders created; its path with a trailing "/"
// ("./" when it could not be made). With ownExePath the program's path lies
// in it too, so that no plug-in is found but one the benchmark puts there.
std::string MakeProgramFolder(bool ownExePath);

// The peak resident memory of the process so far, in MB.
double PeakMegabytes();

}  // namespace bench

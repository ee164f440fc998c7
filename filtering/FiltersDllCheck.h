#pragma once
// The check a filter plug-in passes before the program ever loads it: the
// file must be an ELF shared object of the program's own class, byte order
// and machine, and the probe program installed beside the program (a
// separate process, so a library that crashes or hangs while it loads hurts
// nobody) must load it, find both entry points and report its version, which
// must be newer than the plug-in it replaces.
#include <cstdint>
#include <string>

namespace filtering {

// The probe program's file name, beside the program's executable.
extern const char* const FiltersDllProbeName;
// The probe's answer: exit code 0 with the version number in decimal on
// standard output, or one of these.
constexpr int FiltersDllProbeUsage = 2;       // not one path as its argument
constexpr int FiltersDllProbeCannotLoad = 3;  // the loader refused the file
constexpr int FiltersDllProbeNoEntry = 4;     // an entry point is missing
// The longest the probe may take.
constexpr int FiltersDllProbeTimeoutMs = 10000;

struct TFiltersDllCheck {
    bool Ok = false;
    uint32_t Version = 0;  // as the probe reported it; 0 when it did not
    std::string Fault;     // why the file was refused, for the log
};

// Whether the file is an ELF shared object this program could load, its
// loadable segments all inside the file; the reason in `fault` when not. The
// file is read, and handed to the probe, from its folder as held
// (platform/HeldFolder).
bool IsLoadableElfObject(const std::string& path, std::string& fault);
// The ELF test, then the probe: the file's version when both pass.
TFiltersDllCheck ProbeFiltersDll(const std::string& path);
// ProbeFiltersDll, and the version must be above `installedVersion`.
TFiltersDllCheck CheckFiltersDll(const std::string& path, uint32_t installedVersion);

// The version of the plug-in the next binding would load, asked of the probe
// (0 when there is none or it fails the probe); nothing is loaded here.
uint32_t InstalledFiltersDllVersion();

// Installs a plug-in that waits in "Updates/": when it passes CheckFiltersDll
// against the installed one it is renamed over "Filters.so" in the program
// folder; when it fails it is deleted, so that no bad file there can stop the
// program from starting, and a warning names the file and the reason. True only when a plug-in was installed. Called by
// the start-up before the plug-in is bound.
bool InstallDownloadedFiltersDll();
// Renames the waiting plug-in, already checked, over the installed one; false
// when the rename failed (it then still waits). Only while nothing is bound.
bool InstallCheckedFiltersDll();

}  // namespace filtering

#pragma once
// Finding the mail programs installed on this machine that "Programs.dat"
// does not list yet: the desktop's default mail program (the mailto handler)
// and a few well-known mail programs at their usual paths. Paths are taken
// in GetFullPathUpper's form, so a detected program equals the same program
// entered by hand. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/MailtoHandler.h"
#include "records/ProgramsFile.h"

namespace config {

// A mail program looked for at a fixed path, listed under a fixed name.
struct TMailProgramCandidate {
    std::string Name;
    std::string Path;
};

// What detection looks at.
struct TMailProgramSources {
    platform::TXdgFolders Desktop;
    std::vector<TMailProgramCandidate> Candidates;
};

// The desktop of the environment, and "Thunderbird" (/usr/bin/thunderbird)
// and "Evolution" (/usr/bin/evolution).
TMailProgramSources SystemMailProgramSources();
// Replaces what detection looks at (tests); std::nullopt puts the system's
// back.
void SetMailProgramSources(std::optional<TMailProgramSources> sources);

// Fills `detected` with new mail-program entries (type 0, name, path, start
// folder, run mode 0) for the programs found that no mail-program entry of
// the open file has, the desktop's default first, and sets `defaultPath` to
// the desktop's default mail program whether it is listed or not ("" when
// there is none). Writes nothing; returns the number of entries.
int DetectMailPrograms(records::TProgramsFile& programs, std::vector<records::TProgramRecord>& detected, std::string& defaultPath);
// The same, opening "Programs.dat" itself.
int DetectMailProgramsInto(std::vector<records::TProgramRecord>& detected, std::string& defaultPath);

// With add: stores the detected programs under names made unique among the
// mail programs (one for which no name is left is not stored). With
// setDefault: makes the entry with the desktop's default program the default
// mail program and the default account properties' mail program, and sets
// defaultChanged when that changed the default. When the desktop names no
// default, the current default stays. Returns the number of entries stored.
int AutoDetectMailPrograms(bool& defaultChanged, bool add, bool setDefault);

}  // namespace config

#pragma once
// The mail programs and web pages that the account dialogs offer and add.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace config {

// The folder that holds a program, without a trailing "/" (except "/"
// itself); "" when the path names no folder.
std::string StartFolderOf(const std::string& path);

// The warning when a change of "Programs.dat" did not reach the file.
std::string ProgramsWriteFailedText();

// The paths (mail programs) or URLs (web pages) of "Programs.dat" in file order.
std::vector<std::string> ListProgramPaths(uint8_t type);

// Called just before a dialog writes a record that names this program path
// or web-page URL. A path that is not empty and not listed yet is added here,
// under a unique name when its usual name belongs to another entry, so that
// the record write finds it and never drops it.
enum class TNewProgramEntry {
    None,    // the path is empty or listed already
    Added,
    Failed,  // not listed, and it could not be added: the record would drop it
};
TNewProgramEntry AddNewProgramEntry(uint8_t type, const std::string& path);

// AddNewProgramEntry for each (type, path) in turn; `changed` is set when one
// was added. False after a box with ProgramsWriteFailedText when one could
// not be added: the caller then writes nothing, since its record would lose
// that path without a word.
bool AddNewProgramEntries(const std::vector<std::pair<uint8_t, std::string>>& entries, bool& changed);

}  // namespace config

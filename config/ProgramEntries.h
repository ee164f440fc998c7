#pragma once
// The mail programs and web pages that the account dialogs offer and add.
#include <cstdint>
#include <string>
#include <vector>

// The folder that holds a program, without a trailing "/" (except "/"
// itself); "" when the path names no folder.
std::string StartFolderOf(const std::string& path);

// The warning when a change of "Programs.dat" did not reach the file.
std::string ProgramsWriteFailedText();

// The paths (mail programs) or URLs (web pages) of "Programs.dat" in file order.
std::vector<std::string> ListProgramPaths(uint8_t type);

// Called just before a dialog writes a record that names this program path
// or web-page URL: true when the path is not empty and not listed yet. Such
// an entry is added here, under a unique name when its usual name belongs to
// another entry, so that the record write finds it and never drops it.
bool AddNewProgramEntry(uint8_t type, const std::string& path);

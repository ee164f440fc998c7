#pragma once
// Where the program lives and keeps its data, and the names and version
// compiled into it.
#include <cstdint>
#include <string>

namespace platform {

// Full path of the running executable.
std::string ExecutablePath();

// The program folder with a trailing "/": the environment variable
// MAILKEEP_PROGRAM_FOLDER when set (tests), else the executable's folder when
// it is writable, else $XDG_DATA_HOME/Mailkeep/ (~/.local/share/Mailkeep/).
std::string ProgramFolder();

// The folder part of a path with its trailing "/" ("" when there is none).
std::string ExtractFilePath(const std::string& path);

struct TVersionInfo {
    std::string companyName;
    std::string productName;
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t release = 0;
};

// Names and version of this build.
TVersionInfo BuildVersionInfo();

}  // namespace platform

/*
 * Finds the folder for the program's data from the environment and the running executable, and
 * fills in the version data fixed at build time. The folder is only named here, not created.
 */
#include "platform/ProgramFolder.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace platform {

std::string ExecutablePath() {
    char buf[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return "";
    // readlink writes no terminating NUL, so the length comes from its result.
    return std::string(buf, static_cast<size_t>(n));
}

std::string ExtractFilePath(const std::string& path) {
    // "/opt/app/run" gives "/opt/app/".
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramFolder() {
    if (const char* forced = getenv("MAILKEEP_PROGRAM_FOLDER"); forced && *forced) {
        std::string f = forced;
        if (f.back() != '/') f += '/';
        return f;
    }
    std::string folder = ExtractFilePath(ExecutablePath());
    if (!folder.empty() && access(folder.c_str(), W_OK) == 0) return folder;
    std::string base;
    // A relative XDG_DATA_HOME is ignored. With no HOME either, the executable's folder is
    // returned although it is not writable, or "" when it is unknown.
    if (const char* xdg = getenv("XDG_DATA_HOME"); xdg && *xdg == '/') base = xdg;
    else if (const char* home = getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
    else return folder;
    return base + "/Mailkeep/";
}

TVersionInfo BuildVersionInfo() {
    TVersionInfo v;
    v.companyName = MAILKEEP_COMPANY_NAME;
    v.productName = MAILKEEP_PRODUCT_NAME;
    v.major = MAILKEEP_VERSION_MAJOR;
    v.minor = MAILKEEP_VERSION_MINOR;
    v.release = MAILKEEP_VERSION_RELEASE;
    return v;
}

}  // namespace platform

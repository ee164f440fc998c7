#pragma once
// What the product's web site says is available: the three update
// information files and the check that fetches two of them. Each file holds
// "Key=Value" lines; "update/suinfo.txt" also holds release notes after its
// first empty line.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace checking {

struct TProgramVersion {
    std::string Text;
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    // Greater than the running program's version.
    bool IsNewerThanRunning() const;
};

// "update/luinfo.txt": latest program version, latest filter update, the
// oldest program that may take filter updates.
class TLatestUpdatesInfoFile {
public:
    // Reads the file at once; a file that cannot be read raises ECannotOpenFile.
    explicit TLatestUpdatesInfoFile(const std::string& fileName);
    void Load();
    void Clear();

    static constexpr const char* LatestSoftVersionKey = "LatestSoftVersion";
    static constexpr const char* LatestFiltersVersionKey = "LatestFiltersVersion";
    static constexpr const char* CanUpdateFiltersMinSoftVersionKey = "CanUpdateFiltersMinSoftVersion";

    std::string FileName;
    TProgramVersion LatestSoftVersion;
    uint32_t LastUpdateNumber = 0;
    // The first filter update still to fetch: the last merged one + 1, at
    // least 56.
    uint32_t FirstUpdateNumber = 0;
    TProgramVersion MinSoftVersion;
    bool HasNewSoftware = false;
    bool HasNewFilters = false;
    bool TooOld = false;
};

// "update/suinfo.txt": the latest program version for the new-version prompt.
class TSoftUpdatesInfoFile {
public:
    explicit TSoftUpdatesInfoFile(const std::string& fileName);
    void Load();
    void Clear();

    static constexpr const char* LatestSoftVersionKey = "LatestSoftVersion";
    static constexpr const char* ReleaseDateKey = "ReleaseDate";
    static constexpr const char* FileURLKey = "FileURL";
    static constexpr const char* NewsURLKey = "NewsURL";

    std::string FileName;
    TProgramVersion LatestSoftVersion;
    platform::TDateTime ReleaseDate = 0;
    std::string FileURL;
    std::string NewsURL;
    std::string ReleaseNotes;  // lines joined with CR LF
};

// "update/fduinfo.txt": the latest filter plug-in.
class TFiltersDllUpdatesInfoFile {
public:
    explicit TFiltersDllUpdatesInfoFile(const std::string& fileName);
    void Load();
    void Clear();

    static constexpr const char* LatestFiltersDllDateKey = "LatestFiltersDllDate";
    static constexpr const char* CanUpdateFiltersDllMinSoftVersionKey = "CanUpdateFiltersDllMinSoftVersion";

    std::string FileName;
    uint32_t LatestFiltersDllNumber = 0;
    TProgramVersion MinSoftVersion;
    // Against a plug-in waiting in "Updates/", else the running one.
    bool HasNewFiltersDll = false;
    bool TooOldForDll = false;
};

// What the update check found.
struct TUpdatesInfo {
    bool HasNewSoftware = false;
    bool HasNewFilters = false;
    bool TooOld = false;
    uint32_t LastUpdateNumber = 0;
    uint32_t FirstUpdateNumber = 0;
    bool HasNewFiltersDll = false;
};

// Fetches "update/luinfo.txt" and "update/fduinfo.txt" and reads them into
// info; true only when both were fetched. Fields of a file that was read
// stay set when the other fails. Its temporary files never remain.
bool CheckForUpdates(TUpdatesInfo& info);

// The product's web site, the base of every update address (with a trailing
// "/"); tests point it at a local server.
std::string UpdateSiteUrl();
void SetUpdateSiteUrl(const std::string& url);

// The lines of a text file (CR LF, LF or CR ends a line); raises
// ECannotOpenFile when it cannot be read.
std::vector<std::string> ReadTextFileLines(const std::string& fileName);

}  // namespace checking

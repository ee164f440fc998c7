/*
 * Turns small "Key=Value" text files into version numbers and flags that tell whether newer
 * software, filters or a plug-in exist. Each info class reads its file in its constructor: Load
 * clears the fields, ReadKeyLines passes the values to handlers that fill them, and the flags are
 * then worked out against what is running or already merged. CheckForUpdates downloads two of the
 * files to temporary names, one after the other, and copies the results into the caller's struct.
 * The site address comes from one process-wide override string, or the product's own address while
 * that is empty.
 */
#include "checking/UpdatesInfo.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "filtering/FiltersDllCheck.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "netlib/BWKUtils.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "records/DataFile.h"
#include "records/DataFileHeader.h"
#include "records/Global.h"
#include "records/HttpDownload.h"
#include "records/SharedProcs.h"

using filtering::GetFiltersDllProxy;
using filtering::ProbeFiltersDll;
using filtering::TFiltersDllCheck;
using filtering::TFiltersFile;

using records::AppInfo;
using records::CompareVersion3;
using records::ECannotOpenFile;
using records::FiltersDllFileName;
using records::ParseDateYYYYMMDD;
using records::ProductSiteUrl;
using records::SplitVersion;
using records::StrToIntDefault;
using records::UpdateDownload;
using records::UpdateInfoMaxBytes;
using records::UpdatesFolderName;

namespace checking {

namespace {
// Set by tests to reach a local site; empty for the product's own. Made on
// first use: the product's address, a global of another file, is only read
// once the program runs.
std::string& UpdateSiteOverride() {
    static std::string url;
    return url;
}

// A decimal number; 0 when the text is not one.
uint32_t ToNumber(const std::string& text) { return static_cast<uint32_t>(StrToIntDefault(text, 0)); }

// Text keeps the value as written, while the three numbers split from it are what
// IsNewerThanRunning compares.
TProgramVersion ToVersion(const std::string& text) {
    TProgramVersion version;
    version.Text = text;
    SplitVersion(text, version.Major, version.Minor, version.Release, '.');
    return version;
}

using TKeyHandler = std::function<void(const std::string& value)>;

// Hands each key line's value to its key's handler (keys matched ignoring
// case at the very start of the line, the value taken as written after the
// first "="). Returns the index of the first empty line, or the line count.
size_t ReadKeyLines(const std::vector<std::string>& lines,
                    const std::vector<std::pair<const char*, TKeyHandler>>& keys, bool stopAtEmptyLine) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Without stopAtEmptyLine an empty line is skipped like any other line lacking "=", so the
        // result is then the line count.
        if (stopAtEmptyLine && line.empty()) return i;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string lower = platform::LowerCase(line);
        for (const auto& [key, handler] : keys) {
            const std::string prefix = platform::LowerCase(key) + "=";
            if (lower.compare(0, prefix.size(), prefix) == 0) {
                handler(line.substr(equals + 1));
                // Ends the search through the keys, not the lines: a key repeated further down
                // calls its handler again, and the last value stands.
                break;
            }
        }
    }
    return lines.size();
}

// The version number of the plug-in that will run after the next start: a
// downloaded one waiting in "Updates/" (asked of the probe, never loaded
// here), else the running one. A waiting file that fails the probe would be
// deleted at the next start: it counts for nothing.
uint32_t InstalledFiltersDllNumber() {
    const uint32_t running = GetFiltersDllProxy().GetVersionNumber();
    const std::string waiting = AppInfo.Folder + UpdatesFolderName + FiltersDllFileName;
    if (platform::FileExists(waiting)) {
        const TFiltersDllCheck check = ProbeFiltersDll(waiting);
        // The higher number wins: with 10 running, a waiting 12 gives 12, but a waiting 9 gives
        // 10.
        if (check.Ok && check.Version > running) return check.Version;
    }
    return running;
}
}  // namespace

// An equal version is not newer. A version left at 0.0.0 because its key was missing is never
// newer either, so the flags built on it stay false.
bool TProgramVersion::IsNewerThanRunning() const {
    return CompareVersion3(Major, Minor, Release, AppInfo.MajorVersion, AppInfo.MinorVersion,
                           AppInfo.ReleaseVersion) > 0;
}

std::vector<std::string> ReadTextFileLines(const std::string& fileName) {
    std::string content;
    int error = 0;
    if (!platform::ReadWholeFile(fileName, content, error)) throw ECannotOpenFile(fileName, std::strerror(error));
    return platform::SplitLines(content);
}

// --- luinfo ---

TLatestUpdatesInfoFile::TLatestUpdatesInfoFile(const std::string& fileName) : FileName(fileName) { Load(); }

void TLatestUpdatesInfoFile::Clear() {
    LatestSoftVersion = {};
    LastUpdateNumber = 0;
    FirstUpdateNumber = 0;
    MinSoftVersion = {};
    HasNewSoftware = HasNewFilters = TooOld = false;
}

// Can be called again to reread FileName. The fields are cleared before the read, so a read that
// raises leaves them empty rather than holding old values.
void TLatestUpdatesInfoFile::Load() {
    Clear();
    const auto lines = ReadTextFileLines(FileName);
    ReadKeyLines(lines,
                 {{LatestSoftVersionKey, [this](const std::string& v) { LatestSoftVersion = ToVersion(v); }},
                  {LatestFiltersVersionKey, [this](const std::string& v) { LastUpdateNumber = ToNumber(v); }},
                  {CanUpdateFiltersMinSoftVersionKey, [this](const std::string& v) { MinSoftVersion = ToVersion(v); }}},
                 false);
    HasNewSoftware = LatestSoftVersion.IsNewerThanRunning();
    uint32_t lastMerged;
    {
        // The block ends the filters object as soon as its serial has been read.
        TFiltersFile filters;
        lastMerged = filters.GetUpdateSerial2();
    }
    // Serials below 55 count as 55, so a serial of 0 gives 56 as the first update to fetch.
    if (lastMerged < 55) lastMerged = 55;
    FirstUpdateNumber = lastMerged + 1;
    // With 58 merged the first to fetch is 59: a latest of 60 means new filters, a latest of 58
    // does not. A missing key leaves the latest at 0, which is below any first number.
    HasNewFilters = LastUpdateNumber >= FirstUpdateNumber;
    TooOld = MinSoftVersion.IsNewerThanRunning();
}

// --- suinfo ---

TSoftUpdatesInfoFile::TSoftUpdatesInfoFile(const std::string& fileName) : FileName(fileName) { Load(); }

void TSoftUpdatesInfoFile::Clear() {
    LatestSoftVersion = {};
    ReleaseDate = 0;
    FileURL.clear();
    NewsURL.clear();
    ReleaseNotes.clear();
}

void TSoftUpdatesInfoFile::Load() {
    Clear();
    const auto lines = ReadTextFileLines(FileName);
    const size_t empty =
        ReadKeyLines(lines,
                     {{LatestSoftVersionKey, [this](const std::string& v) { LatestSoftVersion = ToVersion(v); }},
                      {ReleaseDateKey, [this](const std::string& v) { ReleaseDate = ParseDateYYYYMMDD(v); }},
                      {FileURLKey, [this](const std::string& v) { FileURL = v; }},
                      {NewsURLKey, [this](const std::string& v) { NewsURL = v; }}},
                     true);
    // Notes start after the empty line that ended the keys. If there was none, empty equals the
    // line count and the loop does not run.
    for (size_t i = empty + 1; i < lines.size(); ++i) {
        // The separator goes before a line, so the notes do not end in an extra CR LF. Empty lines
        // ahead of the first text add nothing; later ones are kept.
        if (!ReleaseNotes.empty()) ReleaseNotes += "\r\n";
        ReleaseNotes += lines[i];
    }
}

// --- fduinfo ---

TFiltersDllUpdatesInfoFile::TFiltersDllUpdatesInfoFile(const std::string& fileName) : FileName(fileName) { Load(); }

void TFiltersDllUpdatesInfoFile::Clear() {
    LatestFiltersDllNumber = 0;
    MinSoftVersion = {};
    HasNewFiltersDll = TooOldForDll = false;
}

void TFiltersDllUpdatesInfoFile::Load() {
    Clear();
    const auto lines = ReadTextFileLines(FileName);
    ReadKeyLines(lines,
                 {{LatestFiltersDllDateKey, [this](const std::string& v) { LatestFiltersDllNumber = ToNumber(v); }},
                  {CanUpdateFiltersDllMinSoftVersionKey,
                   [this](const std::string& v) { MinSoftVersion = ToVersion(v); }}},
                 false);
    // Strictly less, so an equal number is not new, and a missing key (0) never reports a plug-in.
    HasNewFiltersDll = InstalledFiltersDllNumber() < LatestFiltersDllNumber;
    TooOldForDll = MinSoftVersion.IsNewerThanRunning();
}

// --- the check ---

std::string UpdateSiteUrl() { return UpdateSiteOverride().empty() ? ProductSiteUrl : UpdateSiteOverride(); }
// Setting an empty string goes back to the product's address.
void SetUpdateSiteUrl(const std::string& url) { UpdateSiteOverride() = url; }

// Fields are written as each file is read, so a false result can leave info partly filled. A
// downloaded file that cannot be opened raises ECannotOpenFile to the caller instead of returning
// false.
bool CheckForUpdates(TUpdatesInfo& info) {
    struct TTempFiles {
        std::string latest = netlib::GetTemporaryFileName("mailkeep-luinfo");
        std::string dll = netlib::GetTemporaryFileName("mailkeep-fduinfo");
        // Runs on each early return too, and when a Load raises and the stack unwinds. An empty
        // name was never obtained, so it is skipped while the other file is still removed.
        ~TTempFiles() {
            for (const auto& name : {latest, dll})
                if (!name.empty()) std::remove(name.c_str());
        }
    } temp;
    if (temp.latest.empty() || temp.dll.empty()) return false;
    if (!UpdateDownload(UpdateSiteUrl() + "update/luinfo.txt", temp.latest, UpdateInfoMaxBytes)) return false;
    {
        TLatestUpdatesInfoFile latest(temp.latest);
        info.HasNewSoftware = latest.HasNewSoftware;
        info.HasNewFilters = latest.HasNewFilters;
        info.TooOld = latest.TooOld;
        info.LastUpdateNumber = latest.LastUpdateNumber;
        info.FirstUpdateNumber = latest.FirstUpdateNumber;
    }
    if (!UpdateDownload(UpdateSiteUrl() + "update/fduinfo.txt", temp.dll, UpdateInfoMaxBytes)) return false;
    TFiltersDllUpdatesInfoFile dll(temp.dll);
    info.HasNewFiltersDll = dll.HasNewFiltersDll;
    // TooOld is shared by both files: a true from the first is kept, and the plug-in's limit can
    // only add to it.
    if (!info.TooOld) info.TooOld = dll.TooOldForDll;
    return true;
}

}  // namespace checking

/*
 * Keeps the program's settings in an INI file beside its data and turns the stored text into typed
 * values. CheckSettingsFile works on the raw file, dropping damaged lines after a copy is set
 * aside, while TSettings reads and writes single keys through its own INI object. Getters fall
 * back or clamp when a stored value is unusable; setters pass the outcome of their writes to
 * CheckWrite, which throws. Most key accessors are generated by the macros in the middle of the
 * file. The scramble key is itself a setting and has to be applied before stored passwords are
 * read.
 */
#include "records/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Autostart.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/ProgramFolder.h"
#include "platform/StringTable.h"
#include "platform/Utf8.h"
#include "records/DataFile.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/Scrambler.h"

using platform::TDateTime;

namespace records {

const std::string SettingsSectionChecking = "Checking";
const std::string SettingsSectionComplaints = "Complaints";
const std::string SettingsSectionDisplay = "Display";
const std::string SettingsSectionGeneral = "General";
const std::string SettingsSectionFiltering = "Filtering";
const std::string SettingsSectionMessages = "Messages";
const std::string SettingsSectionProxy = "Proxy";
const std::string SettingsSectionSending = "Sending";
const std::string SettingsSectionFileInfo = "FileInfo";

namespace {

// Short names for the key definitions below. They are bound to the strings above, which are
// initialised first because they stand earlier in the same file.
const std::string& Checking = SettingsSectionChecking;
const std::string& Complaints = SettingsSectionComplaints;
const std::string& Display = SettingsSectionDisplay;
const std::string& General = SettingsSectionGeneral;
const std::string& Filtering = SettingsSectionFiltering;
const std::string& Messages = SettingsSectionMessages;
const std::string& Proxy = SettingsSectionProxy;
const std::string& Sending = SettingsSectionSending;

// Builds the name of a numbered key: "SpecifiedTime" and 2 give "SpecifiedTime2".
std::string Indexed(const char* key, int n) { return key + std::to_string(n); }

// The ranges of the numbers kept.
constexpr int32_t MaxPixels = 32767;          // window positions, sizes and column widths; -1 = never saved
constexpr int32_t MaxListColumn = 15;         // the filter and friend lists' columns, checked again by each list
constexpr int32_t MaxSeconds = 86400;
constexpr int32_t MaxDays = 36500;
// Five flags, 1 + 2 + 4 + 8 + 16; a new recipient needs a further bit here as well.
constexpr int32_t AllRecipientBits = 31;      // sender, reply address, abuse, postmaster, webmaster
// The ten lowest bits set.
constexpr int32_t AllLookInBits = 1023;       // the address headers a sender filter looks in

template <class T>
T Clamp(T value, T low, T high) {
    // A NaN fails both comparisons and would come through unchanged, so floating-point values have
    // to be checked for it before they get here.
    return value < low ? low : (value > high ? high : value);
}

// A code (a kind, a mode, a column, a direction) outside its list names
// nothing: it reads as the default, never as the nearest code.
int32_t KnownOr(int32_t value, int32_t fallback, int32_t low, int32_t high) {
    // With the range 0..6 and the default 3, a stored 9 reads as 3, where Clamp would have made it
    // 6.
    return value < low || value > high ? fallback : value;
}

// A folder path without its trailing "/", canonical where it exists.
std::string CanonicalFolder(const std::string& folder) {
    // The loop below stops at one character, so that the root folder stays "/" and does not become
    // an empty path.
    std::string path = platform::ExpandFileName(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// The INI file takes the name of the executable with its extension changed, so a renamed
// executable uses a settings file of its own. The product name serves when no executable path is
// known.
std::string SettingsFileName() {
    std::string name = platform::ExtractFileName(AppInfo.ExePath);
    name = name.empty() ? AppInfo.ProductName + ".ini" : platform::ChangeFileExt(name, ".ini");
    return AppInfo.Folder + DataFolderName + name;
}

// The parts are joined without a separator, so the folder name has to end with its own "/";
// ReadTemplatePath appends a bare file name to this result directly.
std::string TemplatesFolder() { return AppInfo.Folder + ComplaintsFolderName; }

namespace {
// Whether a line reads as the settings file's own: blank, a comment, a
// section or a key with its value, in text without control characters.
bool SoundSettingsLine(const std::string& line) {
    // Read as unsigned, so that the bytes of multi-byte UTF-8 characters, 0x80 and above, do not
    // compare as negative and pass for control characters.
    for (unsigned char c : line)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    if (!platform::IsValidUtf8(line)) return false;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == ';' || line[start] == '#') return true;
    // A section line is accepted once a "]" follows the "[" somewhere; what comes after it is not
    // looked at.
    if (line[start] == '[') return line.find(']', start) != std::string::npos;
    // The key needs at least one character and the value may be empty: "Suspend=" is accepted,
    // "=1" is not.
    const size_t eq = line.find('=', start);
    return eq != std::string::npos && eq > start;
}
}  // namespace

// Repairs the settings file before its values are relied on: splits it into lines, keeps the sound
// ones in their order and, if something was dropped, saves a copy, rewrites the file and reports
// it. An undamaged file is not written. Throws EIniFileException when the file cannot be read,
// copied or rewritten.
void CheckSettingsFile() {
    const std::string name = SettingsFileName();
    std::string text;
    int error = 0;
    if (!platform::ReadWholeFile(name, text, error)) {
        // No file, or no folder for it, is the normal state before the first write; other errors
        // must stop here, since going on with defaults could later overwrite settings that exist
        // but could not be read.
        if (error == ENOENT || error == ENOTDIR) return;  // made with its defaults
        throw EIniFileException(platform::FmtLoadStr(sCannotReadSettingsFile, {name, std::strerror(error)}));
    }
    // The program never leaves it empty: in a folder in use that is damage.
    if (text.empty() && !ProgramFolderInUse()) return;
    // Every line the program writes ends with a line break: a last line
    // without one was cut, and its value may be cut with it.
    std::vector<std::string> kept;
    // The test for empty text has to come first, because back() on an empty string is undefined.
    bool damaged = text.empty() || text.back() != '\n';
    size_t begin = 0;
    // For "A=1\nB=25" without a final line break, A=1 is kept, B=25 is dropped, and the missing
    // break has already marked the file as damaged.
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) break;  // the cut last line
        std::string line = text.substr(begin, end - begin);
        // Lines ending in "\r\n" are accepted too; left in place, the "\r" would be rejected as a
        // control character. A repaired file gets plain "\n" endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (SoundSettingsLine(line))
            kept.push_back(std::move(line));
        else
            damaged = true;
        begin = end + 1;
    }
    if (!damaged) return;
    const std::string copy = KeepDamagedCopy(name);
    // Without a copy the original is left as it is, because the rewrite below would destroy the
    // dropped lines for good.
    if (copy.empty())
        throw EIniFileException(platform::FmtLoadStr(sCannotReadSettingsFile, {name, platform::LoadStr(sDamagedNoCopy)}));
    std::string repaired;
    int keys = 0;
    for (const auto& line : kept) {
        repaired += line + "\n";
        const size_t start = line.find_first_not_of(" \t");
        // Counts the lines that hold a key, for the notice: a section line, a comment, a blank
        // line and two keys give 2.
        if (start != std::string::npos && line[start] != ';' && line[start] != '#' && line[start] != '[') ++keys;
    }
    if (!platform::ReplaceFileContents(name, repaired))
        throw EIniFileException(platform::FmtLoadStr(sUnableToWriteFile, {name}));
    // Reported after the replacement has succeeded, so that the notice does not announce a repair
    // that failed. The count also selects the singular or plural text.
    ReportDamagedFile(platform::FmtLoadCountStr(keys, sDamagedSettingsFileOneKept, sDamagedSettingsFile, {name, keys, copy}));
}

// Has to run before passwords are read or written; until then the default key is in force, and
// text scrambled with another key decodes to something else. The key can be read at this point
// because it is stored as a plain number.
void ApplyScrambleKeySetting() {
    TSettings settings;
    SetScrambleKey(settings.GetScrambleKey());
}

// ---------------------------------------------------------------------------
// TSettingsFileHeader

bool TSettingsFileHeader::Check(TFileCheckResult& result) {
    // Passes on the version numbers and accepts them whatever they are: an INI file is read key by
    // key with defaults, so no version needs a conversion here.
    result.FileMajor = FileMajor;
    result.FileMinor = FileMinor;
    return true;
}

// The presence of the section decides, not the version in it, so a file that already has one keeps
// the version text it holds.
bool TSettingsFileHeader::HasFileInfo(const platform::TIniFile& ini) const {
    return ini.SectionExists(SettingsSectionFileInfo);
}

std::string TSettingsFileHeader::VersionText() const {
    return std::to_string(ProgramMajor) + "." + std::to_string(ProgramMinor);
}

bool TSettingsFileHeader::WriteVersion(platform::TIniFile& ini) const {
    return ini.WriteString(SettingsSectionFileInfo, "Version", VersionText());
}

// ---------------------------------------------------------------------------
// TSettings: construction and the typed reads and writes

TSettings::TSettings() : ini_(std::make_unique<platform::TIniFile>(SettingsFileName())) {
    // Constructing the object can write to the file: one without version information gets it now.
    // The constructor therefore throws when that write fails, even if the caller meant just to
    // read a setting.
    TSettingsFileHeader header;
    if (!header.HasFileInfo(*ini_)) CheckWrite(header.WriteVersion(*ini_));
}

TSettings::~TSettings() = default;

const std::string& TSettings::FileName() const { return ini_->FileName(); }

void TSettings::BeginUpdate() { ini_->BeginUpdate(); }

// The result of ending the update is checked like that of a single write, so this call can throw;
// a caller that must not throw, such as a destructor, has to catch it.
void TSettings::EndUpdate() { CheckWrite(ini_->EndUpdate()); }

// The common end of the writes: a false result becomes an exception, so that a setter cannot fail
// unnoticed by its caller.
void TSettings::CheckWrite(bool written) const {
    if (written) return;
    // With the system's reason where it gave one (a full disk, one switched read-only).
    const int error = ini_->LastError();
    // An error of 0 means that the system gave no reason, and strerror would then add a misleading
    // text; the shorter message is used instead.
    throw EIniFileException(error != 0 ? platform::FmtLoadStr(sUnableToWriteFileBecause,
                                                              {ini_->FileName(), std::strerror(error)})
                                       : platform::FmtLoadStr(sUnableToWriteFile, {ini_->FileName()}));
}

bool TSettings::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    return ini_->ReadBool(section, key, fallback);
}

void TSettings::WriteBool(const std::string& section, const std::string& key, bool value) {
    CheckWrite(ini_->WriteBool(section, key, value));
}

int32_t TSettings::ReadInt(const std::string& section, const std::string& key, int32_t fallback) const {
    return ini_->ReadInteger(section, key, fallback);
}

int32_t TSettings::ReadIntIn(const std::string& section, const std::string& key, int32_t fallback, int32_t low,
                             int32_t high) const {
    // For limits of 1 and 1440, a stored 0 reads as 1 and 5000 as 1440. The fallback passes
    // through the same limits, so a default outside them would be changed as well.
    return Clamp(ReadInt(section, key, fallback), low, high);
}

int32_t TSettings::ReadCode(const std::string& section, const std::string& key, int32_t fallback, int32_t low,
                            int32_t high) const {
    // The fallback is used twice: for a key without a usable number and for a number outside the
    // list. It is not checked against the limits itself.
    return KnownOr(ReadInt(section, key, fallback), fallback, low, high);
}

void TSettings::WriteInt(const std::string& section, const std::string& key, int32_t value) {
    CheckWrite(ini_->WriteInteger(section, key, value));
}

double TSettings::ReadDouble(const std::string& section, const std::string& key, double fallback) const {
    double value = ini_->ReadFloat(section, key, fallback);
    // Infinity and NaN give the fallback here, because the Clamp applied by the callers cannot
    // catch a NaN.
    return std::isfinite(value) ? value : fallback;
}

void TSettings::WriteDouble(const std::string& section, const std::string& key, double value) {
    CheckWrite(ini_->WriteFloat(section, key, value));
}

// A missing key, an empty value and text that does not parse all give the fallback, so callers can
// use one marker value for "not set".
TDateTime TSettings::ReadTime(const std::string& section, const std::string& key, TDateTime fallback) const {
    std::string text = ini_->ReadString(section, key, "");
    TDateTime value = 0;
    if (text.empty() || !platform::TryStrToDateTime(text, value)) return fallback;
    return value;
}

void TSettings::WriteTime(const std::string& section, const std::string& key, TDateTime value) {
    // The text written here is what ReadTime parses with TryStrToDateTime; a change of format has
    // to suit both.
    CheckWrite(ini_->WriteString(section, key, platform::TimeToStr(value)));
}

std::string TSettings::ReadText(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    return ini_->ReadString(section, key, fallback);
}

void TSettings::WriteText(const std::string& section, const std::string& key, const std::string& value) {
    CheckWrite(ini_->WriteString(section, key, value));
}

std::string TSettings::ReadTemplatePath(const std::string& key, const std::string& standardName) const {
    std::string path = ReadText(Complaints, key, standardName);
    // A bare name means a file in the templates folder. A path containing "/" is used as stored,
    // and an empty value stays empty and does not become the folder itself.
    if (!path.empty() && path.find('/') == std::string::npos) path = TemplatesFolder() + path;
    return path;
}

void TSettings::WriteTemplatePath(const std::string& key, const std::string& path) {
    std::string folder = platform::ExtractFilePath(path);
    // Both folders are made canonical first, so that different spellings of one folder compare
    // equal. For a file inside it the name alone is stored and ReadTemplatePath adds the current
    // folder again, which keeps the setting valid after the program's folder has moved.
    bool inTemplates = !folder.empty() && CanonicalFolder(folder) == CanonicalFolder(TemplatesFolder());
    WriteText(Complaints, key, inTemplates ? platform::ExtractFileName(path) : path);
}

// ---------------------------------------------------------------------------
// The keys

// Every number is read into its range: a value below or above it reads as
// the nearest end, so that no edited or damaged file hands the program a
// value it cannot use. A code (CODE_KEY) names one of a list: one the list
// does not have reads as the default.
#define BOOL_KEY(Section, Key, Default)                                                 \
    bool TSettings::Get##Key() const { return ReadBool(Section, #Key, Default); }       \
    void TSettings::Set##Key(bool value) { WriteBool(Section, #Key, value); }
// The range is applied on reading; the setter stores its value as given. #Key makes the accessor's
// name the key in the file, so renaming an accessor loses the value users have saved under the old
// name.
#define INT_KEY(Section, Key, Default, Low, High)                                       \
    int32_t TSettings::Get##Key() const { return ReadIntIn(Section, #Key, Default, Low, High); } \
    void TSettings::Set##Key(int32_t value) { WriteInt(Section, #Key, value); }
// Type may be an enumeration or a small integer; the limits have to fit it, because the cast
// follows the range check.
#define CODE_KEY(Type, Section, Key, Default, Low, High)                                \
    Type TSettings::Get##Key() const { return static_cast<Type>(ReadCode(Section, #Key, Default, Low, High)); } \
    void TSettings::Set##Key(Type value) { WriteInt(Section, #Key, value); }
// High must not exceed 65535: the value is narrowed after it has been brought into range.
#define U16_KEY(Section, Key, Default, Low, High)                                       \
    uint16_t TSettings::Get##Key() const {                                              \
        return static_cast<uint16_t>(ReadIntIn(Section, #Key, Default, Low, High));     \
    }                                                                                   \
    void TSettings::Set##Key(uint16_t value) { WriteInt(Section, #Key, value); }
// A value that is not finite becomes the default in ReadDouble, and Clamp then limits the rest.
#define DOUBLE_KEY(Section, Key, Default, Low, High)                                    \
    double TSettings::Get##Key() const { return Clamp(ReadDouble(Section, #Key, Default), Low, High); } \
    void TSettings::Set##Key(double value) { WriteDouble(Section, #Key, value); }
#define TEXT_KEY(Section, Key)                                                          \
    std::string TSettings::Get##Key() const { return ReadText(Section, #Key, ""); }     \
    void TSettings::Set##Key(const std::string& value) { WriteText(Section, #Key, value); }
// The getter decodes with the scramble key in force at the time of the call, so the same stored
// bytes read differently after the key has changed.
#define PASSWORD_KEY(Section, Key)                                                      \
    std::string TSettings::Get##Key() const { return ReadIniPassword(*ini_, Section, #Key); } \
    void TSettings::Set##Key(const std::string& value) {                                \
        bool written = WriteIniPassword(*ini_, Section, #Key, value);                   \
        if (!value.empty()) CheckWrite(written);                                        \
    }
// The section is fixed, since ReadTemplatePath and WriteTemplatePath work on Complaints. A missing
// key gives the standard name, which reads as a file in the templates folder.
#define TEMPLATE_KEY(Key, StandardName)                                                 \
    std::string TSettings::Get##Key() const { return ReadTemplatePath(#Key, StandardName); } \
    void TSettings::Set##Key(const std::string& value) { WriteTemplatePath(#Key, value); }
// The number becomes part of the key: FriendViewColSortDirection with n = 3 is stored as
// "FriendViewColSortDirection3".
#define CODE_INDEXED_KEY(Section, Key, Default, Low, High)                              \
    int8_t TSettings::Get##Key(int n) const {                                           \
        return static_cast<int8_t>(ReadCode(Section, Indexed(#Key, n), Default, Low, High)); \
    }                                                                                   \
    void TSettings::Set##Key(int n, int8_t value) { WriteInt(Section, Indexed(#Key, n), value); }
// Checking
BOOL_KEY(Checking, Suspend, false)
BOOL_KEY(Checking, CheckAllOnStartup, false)
BOOL_KEY(Checking, TimeCheck, true)
U16_KEY(Checking, IntervalMinutes, 10, 1, 1440)
BOOL_KEY(Checking, CheckAtSpecifiedTime, false)

TDateTime TSettings::GetSpecifiedTime(int n) const {
    // MinDate stands for "no time set", both for a missing key and for an unreadable one.
    return ReadTime(Checking, Indexed("SpecifiedTime", n), MinDate);
}

void TSettings::SetSpecifiedTime(int n, TDateTime value) {
    // Storing MinDate removes the key, so that the getter's marker for "not set" never ends up in
    // the file as a real time.
    if (value == MinDate) CheckWrite(ini_->DeleteKey(Checking, Indexed("SpecifiedTime", n)));
    else WriteTime(Checking, Indexed("SpecifiedTime", n), value);
}

std::vector<TDateTime> TSettings::GetSpecifiedTimes() const {
    std::vector<TDateTime> times;
    // The times are numbered from 1 without gaps, and the first one that is missing or unreadable
    // ends the list; with 1, 2 and 4 stored, two are returned.
    for (int n = 1;; ++n) {
        TDateTime t = GetSpecifiedTime(n);
        if (t == MinDate) break;
        times.push_back(t);
    }
    return times;
}

void TSettings::SetSpecifiedTimes(const std::vector<TDateTime>& times) {
    // Goes by the key's presence and not by its value, so that an entry with unreadable text is
    // removed too.
    for (int n = 1; ini_->ValueExists(Checking, Indexed("SpecifiedTime", n)); ++n)
        CheckWrite(ini_->DeleteKey(Checking, Indexed("SpecifiedTime", n)));
    int n = 0;
    // The number advances just for times that are stored; a skipped MinDate leaves no gap, which
    // would end the list early on reading.
    for (TDateTime t : times)
        if (t != MinDate) SetSpecifiedTime(++n, t);
    // Guards against a leftover behind a gap. With 1, 2 and 4 in the file, the first loop stops at
    // 3; three new times then fill 1 to 3, and the old 4 would be read as a fourth.
    CheckWrite(ini_->DeleteKey(Checking, Indexed("SpecifiedTime", n + 1)));
}

uint16_t TSettings::GetMaxCheckingThreadCount() const {
    auto value = static_cast<uint16_t>(ReadInt(Checking, "MaxCheckingThreadCount", 10));
    return Clamp<uint16_t>(value, 1, 100);
}

void TSettings::SetMaxCheckingThreadCount(uint16_t value) { WriteInt(Checking, "MaxCheckingThreadCount", value); }

// Complaints
TEMPLATE_KEY(DefaultSendErrorMessageFilePathName, StandardErrorMessageFileName)
TEMPLATE_KEY(DefaultComplainToUserMessageFilePathName, StandardUserComplaintFileName)
TEMPLATE_KEY(DefaultComplainToAdminMessageFilePathName, StandardAdminComplaintFileName)

// Display
CODE_KEY(int8_t, Display, FontSize, 0, 0, 3)
INT_KEY(Display, MainFormLeft, -1, -1, MaxPixels)
INT_KEY(Display, MainFormTop, -1, -1, MaxPixels)
INT_KEY(Display, MainFormWidth, -1, -1, MaxPixels)
INT_KEY(Display, MainFormHeight, -1, -1, MaxPixels)
CODE_KEY(int8_t, Display, MainFormWindowState, 2, 0, 2)
BOOL_KEY(Display, ShowCheckStatus, true)
CODE_KEY(int8_t, Display, ShowEmailAddressItemType, 0, 0, 2)
BOOL_KEY(Display, ShowHints, true)
BOOL_KEY(Display, ShowPreview, true)
BOOL_KEY(Display, ShowPreviewMessageDetails, false)
BOOL_KEY(Display, HTMLShowAsFormattedMessageText, true)
BOOL_KEY(Display, ShowPreviewPaneCaption, true)
BOOL_KEY(Display, ShowStatusBar, true)
BOOL_KEY(Display, ShowToolbar, true)
BOOL_KEY(Display, ShowToolbarCaptions, true)
INT_KEY(Display, AccountViewWidth, -1, -1, MaxPixels)

double TSettings::GetCheckStatusPaneHeight() const {
    // The height is a fraction, not a number of pixels: a stored 0.95 reads as 0.8.
    return Clamp(ReadDouble(Display, "CheckStatusPaneHeight", 0.18), 0.1, 0.8);
}

void TSettings::SetCheckStatusPaneHeight(double value) { WriteDouble(Display, "CheckStatusPaneHeight", value); }

double TSettings::GetPreviewPaneHeight() const {
    return Clamp(ReadDouble(Display, "PreviewPaneHeight", 0.5), 0.1, 0.8);
}

void TSettings::SetPreviewPaneHeight(double value) { WriteDouble(Display, "PreviewPaneHeight", value); }

// Columns are numbered from 0, so the last valid code is one below their count.
CODE_KEY(int8_t, Display, MessageViewColToSort, MessageViewDefaultSortColumn, 0, MessageViewColumns - 1)

int8_t TSettings::GetMessageViewColSortDirection(int n) const {
    // The default depends on the column: 1 for the one sorted by default, 0 for the others. A
    // stored direction other than 0 or 1 falls back to that same default.
    return static_cast<int8_t>(ReadCode(Display, Indexed("MessageViewColSortDirection", n), n == MessageViewDefaultSortColumn ? 1 : 0, 0, 1));
}

void TSettings::SetMessageViewColSortDirection(int n, int8_t value) {
    WriteInt(Display, Indexed("MessageViewColSortDirection", n), value);
}

int32_t TSettings::GetMessageViewColWidth(int n) const {
    // The lower limit is -1 and not 0, so that the marker for a width never saved passes through
    // to the caller.
    return ReadIntIn(Display, Indexed("MessageViewColWidth", n), -1, -1, MaxPixels);
}

void TSettings::SetMessageViewColWidth(int n, int32_t value) {
    WriteInt(Display, Indexed("MessageViewColWidth", n), value);
}

INT_KEY(Display, FiltersFormWidth, -1, -1, MaxPixels)
INT_KEY(Display, FiltersFormHeight, -1, -1, MaxPixels)
CODE_KEY(int8_t, Display, FiltersFormWindowState, 0, 0, 2)
BOOL_KEY(Display, ShowUserFilters, true)
BOOL_KEY(Display, ShowSystemFilters, true)

int8_t TSettings::GetFilterViewColToSort(const std::string& tab) const {
    // The tab's name comes first in the key, which gives the tabs separate sort settings within
    // the one Display section.
    return static_cast<int8_t>(ReadCode(Display, tab + "FilterViewColToSort", 0, 0, MaxListColumn));
}

void TSettings::SetFilterViewColToSort(const std::string& tab, int8_t value) {
    WriteInt(Display, tab + "FilterViewColToSort", value);
}

int8_t TSettings::GetFilterViewColSortDirection(const std::string& tab, int n) const {
    // Both the tab and the column go into the key: "User" and 2 would give
    // "UserFilterViewColSortDirection2".
    return static_cast<int8_t>(ReadCode(Display, tab + "FilterViewColSortDirection" + std::to_string(n), 0, 0, 1));
}

void TSettings::SetFilterViewColSortDirection(const std::string& tab, int n, int8_t value) {
    WriteInt(Display, tab + "FilterViewColSortDirection" + std::to_string(n), value);
}

INT_KEY(Display, FriendsFormWidth, -1, -1, MaxPixels)
INT_KEY(Display, FriendsFormHeight, -1, -1, MaxPixels)
CODE_KEY(int8_t, Display, FriendsFormWindowState, 0, 0, 2)
CODE_KEY(int8_t, Display, FriendViewColToSort, 0, 0, MaxListColumn)
CODE_INDEXED_KEY(Display, FriendViewColSortDirection, 0, 0, 1)
BOOL_KEY(Display, PopupMessageBoxWhenNewMailComes, true)
BOOL_KEY(Display, NewMailPromptWindowAutoClose, false)
INT_KEY(Display, NewMailPromptWindowAutoCloseSeconds, 10, 1, MaxSeconds)
BOOL_KEY(Display, NewMailPromptWindowStayOnTop, true)
CODE_KEY(int8_t, Display, NewMailPromptWindowPositionType, 0, 0, 4)
CODE_KEY(int8_t, Display, TrayIconReportNewMailType, 0, 0, 2)

uint16_t TSettings::GetMaxOpenedInboxFileCount() const {
    auto value = static_cast<uint16_t>(ReadInt(Display, "MaxOpenedInboxFileCount", 10));
    return Clamp<uint16_t>(value, 5, 100);
}

void TSettings::SetMaxOpenedInboxFileCount(uint16_t value) { WriteInt(Display, "MaxOpenedInboxFileCount", value); }

// General
BOOL_KEY(General, AutoCheckForSoftUpdates, true)
BOOL_KEY(General, EnableSounds, true)
BOOL_KEY(General, MinimizeOnStartup, false)
// A number that names no node of the tree selects node 1 where it is read.
INT_KEY(General, ShowFolderOnStartup, 1, INT32_MIN, INT32_MAX)
DOUBLE_KEY(General, RequireCompressingRatio, 0.2, 0.01, 1.0)
BOOL_KEY(General, ClearDeletedMessageOnExit, false)
BOOL_KEY(General, ClearKilledMessageOnExit, false)
BOOL_KEY(General, TroubleShootingLogToFile, true)
// Every number is a key.
INT_KEY(General, ScrambleKey, DefaultScrambleKey, INT32_MIN, INT32_MAX)

// Filtering
BOOL_KEY(Filtering, AutoCheckForFilterUpdates, true)
BOOL_KEY(Filtering, NeverAutoKillMessage, false)
BOOL_KEY(Filtering, NeverAutoSendErrorMessageAndComplain, false)
BOOL_KEY(Filtering, ShowKillAnyway, false)

bool TSettings::GetFilterTypeActive(int n) const { return ReadBool(Filtering, Indexed("FilterTypeActive", n), true); }

void TSettings::SetFilterTypeActive(int n, bool value) { WriteBool(Filtering, Indexed("FilterTypeActive", n), value); }

// The two bit masks that follow are read as codes as well. Clamping a stray 32 would give 31,
// which sets every recipient's bit; as a code it gives the default.
CODE_KEY(int8_t, Filtering, DefaultFilterActionType, 3, 0, 6)
CODE_KEY(uint16_t, Filtering, DefaultComplainToActionExtInfo, 12, 0, AllRecipientBits)
CODE_KEY(uint16_t, Filtering, DefaultSendErrorMessageToActionExtInfo, 2, 0, AllRecipientBits)

int32_t TSettings::GetDefaultLookInConditionExtInfo() const {
    // A mask of no header, or with bits of none, is no mask: the default serves.
    const int32_t mask = ReadInt(Filtering, "DefaultLookInConditionExtInfo", 164);
    // Clamping would be wrong here too: 0 would become 1 and 1024 would become 1023, masks that
    // nobody chose. Both read as 164.
    return mask >= 1 && mask <= AllLookInBits ? mask : 164;
}

// Messages
BOOL_KEY(Messages, AutoMarkAsRead, true)
INT_KEY(Messages, AutoMarkAsReadAfterSeconds, 5, 1, MaxSeconds)
BOOL_KEY(Messages, SaveACopyOfKilledMessages, true)
BOOL_KEY(Messages, ShowWarningBeforeReportSpam, true)
CODE_KEY(int8_t, Messages, ShowInboxRecentMessagesType, 0, 0, 2)
U16_KEY(Messages, ShowInboxRecentLastDays, 1, 1, MaxDays)
CODE_KEY(int8_t, Messages, ShowKilledRecentMessagesType, 0, 0, 2)
U16_KEY(Messages, ShowKilledRecentLastDays, 1, 1, MaxDays)

// Proxy
BOOL_KEY(Proxy, UseProxy, false)
TEXT_KEY(Proxy, ProxyServer)
INT_KEY(Proxy, ProxyPort, 0, 0, 65535)
BOOL_KEY(Proxy, ProxyAuthentication, false)
TEXT_KEY(Proxy, ProxyUsername)
PASSWORD_KEY(Proxy, ProxyPassword)
CODE_KEY(int8_t, Proxy, MailProxyType, 0, 0, 3)
TEXT_KEY(Proxy, MailProxyServer)
INT_KEY(Proxy, MailProxyPort, 1080, 0, 65535)
BOOL_KEY(Proxy, MailProxyAuthentication, false)
TEXT_KEY(Proxy, MailProxyUsername)
PASSWORD_KEY(Proxy, MailProxyPassword)

// Sending
BOOL_KEY(Sending, UseSMTPRelayWhenForwardsMessage, false)
BOOL_KEY(Sending, UseSMTPRelayWhenReportsSpam, false)
BOOL_KEY(Sending, UseSMTPRelayWhenComplains, false)

// ---------------------------------------------------------------------------
// Starting with the desktop session

bool TSettings::IsLaunchOnStartup() const { return platform::AutostartEntryExists(AppInfo.ProductName); }

// This setting lives in the desktop's autostart entry and not in the INI file. A failure is
// therefore returned with a message for the user, and CheckWrite is not involved.
bool TSettings::SetLaunchOnStartup(bool on, std::string& failure) {
    std::string error;
    bool done = on ? platform::WriteAutostartEntry(AppInfo.ProductName, AppInfo.ProductName, AppInfo.ExePath, &error)
                   : platform::RemoveAutostartEntry(AppInfo.ProductName, &error);
    // Cleared on success, so that a text left in the caller's string from an earlier attempt is
    // not shown again.
    failure = done ? std::string()
                   : platform::FmtLoadStr(on ? sCannotStartWithSession : sCannotStopStartWithSession,
                                          {AppInfo.ProductName, error});
    return done;
}

}  // namespace records

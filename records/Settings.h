#pragma once
// The program settings: the INI file "Data/<executable name>.ini" under the
// program folder. A TSettings is a short-lived local object, built wherever a
// value is needed (on any thread): every getter reads the file at the call
// and returns the key's default when the key is missing or unreadable, every
// setter writes at once. Nothing is cached. Every number is read into its
// range (a value below it reads as the range's start, one above it as its
// end); the ranges stand with the keys in Settings.cpp.
//
// Stored forms: bool "1"/"0" (any non-zero integer reads true); integers in
// decimal (a "0x" prefix reads as hexadecimal); 8- and 16-bit keys store the
// low bits of what they are given; floating-point numbers in the C locale with
// a "." and the shortest text that reads back the same value; times of day as
// "hh:nn:ss" (24 hours); passwords scrambled, in hexadecimal.
//
// A write the file system refuses raises EIniFileException; deleting a key
// never raises.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "records/DataFileHeader.h"

namespace records {

// A settings write that failed; the message names the file.
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sections of the settings file.
extern const std::string SettingsSectionChecking;
extern const std::string SettingsSectionComplaints;
extern const std::string SettingsSectionDisplay;
extern const std::string SettingsSectionGeneral;
extern const std::string SettingsSectionFiltering;
extern const std::string SettingsSectionMessages;
extern const std::string SettingsSectionProxy;
extern const std::string SettingsSectionSending;
extern const std::string SettingsSectionFileInfo;

// Full path of the settings file: AppInfo.Folder + "Data/" + the
// executable's file name with its extension replaced by ".ini" (the product
// name when the executable's path is unknown).
std::string SettingsFileName();
// The folder of the complaint and error-message templates, with its "/".
std::string TemplatesFolder();

// The start's look at the settings file, before anything reads it. A file
// that exists but cannot be read (permissions, a folder in its place) raises
// EIniFileException naming it and why: the program cannot keep its settings
// and does not start. A damaged file (bytes that are no text, lines that are
// no section, key or comment, a cut last line) is copied aside first, then
// rewritten with every line that still reads, and the user told once. An
// empty file is damage only in a folder in use (ProgramFolderInUse).
void CheckSettingsFile();

// Puts the configured "ScrambleKey" into the scrambler. The start-up routine
// calls it before any password is read or written.
void ApplyScrambleKeySetting();

// The version of the settings file, kept as "FileInfo" / "Version" = "1.0";
// its check always passes.
class TSettingsFileHeader : public TFileHeader {
public:
    TSettingsFileHeader() : TFileHeader(1, 0) {}
    bool Check(TFileCheckResult& result) override;
    bool HasFileInfo(const platform::TIniFile& ini) const;
    // False when the file could not be written.
    [[nodiscard]] bool WriteVersion(platform::TIniFile& ini) const;
    std::string VersionText() const;
};

class TSettings {
public:
    // Writes "FileInfo" / "Version" when the file lacks the section (and so
    // raises EIniFileException when the file cannot be written).
    TSettings();
    virtual ~TSettings();
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    const std::string& FileName() const;

    // The message list's stored columns ("MessageViewColSortDirection<n>",
    // "MessageViewColWidth<n>") and the column sorted newest first until the
    // user picks one.
    static constexpr int MessageViewColumns = 9;
    static constexpr int MessageViewDefaultSortColumn = 7;

    // The writes of this object from BeginUpdate on go to the file at once
    // at EndUpdate (one replace in place of one per key); its reads see them
    // meanwhile. EndUpdate raises EIniFileException when the file cannot be
    // written. Writes not ended are dropped with the object.
    void BeginUpdate();
    void EndUpdate();

    // --- Checking ---
    bool GetSuspend() const;
    void SetSuspend(bool value);
    bool GetCheckAllOnStartup() const;
    void SetCheckAllOnStartup(bool value);
    bool GetTimeCheck() const;
    void SetTimeCheck(bool value);
    uint16_t GetIntervalMinutes() const;
    void SetIntervalMinutes(uint16_t value);
    bool GetCheckAtSpecifiedTime() const;
    void SetCheckAtSpecifiedTime(bool value);
    // "SpecifiedTime<n>", n = 1, 2, ...: MinDate when missing; storing
    // MinDate deletes the key.
    platform::TDateTime GetSpecifiedTime(int n) const;
    void SetSpecifiedTime(int n, platform::TDateTime value);
    // The whole list: "SpecifiedTime1" on up to the first missing key.
    std::vector<platform::TDateTime> GetSpecifiedTimes() const;
    // Replaces the list (MinDate entries are left out, so it has no gaps).
    void SetSpecifiedTimes(const std::vector<platform::TDateTime>& times);
    // Clamped to 1..100.
    uint16_t GetMaxCheckingThreadCount() const;
    void SetMaxCheckingThreadCount(uint16_t value);

    // --- Complaints: template paths ---
    // A stored bare file name lies in the templates folder; a path with a
    // "/" stands as stored; "" means no template. Setters store a path in the
    // templates folder as its bare file name.
    std::string GetDefaultSendErrorMessageFilePathName() const;
    void SetDefaultSendErrorMessageFilePathName(const std::string& value);
    std::string GetDefaultComplainToUserMessageFilePathName() const;
    void SetDefaultComplainToUserMessageFilePathName(const std::string& value);
    std::string GetDefaultComplainToAdminMessageFilePathName() const;
    void SetDefaultComplainToAdminMessageFilePathName(const std::string& value);

    // --- Display ---
    int8_t GetFontSize() const;
    void SetFontSize(int8_t value);
    int32_t GetMainFormLeft() const;
    void SetMainFormLeft(int32_t value);
    int32_t GetMainFormTop() const;
    void SetMainFormTop(int32_t value);
    int32_t GetMainFormWidth() const;
    void SetMainFormWidth(int32_t value);
    int32_t GetMainFormHeight() const;
    void SetMainFormHeight(int32_t value);
    int8_t GetMainFormWindowState() const;
    void SetMainFormWindowState(int8_t value);
    bool GetShowCheckStatus() const;
    void SetShowCheckStatus(bool value);
    int8_t GetShowEmailAddressItemType() const;
    void SetShowEmailAddressItemType(int8_t value);
    bool GetShowHints() const;
    void SetShowHints(bool value);
    bool GetShowPreview() const;
    void SetShowPreview(bool value);
    bool GetShowPreviewMessageDetails() const;
    void SetShowPreviewMessageDetails(bool value);
    bool GetHTMLShowAsFormattedMessageText() const;
    void SetHTMLShowAsFormattedMessageText(bool value);
    bool GetShowPreviewPaneCaption() const;
    void SetShowPreviewPaneCaption(bool value);
    bool GetShowStatusBar() const;
    void SetShowStatusBar(bool value);
    bool GetShowToolbar() const;
    void SetShowToolbar(bool value);
    bool GetShowToolbarCaptions() const;
    void SetShowToolbarCaptions(bool value);
    int32_t GetAccountViewWidth() const;
    void SetAccountViewWidth(int32_t value);
    // Clamped to 0.1..0.8.
    double GetCheckStatusPaneHeight() const;
    void SetCheckStatusPaneHeight(double value);
    // Clamped to 0.1..0.8.
    double GetPreviewPaneHeight() const;
    void SetPreviewPaneHeight(double value);
    int8_t GetMessageViewColToSort() const;
    void SetMessageViewColToSort(int8_t value);
    // Default 1 for the default sort column, else 0.
    int8_t GetMessageViewColSortDirection(int n) const;
    void SetMessageViewColSortDirection(int n, int8_t value);
    int32_t GetMessageViewColWidth(int n) const;
    void SetMessageViewColWidth(int n, int32_t value);
    int32_t GetFiltersFormWidth() const;
    void SetFiltersFormWidth(int32_t value);
    int32_t GetFiltersFormHeight() const;
    void SetFiltersFormHeight(int32_t value);
    int8_t GetFiltersFormWindowState() const;
    void SetFiltersFormWindowState(int8_t value);
    bool GetShowUserFilters() const;
    void SetShowUserFilters(bool value);
    bool GetShowSystemFilters() const;
    void SetShowSystemFilters(bool value);
    // The filters dialog's lists, by the name of their filter kind
    // ("<kind>FilterViewColToSort", "<kind>FilterViewColSortDirection<n>").
    int8_t GetFilterViewColToSort(const std::string& tab) const;
    void SetFilterViewColToSort(const std::string& tab, int8_t value);
    int8_t GetFilterViewColSortDirection(const std::string& tab, int n) const;
    void SetFilterViewColSortDirection(const std::string& tab, int n, int8_t value);
    int32_t GetFriendsFormWidth() const;
    void SetFriendsFormWidth(int32_t value);
    int32_t GetFriendsFormHeight() const;
    void SetFriendsFormHeight(int32_t value);
    int8_t GetFriendsFormWindowState() const;
    void SetFriendsFormWindowState(int8_t value);
    int8_t GetFriendViewColToSort() const;
    void SetFriendViewColToSort(int8_t value);
    int8_t GetFriendViewColSortDirection(int n) const;
    void SetFriendViewColSortDirection(int n, int8_t value);
    bool GetPopupMessageBoxWhenNewMailComes() const;
    void SetPopupMessageBoxWhenNewMailComes(bool value);
    bool GetNewMailPromptWindowAutoClose() const;
    void SetNewMailPromptWindowAutoClose(bool value);
    // Seconds; a full 32-bit value so that the dialogs' 1..86400 fits.
    int32_t GetNewMailPromptWindowAutoCloseSeconds() const;
    void SetNewMailPromptWindowAutoCloseSeconds(int32_t value);
    bool GetNewMailPromptWindowStayOnTop() const;
    void SetNewMailPromptWindowStayOnTop(bool value);
    int8_t GetNewMailPromptWindowPositionType() const;
    void SetNewMailPromptWindowPositionType(int8_t value);
    int8_t GetTrayIconReportNewMailType() const;
    void SetTrayIconReportNewMailType(int8_t value);
    // Clamped to 5..100.
    uint16_t GetMaxOpenedInboxFileCount() const;
    void SetMaxOpenedInboxFileCount(uint16_t value);

    // --- General ---
    bool GetAutoCheckForSoftUpdates() const;
    void SetAutoCheckForSoftUpdates(bool value);
    bool GetEnableSounds() const;
    void SetEnableSounds(bool value);
    bool GetMinimizeOnStartup() const;
    void SetMinimizeOnStartup(bool value);
    int32_t GetShowFolderOnStartup() const;
    void SetShowFolderOnStartup(int32_t value);
    double GetRequireCompressingRatio() const;
    void SetRequireCompressingRatio(double value);
    bool GetClearDeletedMessageOnExit() const;
    void SetClearDeletedMessageOnExit(bool value);
    bool GetClearKilledMessageOnExit() const;
    void SetClearKilledMessageOnExit(bool value);
    bool GetTroubleShootingLogToFile() const;
    void SetTroubleShootingLogToFile(bool value);
    // The key of the password scrambler (default DefaultScrambleKey). It
    // takes effect at the next start (ApplyScrambleKeySetting); passwords
    // stored with another key do not read back.
    int32_t GetScrambleKey() const;
    void SetScrambleKey(int32_t value);

    // --- Filtering ---
    bool GetAutoCheckForFilterUpdates() const;
    void SetAutoCheckForFilterUpdates(bool value);
    bool GetNeverAutoKillMessage() const;
    void SetNeverAutoKillMessage(bool value);
    bool GetNeverAutoSendErrorMessageAndComplain() const;
    void SetNeverAutoSendErrorMessageAndComplain(bool value);
    bool GetShowKillAnyway() const;
    void SetShowKillAnyway(bool value);
    // Filter category n (0..8) takes part in filtering.
    bool GetFilterTypeActive(int n) const;
    void SetFilterTypeActive(int n, bool value);
    int8_t GetDefaultFilterActionType() const;
    void SetDefaultFilterActionType(int8_t value);
    uint16_t GetDefaultComplainToActionExtInfo() const;
    void SetDefaultComplainToActionExtInfo(uint16_t value);
    uint16_t GetDefaultSendErrorMessageToActionExtInfo() const;
    void SetDefaultSendErrorMessageToActionExtInfo(uint16_t value);
    // Read only.
    int32_t GetDefaultLookInConditionExtInfo() const;

    // --- Messages ---
    bool GetAutoMarkAsRead() const;
    void SetAutoMarkAsRead(bool value);
    // Seconds; a full 32-bit value so that the dialogs' 1..86400 fits.
    int32_t GetAutoMarkAsReadAfterSeconds() const;
    void SetAutoMarkAsReadAfterSeconds(int32_t value);
    bool GetSaveACopyOfKilledMessages() const;
    void SetSaveACopyOfKilledMessages(bool value);
    bool GetShowWarningBeforeReportSpam() const;
    void SetShowWarningBeforeReportSpam(bool value);
    int8_t GetShowInboxRecentMessagesType() const;
    void SetShowInboxRecentMessagesType(int8_t value);
    uint16_t GetShowInboxRecentLastDays() const;
    void SetShowInboxRecentLastDays(uint16_t value);
    int8_t GetShowKilledRecentMessagesType() const;
    void SetShowKilledRecentMessagesType(int8_t value);
    uint16_t GetShowKilledRecentLastDays() const;
    void SetShowKilledRecentLastDays(uint16_t value);

    // --- Proxy ---
    bool GetUseProxy() const;
    void SetUseProxy(bool value);
    std::string GetProxyServer() const;
    void SetProxyServer(const std::string& value);
    int32_t GetProxyPort() const;
    void SetProxyPort(int32_t value);
    bool GetProxyAuthentication() const;
    void SetProxyAuthentication(bool value);
    std::string GetProxyUsername() const;
    void SetProxyUsername(const std::string& value);
    // Scrambled; "" when missing; storing "" deletes the key.
    std::string GetProxyPassword() const;
    void SetProxyPassword(const std::string& value);
    int8_t GetMailProxyType() const;
    void SetMailProxyType(int8_t value);
    std::string GetMailProxyServer() const;
    void SetMailProxyServer(const std::string& value);
    int32_t GetMailProxyPort() const;
    void SetMailProxyPort(int32_t value);
    bool GetMailProxyAuthentication() const;
    void SetMailProxyAuthentication(bool value);
    std::string GetMailProxyUsername() const;
    void SetMailProxyUsername(const std::string& value);
    // Scrambled; "" when missing; storing "" deletes the key.
    std::string GetMailProxyPassword() const;
    void SetMailProxyPassword(const std::string& value);

    // --- Sending ---
    bool GetUseSMTPRelayWhenForwardsMessage() const;
    void SetUseSMTPRelayWhenForwardsMessage(bool value);
    bool GetUseSMTPRelayWhenReportsSpam() const;
    void SetUseSMTPRelayWhenReportsSpam(bool value);
    bool GetUseSMTPRelayWhenComplains() const;
    void SetUseSMTPRelayWhenComplains(bool value);

    // --- Starting with the desktop session ---
    // True when the user's autostart entry for the program exists (and is
    // not hidden).
    bool IsLaunchOnStartup() const;
    // Writes or removes the autostart entry. False when it could not, with
    // the text the caller tells the user in `failure` (the entry's file and
    // the cause).
    [[nodiscard]] bool SetLaunchOnStartup(bool on, std::string& failure);

private:
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
    void WriteBool(const std::string& section, const std::string& key, bool value);
    int32_t ReadInt(const std::string& section, const std::string& key, int32_t fallback) const;
    // The same, raised to `low` or lowered to `high`.
    int32_t ReadIntIn(const std::string& section, const std::string& key, int32_t fallback, int32_t low,
                      int32_t high) const;
    // A code of the list low..high; one outside it reads as `fallback`.
    int32_t ReadCode(const std::string& section, const std::string& key, int32_t fallback, int32_t low,
                     int32_t high) const;
    void WriteInt(const std::string& section, const std::string& key, int32_t value);
    double ReadDouble(const std::string& section, const std::string& key, double fallback) const;
    void WriteDouble(const std::string& section, const std::string& key, double value);
    platform::TDateTime ReadTime(const std::string& section, const std::string& key,
                                 platform::TDateTime fallback) const;
    void WriteTime(const std::string& section, const std::string& key, platform::TDateTime value);
    std::string ReadText(const std::string& section, const std::string& key, const std::string& fallback) const;
    void WriteText(const std::string& section, const std::string& key, const std::string& value);
    std::string ReadTemplatePath(const std::string& key, const std::string& standardName) const;
    void WriteTemplatePath(const std::string& key, const std::string& path);
    void CheckWrite(bool written) const;

    std::unique_ptr<platform::TIniFile> ini_;
};

}  // namespace records

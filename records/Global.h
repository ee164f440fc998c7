#pragma once
// The program's own path, folder, names and version, the fixed file, folder
// and address names, and the lock of the record files.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/DateTime.h"
#include "platform/Locks.h"

namespace records {

// The running program: where it lives and what it is. Every data path is built
// from Folder, never from the current directory.
class TAppInfo {
public:
    TAppInfo() = default;
    // Fills the fields for the executable at that path; the folder is the
    // program folder of the layer (the executable's folder, or the override).
    explicit TAppInfo(const std::string& exePath);

    std::string ExePath;
    std::string Folder;  // with a trailing "/"
    std::string CompanyName;
    std::string ProductName;
    uint16_t MajorVersion = 0;
    uint16_t MinorVersion = 0;
    uint16_t ReleaseVersion = 0;
};

// The program's one TAppInfo, built from the executable's path at start-up.
extern TAppInfo AppInfo;
// Points AppInfo at another program folder (tests, and the start-up routine
// when the layer chose a folder of the user's).
void SetAppFolder(const std::string& folder);

// Folders below AppInfo.Folder.
extern const std::string DataFolderName;
extern const std::string MailFolderName;
extern const std::string AttachmentsFolderName;
extern const std::string ComplaintsFolderName;
extern const std::string SoundsFolderName;
extern const std::string UpdatesFolderName;

// File names.
extern const std::string AccountsFileName;
extern const std::string ProgramsFileName;
extern const std::string DefaultAccountPropertiesFileName;
extern const std::string InboxFilePrefix;
extern const std::string InboxFileExtension;
extern const std::string UidlFilePrefix;
extern const std::string UidlFileExtension;
extern const std::string FiltersFileName;
extern const std::string UserFiltersFileName;
extern const std::string FiltersBackupFileName;
extern const std::string FriendsBackupFileName;
extern const std::string CountriesFileName;
extern const std::string HtmlFormatMailFileName;
extern const std::string TemplateFileExtension;
extern const std::string TroubleShootingLogFileName;
extern const std::string InstanceLockFileName;
extern const std::string FiltersDllFileName;
extern const std::string StandardErrorMessageFileName;
extern const std::string StandardUserComplaintFileName;
extern const std::string StandardAdminComplaintFileName;
extern const std::string FaqPageName;

// Addresses of the product.
extern const std::string ProductSiteUrl;
extern const std::string MakerSiteUrl;
extern const std::string FaqUrl;
extern const std::string LatestUpdatesInfoUrl;
extern const std::string SoftUpdatesInfoUrl;
extern const std::string FiltersDllUpdatesInfoUrl;
extern const std::string UpdatesBaseUrl;
extern const std::string FiltersDllUrl;
extern const std::string SupportAddress;
extern const std::string ReportSpamAddress;

constexpr platform::TDateTime MinDate = platform::kMinDate;  // 0001-01-01: no date
constexpr platform::TDateTime MaxDate = platform::kMaxDate;  // 9999-12-31

// A critical section that the thread holding it may enter again, counted
// with the program's other locks (platform/Locks.h). No box shows on the
// main thread while it holds one: the record files' boxes wait for the event
// loop (ShowWhenUnlocked, records/DataFile.h).
class TLock {
public:
    void Enter() { mutex_.lock(); }
    // Enter when no other thread holds the lock; false (not entered) else.
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }
    // For std::lock_guard / std::scoped_lock / checking::WhenFreeOnMainThread.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    platform::TRecursiveMutex mutex_;
};

}  // namespace records

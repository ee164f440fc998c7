/*
 * Defines the program-wide application details and the names of folders, files and web addresses.
 * AppInfo is filled during static initialisation, before main runs, and SetAppFolder can replace
 * its folder later. Folder names end in "/" so that a full path is a plain concatenation, such as
 * AppInfo.Folder + DataFolderName + a file name.
 */
#include "records/Global.h"

#include "platform/ProgramFolder.h"

namespace records {

TAppInfo::TAppInfo(const std::string& exePath) : ExePath(exePath) {
    // The folder comes from the platform layer and is not cut from exePath.
    Folder = platform::ProgramFolder();
    platform::TVersionInfo v = platform::BuildVersionInfo();
    CompanyName = v.companyName;
    ProductName = v.productName;
    MajorVersion = v.major;
    MinorVersion = v.minor;
    ReleaseVersion = v.release;
}

// Built before the strings below, since objects in one source file are initialised in order of
// definition. The constructor must therefore not use those names.
TAppInfo AppInfo(platform::ExecutablePath());

void SetAppFolder(const std::string& folder) {
    // "/opt/app" becomes "/opt/app/". An empty folder stays empty, because adding the slash would
    // turn it into the root.
    AppInfo.Folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

const std::string DataFolderName = "Data/";
// The nested folders repeat "Data/", so they are appended to the program folder and not to
// DataFolderName.
const std::string MailFolderName = "Data/Mail/";
const std::string AttachmentsFolderName = "Data/Mail/Attachments/";
const std::string ComplaintsFolderName = "Data/Complaints/";
const std::string SoundsFolderName = "Sounds/";
const std::string UpdatesFolderName = "Updates/";

const std::string AccountsFileName = "Accounts.dat";
const std::string ProgramsFileName = "Programs.dat";
const std::string DefaultAccountPropertiesFileName = "DefaultAccountProperties.dat";
const std::string InboxFilePrefix = "Inbox";
const std::string InboxFileExtension = ".dat";
const std::string UidlFilePrefix = "Uidl";
const std::string UidlFileExtension = ".dat";
const std::string FiltersFileName = "Filters.dat";
const std::string UserFiltersFileName = "Filters.usr";
const std::string FiltersBackupFileName = "Filters.bak";
const std::string FriendsBackupFileName = "Friends.bak";
const std::string CountriesFileName = "Countries.dat";
const std::string HtmlFormatMailFileName = "HtmlFormatMail.txt";
const std::string TemplateFileExtension = ".txt";
const std::string TroubleShootingLogFileName = "TroubleShooting.log";
const std::string InstanceLockFileName = "Mailkeep.lock";
// The plug-in library in the program folder.
const std::string FiltersDllFileName = "Filters.so";
const std::string StandardErrorMessageFileName = "Standard error message.txt";
const std::string StandardUserComplaintFileName = "Standard user complaint.txt";
const std::string StandardAdminComplaintFileName = "Standard administrator complaint.txt";
const std::string FaqPageName = "faq.htm";

// The product's addresses live under a reserved example domain until the
// product has a site of its own.
const std::string ProductSiteUrl = "https://www.mailkeep.example/";
// Written out separately, so a change to ProductSiteUrl does not reach it.
const std::string MakerSiteUrl = "https://www.mailkeep.example/";
// Joined at start-up, so ProductSiteUrl and FaqPageName must stay defined above this line.
const std::string FaqUrl = ProductSiteUrl + FaqPageName;
const std::string LatestUpdatesInfoUrl = ProductSiteUrl + "update/luinfo.txt";
const std::string SoftUpdatesInfoUrl = ProductSiteUrl + "update/suinfo.txt";
const std::string FiltersDllUpdatesInfoUrl = ProductSiteUrl + "update/fduinfo.txt";
// The addresses around this one spell out "update/" themselves, so moving the update folder means
// changing them too.
const std::string UpdatesBaseUrl = ProductSiteUrl + "update/";
const std::string FiltersDllUrl = ProductSiteUrl + "update/filtersdll.dat";
const std::string SupportAddress = "support@mailkeep.example";
const std::string ReportSpamAddress = "spam-report@mailkeep.example";

}  // namespace records

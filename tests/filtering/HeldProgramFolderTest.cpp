// The program's own places in the program folder go through the folder as
// held, whatever becomes of its name (the layer's table of changes): the
// plug-in that is loaded, the plug-in the probe checks, the attachment a
// cleared record takes with it. What is at the name afterwards stays byte
// for byte as put there. The table runs twice: with the program folder named
// plainly, and named through a link (a start that does not resolve links).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "FilterEngineTestSupport.h"
#include "HeldFolderChanges.h"
#include "TempFolder.h"
#include "filtering/FiltersDllCheck.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

namespace fs = std::filesystem;
using filtering::GetFiltersDllProxy;
using filtering::InstalledFiltersDllVersion;
using filtering::ProbeFiltersDll;
using filtering::ReleaseFiltersDllProxy;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using records::AppInfo;
using records::FiltersDllFileName;
using records::UpdatesFolderName;
using testsupport::ReadWholeFile;

namespace {

constexpr uint32_t kBuiltVersion = 2004050601u;
constexpr uint32_t kNextVersion = 2026121407u;

// Everything below the folder, links not followed, each entry with "dir",
// "link -> target" or its size and a hash of its bytes.
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> entries;
    if (!fs::exists(fs::symlink_status(folder))) return entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink()) {
            entries[name] = "link -> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[name] = "dir";
        } else {
            const std::string bytes = ReadWholeFile(it->path());
            entries[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return entries;
}

// A program folder "<root>P" (or "<root>Link/P", Link leading to "Real"),
// held and its data folder locked as the start does; all put back at the end.
class HeldProgramFolder {
public:
    explicit HeldProgramFolder(bool throughLink) : savedFolder_(AppInfo.Folder), savedExe_(AppInfo.ExePath) {
        if (throughLink) {
            fs::create_directory(root_ / "Real");
            fs::create_directory_symlink("Real", root_ / "Link");
        }
        folder_ = root_ / (throughLink ? "Link/P" : "P");
        fs::create_directory(folder_);
        records::SetAppFolder(folder_ + "/");
        AppInfo.ExePath = folder_ + "/Mailkeep";
        records::CreateDataFolders();
        records::HoldProgramFolder();
        locked_ = records::InstanceMutexHandle().Acquire(records::InstanceLockFile(AppInfo.Folder));
        records::HoldDataFolder();
    }
    ~HeldProgramFolder() {
        ReleaseFiltersDllProxy();
        records::ReleaseInstanceMutex();
        records::SetAppFolder(savedFolder_);
        AppInfo.ExePath = savedExe_;
    }
    bool Locked() const { return locked_; }
    // Without a trailing "/".
    const std::string& Folder() const { return folder_; }

private:
    testsupport::TempFolder root_;
    std::string folder_;
    std::string savedFolder_, savedExe_;
    bool locked_ = false;
};

void AddKilledWithAttachment(const std::string& uidl, const std::string& attachment) {
    TInboxFile inbox(1);
    TMessageRecord r;
    r.SetUidl(uidl);
    r.SetStatus(filtering::MessageStatusKilled);
    r.downloadTime = 1000;
    r.SetHeaderText("Subject: " + uidl);
    r.AddPart({0, 0, "", "body of " + uidl});
    r.AddAttachment({0, 0, "Content-Type: application/octet-stream", attachment});
    ASSERT_TRUE(inbox.Append(r));
}

}  // namespace

TEST(HeldProgramFolder, ThePlugInTheProbeAndTheAttachmentsAreTheHeldOnes) {
    for (const bool throughLink : {false, true}) {
        for (const auto& c : testsupport::HeldFolderChanges()) {
            SCOPED_TRACE(std::string(c.what) + (throughLink ? ", named through a link" : ""));
            HeldProgramFolder program(throughLink);
            ASSERT_TRUE(program.Locked());
            const std::string n = AppInfo.Folder;
            const std::string installed = n + FiltersDllFileName;
            const std::string waiting = n + UpdatesFolderName + FiltersDllFileName;
            const std::string attachments = TInboxFile::AttachmentFolder(1);
            ASSERT_TRUE(platform::ForceDirectories(n + UpdatesFolderName));
            ASSERT_TRUE(platform::ForceDirectories(attachments));
            ASSERT_TRUE(platform::CopyFileReplacing(filtertest::BuiltFiltersLibrary(), installed));
            ASSERT_TRUE(platform::CopyFileReplacing(MAILKEEP_NEXT_FILTERS_LIBRARY, waiting));
            ASSERT_TRUE(platform::WriteFileReplacing(attachments + "killed.bin", "held"));
            AddKilledWithAttachment("killed", attachments + "killed.bin");

            const std::string changed = c.change(program.Folder());
            const bool live = !changed.empty();
            // Left alone, the name is the folder held: nothing else is there.
            const bool elsewhere = !live || !fs::equivalent(program.Folder(), changed);
            // At the name: the other build as the plug-in, one without a
            // version entry waiting, and an attachment of the same name.
            if (elsewhere && fs::is_directory(program.Folder() + "/Data/Mail")) {
                fs::create_directories(program.Folder() + "/Updates");
                fs::create_directories(attachments);
                fs::copy_file(MAILKEEP_NEXT_FILTERS_LIBRARY, installed, fs::copy_options::overwrite_existing);
                fs::copy_file(std::string(MAILKEEP_ODD_FILTERS_DIR) + "/odd-7/" + FiltersDllFileName, waiting,
                              fs::copy_options::overwrite_existing);
                testsupport::WriteWholeFile(attachments + "killed.bin", "at the name");
            }
            const auto atTheName = Tree(program.Folder());

            EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), live ? kBuiltVersion : 0u) << "the plug-in loaded";
            EXPECT_EQ(InstalledFiltersDllVersion(), live ? kBuiltVersion : 0u) << "the installed plug-in probed";
            const filtering::TFiltersDllCheck check = ProbeFiltersDll(waiting);
            EXPECT_EQ(check.Ok, live) << check.Fault;
            EXPECT_EQ(check.Version, live ? kNextVersion : 0u) << "the waiting plug-in probed";
            if (live) {
                TInboxFile inbox(1);
                EXPECT_TRUE(inbox.ClearFolder(filtering::MessageStatusKilled));
                EXPECT_FALSE(fs::exists(changed + "/Data/Mail/Attachments/1/killed.bin")) << "the held attachment";
            }
            if (elsewhere) {
                EXPECT_EQ(Tree(program.Folder()), atTheName) << "what is at the name";
            }
        }
    }
}

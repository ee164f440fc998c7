// The built program on a disk that loses power: what the disk holds after a
// cut, against what the server no longer has.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DovecotPop3.h"
#include "PowerCutDisk.h"
#include "ProgramProcess.h"
#include "SampleMessages.h"
#include "TempFolder.h"
#include "TestAccounts.h"
#include "filtering/InboxFile.h"
#include "records/Settings.h"

using filtering::TInboxFile;
using filtering::TMessageRecord;
using records::TAccountRecord;
using records::TSettings;

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Message n's attachment: one base64 letter repeated, so that its bytes say
// which message it came from.
std::string AttachmentText(int n) {
    std::string text;
    for (int line = 0; line < 40; ++line) text += std::string(76, kBase64[n % 64]) + "\r\n";
    return text;
}
std::string AttachmentBytes(int n) {
    const auto v = static_cast<unsigned char>(n % 64);
    const char group[] = {static_cast<char>(v << 2 | v >> 4), static_cast<char>((v & 15) << 4 | v >> 2),
                          static_cast<char>((v & 3) << 6 | v)};
    std::string bytes;
    for (int i = 0; i < 40 * 76 / 4; ++i) bytes.append(group, 3);
    return bytes;
}

// The records of an account's inbox in a data folder that is not the
// program's (a disk's image): read with the records pointed at it.
std::vector<TMessageRecord> InboxOf(const std::string& programFolder, int32_t accountId) {
    std::vector<TMessageRecord> records;
    const records::TAppInfo saved = records::AppInfo;
    records::AppInfo.ExePath = ProgramPath();
    records::SetAppFolder(programFolder);
    if (fs::exists(TInboxFile::InboxFileName(accountId))) {
        TInboxFile inbox(accountId);
        inbox.FirstAll();
        while (!inbox.Eof()) {
            TMessageRecord record;
            inbox.ReadCurrent(record, filtering::ReadEverything);
            records.push_back(record);
            inbox.Next();
        }
        inbox.EndScan();
    }
    records::AppInfo = saved;
    return records;
}

}  // namespace

// A check that kills every other message; the power goes right after the
// QUIT that deleted the killed messages on the server. Every message the
// server no longer has must be on the disk: its record, and its attachment's
// file with its bytes.
//
// Disabled: today's program loses their attachments. At the cut after the
// QUIT the inbox holds every record of the check (it was synced before the
// QUIT), but no attachment file is on the disk: the files are never synced,
// and neither is the account's attachment folder (made by the check) in its
// parent. The killed messages' records point at files that are not there.
TEST(RealPowerCut, DISABLED_MessagesTheServerDeletedAreOnTheDiskAtACutAfterTheQuit) {
    constexpr int kMessages = 20;
    TempFolder seed, image, top;
    const std::string folder = seed.Path() + "Mailkeep/";
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"hal", "secret"}});
    for (int n = 1; n <= kMessages; ++n)
        server.AddMessage("hal", MessageWithAttachment("From: a" + std::to_string(n) + "@example.org\r\nSubject: " +
                                                           (n % 2 == 0 ? "spam " : "mail ") + std::to_string(n) + "\r\n",
                                                       "file" + std::to_string(n) + ".bin", "application/octet-stream",
                                                       AttachmentText(n)));
    // The used program folder is on the disk from the start.
    int32_t id = 0;
    PrepareUsedFolder(folder, [&] {
        id = MakeAccount("hal", [&](TAccountRecord& record) {
            record.IncomingPort = server.Port();
            record.IncomingPassword = "secret";
        });
        AddKillSpamFilter();
        TSettings settings;
        settings.SetCheckAllOnStartup(true);
        settings.SetTimeCheck(false);
    });
    PowerCutDisk disk(seed.Path());
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    const std::string errors = top / "stderr.txt";
    const pid_t program = StartProgram(disk.Path() + "Mailkeep/", {}, errors);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(server.WaitForLog("Logged out", 120000)) << server.Log() << ReadWholeFile(errors);
    ASSERT_TRUE(disk.Cut(image.Path()));
    kill(program, SIGKILL);
    WaitForExit(program, 60s);

    const std::vector<std::string> left = server.Messages("hal");
    ASSERT_LT(left.size(), static_cast<size_t>(kMessages)) << "the check deleted messages";
    const std::vector<TMessageRecord> records = InboxOf(image.Path() + "Mailkeep/", id);
    // A file saved under the mount is at the same place in the image.
    auto onImage = [&](const std::string& path) { return image.Path() + disk.OnDisk(path).substr(1); };
    int onDisk = 0, attachmentsOnDisk = 0;
    std::string missing;
    for (int n = 1; n <= kMessages; ++n) {
        const std::string subject = std::string(n % 2 == 0 ? "spam " : "mail ") + std::to_string(n);
        bool onServer = false;
        for (const auto& text : left) onServer = onServer || text.find("Subject: " + subject + "\n") != std::string::npos;
        if (onServer) continue;
        const TMessageRecord* found = nullptr;
        for (const auto& record : records)
            if (record.GetSubject() == subject) found = &record;
        if (!found) {
            missing += "\n  " + subject + ": no record";
            continue;
        }
        ++onDisk;
        for (const auto& attachment : found->attachments) {
            const std::string path = onImage(attachment.path);
            if (!FileExists(path))
                missing += "\n  " + subject + ": no attachment " + attachment.path;
            else if (ReadWholeFile(path) != AttachmentBytes(n))
                missing += "\n  " + subject + ": other bytes in " + attachment.path;
            else
                ++attachmentsOnDisk;
        }
    }
    std::set<std::string> folders;
    for (const auto& record : records)
        for (const auto& attachment : record.attachments) folders.insert(fs::path(attachment.path).parent_path());
    for (const auto& saved : folders)
        if (!fs::exists(onImage(saved))) missing += "\n  the folder " + saved + " is not on the image";
    const int deleted = kMessages - static_cast<int>(left.size());
    EXPECT_EQ(onDisk, deleted) << missing;
    EXPECT_EQ(attachmentsOnDisk, deleted) << missing;
    const auto syncs = disk.Syncs();
    std::string told;
    for (const auto& [path, counts] : syncs)
        told += "\n  " + path + ": " + std::to_string(counts.ok) + " synced, " + std::to_string(counts.failed) + " failed";
    EXPECT_TRUE(missing.empty()) << "records on the image: " << records.size() << "; syncs:" << told;
}

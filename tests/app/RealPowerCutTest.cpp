// The built program on a disk that loses power: what the disk holds after a
// cut, against what the server no longer has, and what the program makes of
// it at its next start.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DovecotPop3.h"
#include "FolderSnapshot.h"
#include "GatedPop3.h"
#include "PowerCutDisk.h"
#include "ProgramProcess.h"
#include "SampleMessages.h"
#include "TempFolder.h"
#include "TestAccounts.h"
#include "app/models/FolderKinds.h"
#include "app/models/MessageListModel.h"
#include "filtering/InboxFile.h"
#include "records/Settings.h"
#include "records/UidlFile.h"

using app::models::TMessageListModel;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using records::TAccountRecord;
using records::TSettings;

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Message n: a spam when n is even (the filter kills it), with an attachment
// of `lines` lines of one base64 letter, so that its bytes say which message
// it came from.
std::string SubjectOf(int n) { return std::string(n % 2 == 0 ? "spam " : "mail ") + std::to_string(n); }
std::string AttachmentText(int n, int lines) {
    std::string text;
    for (int line = 0; line < lines; ++line) text += std::string(76, kBase64[n % 64]) + "\r\n";
    return text;
}
std::string AttachmentBytes(int n, int lines) {
    const auto v = static_cast<unsigned char>(n % 64);
    const char group[] = {static_cast<char>(v << 2 | v >> 4), static_cast<char>((v & 15) << 4 | v >> 2),
                          static_cast<char>((v & 3) << 6 | v)};
    std::string bytes;
    for (int i = 0; i < lines * 76 / 4; ++i) bytes.append(group, 3);
    return bytes;
}

// The number of the message whose subject this is; 0 for none.
int NumberOf(const std::string& subject, int count) {
    for (int n = 1; n <= count; ++n)
        if (subject == SubjectOf(n)) return n;
    return 0;
}

// The messages of a test: `count` of them, their attachments `lines` long,
// each with a header line of `filler` more bytes (its record is longer).
struct TMailbox {
    int count;
    int lines;
    int filler = 0;
};

void AddMessages(DovecotPop3& server, const TMailbox& box) {
    const std::string filler = box.filler > 0 ? "X-Filler: " + std::string(box.filler, 'f') + "\r\n" : "";
    for (int n = 1; n <= box.count; ++n)
        server.AddMessage("hal", MessageWithAttachment("From: a" + std::to_string(n) + "@example.org\r\nSubject: " +
                                                           SubjectOf(n) + "\r\n" + filler,
                                                       "file" + std::to_string(n) + ".bin", "application/octet-stream",
                                                       AttachmentText(n, box.lines)));
}

// Runs `work` with the records pointed at a program folder that is not the
// test's own (a seed, or a disk's image).
void InFolder(const std::string& programFolder, const std::function<void()>& work) {
    const records::TAppInfo saved = records::AppInfo;
    records::AppInfo.ExePath = ProgramPath();
    records::SetAppFolder(programFolder);
    work();
    records::AppInfo = saved;
}

// A used program folder whose account "hal" (on the port) is checked at the
// start, its spams killed. With mailFiles, its inbox and UIDL store are made
// too (empty), so that a disk seeded from it has their names from the start.
int32_t PrepareChecking(const std::string& folder, int port, bool mailFiles) {
    int32_t id = 0;
    PrepareUsedFolder(folder, [&] {
        id = MakeAccount("hal", [&](TAccountRecord& record) {
            record.IncomingPort = port;
            record.IncomingPassword = "secret";
        });
        AddKillSpamFilter();
        TSettings settings;
        settings.SetCheckAllOnStartup(true);
        settings.SetTimeCheck(false);
        if (mailFiles) {
            { TInboxFile inbox(id); }
            { records::TUidlFile uidls(id); }
        }
    });
    return id;
}

// The user turns the check at the start off (or on).
void SetStartUpCheck(const std::string& programFolder, bool on) {
    InFolder(programFolder, [&] { TSettings().SetCheckAllOnStartup(on); });
}

std::vector<TMessageRecord> InboxOf(const std::string& programFolder, int32_t accountId) {
    std::vector<TMessageRecord> records;
    InFolder(programFolder, [&] {
        if (!fs::exists(TInboxFile::InboxFileName(accountId))) return;
        TInboxFile inbox(accountId);
        inbox.FirstAll();
        while (!inbox.Eof()) {
            TMessageRecord record;
            inbox.ReadCurrent(record, filtering::ReadEverything);
            records.push_back(record);
            inbox.Next();
        }
        inbox.EndScan();
    });
    return records;
}

// The message numbers the server still holds.
std::set<int> LeftOnServer(const DovecotPop3& server, const TMailbox& box) {
    std::set<int> left;
    const std::vector<std::string> texts = server.Messages("hal");
    for (int n = 1; n <= box.count; ++n)
        for (const auto& text : texts)
            if (text.find("Subject: " + SubjectOf(n) + "\n") != std::string::npos) left.insert(n);
    return left;
}

// Where a path under the mount is in the disk's image (a path elsewhere is
// where it is).
std::string OnImage(const PowerCutDisk& disk, const std::string& image, const std::string& path) {
    if (path.rfind(disk.Path(), 0) != 0) return path;
    return image + disk.OnDisk(path).substr(1);
}

// What the image lacks of the messages the server no longer has: the record
// of each, whole, and its attachment's file with its bytes (in a folder
// that is there). Empty when nothing.
std::string MissingOfDeleted(const std::set<int>& left, const TMailbox& box, const std::vector<TMessageRecord>& records,
                             const std::function<std::string(const std::string&)>& onImage) {
    std::string missing;
    for (int n = 1; n <= box.count; ++n) {
        if (left.count(n)) continue;
        const std::string subject = SubjectOf(n);
        const TMessageRecord* found = nullptr;
        for (const auto& record : records)
            if (record.GetSubject() == subject) found = &record;
        if (!found) {
            missing += "\n  " + subject + ": no record";
            continue;
        }
        if (found->attachments.size() != 1) missing += "\n  " + subject + ": not one attachment";
        for (const auto& attachment : found->attachments) {
            const std::string path = onImage(attachment.path);
            if (!fs::exists(fs::path(path).parent_path()))
                missing += "\n  " + subject + ": no folder " + fs::path(attachment.path).parent_path().string();
            else if (!FileExists(path))
                missing += "\n  " + subject + ": no attachment " + attachment.path;
            else if (ReadWholeFile(path) != AttachmentBytes(n, box.lines))
                missing += "\n  " + subject + ": other bytes in " + attachment.path;
        }
    }
    return missing;
}

// The syncs the disk saw, for a failure's message.
std::string SyncsOf(PowerCutDisk& disk) {
    std::string told;
    for (const auto& [path, counts] : disk.Syncs())
        told += "\n  " + path + ": " + std::to_string(counts.ok) + " synced, " + std::to_string(counts.failed) + " failed";
    return told;
}

// The copies of damaged files a start kept aside before repairing them.
std::vector<std::string> DamagedCopies(const std::string& folder) {
    std::vector<std::string> copies;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos)
            copies.push_back(entry.path().string());
    return copies;
}

// The program started on a folder, its standard error to a file; killed at
// the end of the scope if it still runs (a failed assertion leaves none).
class TProgram {
public:
    TProgram(const std::string& folder, const std::string& errors) : pid_(StartProgram(folder, {}, errors)) {}
    ~TProgram() {
        if (pid_ > 0) End(SIGKILL);
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;
    bool Started() const { return pid_ > 0; }
    bool Settled() const { return WaitUntilSettled(pid_, 120s); }
    // Sends the signal (SIGTERM: the session's end, which answers a box the
    // program waits in; SIGKILL: the power went) and waits: the exit code.
    int End(int signal) {
        kill(pid_, signal);
        const int code = WaitForExit(pid_, 90s);
        pid_ = -1;
        return code;
    }

private:
    pid_t pid_;
};

// Starts the program on the folder and ends it as the session ends, once it
// waits for the user: its exit code.
int StartAndEnd(const std::string& folder, const std::string& errors) {
    TProgram program(folder, errors);
    if (!program.Started()) return -1;
    EXPECT_TRUE(program.Settled()) << "the program waits for the user";
    return program.End(SIGTERM);
}

// Started on the disk, the program checks, and the power goes right after
// the QUIT of its check: the image must hold every message the server no
// longer has (MissingOfDeleted).
void CheckAndCutAfterTheQuit(PowerCutDisk& disk, const std::string& image, const DovecotPop3& server,
                             const TMailbox& box, int32_t id, const std::string& errors) {
    TProgram program(disk.Path() + "Mailkeep/", errors);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(server.WaitForLog("Logged out", 120000)) << server.Log() << ReadWholeFile(errors);
    ASSERT_TRUE(disk.Cut(image));
    program.End(SIGKILL);
    const std::set<int> left = LeftOnServer(server, box);
    ASSERT_LT(left.size(), static_cast<size_t>(box.count)) << "the check deleted messages";
    const std::vector<TMessageRecord> records = InboxOf(image + "Mailkeep/", id);
    EXPECT_EQ(MissingOfDeleted(left, box, records, [&](const std::string& path) { return OnImage(disk, image, path); }),
              "")
        << "records on the image: " << records.size() << "; syncs:" << SyncsOf(disk);
}

}  // namespace

// A check that kills every other message; the power goes right after the
// QUIT that deleted the killed messages on the server. Every message the
// server no longer has must be on the disk: its record, and its attachment's
// file with its bytes, in a folder whose name reached the disk too.
TEST(RealPowerCut, MessagesTheServerDeletedAreOnTheDiskAtACutAfterTheQuit) {
    const TMailbox box{20, 40};
    TempFolder seed, image, top;
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"hal", "secret"}});
    AddMessages(server, box);
    // The used program folder is on the disk from the start; the check makes
    // its mail files and its attachment folder.
    const int32_t id = PrepareChecking(seed.Path() + "Mailkeep/", server.Port(), false);
    PowerCutDisk disk(seed.Path());
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    CheckAndCutAfterTheQuit(disk, image.Path(), server, box, id, top / "stderr.txt");
}

// The inbox's sync before the check's QUIT fails (EIO): Linux drops the
// pages it could not write, though the cache still shows them, and a later
// sync succeeds without them. The program ends on the failure (one box,
// exit code 2) without the QUIT. The disk mended, the next start finds the
// inbox short of those records, and the one after checks and kills; the
// power goes right after that QUIT: every message the server no longer has
// is on the disk, with its attachment.
TEST(RealPowerCut, AFailedSyncIsNotTrustedByALaterCheck) {
    const TMailbox box{20, 10};
    TempFolder seed, image, top;
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"hal", "secret"}});
    AddMessages(server, box);
    std::string inboxName;
    // Held at its first fetch, once the start's own work on the files is done.
    GatedPop3 gate(server.Port(), 1);
    const int32_t id = PrepareChecking(seed.Path() + "Mailkeep/", gate.Port(), true);
    InFolder(seed.Path() + "Mailkeep/", [&] { inboxName = fs::path(TInboxFile::InboxFileName(id)).filename(); });
    PowerCutDisk disk(seed.Path());
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    const std::string folder = disk.Path() + "Mailkeep/";
    const std::string first = top / "first.txt";
    TProgram program(folder, first);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(gate.WaitUntilHeld(120s));
    ASSERT_TRUE(disk.FailSync("Mail/" + inboxName, EIO, 1));
    gate.Release();
    // The program waits in its box.
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(first).find("[error box]") != std::string::npos; }, 120s))
        << server.Log() << SyncsOf(disk);
    ASSERT_TRUE(program.Settled());
    EXPECT_EQ(program.End(SIGTERM), 2) << "the fatal end is a failed run";
    const std::string told = ReadWholeFile(first);
    EXPECT_EQ(Count(told, "[error box]"), 1u) << told;
    EXPECT_NE(told.find("Input/output error (what was written to the file '" + folder + "Data/Mail/" + inboxName +
                        "' could not be brought onto the disk)"),
              std::string::npos)
        << told;
    EXPECT_TRUE(server.WaitForLog("Disconnected", 120000)) << "the session ended";
    EXPECT_EQ(Count(server.Log(), "Logged out"), 0u) << "no QUIT: " << server.Log();
    ASSERT_EQ(LeftOnServer(server, box).size(), static_cast<size_t>(box.count));
    ASSERT_EQ(disk.Syncs(disk.OnDisk(folder + "Data/Mail/" + inboxName)).failed, 1) << SyncsOf(disk);

    // The disk mended, the next start reads the inbox as the disk holds it:
    // the records the failed sync lost are not there, and it says so (a copy
    // kept aside, the notice waiting for the user, whom the session's end
    // answers). No check runs before the user has seen it.
    ASSERT_TRUE(disk.ClearFailures());
    const std::string second = top / "second.txt";
    EXPECT_EQ(StartAndEnd(folder, second), 0) << ReadWholeFile(second);
    EXPECT_EQ(DamagedCopies(folder).size(), 1u);
    // Started again, the program checks and kills; the power goes right
    // after its QUIT.
    CheckAndCutAfterTheQuit(disk, image.Path(), server, box, id, top / "third.txt");
}

// The power goes between the QUIT that deleted the killed messages and the
// program's exit: while the program waits for the server's answer to the
// QUIT (the kill marks not written yet), and once the check has ended (the
// marks written and synced as it ended). Started again on the disk's image
// with no check, the program's inbox list (the main window's model, read
// from the files it left) shows none of those messages as inbox mail: each
// is listed as a pending kill, or (once the check has ended) is in the
// killed folder.
TEST(RealPowerCut, AfterACutBetweenTheQuitAndTheExitNoKilledMessageShowsAsInboxMail) {
    const TMailbox box{20, 10};
    const struct {
        const char* what;
        bool holdQuitAnswer;
    } cases[] = {{"the answer to the QUIT held", true}, {"the check ended", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder seed, image, top;
        DovecotPop3 server(std::vector<DovecotPop3::User>{{"hal", "secret"}});
        AddMessages(server, box);
        GatedPop3 gate(server.Port(), 0, 4, c.holdQuitAnswer);
        const int32_t id = PrepareChecking(seed.Path() + "Mailkeep/", gate.Port(), true);
        PowerCutDisk disk(seed.Path());
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        const std::string errors = top / "stderr.txt";
        TProgram program(disk.Path() + "Mailkeep/", errors);
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(server.WaitForLog("Logged out", 120000)) << server.Log() << ReadWholeFile(errors);
        if (c.holdQuitAnswer)
            ASSERT_TRUE(gate.Held());
        else
            ASSERT_TRUE(program.Settled());
        ASSERT_TRUE(disk.Cut(image.Path()));
        program.End(SIGKILL);
        gate.Release();
        const std::set<int> left = LeftOnServer(server, box);
        ASSERT_LT(left.size(), static_cast<size_t>(box.count)) << "the check deleted messages";

        const std::string restarted = image.Path() + "Mailkeep/";
        SetStartUpCheck(restarted, false);
        EXPECT_EQ(StartAndEnd(restarted, top / "restart.txt"), 0) << ReadWholeFile(top / "restart.txt");
        std::set<int> pending, killed;
        std::string shownAsMail;
        InFolder(restarted, [&] {
            TInboxFile inbox(id);
            TMessageRecord buffer;
            app::models::TMessageRowsRead read;
            app::models::ReadMessageRows(inbox, id, app::models::folders::SelectionOfKind(app::models::folders::fkInbox),
                                         buffer, read);
            TMessageListModel list;
            list.AppendRows(std::move(read.rows));
            for (int row = 0; row < list.rowCount(); ++row) {
                const int n = NumberOf(list.Row(row).Subject, box.count);
                if (left.count(n)) continue;
                const QModelIndex at = list.index(row, TMessageListModel::colSubject);
                if (list.data(at, TMessageListModel::rlKillPending).toBool())
                    pending.insert(n);
                else
                    shownAsMail += "\n  " + list.Row(row).Subject +
                                   (list.data(at, TMessageListModel::rlUnread).toBool() ? " (unread)" : "");
            }
            inbox.FirstAll();
            while (!inbox.Eof()) {
                inbox.ReadCurrent(buffer, filtering::ReadHeaderOnly);
                if (buffer.GetStatus() == filtering::MessageStatusKilled)
                    killed.insert(NumberOf(buffer.GetSubject(), box.count));
                inbox.Next();
            }
            inbox.EndScan();
        });
        EXPECT_EQ(shownAsMail, "") << "killed messages listed as inbox mail";
        for (int n = 1; n <= box.count; ++n) {
            if (left.count(n)) continue;
            EXPECT_EQ(pending.count(n) + killed.count(n), 1u) << SubjectOf(n);
            if (!c.holdQuitAnswer) {
                EXPECT_EQ(killed.count(n), 1u) << SubjectOf(n) << ": its kill mark on the disk";
            }
        }
    }
}

// The power goes after a first start, while it runs (pages torn) or once it
// has ended: a start on an empty program folder (it makes its files and
// waits in its first-use wizard), and one whose account's first check makes
// the mail files and the attachment folder. Started again on the disk's
// image, the program finds no file damaged: it keeps no damaged copy,
// repairs nothing and shows no error box.
TEST(RealPowerCut, ACutAfterAFirstStartLeavesNoFileOfItDamaged) {
    const TMailbox box{10, 10};
    const struct {
        const char* what;
        bool empty;
        bool ended;
    } cases[] = {{"an empty program folder, running", true, false},
                 {"an empty program folder, ended", true, true},
                 {"an account's first check, running", false, false},
                 {"an account's first check, ended", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder seed, image, top;
        DovecotPop3 server(std::vector<DovecotPop3::User>{{"hal", "secret"}});
        AddMessages(server, box);
        if (c.empty)
            fs::create_directory(seed / "Mailkeep");
        else
            PrepareChecking(seed.Path() + "Mailkeep/", server.Port(), false);
        PowerCutDisk disk(seed.Path());
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        const std::string errors = top / "stderr.txt";
        TProgram program(disk.Path() + "Mailkeep/", errors);
        ASSERT_TRUE(program.Started());
        if (!c.empty) {
            ASSERT_TRUE(server.WaitForLog("Logged out", 120000)) << server.Log() << ReadWholeFile(errors);
        }
        ASSERT_TRUE(program.Settled());
        if (c.ended) {
            EXPECT_EQ(program.End(SIGTERM), 0) << ReadWholeFile(errors);
        }
        const auto made = Snapshot(disk.Path() + "Mailkeep");
        ASSERT_TRUE(disk.Cut(image.Path(), !c.ended));
        if (!c.ended) program.End(SIGKILL);

        const std::string restarted = image.Path() + "Mailkeep/";
        if (!c.empty) SetStartUpCheck(restarted, false);
        const auto onImage = Snapshot(restarted);
        const std::string told = top / "restart.txt";
        EXPECT_EQ(StartAndEnd(restarted, told), 0) << ReadWholeFile(told);
        const std::vector<std::string> copies = DamagedCopies(restarted);
        std::string named;
        for (const auto& copy : copies) named += "\n  " + copy;
        EXPECT_TRUE(copies.empty()) << "kept as damaged:" << named << "\nthe image against the mount before the cut:"
                                    << Changed(made, onImage) << "\nsyncs:" << SyncsOf(disk);
        EXPECT_EQ(Count(ReadWholeFile(told), "[error box]"), 0u) << ReadWholeFile(told);
    }
}

// A check is held at its 51st of 60 fetches, the records of the first 50
// (over 100 KiB) handed to the system but not synced (no QUIT yet), and the
// power goes with each page written since the last sync torn: its first
// half reached the disk, records cut off at its middle and after it. The
// next start on the image keeps no record that is not whole, and its check
// fetches again what the cut dropped: every message has one record, whole
// and with its attachment, no more, and the spams are killed.
TEST(RealPowerCut, TornPagesLeaveNoFragmentOfARecord) {
    const TMailbox box{60, 3, 2000};
    TempFolder seed, image, top;
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"hal", "secret"}});
    AddMessages(server, box);
    GatedPop3 gate(server.Port(), 51);
    // Their names on the disk from the start: the cut tears their pages.
    const int32_t id = PrepareChecking(seed.Path() + "Mailkeep/", gate.Port(), true);
    PowerCutDisk disk(seed.Path());
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    const std::string errors = top / "stderr.txt";
    TProgram program(disk.Path() + "Mailkeep/", errors);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(gate.WaitUntilHeld(120s));
    // The 50 fetched are stored: the program waits for the server.
    ASSERT_TRUE(program.Settled());
    ASSERT_TRUE(disk.Cut(image.Path(), true));
    program.End(SIGKILL);
    gate.Release();
    ASSERT_EQ(LeftOnServer(server, box).size(), static_cast<size_t>(box.count)) << "no QUIT";

    // The next start finds the inbox not closed cleanly and checks it as the
    // image holds it; a repair is told in a notice that waits for the user
    // (the session's end answers it). Started again, the program checks.
    const std::string restarted = image.Path() + "Mailkeep/";
    const std::string first = top / "restart.txt";
    EXPECT_EQ(StartAndEnd(restarted, first), 0) << ReadWholeFile(first);
    const std::string told = top / "again.txt";
    TProgram again(restarted, told);
    ASSERT_TRUE(again.Started());
    ASSERT_TRUE(server.WaitForLog("Logged out", 120000)) << server.Log() << ReadWholeFile(told);
    ASSERT_TRUE(again.Settled());
    EXPECT_EQ(again.End(SIGTERM), 0) << ReadWholeFile(told);

    const std::set<int> left = LeftOnServer(server, box);
    const std::vector<TMessageRecord> records = InboxOf(restarted, id);
    EXPECT_LE(records.size(), static_cast<size_t>(box.count));
    std::map<int, int> held;
    std::string fragments;
    for (const auto& record : records) {
        const std::string subject = record.GetSubject();
        const int n = NumberOf(subject, box.count);
        if (n == 0 || record.uidl.empty() || record.GetFrom() != "a" + std::to_string(n) + "@example.org" ||
            record.GetHeaderValue("X-Filler") != std::string(box.filler, 'f')) {
            fragments += "\n  uidl \"" + record.uidl + "\", subject \"" + subject + "\": not as sent";
            continue;
        }
        ++held[n];
        if (record.attachments.size() != 1) {
            fragments += "\n  " + subject + ": not one attachment";
            continue;
        }
        const std::string attachment = OnImage(disk, image.Path(), record.attachments[0].path);
        if (!FileExists(attachment))
            fragments += "\n  " + subject + ": its attachment " + attachment + " is not there";
        else if (ReadWholeFile(attachment) != AttachmentBytes(n, box.lines))
            fragments += "\n  " + subject + ": its attachment " + attachment + " holds other bytes";
        if (!left.count(n) && record.GetStatus() != filtering::MessageStatusKilled)
            fragments += "\n  " + subject + ": gone from the server, not killed";
    }
    EXPECT_EQ(fragments, "");
    for (int n = 1; n <= box.count; ++n) EXPECT_EQ(held[n], 1) << SubjectOf(n);
    EXPECT_EQ(left.size(), static_cast<size_t>(box.count / 2)) << "the spams were killed";
}

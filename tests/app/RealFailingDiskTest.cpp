// The built program on a disk that fails under it: the kernel switches the
// data folder's file system read-only during a check, as it does on a disk
// error; a disk that fills; and a start on files a crash emptied.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "DovecotPop3.h"
#include "GatedPop3.h"
#include "ProgramProcess.h"
#include "SmallFileSystem.h"
#include "TempFolder.h"
#include "TestAccounts.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"
#include "records/UidlFile.h"

using records::TAccountRecord;
using records::TSettings;

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

// A third of the way through a 300-message check that kills every third
// message, the data folder's file system turns read-only. The check's kills
// were written but are not on the disk, and cannot get there: the server
// keeps every message. The program tells the cause in one box, naming the
// folder and the system's reason (the trouble-shooting log, which is on,
// no box about itself), and its exit code says that it failed.
TEST(RealFailingDisk, ADiskSwitchedReadOnlyEndsTheProgramOnceWithAFailedExit) {
    SmallFileSystem disk(SmallFileSystem::TKind::Ext4, 64 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    constexpr int kMessages = 300;
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"hal", "secret"}});
    for (int n = 1; n <= kMessages; ++n)
        server.AddMessage("hal", "From: a" + std::to_string(n) + "@example.org\r\nSubject: " +
                                     (n % 3 == 0 ? "spam " : "mail ") + std::to_string(n) + "\r\n\r\n" +
                                     std::string(2000, 'x') + "\r\n");
    TempFolder top;
    const std::string folder = disk.Path() + "Mailkeep";
    std::string inbox;
    // Held a third of the way through while the disk fails.
    GatedPop3 gate(server.Port(), 100);
    PrepareUsedFolder(folder + "/", [&] {
        const int32_t id = MakeAccount("hal", [&](TAccountRecord& record) {
            record.IncomingPort = gate.Port();
            record.IncomingPassword = "secret";
        });
        inbox = filtering::TInboxFile::InboxFileName(id);
        AddKillSpamFilter();
        TSettings settings;
        settings.SetCheckAllOnStartup(true);
        settings.SetTimeCheck(false);
        settings.SetTroubleShootingLogToFile(true);
    });
    const std::string errors = top / "stderr.txt";
    const pid_t program = StartProgram(folder + "/", {}, errors);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(gate.WaitUntilHeld(120s));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(inbox) && fs::file_size(inbox) > 30000; }, 120s));
    ASSERT_TRUE(disk.SwitchReadOnly());
    gate.Release();
    // The program met the failure and waits in its box.
    ASSERT_TRUE(WaitUntilSettled(program, 120s));
    ASSERT_TRUE(server.WaitForLog("Disconnected", 60000)) << "the check ended";
    kill(program, SIGTERM);
    EXPECT_EQ(WaitForExit(program, 90s), 2) << "the fatal end is a failed run";
    const std::string told = ReadWholeFile(errors);
    EXPECT_EQ(Count(told, "[error box]"), 1u) << told;
    const size_t box = told.find("[error box]");
    ASSERT_NE(box, std::string::npos) << told;
    const std::string line = told.substr(box, told.find('\n', box) - box);
    EXPECT_NE(line.find("Read-only file system"), std::string::npos) << line;
    EXPECT_NE(line.find(folder), std::string::npos) << line;
    EXPECT_EQ(line.find("TroubleShooting.log"), std::string::npos) << line;
    EXPECT_EQ(server.Messages("hal").size(), static_cast<size_t>(kMessages)) << "no kill committed";
}

namespace {

// A message with a text and an attachment of about `bytes` (in base64).
std::string WithAttachment(int n, size_t bytes) {
    std::string encoded;
    for (size_t line = 0; line < bytes / 78; ++line) encoded += std::string(76, 'Q') + "\r\n";
    return "From: a" + std::to_string(n) + "@example.org\r\nSubject: mail " + std::to_string(n) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
           "Content-Type: text/plain\r\n\r\nHello " +
           std::to_string(n) +
           "\r\n--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
           "filename=\"f.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           encoded + "--b--\r\n";
}

// Writes a file in the folder until its disk takes not one byte more.
void FillDisk(const std::string& folder) {
    const int fd = ::open((folder + "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(64 * 1024, 'f');
    for (size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    ::close(fd);
}

// What each POP3 session dovecot has logged the end of fetched, whole or
// its header and first lines ("top=N/bytes, retr=N/bytes").
std::vector<std::string> SessionRetrievals(const DovecotPop3& server) {
    std::vector<std::string> ends;
    const std::string log = server.Log();
    for (size_t at = log.find("top="); at != std::string::npos; at = log.find("top=", at + 1)) {
        const size_t retr = log.find("retr=", at);
        ends.push_back(log.substr(at, log.find_first_of(",\n", retr) - at));
    }
    return ends;
}
constexpr const char* kNothingFetched = "top=0/0, retr=0/0";

}  // namespace

// A disk that fills under a check every minute. The mail folder is a small
// tmpfs (the program folder, with its trouble-shooting log, has room). The
// first check stores until the disk is full and says once which file and
// why. The checks of the next ticks, the disk still full, fetch no message
// at all (dovecot logs no retrieval) and each says so once; once there is
// room again, the next tick stores the rest.
TEST(RealFailingDisk, AFullDiskIsNotFetchedForAgainAtEveryTick) {
    TempFolder top;
    const std::string folder = top / "Mailkeep";
    fs::create_directories(folder + "/Data/Mail");
    SmallFileSystem disk(SmallFileSystem::TKind::Tmpfs, 1024 * 1024, folder + "/Data/Mail");
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    constexpr int kMessages = 150;
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"hal", "secret"}});
    for (int n = 1; n <= kMessages; ++n) server.AddMessage("hal", WithAttachment(n, 20000));
    PrepareUsedFolder(folder + "/", [&] {
        MakeAccount("hal", [&](TAccountRecord& record) {
            record.IncomingPort = server.Port();
            record.IncomingPassword = "secret";
            // Whole messages, attachments and all.
            record.General.RetrieveMode = 3;
        });
        TSettings settings;
        settings.SetCheckAllOnStartup(true);
        settings.SetTimeCheck(true);
        settings.SetIntervalMinutes(1);
        settings.SetTroubleShootingLogToFile(true);
    });
    const std::string log = folder + "/TroubleShooting.log";
    const auto told = [&log](const std::string& what) { return Count(ReadWholeFile(log), what); };
    const auto sessions = [&server](size_t count) {
        return WaitUntil([&] { return SessionRetrievals(server).size() >= count; }, 120s);
    };
    const std::string errors = top / "stderr.txt";
    const pid_t program = StartProgram(folder + "/", {}, errors);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(sessions(1)) << server.Log();
    EXPECT_NE(SessionRetrievals(server)[0], kNothingFetched);
    ASSERT_TRUE(WaitUntil([&] { return told("No space left on device") >= 1; }, 120s)) << ReadWholeFile(log);
    EXPECT_EQ(told("Cannot write to file '" + folder + "/Data/Mail/"), 1u) << ReadWholeFile(log);
    // Still full: what the first check freed again (the files of the
    // messages it could not store) is taken too.
    FillDisk(disk.Path());
    for (size_t tick = 1; tick <= 2; ++tick) {
        SCOPED_TRACE(tick);
        ASSERT_TRUE(sessions(1 + tick)) << server.Log();
        EXPECT_EQ(SessionRetrievals(server)[tick], kNothingFetched) << server.Log();
        EXPECT_TRUE(WaitUntil([&] { return told("too little for the next message") >= tick; }, 120s));
        EXPECT_EQ(told("too little for the next message"), tick) << ReadWholeFile(log);
    }
    EXPECT_EQ(told("Cannot write to file"), 1u) << ReadWholeFile(log);
    // Room again: the next tick fetches and stores the rest.
    ASSERT_TRUE(disk.Resize(64 * 1024 * 1024));
    ASSERT_TRUE(sessions(4)) << server.Log();
    EXPECT_NE(SessionRetrievals(server)[3], kNothingFetched) << server.Log();
    EXPECT_EQ(told("too little for the next message"), 2u) << ReadWholeFile(log);
    EXPECT_EQ(told("Cannot write to file"), 1u) << ReadWholeFile(log);
    kill(program, SIGTERM);
    EXPECT_EQ(WaitForExit(program, 90s), 0) << ReadWholeFile(errors);
    EXPECT_EQ(server.Messages("hal").size(), static_cast<size_t>(kMessages)) << "nothing is killed";
}

// The program's end on a disk that fails: the settings it saves at its end
// cannot be written, on a full disk or on one the kernel switched read-only
// (where the end may meet the fatal error on its way out). The end names the
// file and the system's reason, and its exit code says that it failed,
// whatever started the end (here the session's).
TEST(RealFailingDisk, AnEndThatCannotSaveOnAFailingDiskSaysWhyAndFails) {
    struct TCase {
        const char* name;
        SmallFileSystem::TKind kind;
        const char* reason;
    };
    for (const TCase& c : {TCase{"full", SmallFileSystem::TKind::Tmpfs, "No space left on device"},
                           TCase{"read-only", SmallFileSystem::TKind::Ext4, "Read-only file system"}}) {
        SCOPED_TRACE(c.name);
        SmallFileSystem disk(c.kind, 16 * 1024 * 1024);
        if (!disk.Mounted()) {
            std::cerr << c.name << ": " << disk.Why() << "\n";
            continue;
        }
        TempFolder top;
        const std::string folder = disk.Path() + "Mailkeep";
        PrepareUsedFolder(folder + "/", [] {
            MakeAccount("hal");
            TSettings settings;
            settings.SetCheckAllOnStartup(false);
            settings.SetTimeCheck(false);
        });
        const std::string errors = top / "stderr.txt";
        const pid_t program = StartProgram(folder + "/", {}, errors);
        ASSERT_GT(program, 0);
        ASSERT_TRUE(WaitUntilSettled(program, 120s));
        if (c.kind == SmallFileSystem::TKind::Tmpfs)
            FillDisk(disk.Path());
        else
            ASSERT_TRUE(disk.SwitchReadOnly());
        kill(program, SIGTERM);
        EXPECT_EQ(WaitForExit(program, 90s), 2) << ReadWholeFile(errors);
        const std::string told = ReadWholeFile(errors);
        EXPECT_NE(told.find(folder + "/Data/Mailkeep.ini"), std::string::npos) << told;
        EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    }
}

// A start on a program folder whose files a crash emptied (written whole and
// renamed, their data never reached the disk): one box tells every file it
// repaired and where the damaged copy is, and that no account could be read.
// Mail files the program made and never filled (0 bytes) are not damaged:
// no box, no copy.
TEST(RealFailingDisk, AStartTellsEveryFileItRepairedInOneBox) {
    TempFolder top;
    const std::string folder = top / "Mailkeep";
    int32_t id = 0;
    PrepareUsedFolder(folder + "/", [&] {
        id = MakeAccount("hal");
        AddKillSpamFilter();
        TSettings settings;
        settings.SetCheckAllOnStartup(false);
        settings.SetTimeCheck(false);
    });
    // A first run makes every file of the program.
    pid_t program = StartProgram(folder + "/");
    ASSERT_GT(program, 0);
    ASSERT_TRUE(WaitUntilSettled(program, 120s));
    kill(program, SIGTERM);
    ASSERT_EQ(WaitForExit(program, 90s), 0);
    const auto damagedCopies = [&folder] {
        size_t n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            n += entry.path().filename().string().find(".damaged-") != std::string::npos;
        return n;
    };
    const auto startAndTell = [&](const std::string& name) {
        const std::string errors = top / (name + ".txt");
        program = StartProgram(folder + "/", {}, errors);
        EXPECT_GT(program, 0);
        EXPECT_TRUE(WaitUntilSettled(program, 120s));
        kill(program, SIGTERM);
        EXPECT_EQ(WaitForExit(program, 90s), 0);
        return ReadWholeFile(errors);
    };
    {
        SCOPED_TRACE("a new store of 0 bytes");
        std::string inbox, uidls;
        PrepareUsedFolder(folder + "/", [&] {
            inbox = filtering::TInboxFile::InboxFileName(id);
            uidls = records::GetUidlFileName(id);
        });
        fs::resize_file(inbox, 0);
        fs::resize_file(uidls, 0);
        const std::string told = startAndTell("new-stores");
        EXPECT_EQ(Count(told, "[warning box]"), 0u) << told;
        EXPECT_EQ(damagedCopies(), 0u);
        EXPECT_GT(fs::file_size(inbox), 0u) << "made whole";
    }
    {
        SCOPED_TRACE("files emptied by a crash");
        const std::vector<std::string> names{"Data/Mailkeep.ini", "Data/Accounts.dat", "Data/Filters.dat",
                                             "Data/Countries.dat", "Data/Programs.dat"};
        for (const auto& name : names) {
            ASSERT_TRUE(fs::exists(folder + "/" + name)) << name;
            fs::resize_file(folder + "/" + name, 0);
        }
        const std::string told = startAndTell("emptied");
        ASSERT_EQ(Count(told, "[warning box]"), 1u) << told;
        EXPECT_EQ(Count(told, "[error box]"), 0u) << told;
        const std::string box = told.substr(told.find("[warning box]"));
        for (const auto& name : names) EXPECT_NE(box.find("'" + folder + "/" + name + "'"), std::string::npos) << name;
        EXPECT_EQ(damagedCopies(), names.size());
        EXPECT_NE(box.find("no account in it could be read"), std::string::npos) << box;
        EXPECT_NE(box.find("copied to '" + folder + "/Data/Accounts.dat.damaged-"), std::string::npos) << box;
    }
}

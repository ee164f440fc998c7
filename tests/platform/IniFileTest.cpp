#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/Hooks.h"

#include "TempFolder.h"

using platform::TIniFile;
using testsupport::ReadWholeFile;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

TEST(IniFile, PrivateProfileSemantics) {
    TempFolder dir;
    const std::string path = dir / "Mailkeep.ini";
    WriteWholeFile(path, "; comment\n[General]\nName = \"quoted\" \n[Other]\nA=1\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("general", "NAME", "x"), "\"quoted\"") << "no unquoting, blanks trimmed";
    EXPECT_EQ(ini.ReadString("General", "Missing", "fallback"), "fallback");
    EXPECT_TRUE(ini.WriteString("GENERAL", "New", "v=1"));
    EXPECT_TRUE(ini.WriteString("Other", "a", "2"));
    EXPECT_TRUE(ini.WriteString("Third", "Key", "line\nbreak"));
    EXPECT_EQ(ReadWholeFile(path),
              "; comment\n[General]\nName = \"quoted\" \nNew=v=1\n[Other]\na=2\n\n[Third]\nKey=line break\n");
    EXPECT_EQ(ini.ReadSection("general"), (std::vector<std::string>{"Name", "New"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "Other", "Third"}));
    EXPECT_TRUE(ini.DeleteKey("General", "New"));
    EXPECT_FALSE(ini.ValueExists("General", "New"));
    EXPECT_TRUE(ini.EraseSection("Other"));
    EXPECT_FALSE(ini.SectionExists("Other"));
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFile, TypedValues) {
    TempFolder dir;
    TIniFile ini(dir / "a.ini");
    ASSERT_TRUE(ini.WriteInteger("S", "I", -42));
    ASSERT_TRUE(ini.WriteBool("S", "B", true));
    ASSERT_TRUE(ini.WriteFloat("S", "F", 0.1));
    ASSERT_TRUE(ini.WriteBinary("S", "Bin", std::string("\x00\xFF\x10", 3)));
    EXPECT_EQ(ini.ReadInteger("S", "I", 0), -42);
    EXPECT_TRUE(ini.ReadBool("S", "B", false));
    EXPECT_EQ(ini.ReadFloat("S", "F", 0), 0.1);
    EXPECT_EQ(ini.ReadString("S", "F", ""), "0.1") << "the shortest text that reads back the same";
    EXPECT_EQ(ini.ReadString("S", "Bin", ""), "00FF10");
    EXPECT_EQ(ini.ReadBinary("S", "Bin"), std::string("\x00\xFF\x10", 3));
    ASSERT_TRUE(ini.WriteString("S", "Bad", "12x"));
    EXPECT_EQ(ini.ReadInteger("S", "Bad", 7), 7);
    ASSERT_TRUE(ini.WriteString("S", "Hex", "0x10"));
    EXPECT_EQ(ini.ReadInteger("S", "Hex", 7), 16);
    EXPECT_EQ(ini.ReadFloat("S", "Bad", 1.5), 1.5);
    struct Case {
        const char* text;
        int32_t want;
    } cases[] = {{" 42 ", 42}, {"$FFFFFFFF", -1}, {"-2147483648", INT32_MIN}, {"2147483648", 7}, {"$", 7}, {"", 7}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ini.WriteString("S", "N", c.text));
        EXPECT_EQ(ini.ReadInteger("S", "N", 7), c.want) << c.text;
    }
}

TEST(IniFile, ReadersNeverSeeHalfAFileWhileAnotherThreadWrites) {
    TempFolder dir;
    TIniFile ini(dir / "a.ini");
    ASSERT_TRUE(ini.WriteString("S", "Stable", "yes"));
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) EXPECT_TRUE(ini.WriteInteger("S", "Counter", i));
    });
    int misses = 0;
    for (int i = 0; i < 200; ++i)
        if (TIniFile(dir / "a.ini").ReadString("S", "Stable", "") != "yes") ++misses;
    writer.join();
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(ini.ReadInteger("S", "Counter", -1), 199);
}

namespace {
class TMessageCount : public platform::TUiHooks {
public:
    void ShowMessage(platform::TMessageKind, const std::string&, const std::string& text) override {
        ++count;
        last = text;
    }
    int count = 0;
    std::string last;
};
struct HooksGuard {
    explicit HooksGuard(platform::TUiHooks* h) { platform::SetUiHooks(h); }
    ~HooksGuard() { platform::SetUiHooks(nullptr); }
};
}  // namespace

TEST(IniFile, AFileThatCannotBeReadGivesDefaultsIsNeverReplacedAndIsReportedOnce) {
    TempFolder dir;
    // A folder where the file should be: it opens but cannot be read.
    const std::string path = dir / "Mailkeep.ini";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    TMessageCount hooks;
    HooksGuard guard(&hooks);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("General", "ScrambleKey", "default"), "default");
    EXPECT_EQ(ini.ReadInteger("General", "Count", 3), 3);
    EXPECT_FALSE(ini.WriteBool("General", "EnableSounds", false));
    EXPECT_FALSE(ini.DeleteKey("General", "ScrambleKey"));
    EXPECT_EQ(hooks.count, 1);
    EXPECT_NE(hooks.last.find(path), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "left as it was";
}

TEST(IniFile, AFileWithoutReadPermissionKeepsItsKeys) {
    TempFolder dir;
    const std::string path = dir / "Mailkeep.ini";
    const std::string text = "[General]\nScrambleKey=1234\n";
    WriteWholeFile(path, text);
    // The owner may write but not read it; the test drops to "nobody" in a
    // child, since root reads anything.
    const uid_t nobody = 65534;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(100);
        TMessageCount hooks;
        platform::SetUiHooks(&hooks);
        TIniFile ini(path);
        int failures = 0;
        if (ini.ReadString("General", "ScrambleKey", "none") != "none") failures |= 1;
        if (ini.WriteBool("General", "EnableSounds", false)) failures |= 2;
        if (hooks.count != 1) failures |= 4;
        platform::SetUiHooks(nullptr);
        _exit(failures);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read a value, 2: write succeeded, 4: not reported once";
    EXPECT_EQ(ReadWholeFile(path), text);
}

TEST(IniFile, AnUpdateWritesOnceAtItsEnd) {
    TempFolder dir;
    const std::string path = dir / "a.ini";
    WriteWholeFile(path, "[S]\nA=1\n");
    TIniFile ini(path);
    ini.BeginUpdate();
    EXPECT_TRUE(ini.WriteString("S", "A", "2"));
    EXPECT_TRUE(ini.WriteInteger("T", "B", 3));
    EXPECT_TRUE(ini.DeleteKey("S", "A"));
    EXPECT_TRUE(ini.WriteString("S", "C", "4"));
    ini.BeginUpdate();  // nested: only the outer end writes
    EXPECT_EQ(ini.ReadInteger("T", "B", 0), 3) << "reads see what is held";
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_EQ(ReadWholeFile(path), "[S]\nA=1\n") << "nothing written yet";
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_EQ(ReadWholeFile(path), "[S]\nC=4\n\n[T]\nB=3\n");

    ini.BeginUpdate();
    ASSERT_TRUE(ini.WriteString("S", "C", "5"));
    ini.CancelUpdate();
    EXPECT_EQ(ini.ReadString("S", "C", ""), "4");
    {
        TIniFile other(path);
        other.BeginUpdate();
        ASSERT_TRUE(other.WriteString("S", "C", "6"));
    }  // not ended: dropped, and the lock is free again
    EXPECT_TRUE(ini.WriteString("S", "C", "7"));
    EXPECT_EQ(ini.ReadString("S", "C", ""), "7");
}

TEST(IniFile, AFileChangedBehindItsBackIsReadAgain) {
    TempFolder dir;
    const std::string path = dir / "a.ini";
    TIniFile ini(path);
    // Rewritten in place (same inode) with the same size, at once and after
    // a pause, and replaced by another file with the same times.
    for (int i = 0; i < 20; ++i) {
        WriteWholeFile(path, "[S]\nA=" + std::to_string(i % 10) + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "A", -1), i % 10) << "in place, at once " << i;
        if (i % 5 == 4) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ini.ReadInteger("S", "A", -1), i % 10) << "read twice " << i;
    }
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ini.ReadInteger("S", "A", -1), 9);
    const std::string other = dir / "b.ini";
    WriteWholeFile(other, "[S]\nA=5\n");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(ini.ReadInteger("S", "A", -1), 5) << "replaced";
}

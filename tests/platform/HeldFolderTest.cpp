#include "platform/HeldFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "HeldFolderChanges.h"
#include "TempFolder.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/InstanceLock.h"
#include "platform/SharedLibrary.h"
#include "platform/Stream.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

namespace {

// A data folder "<root>P/Data" with a few files, locked and held as the
// start-up holds it; let go when the object goes.
struct THeldData {
    testsupport::TempFolder root;
    TInstanceLock lock;

    THeldData() {
        fs::create_directories(Name() + "Mail");
        WriteWholeFile(Name() + "Mailkeep.ini", "[Old]\nKey=held\n");
        WriteWholeFile(Name() + "a.txt", "A");
        WriteWholeFile(Name() + "gone.txt", "gone");
        WriteWholeFile(Name() + "Mail/inbox.dat", "inbox");
        if (lock.Acquire(Name() + "Mailkeep.lock")) HoldFolder(lock.Folder(), lock.FolderDescriptor());
    }
    ~THeldData() { LetGoHeldFolder(); }

    // The name the program knows the folder by, with its trailing "/".
    std::string Name() const { return root / "P/Data/"; }
};

// Everything below the folder, links not followed: each entry with "dir",
// "link -> target" or its bytes; `skip` (a folder) is left out.
std::map<std::string, std::string> Tree(const std::string& folder, const std::string& skip = {}) {
    std::map<std::string, std::string> entries;
    const fs::path left = fs::path(skip).lexically_normal();
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (!skip.empty() && it->path().lexically_normal() == left) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            entries[name] = "link -> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            entries[name] = "dir";
        else {
            // A library's bytes stand for it by their size and hash.
            const std::string bytes = ReadWholeFile(it->path());
            entries[name] = bytes.size() <= 256 ? "bytes: " + bytes
                                                : std::to_string(bytes.size()) + " bytes, hash " +
                                                      std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return entries;
}

std::vector<std::string> RegularFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool NothingAt(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

// Whatever becomes of the held folder's name, the layer's calls reach the
// folder as it was locked; what is at the name afterwards gets nothing, and
// a deleted folder is never made again.
TEST(HeldFolder, TheCallsReachTheFolderLockedWhateverIsAtItsName) {
    for (const auto& c : testsupport::HeldFolderChanges()) {
        SCOPED_TRACE(c.what);
        THeldData data;
        ASSERT_TRUE(data.lock.Held());
        const std::string root = data.root.Path();
        const std::string n = data.Name();
        const std::string changed = c.change(root + "P/Data");
        const bool live = !changed.empty();
        const std::string now = live ? fs::canonical(changed).string() : std::string();
        // A file of the same name at the name and in the held folder, told
        // apart by their bytes.
        if (fs::is_directory(n)) WriteWholeFile(n + "which.txt", "at the name");
        if (live) WriteWholeFile(now + "/which.txt", "held");
        // A library too: the build at the name says 2, the held one 1.
        if (fs::is_directory(n)) fs::copy_file(MAILKEEP_VERSION_LIBRARY_2, n + "which.so");
        if (live) fs::copy_file(MAILKEEP_VERSION_LIBRARY_1, now + "/which.so", fs::copy_options::overwrite_existing);
        const auto before = Tree(root, now);

        const THeldFolderPlace place = HeldFolderPlace(root + "P/Data");
        EXPECT_EQ(place.kind, !live                        ? THeldFolderPlace::Deleted
                              : changed == root + "P/Data" ? THeldFolderPlace::InPlace
                                                               : THeldFolderPlace::Moved);
        EXPECT_EQ(place.now, place.kind == THeldFolderPlace::Moved ? now : std::string());

        TFileStream stream;
        const bool streamed = stream.Open(n + "stream.dat", TOpenMode::Create) && stream.WriteBytes("stream", 6) &&
                              stream.Flush();
        stream.Close();
        const bool replaced = WriteFileReplacing(n + "replaced.txt", "replaced");
        TAtomicFileOptions fixedTemp;
        fixedTemp.TempName = n + "fixed.part";
        const bool fixed = ReplaceFileContents(n + "fixed.txt", "fixed", fixedTemp);
        TIniFile ini(n + "Mailkeep.ini");
        const bool iniWritten = ini.WriteString("New", "Key", "written");
        const std::string iniRead = ini.ReadString("Old", "Key", "<missing>");
        const bool renamed = RenameFile(n + "a.txt", n + "b.txt");
        const bool deleted = DeleteFile(n + "gone.txt");
        const bool forced = ForceDirectories(n + "Mail/Attachments/5/");
        const std::string temp = CreatePrivateTempFile(n + "Mail/Attachments/5", "part.");
        TUnnamedFile unnamed;
        const bool linked = unnamed.Write(n, "unnamed") && unnamed.LinkAs(n + "linked.txt");
        // A ".." that stays below the folder: taken by its letters.
        const bool climbed = WriteFileReplacing(n + "Mail/../up.txt", "up");
        std::vector<std::string> listed = ListFiles(n);
        std::sort(listed.begin(), listed.end());
        std::string read;
        int error = 0;
        const bool wasRead = ReadWholeFile(n + "which.txt", read, error);
        TSharedLibrary library;
        const bool loaded = library.Load(n + "which.so");
        const auto version = library.Function<int (*)()>("LibraryVersion");
        const bool loadedSeen = IsSharedLibraryLoaded(n + "which.so");
        const std::string pageNow = PathNow(n + "which.txt");

        // Whatever is at the name (or above it) is as the test left it.
        EXPECT_EQ(Tree(root, now), before);
        if (!live) {
            EXPECT_TRUE(NothingAt(n));
            for (bool done : {streamed, replaced, fixed, iniWritten, renamed, deleted, forced, linked, wasRead, climbed,
                              loaded, loadedSeen})
                EXPECT_FALSE(done);
            EXPECT_EQ(pageNow, "");
            EXPECT_EQ(temp, "");
            EXPECT_EQ(iniRead, "<missing>");
            EXPECT_TRUE(listed.empty());
            EXPECT_FALSE(FileExists(n + "which.txt"));
            EXPECT_FALSE(DirectoryExists(n + "Mail"));
            continue;
        }
        for (bool done : {streamed, replaced, fixed, iniWritten, renamed, deleted, forced, linked, wasRead, climbed,
                          loaded, loadedSeen})
            EXPECT_TRUE(done);
        EXPECT_EQ(read, "held");
        ASSERT_NE(version, nullptr) << library.ErrorText();
        EXPECT_EQ(version(), 1) << "the library loaded is the held one";
        EXPECT_EQ(pageNow, now + "/which.txt") << "the name a browser is handed leads into the held folder";
        EXPECT_EQ(ReadWholeFile(now + "/up.txt"), "up");
        EXPECT_EQ(iniRead, "held");
        EXPECT_TRUE(FileExists(n + "b.txt"));
        EXPECT_FALSE(FileExists(n + "a.txt"));
        EXPECT_EQ(FileSize(n + "stream.dat"), 6);
        const std::string at = now + "/";
        EXPECT_EQ(ReadWholeFile(at + "stream.dat"), "stream");
        EXPECT_EQ(ReadWholeFile(at + "replaced.txt"), "replaced");
        EXPECT_EQ(ReadWholeFile(at + "fixed.txt"), "fixed");
        const TIniFile heldIni(at + "Mailkeep.ini");
        EXPECT_EQ(heldIni.ReadString("Old", "Key", ""), "held");
        EXPECT_EQ(heldIni.ReadString("New", "Key", ""), "written");
        EXPECT_EQ(ReadWholeFile(at + "b.txt"), "A");
        EXPECT_EQ(ReadWholeFile(at + "linked.txt"), "unnamed");
        EXPECT_TRUE(NothingAt(at + "a.txt"));
        EXPECT_TRUE(NothingAt(at + "gone.txt"));
        EXPECT_TRUE(NothingAt(at + "fixed.part"));
        EXPECT_TRUE(fs::is_directory(at + "Mail/Attachments/5"));
        ASSERT_EQ(temp.compare(0, n.size(), n), 0) << temp;
        EXPECT_TRUE(fs::is_regular_file(at + temp.substr(n.size()))) << temp;
        EXPECT_EQ(listed, RegularFilesIn(now));
    }
}

// Only the held folder and what lies below it go through it: a name that
// only starts with the same letters, or one that climbs out with "..", is
// taken by its name, and so is every name once the folder is let go.
TEST(HeldFolder, OtherNamesAndNamesAfterTheHoldGoByName) {
    THeldData data;
    ASSERT_TRUE(data.lock.Held());
    const std::string root = data.root.Path();
    const std::string n = data.Name();
    fs::create_directory(root + "Elsewhere");
    fs::rename(root + "P/Data", root + "Elsewhere/Data");
    fs::create_directory(root + "P/Data");
    fs::create_directory(root + "P/Data2");
    const std::string held = root + "Elsewhere/Data/";

    EXPECT_STREQ(TFolderPath(n).Name(), ".");
    ASSERT_TRUE(WriteFileReplacing(root + "P/Data2/x", "x"));
    ASSERT_TRUE(WriteFileReplacing(n + "../Data2/y", "y"));
    EXPECT_EQ(ReadWholeFile(root + "P/Data2/x"), "x");
    EXPECT_EQ(ReadWholeFile(root + "P/Data2/y"), "y");
    // A ".." that stays below the held folder is taken by its letters: the
    // file lands in the folder held, not at the name.
    ASSERT_TRUE(WriteFileReplacing(n + "Mail/../up.txt", "up"));
    ASSERT_TRUE(WriteFileReplacing(n + "Mail/./..//Mail/../../Data/up2.txt", "up2"));
    EXPECT_EQ(ReadWholeFile(held + "up.txt"), "up");
    EXPECT_EQ(ReadWholeFile(held + "up2.txt"), "up2");
    EXPECT_TRUE(NothingAt(n + "up.txt"));
    EXPECT_TRUE(NothingAt(n + "up2.txt"));

    // A name for a library that opens it itself reaches the held file.
    {
        const TFolderPath ini(n + "Mailkeep.ini");
        std::ifstream in(ini.Openable(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  "[Old]\nKey=held\n");
    }

    LetGoHeldFolder();
    EXPECT_EQ(HeldFolderPlace(root + "P/Data").kind, THeldFolderPlace::InPlace) << "nothing held";
    ASSERT_TRUE(WriteFileReplacing(n + "after.txt", "after"));
    ASSERT_TRUE(ForceDirectories(n + "Mail/"));
    EXPECT_EQ(ReadWholeFile(n + "after.txt"), "after");
    EXPECT_TRUE(NothingAt(held + "after.txt"));
    EXPECT_EQ(Tree(root + "P/Data"), (std::map<std::string, std::string>{{"after.txt", "bytes: after"}, {"Mail", "dir"}}));
}

// The program folder held around the data folder, as the start holds both: a
// path below the data folder goes through it, one beside it through the
// program folder, wherever either is now; the questions are about the data
// folder, the innermost held.
TEST(HeldFolder, AFolderHeldAroundTheDataFolderTakesWhatLiesBesideIt) {
    THeldData data;
    ASSERT_TRUE(data.lock.Held());
    const std::string root = data.root.Path();
    const std::string program = root + "P";
    const int around = open(program.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(around, 0);
    HoldFolder(program, around);
    close(around);

    // The data folder moved aside and a copy put in its place, then the
    // program folder renamed.
    fs::rename(root + "P/Data", root + "P/Moved");
    fs::copy(root + "P/Moved", root + "P/Data", fs::copy_options::recursive);
    fs::rename(root + "P", root + "Q");
    const auto before = Tree(root + "Q/Data");

    ASSERT_TRUE(WriteFileReplacing(program + "/TroubleShooting.log", "log"));
    ASSERT_TRUE(WriteFileReplacing(program + "/Data/held.txt", "held"));
    EXPECT_EQ(ReadWholeFile(root + "Q/TroubleShooting.log"), "log");
    EXPECT_EQ(ReadWholeFile(root + "Q/Moved/held.txt"), "held");
    EXPECT_EQ(Tree(root + "Q/Data"), before) << "the copy at the data folder's name";
    EXPECT_TRUE(NothingAt(program));
    EXPECT_EQ(HeldFolderPlace(program + "/Data").now, fs::canonical(root + "Q/Moved").string());
}

// A name the system gives the held folder is named only when it leads to it.
// A file system detached lazily and mounted again at its place: the system
// names the held folder by its path inside the detached mount ("/Data"). A
// folder moved aside and another mounted over the name it was moved to: the
// system names the covered folder. Neither name leads to the held folder, so
// it can no longer be reached by a name. The mounts are made by a child in a
// mount namespace of its own.
TEST(HeldFolder, ANameThatLeadsElsewhereIsNotGivenAsWhereTheFolderIsNow) {
    testsupport::TempFolder root;
    const std::string r = root.Path();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        const auto say = [&](const std::string& line) {
            const std::string text = line + "\n";
            if (write(report[1], text.data(), text.size()) < 0) _exit(3);
        };
        if (unshare(geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        const auto hold = [](const std::string& folder) {
            const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            HoldFolder(folder, fd);
            close(fd);
        };
        const auto told = [&](const std::string& what, const std::string& folder) {
            const THeldFolderPlace place = HeldFolderPlace(folder);
            say(what + ": " + std::to_string(place.kind) + " '" + place.now + "'");
            LetGoHeldFolder();
        };
        // Detached lazily, mounted again.
        const std::string m = r + "M";
        mkdir(m.c_str(), 0700);
        if (mount("none", m.c_str(), "tmpfs", 0, nullptr) != 0) _exit(77);
        mkdir((m + "/Data").c_str(), 0700);
        hold(m + "/Data");
        if (umount2(m.c_str(), MNT_DETACH) != 0 || mount("none", m.c_str(), "tmpfs", 0, nullptr) != 0) _exit(4);
        mkdir((m + "/Data").c_str(), 0700);
        told("detached", m + "/Data");
        // Moved aside, a mount over the name it was moved to.
        const std::string p = r + "P";
        mkdir(p.c_str(), 0700);
        mkdir((p + "/Data").c_str(), 0700);
        mkdir((r + "Other").c_str(), 0700);
        hold(p + "/Data");
        rename((p + "/Data").c_str(), (p + "/Moved").c_str());
        if (mount((r + "Other").c_str(), (p + "/Moved").c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(5);
        told("covered", p + "/Data");
        // Moved aside alone: that name is given.
        umount2((p + "/Moved").c_str(), MNT_DETACH);
        hold(p + "/Moved");
        rename((p + "/Moved").c_str(), (p + "/Aside").c_str());
        told("moved", p + "/Moved");
        _exit(0);
    }
    close(report[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(WEXITSTATUS(status), 0) << said;
    const std::string unreachable = std::to_string(THeldFolderPlace::Unreachable);
    const std::string moved = std::to_string(THeldFolderPlace::Moved);
    EXPECT_EQ(said, "detached: " + unreachable + " ''\ncovered: " + unreachable + " ''\nmoved: " + moved + " '" +
                        fs::weakly_canonical(r + "P/Aside").string() + "'\n");
}

// The start holds the program folder first, then makes, reaches and locks the
// data folder through it: with the program folder renamed before the lock
// and another put at its name, the data folder locked and held is the one
// in the folder held, and nothing is made at the name.
TEST(HeldFolder, TheDataFolderIsMadeAndLockedThroughTheProgramFolderHeldFirst) {
    testsupport::TempFolder root;
    const std::string program = root / "P";
    fs::create_directories(program + "/Data");
    const int folder = open(program.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    HoldFolder(program, folder);
    close(folder);
    fs::rename(program, root / "Q");
    fs::create_directories(program + "/Data");

    ASSERT_TRUE(ForceDirectories(program + "/Data/Mail"));
    TInstanceLock lock;
    ASSERT_TRUE(lock.Acquire(program + "/Data/Mailkeep.lock"));
    HoldFolder(lock.Folder(), lock.FolderDescriptor());
    EXPECT_TRUE(fs::is_regular_file(root / "Q/Data/Mailkeep.lock"));
    EXPECT_TRUE(fs::is_directory(root / "Q/Data/Mail"));
    EXPECT_EQ(Tree(program), (std::map<std::string, std::string>{{"Data", "dir"}})) << "the folder at the name";
    EXPECT_EQ(HeldFolderPlace(program + "/Data").now, fs::canonical(root / "Q/Data").string());
    // The folder at the name is not the one locked: another lock takes it.
    LetGoHeldFolder();
    TInstanceLock other;
    EXPECT_TRUE(other.Acquire(program + "/Data/Mailkeep.lock")) << "the folder at the name was never locked";
}

// A folder named with a doubled, trailing or "." part (a HOME or
// XDG_DATA_HOME that ends in "/" gives ".../share//Mailkeep/") is the same
// folder, held and asked about by any of its spellings: moved aside or
// deleted, it is found so.
TEST(HeldFolder, AFolderIsFoundWhateverSpellingItIsHeldAndAskedBy) {
    const struct {
        const char* what;
        const char* held;   // the spelling held, below the root
        const char* asked;  // the spelling asked about
        bool deleted;
    } cases[] = {
        {"held doubled, asked doubled, moved aside", "P//Data/", "P//Data/", false},
        {"held doubled, asked doubled, deleted", "P//Data/", "P//Data/", true},
        {"held plain, asked doubled, moved aside", "P/Data", "P//./Data//", false},
        {"held doubled, asked plain, deleted", "P//Data//", "P/Data", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder root;
        const std::string r = root.Path();
        fs::create_directories(r + "P/Data");
        const int fd = open((r + c.held).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        HoldFolder(r + c.held, fd);
        close(fd);
        EXPECT_EQ(HeldFolderPlace(r + c.asked).kind, THeldFolderPlace::InPlace);
        if (c.deleted) {
            fs::remove_all(r + "P/Data");
        } else {
            fs::rename(r + "P/Data", r + "P/Aside");
            fs::create_directory(r + "P/Data");
        }
        const THeldFolderPlace place = HeldFolderPlace(r + c.asked);
        EXPECT_EQ(place.kind, c.deleted ? THeldFolderPlace::Deleted : THeldFolderPlace::Moved);
        EXPECT_EQ(place.name, LexicalPath(r + "P/Data"));
        if (!c.deleted) {
            EXPECT_EQ(place.now, fs::canonical(r + "P/Aside").string());
        }
        LetGoHeldFolder();
    }
}

/*
 * Runs the detection of installed mail programs against a small simulated desktop built on disk.
 * The fixture passes its folders and two candidate programs to the detection through
 * SetMailProgramSources, which has to happen before a search and is undone in TearDown. The tests
 * put executables, a link or a mailto handler in place, then call DetectMailProgramsInto, which
 * fills a list and a default path, or AutoDetectMailPrograms, whose effect is read back from the
 * programs file and the default account properties.
 */
#include <filesystem>
#include <sys/stat.h>

#include "ConfigTestSupport.h"
#include "config/MailProgramDetection.h"
#include "records/DefaultAccountPropertiesFile.h"

using records::AppInfo;
using records::DataFolderName;
using records::ProgramTypeMailProgram;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TProgramRecord;
using records::TProgramsFile;

using config::AutoDetectMailPrograms;
using config::DetectMailProgramsInto;
using config::SetMailProgramSources;
using config::TMailProgramSources;

using testsupport::WriteWholeFile;

namespace {

// A machine of its own under the program folder: a desktop with data and
// config folders, a program folder on PATH and the two known mail programs
// at paths of the fixture's choosing.
class MailProgramDetectionTest : public configtest::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        machine = ProgramFolder() + "machine/";
        // opt/thunderbird is left out of programFolders and of the candidates below, so a program
        // there is found only when the mailto handler leads to it.
        for (const char* sub : {"config", "data/applications", "bin", "opt/thunderbird"})
            std::filesystem::create_directories(machine + sub);
        TMailProgramSources sources;
        sources.Desktop.configFolders = {machine + "config"};
        sources.Desktop.dataFolders = {machine + "data"};
        sources.Desktop.programFolders = {machine + "bin"};
        // The candidate is named "Thunderbird" while an entry found through the handler is named
        // after its file, "thunderbird"; the capital letter tells the tests which source an entry
        // came from.
        sources.Candidates = {{"Thunderbird", machine + "bin/thunderbird"}, {"Evolution", machine + "bin/evolution"}};
        SetMailProgramSources(sources);
    }
    // The sources are set through a free function and do not end with the fixture object, so they
    // are cleared here, before the base class takes its own set-up down.
    void TearDown() override {
        SetMailProgramSources(std::nullopt);
        ConfigTest::TearDown();
    }

    // Missing parent folders are created, so a test may install below a folder it has just
    // removed. Returns the absolute path, the form in which the expectations compare it.
    std::string Install(const std::string& relative) {
        const std::string path = machine + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteWholeFile(path, "#!/bin/sh\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    // Makes the program at `path` the desktop's mailto handler.
    void SetHandler(const std::string& path) {
        // The two files work as a pair: mimeapps.list names mail.desktop for the mailto scheme,
        // and that entry's Exec line holds the program. The quotes keep a path with spaces in one
        // piece, and %u is where the desktop puts the URL.
        WriteWholeFile(machine + "data/applications/mail.desktop",
                       "[Desktop Entry]\nType=Application\nExec=\"" + path + "\" %u\n");
        WriteWholeFile(machine + "config/mimeapps.list",
                       "[Default Applications]\nx-scheme-handler/mailto=mail.desktop\n");
    }
    static int32_t AddEntry(const std::string& name, const std::string& path) {
        return AddProgram(ProgramTypeMailProgram, name, path);
    }
    // Opens the programs file anew, so the answer comes from what was stored. With no default set
    // it is -1.
    static int32_t DefaultId() {
        TProgramsFile programs;
        return programs.GetDefaultProgramId();
    }
    // A failed ASSERT here only returns from this helper; the calling test goes on.
    static void SetDefaultId(int32_t id) {
        TProgramsFile programs;
        ASSERT_TRUE(programs.SetDefaultProgramId(id));
    }
    static std::string DefaultPropertiesProgram() {
        TDefaultAccountPropertiesFile file;
        TDefaultAccountPropertiesRecord record;
        file.ReadRecord(record);
        return record.General.MailProgramPath;
    }
    static void SetDefaultPropertiesProgram(const std::string& path) {
        TDefaultAccountPropertiesFile file;
        TDefaultAccountPropertiesRecord record;
        // The record is read first so that writing it back changes the program path and keeps the
        // other properties.
        file.ReadRecord(record);
        record.General.MailProgramPath = path;
        ASSERT_TRUE(file.WriteRecord(record));
    }
    // Ends in a slash, so relative paths are appended to it directly.
    std::string machine;
};

}  // namespace

TEST_F(MailProgramDetectionTest, FindsTheDefaultAndTheKnownProgramsNotListed) {
    struct Case {
        const char* what;
        bool handler;          // the desktop's handler is opt/thunderbird/thunderbird
        bool thunderbird;      // bin/thunderbird is installed
        bool evolution;        // bin/evolution is installed
        bool handlerListed;    // an entry has the handler's path
        bool evolutionListed;  // an entry has bin/evolution's path
        // The names expected in the result, in order: the handler's program first, then the
        // candidates in the order of the sources.
        std::vector<std::string> names;
        bool defaultFound;
    };
    // In the third case everything is installed, but the handler and Evolution are already listed,
    // so only bin/thunderbird is new. The default path is still reported there, although its
    // program is not in the result.
    const Case cases[] = {
        {"nothing installed", false, false, false, false, false, {}, false},
        {"the handler and both known", true, true, true, false, false, {"thunderbird", "Thunderbird", "Evolution"}, true},
        {"listed ones are not new", true, true, true, true, true, {"Thunderbird"}, true},
        {"a known program without a handler", false, false, true, false, false, {"Evolution"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so each case clears what the one before left. bin
        // is made again because the sources name it; opt is not, as Install creates it on demand.
        std::filesystem::remove_all(machine + "bin");
        std::filesystem::remove_all(machine + "opt");
        std::filesystem::create_directories(machine + "bin");
        std::filesystem::remove(AppInfo.Folder + DataFolderName + "Programs.dat");
        // Removing the association is enough to take the handler away: mail.desktop stays in the
        // data folder, but nothing names it for mailto any more.
        std::filesystem::remove(machine + "config/mimeapps.list");
        const std::string handler = machine + "opt/thunderbird/thunderbird";
        if (c.handler) {
            Install("opt/thunderbird/thunderbird");
            SetHandler(handler);
        }
        if (c.thunderbird) Install("bin/thunderbird");
        if (c.evolution) Install("bin/evolution");
        if (c.handlerListed) AddEntry("Mine", handler);
        if (c.evolutionListed) AddEntry("Evo", machine + "bin/evolution");

        std::vector<TProgramRecord> detected;
        // The stale text and the one blank entry show that the call replaces its outputs: the
        // first case finds nothing and must still end with an empty list and path.
        std::string defaultPath = "stale";
        detected.resize(1);
        const int count = DetectMailProgramsInto(detected, defaultPath);
        ASSERT_EQ(count, static_cast<int>(detected.size()));
        std::vector<std::string> names;
        for (const TProgramRecord& entry : detected) {
            names.push_back(entry.Name);
            EXPECT_EQ(entry.Type, ProgramTypeMailProgram);
            // StartFolder carries no trailing slash; joined to the file name with one it must give
            // the path again.
            EXPECT_EQ(entry.StartFolder + "/" + platform::ExtractFileName(entry.Path), entry.Path);
            EXPECT_EQ(entry.RunMode, 0);
            EXPECT_EQ(entry.Parameters + entry.Comment, "");
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(defaultPath, c.defaultFound ? handler : "");
    }
}

TEST_F(MailProgramDetectionTest, PathsAreComparedInTheirCanonicalForm) {
    // The known program is a link to the handler's program: one entry, under
    // the canonical path, which an entry typed through the link also holds.
    const std::string real = Install("opt/thunderbird/thunderbird");
    // The link sits at the Thunderbird candidate's path and is the handler as well, so both
    // sources lead to the same file and must not count twice.
    std::filesystem::create_symlink(real, machine + "bin/thunderbird");
    SetHandler(machine + "bin/thunderbird");
    std::vector<TProgramRecord> detected;
    std::string defaultPath;
    ASSERT_EQ(DetectMailProgramsInto(detected, defaultPath), 1);
    EXPECT_EQ(detected[0].Path, real);
    EXPECT_EQ(detected[0].StartFolder, machine + "opt/thunderbird");
    EXPECT_EQ(defaultPath, real);
}

TEST_F(MailProgramDetectionTest, AutomaticSearchAddsSetsTheDefaultAndIsIdempotent) {
    const std::string handler = Install("opt/thunderbird/thunderbird");
    const std::string evolution = Install("bin/evolution");
    Install("bin/thunderbird");
    SetHandler(handler);
    // Listed names take the next free number.
    AddEntry("thunderbird", machine + "elsewhere/a");
    AddEntry("Evolution", machine + "elsewhere/b");
    const int32_t chosen = AddEntry("Chosen", machine + "elsewhere/c");
    SetDefaultId(chosen);

    bool changed = false;
    // The three are the handler's program, bin/thunderbird and bin/evolution.
    EXPECT_EQ(AutoDetectMailPrograms(changed, true, true), 3);
    EXPECT_TRUE(changed);
    // Names are compared without regard to case: "thunderbird" is taken, so the handler's becomes
    // "thunderbird1", and the candidate "Thunderbird" then finds both the plain name and number 1
    // in use and gets 2.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"thunderbird", machine + "elsewhere/a"}, {"Evolution", machine + "elsewhere/b"},
        {"Chosen", machine + "elsewhere/c"},      {"thunderbird1", handler},
        {"Thunderbird2", machine + "bin/thunderbird"}, {"Evolution1", evolution}};
    EXPECT_EQ(ProgramEntries(), expected);
    int32_t handlerId = -1;
    {
        TProgramsFile programs;
        ASSERT_TRUE(programs.FindIdByPath(ProgramTypeMailProgram, handler, handlerId));
    }
    EXPECT_EQ(DefaultId(), handlerId);
    EXPECT_EQ(DefaultPropertiesProgram(), handler);

    // A second search finds nothing new and changes nothing.
    EXPECT_EQ(AutoDetectMailPrograms(changed, true, true), 0);
    EXPECT_FALSE(changed);
    EXPECT_EQ(ProgramEntries().size(), expected.size());

    // A listed default becomes the default again when the user chose another.
    SetDefaultId(chosen);
    // The flag reports a change of the default, not added entries: here it is true with none
    // added, and in the next test false with one added.
    EXPECT_EQ(AutoDetectMailPrograms(changed, true, true), 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(DefaultId(), handlerId);
}

// SetHandler is not called, so the desktop names no mail program and nothing may replace the
// chosen one in either file.
TEST_F(MailProgramDetectionTest, WithoutADesktopDefaultTheUsersChoiceStays) {
    Install("bin/evolution");
    const std::string chosenPath = Install("opt/chosen");
    const int32_t chosen = AddEntry("Chosen", chosenPath);
    SetDefaultId(chosen);
    SetDefaultPropertiesProgram(chosenPath);

    bool changed = true;
    EXPECT_EQ(AutoDetectMailPrograms(changed, true, true), 1);
    EXPECT_FALSE(changed);
    EXPECT_EQ(DefaultId(), chosen);
    EXPECT_EQ(DefaultPropertiesProgram(), chosenPath);
}

TEST_F(MailProgramDetectionTest, WithoutAddNothingIsStored) {
    SetHandler(Install("opt/thunderbird/thunderbird"));
    Install("bin/evolution");
    bool changed = true;
    // With the second argument false the result is 0 although two unlisted programs are installed,
    // since it counts the entries added.
    EXPECT_EQ(AutoDetectMailPrograms(changed, false, true), 0);
    EXPECT_FALSE(changed) << "the unlisted default has no entry to become the default";
    EXPECT_TRUE(ProgramEntries().empty());
    EXPECT_EQ(DefaultId(), -1);
}

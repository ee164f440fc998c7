#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/Autostart.h"
#include "platform/MailtoHandler.h"

using platform::DefaultMailtoProgram;
using platform::SplitDesktopExec;
using platform::TXdgFolders;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

namespace {

// A user and a system config folder, a user and a system data folder and
// one program folder, all empty at first.
class MailtoHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"home-config", "etc", "home-data/applications", "usr/applications", "bin"})
            std::filesystem::create_directories(dir / sub);
        folders.configFolders = {dir / "home-config", dir / "etc"};
        folders.dataFolders = {dir / "home-data", dir / "usr"};
        folders.programFolders = {dir / "bin"};
    }

    void Program(const std::string& name) {
        WriteWholeFile(dir / ("bin/" + name), "#!/bin/sh\n");
        chmod((dir / ("bin/" + name)).c_str(), 0755);
    }
    // A desktop entry in a data folder's "applications".
    void Entry(const std::string& data, const std::string& id, const std::string& exec,
               const std::string& extra = "MimeType=x-scheme-handler/mailto;\n") {
        const std::string path = dir / (data + "/applications/" + id);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteWholeFile(path, "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n" + extra);
    }
    void List(const std::string& path, const std::string& text) { WriteWholeFile(dir / path, text); }
    std::string Bin(const std::string& name) const { return dir / ("bin/" + name); }

    TempFolder dir;
    TXdgFolders folders;
};

}  // namespace

TEST(DesktopExecTest, SplitsByTheDesktopEntryRules) {
    struct Case {
        std::string exec;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"thunderbird %u", {"thunderbird", "%u"}},
        {"\"/opt/My Mail/mail\" -compose %U", {"/opt/My Mail/mail", "-compose", "%U"}},
        {R"("/opt/a \\"b\\" \\$c" x)", {"/opt/a \"b\" $c", "x"}},
        {R"(/opt/blank\sname)", {"/opt/blank", "name"}},
        {"mail 100%% %f", {"mail", "100%", "%f"}},
        {"  spaced\targs  ", {"spaced", "args"}},
        {"\"\" next", {"", "next"}},
        {"\"/opt/open", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitDesktopExec(c.exec), c.words) << c.exec;

    // What the autostart writer quotes comes back whole.
    for (const std::string argument : {"/opt/My Mail/a\"b`c$d\\e 50%", "plain", " lead"}) {
        const std::string exec = platform::EscapeDesktopString(platform::QuoteDesktopExecArgument(argument));
        EXPECT_EQ(SplitDesktopExec(exec), std::vector<std::string>{argument}) << exec;
    }
}

TEST_F(MailtoHandlerTest, ListsAreReadInTheirOrder) {
    folders.desktops = {"gnome", "gnome-classic"};
    const std::vector<std::string> files = platform::MimeAppsListFiles(folders);
    const std::vector<std::string> expected = {
        dir / "home-config/gnome-mimeapps.list", dir / "home-config/gnome-classic-mimeapps.list",
        dir / "home-config/mimeapps.list", dir / "etc/gnome-mimeapps.list",
        dir / "etc/gnome-classic-mimeapps.list", dir / "etc/mimeapps.list",
        dir / "home-data/applications/gnome-mimeapps.list",
        dir / "home-data/applications/gnome-classic-mimeapps.list", dir / "home-data/applications/mimeapps.list",
        dir / "usr/applications/gnome-mimeapps.list", dir / "usr/applications/gnome-classic-mimeapps.list",
        dir / "usr/applications/mimeapps.list"};
    EXPECT_EQ(files, expected);
}

TEST_F(MailtoHandlerTest, NothingInstalledNamesNoProgram) {
    EXPECT_EQ(DefaultMailtoProgram(folders), "");
    // A default whose entry is not installed, and an entry for other types.
    List("home-config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=gone.desktop\n");
    Program("viewer");
    Entry("usr", "viewer.desktop", "viewer %f", "MimeType=text/plain;\n");
    EXPECT_EQ(DefaultMailtoProgram(folders), "");
}

TEST_F(MailtoHandlerTest, TheExplicitDefaultComesFirst) {
    for (const char* name : {"alpha", "beta", "gamma", "delta"}) Program(name);
    Entry("usr", "alpha.desktop", "alpha %u");
    Entry("usr", "beta.desktop", "beta %u");
    Entry("usr", "gamma.desktop", "gamma %u");
    Entry("home-data", "delta.desktop", "delta %u", "");

    // Only entries that declare the type: the first id in data-folder order.
    EXPECT_EQ(DefaultMailtoProgram(folders), Bin("alpha"));
    // An added association beats the declarations ...
    List("home-config/mimeapps.list", "[Added Associations]\nx-scheme-handler/mailto=gamma.desktop;\n");
    EXPECT_EQ(DefaultMailtoProgram(folders), Bin("gamma"));
    // ... and a default in a later list beats the association of an earlier
    // one; the default need not declare the type.
    List("usr/applications/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=delta.desktop\n");
    EXPECT_EQ(DefaultMailtoProgram(folders), Bin("delta"));
    // The system administrator's list beats the distribution's; a missing
    // first id gives way to the next.
    List("etc/mimeapps.list", "[Default Applications]\nX-Scheme-Handler/Mailto=missing.desktop;beta.desktop;\n");
    EXPECT_EQ(DefaultMailtoProgram(folders), Bin("beta"));
    // A desktop-specific list beats the plain one of its folder, for the
    // current desktop only.
    List("etc/kde-mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=alpha.desktop\n");
    EXPECT_EQ(DefaultMailtoProgram(folders), Bin("beta"));
    folders.desktops = {"kde"};
    EXPECT_EQ(DefaultMailtoProgram(folders), Bin("alpha"));
}

TEST_F(MailtoHandlerTest, RemovedAssociationsAndHiddenEntriesAreSkipped) {
    for (const char* name : {"alpha", "beta"}) Program(name);
    Entry("usr", "alpha.desktop", "alpha %u");
    Entry("usr", "beta.desktop", "beta %u");
    List("usr/applications/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=alpha.desktop\n");
    // The user removed the association: the system default no longer
    // counts, nor does its declaration.
    List("home-config/mimeapps.list", "[Removed Associations]\nx-scheme-handler/mailto=alpha.desktop;\n");
    EXPECT_EQ(DefaultMailtoProgram(folders), Bin("beta"));
    // The user's hidden copy of an entry deletes it.
    Entry("home-data", "beta.desktop", "beta %u", "Hidden=true\n");
    EXPECT_EQ(DefaultMailtoProgram(folders), "");
}

TEST_F(MailtoHandlerTest, TheProgramIsTheFirstWordOfExec) {
    Program("mailer");
    const std::string quoted = dir / "opt/My Mail/mail";
    std::filesystem::create_directories(dir / "opt/My Mail");
    WriteWholeFile(quoted, "");
    std::filesystem::create_symlink("/usr/bin/snap", dir / "bin/snapmail");
    struct Case {
        std::string exec;
        std::string program;
    };
    const Case cases[] = {
        {"mailer -compose %u", Bin("mailer")},
        {"\"" + quoted + "\" %u", quoted},
        {"not-on-path %u", ""},
        {"relative/mailer %u", ""},
        {"flatpak run org.example.Mail %u", ""},
        {"/usr/bin/flatpak run org.example.Mail %u", ""},
        {"env GDK_BACKEND=x11 mailer %u", ""},
        {"snapmail %u", ""},
        {"\"/opt/broken %u", ""},
    };
    for (const Case& c : cases) {
        Entry("usr", "mail.desktop", c.exec);
        EXPECT_EQ(DefaultMailtoProgram(folders), c.program) << c.exec;
    }
}

TEST_F(MailtoHandlerTest, EntriesInSubfoldersHaveDashedIds) {
    Program("mailer");
    Entry("usr", "vendor/mail.desktop", "mailer %u", "");
    List("etc/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=vendor-mail.desktop\n");
    EXPECT_EQ(DefaultMailtoProgram(folders), Bin("mailer"));
}

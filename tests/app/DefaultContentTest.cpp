// The default content put in place on first start, and the help page.
#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/DefaultContent.h"
#include "records/widgets/Help.h"
#include "gui/GuiTestBase.h"
#include "HeldFolderChanges.h"
#include "records/SharedProcs.h"
#include "platform/FileSystem.h"
#include "records/ComplaintsFile.h"
#include "records/GeneralAccountProperties.h"
#include "records/Global.h"
#include "records/Settings.h"

using records::DefaultEventSoundFiles;
using records::GetComplaintsFileInfos;
using records::TComplaintsFile;
using records::TComplaintsFileInfo;
using records::TSettings;

using records::widgets::HelpFilePath;
using records::widgets::ShowHelpContext;

using app::InstallDefaultContent;

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Runs InstallDefaultContent on a prepared program folder and judges the outcome by the files on
// disk, the message boxes recorded by the hooks and the URLs the help hands to the desktop. The
// path lists are relative to the program folder; PathOf makes them absolute, and AllFiles joins
// them for the checks that cover everything. Sounds are read back and taken apart by ParseWave.
// The help tests route "file" URLs into a TUrlCatcher, registered before ShowHelpContext is called
// and unregistered before the catcher goes out of scope.
const std::vector<std::string> DataFiles = {"Data/Countries.dat", "Data/HtmlFormatMail.txt"};
// The order counts: the template test compares these by index with the settings' default paths for
// user, administrator and error message.
const std::vector<std::string> TemplateFiles = {"Data/Complaints/Standard user complaint.txt",
                                                "Data/Complaints/Standard administrator complaint.txt",
                                                "Data/Complaints/Standard error message.txt"};

// Built from the program's own table of event sounds, so a sound added there is expected here too.
// The table holds bare names; the folder is put in front.
std::vector<std::string> SoundFiles() {
    std::vector<std::string> files;
    for (const char* name : DefaultEventSoundFiles) files.push_back("Sounds/" + std::string(name));
    return files;
}

std::vector<std::string> AllFiles() {
    std::vector<std::string> files = DataFiles;
    files.insert(files.end(), TemplateFiles.begin(), TemplateFiles.end());
    for (const std::string& sound : SoundFiles()) files.push_back(sound);
    files.push_back("Mailkeep.html");
    return files;
}

// Goes from the highest byte down, shifting the earlier ones up: 22 56 00 00 (hex) gives 0x5622,
// which is 22050. The cast to unsigned char keeps a byte from 0x80 up from being sign-extended
// over the upper bits. The caller must make sure that four bytes are there from the offset on.
uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Both bytes are widened to int before the shift, so the high one is not lost; the result is then
// narrowed again. Needs two bytes from the offset on.
uint16_t Le16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The numbers count only when valid is set: a file given up halfway can leave some of them filled
// in.
struct TWaveInfo {
    bool valid = false;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0, dataBytes = 0;
};

// Walks the chunks of a RIFF/WAVE file; valid when the sizes add up and both
// "fmt " and "data" are there.
TWaveInfo ParseWave(const std::string& bytes) {
    TWaveInfo info;
    // The length is tested first, so the tags and the size field read next lie inside the string.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return info;
    // The size field leaves out itself and the tag before it, 8 bytes in all. A file cut short or
    // with bytes added at the end fails here.
    if (Le32(bytes, 4) != bytes.size() - 8) return info;
    bool haveFormat = false, haveData = false;
    // Goes on only while a whole chunk header of 8 bytes is left, so the id and size can be read.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        uint32_t size = Le32(bytes, at + 4);
        if (at + 8 + size > bytes.size()) return info;
        // With at least 16 bytes of body, the last field read, at offsets 22 and 23 from the
        // chunk's start, is still inside it. A shorter chunk is passed over and the file ends up
        // invalid.
        if (id == "fmt " && size >= 16) {
            info.format = Le16(bytes, at + 8);
            info.channels = Le16(bytes, at + 10);
            info.rate = Le32(bytes, at + 12);
            info.bits = Le16(bytes, at + 22);
            haveFormat = true;
        } else if (id == "data") {
            info.dataBytes = size;
            haveData = true;
        }
        // Chunks start at even offsets, and the padding byte is not part of the size: a body of 5
        // bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    info.valid = haveFormat && haveData;
    return info;
}

// Receives what the help opens instead of the desktop's browser.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // Qt calls this by the name given to setUrlHandler, so it has to stay a slot called "open"
    // that takes one QUrl.
    void open(const QUrl& url) { urls.push_back(url); }
};

class DefaultContentTest : public testsupport::GuiTest {
protected:
    // Joins without a separator, so it relies on ProgramFolder() ending in one.
    std::string PathOf(const std::string& relative) const { return ProgramFolder() + relative; }
};

TEST_F(DefaultContentTest, FreshFolderGetsEveryFilePrivately) {
    InstallDefaultContent();
    EXPECT_TRUE(hooks().boxes.empty());
    for (const std::string& relative : AllFiles()) {
        struct stat st {};
        ASSERT_EQ(stat(PathOf(relative).c_str(), &st), 0) << relative;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << relative;
        // The mask drops the file type bits. What is left must be exactly read and write for the
        // owner, with nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << relative;
        EXPECT_GT(st.st_size, 0) << relative;
    }
    // The country list and the markers are the shipped files, byte for byte.
    const char* source = std::getenv("MAILKEEP_SOURCE_DIR");
    // Needs the variable in the environment; stopping here keeps a null pointer out of the
    // std::string built below.
    ASSERT_NE(source, nullptr);
    for (const std::string& relative : DataFiles) {
        std::string name = platform::ExtractFileName(relative);
        // The shipped copies lie in one flat folder, so only the file name is kept:
        // "Data/Countries.dat" is compared with "filtering/data/Countries.dat".
        EXPECT_EQ(ReadWholeFile(PathOf(relative)), ReadWholeFile(std::string(source) + "/filtering/data/" + name))
            << relative;
    }
}

TEST_F(DefaultContentTest, UserFilesStayAndOnlyMissingOnesAreAdded) {
    ASSERT_TRUE(platform::ForceDirectories(PathOf("Data/Complaints")));
    ASSERT_TRUE(platform::ForceDirectories(PathOf("Sounds")));
    // One file of each kind: data, complaint template and sound.
    const std::vector<std::string> mine = {"Data/Countries.dat", "Data/Complaints/Standard error message.txt",
                                           "Sounds/Spam 1.wav"};
    // Each text holds its own path, so contents swapped between two files would show up.
    for (const std::string& relative : mine) WriteWholeFile(PathOf(relative), "the user's own " + relative);
    // A folder where a sound would go is left alone as well.
    ASSERT_TRUE(platform::CreateDir(PathOf("Sounds/Friend 1.wav")));

    InstallDefaultContent();
    EXPECT_TRUE(hooks().boxes.empty());
    for (const std::string& relative : mine)
        EXPECT_EQ(ReadWholeFile(PathOf(relative)), "the user's own " + relative);
    EXPECT_TRUE(platform::DirectoryExists(PathOf("Sounds/Friend 1.wav")));
    for (const std::string& relative : AllFiles()) {
        if (std::find(mine.begin(), mine.end(), relative) != mine.end() || relative == "Sounds/Friend 1.wav")
            continue;
        EXPECT_TRUE(platform::FileExists(PathOf(relative))) << relative;
    }

    // A later start changes nothing the user edited since.
    WriteWholeFile(PathOf("Data/HtmlFormatMail.txt"), "<edited>");
    // This file came from the first install, so the second run shows that an installed file, once
    // edited, is kept as well.
    InstallDefaultContent();
    EXPECT_EQ(ReadWholeFile(PathOf("Data/HtmlFormatMail.txt")), "<edited>");
    EXPECT_TRUE(hooks().boxes.empty());
}

// The help page is the exception to the rule that existing files stay: it is replaced. The old
// text has no "<html", so finding that proves the new page was written.
TEST_F(DefaultContentTest, StaleHelpPageIsBroughtUpToDate) {
    WriteWholeFile(PathOf("Mailkeep.html"), "an older page");
    InstallDefaultContent();
    std::string page = ReadWholeFile(PathOf("Mailkeep.html"));
    EXPECT_NE(page.find("<html"), std::string::npos);
}

TEST_F(DefaultContentTest, FailureIsReportedOnceAndTheRestIsInstalled) {
    // "Sounds" is a file, so no sound can be written below it.
    WriteWholeFile(PathOf("Sounds"), "not a folder");
    InstallDefaultContent();
    // All the failed sounds share one box; the test stops if it is not there, as its kind and text
    // are read next.
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Warning);
    for (const std::string& sound : SoundFiles())
        EXPECT_NE(hooks().boxes[0].text.find(sound), std::string::npos) << sound;
    // The box names what failed and leaves out what was installed.
    EXPECT_EQ(hooks().boxes[0].text.find("Countries"), std::string::npos);
    for (const std::string& relative : TemplateFiles) EXPECT_TRUE(platform::FileExists(PathOf(relative)));
    EXPECT_TRUE(platform::FileExists(PathOf("Data/Countries.dat")));
}

TEST_F(DefaultContentTest, TemplatesAreFoundByTheDefaultSettingsAndFillTheirPlaceholders) {
    InstallDefaultContent();
    TSettings settings;
    const std::string paths[] = {settings.GetDefaultComplainToUserMessageFilePathName(),
                                 settings.GetDefaultComplainToAdminMessageFilePathName(),
                                 settings.GetDefaultSendErrorMessageFilePathName()};
    // Ties the installer's file names to the paths the settings look for, without which a template
    // would be installed but not found.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(paths[i], PathOf(TemplateFiles[i]));

    for (const std::string& path : paths) {
        TComplaintsFile file(path);
        ASSERT_TRUE(file.LoadFromFile()) << path;
        EXPECT_FALSE(file.Description.empty()) << path;
        EXPECT_FALSE(file.Subject.empty()) << path;
        EXPECT_TRUE(file.IncludeHeaders) << path;
        // Each argument is recognisable in the result, which shows that the address and the
        // headers were really filled in.
        std::string text = file.GetMessageText("Received: spam-header", "spam-text", "pop.example.org",
                                               "jane@example.org", "Jane Doe");
        EXPECT_NE(text.find("jane@example.org"), std::string::npos) << path;
        EXPECT_NE(text.find("spam-header"), std::string::npos) << path;
        std::string from = file.GetFrom("pop.example.org", "jane@example.org", "Jane Doe");
        // Every placeholder was one the template knows: nothing of %NAME% form is left.
        for (const std::string& filled : {text, from, file.GetSubject("Buy now")}) {
            // None of the arguments contains a percent sign, so one found here can only come from
            // the template.
            size_t percent = filled.find('%');
            EXPECT_EQ(percent, std::string::npos) << path << ": " << filled;
        }
    }

    TComplaintsFile user(paths[0]), admin(paths[1]), error(paths[2]);
    ASSERT_TRUE(user.LoadFromFile() && admin.LoadFromFile() && error.LoadFromFile());
    // The complaints go out in the user's own name; the error message poses as
    // the mail system of the user's domain and carries the spam's header only.
    EXPECT_EQ(user.GetFrom("pop.example.org", "jane@example.org", "Jane Doe"), "\"Jane Doe\" <jane@example.org>");
    // Headers and spam text are empty, so the server name must come from the template's own
    // wording and not from quoted spam.
    EXPECT_NE(admin.GetMessageText("", "", "pop.example.org", "jane@example.org", "Jane Doe").find("pop.example.org"),
              std::string::npos);
    // The closing bracket in the search makes sure that the address ends with the user's domain.
    EXPECT_NE(error.GetFrom("pop.example.org", "jane@example.org", "Jane Doe").find("@example.org>"),
              std::string::npos);
    EXPECT_TRUE(user.IncludeMessage && admin.IncludeMessage);
    EXPECT_FALSE(error.IncludeMessage);

    std::vector<std::string> descriptions;
    for (const TComplaintsFileInfo& info : GetComplaintsFileInfos()) descriptions.push_back(info.Description);
    // Sorted so that the order in which the folder is listed does not matter; the comparison also
    // fails on an extra or repeated template.
    std::sort(descriptions.begin(), descriptions.end());
    EXPECT_EQ(descriptions, (std::vector<std::string>{"Standard administrator complaint", "Standard error message",
                                                      "Standard user complaint"}));
}

TEST_F(DefaultContentTest, SoundsAreShortDistinctPcmWaves) {
    InstallDefaultContent();
    std::vector<std::string> contents;
    for (const std::string& relative : SoundFiles()) {
        std::string bytes = ReadWholeFile(PathOf(relative));
        TWaveInfo wave = ParseWave(bytes);
        ASSERT_TRUE(wave.valid) << relative;
        EXPECT_EQ(wave.format, 1) << relative;  // PCM
        EXPECT_EQ(wave.channels, 1) << relative;
        EXPECT_EQ(wave.bits, 16) << relative;
        EXPECT_EQ(wave.rate, 22050u) << relative;
        // One channel of 16 bits takes 2 bytes a sample, so a second is 22050 * 2 = 44100 bytes,
        // and the limits below mean between 4410 and 26460 bytes of data.
        double seconds = static_cast<double>(wave.dataBytes) / (wave.rate * 2);
        EXPECT_GT(seconds, 0.1) << relative;
        EXPECT_LT(seconds, 0.6) << relative;
        // Compared with the whole bytes of the sounds before it, so two events cannot share one
        // sound under different names.
        EXPECT_EQ(std::count(contents.begin(), contents.end(), bytes), 0) << relative << " repeats another sound";
        contents.push_back(bytes);
    }
}

TEST_F(DefaultContentTest, HelpOpensThePageAtTheContextAndHasASectionForEach) {
    TUrlCatcher catcher;
    // From here on a "file" URL goes to the catcher and no browser is started.
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    ShowHelpContext(1001);  // no page yet: nothing opens, and the user is told
    EXPECT_TRUE(catcher.urls.empty());
    EXPECT_EQ(HelpFilePath(), "");
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"The help file '" + PathOf("Mailkeep.html") + "' is missing."});
    // Emptied so that the check after the install sees only boxes shown since.
    hooks().boxes.clear();

    InstallDefaultContent();
    ShowHelpContext(1001);
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_TRUE(catcher.urls[0].isLocalFile());
    EXPECT_EQ(HelpFilePath(), PathOf("Mailkeep.html"));
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), HelpFilePath());
    // The context number travels as the URL's fragment and must match an anchor id in the page,
    // which the end of this test checks.
    EXPECT_EQ(catcher.urls[0].fragment(), "1001");
    EXPECT_TRUE(hooks().boxes.empty());
    // Without the handler the next call takes the desktop's real way of opening a URL, which is
    // what the case below needs.
    QDesktopServices::unsetUrlHandler("file");

    // A desktop without a browser and without xdg-open: a box names the page.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (ProgramFolder() + "Sounds").c_str(), 1);
    ::unsetenv("BROWSER");
    ::unsetenv("DEFAULT_BROWSER");
    // The search path now names only the sounds folder, which holds no program to start; it is put
    // back right after the call.
    ShowHelpContext(1001);
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"No browser was found to show the help. Please open the "
                                                           "help file '" + HelpFilePath() + "' yourself."});

    std::string page = ReadWholeFile(HelpFilePath());
    std::vector<int> contexts = {27};
    for (int context = 1000; context <= 1027; ++context) contexts.push_back(context);
    // Covers context 27 and 1000 to 1027, 29 anchors in all, so a help button with one of these
    // numbers has a place to land.
    for (int context : contexts)
        EXPECT_NE(page.find("<a id=\"" + std::to_string(context) + "\"></a>"), std::string::npos) << context;
}

// The program folder held as the start holds it, then its name changed (the
// layer's table): the browser is handed the page in the folder held, where
// that folder is now, never the one at the name.
TEST_F(DefaultContentTest, HelpOpensThePageInTheHeldProgramFolderWhateverIsAtItsName) {
    namespace fs = std::filesystem;
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    int number = 0;
    for (const auto& c : testsupport::HeldFolderChanges()) {
        SCOPED_TRACE(c.what);
        // The hooks and the catcher serve all cases, so what the case before left is cleared
        // first.
        hooks().Reset();
        catcher.urls.clear();
        // A folder of its own for each case, "case1/P", "case2/P" and so on, so a folder changed
        // by one case does not disturb the next.
        const std::string program = ProgramFolder() + "case" + std::to_string(++number) + "/P";
        fs::create_directories(program);
        records::SetAppFolder(program + "/");
        InstallDefaultContent();
        // Held after the install and before the change: the page must already be in the folder,
        // and the hold must be on the folder as it was before its name changed.
        records::HoldProgramFolder();
        // The destructor runs at the end of each round, also on the continue below and when an
        // ASSERT leaves the test, so no hold or folder setting is carried over. The hold is
        // released before the folder is set back.
        struct TEnd {
            std::string folder;
            ~TEnd() {
                records::ReleaseInstanceMutex();
                records::SetAppFolder(folder);
            }
        } end{ProgramFolder()};

        const std::string changed = c.change(program);
        ShowHelpContext(1001);
        // An empty result stands for a case with no folder to open the page from: the help must
        // report the page missing under the old name and must not create that folder again.
        if (changed.empty()) {
            EXPECT_TRUE(catcher.urls.empty());
            EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"The help file '" + program + "/Mailkeep.html' is missing."});
            EXPECT_FALSE(fs::exists(program));
            continue;
        }
        ASSERT_EQ(catcher.urls.size(), 1u) << testing::PrintToString(hooks().BoxTexts());
        // The expected path is resolved through symbolic links, so the URL has to name the
        // folder's real place.
        EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), fs::canonical(changed).string() + "/Mailkeep.html");
        EXPECT_EQ(catcher.urls[0].fragment(), "1001");
    }
    QDesktopServices::unsetUrlHandler("file");
}

}  // namespace

#include "DefaultContentTest.moc"

#pragma once
// The fixture of the configuration dialog tests: the GUI test base with the
// program's data folders in the test's program folder, and small helpers to
// store accounts and read what the dialogs wrote.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "gui/GuiTestBase.h"
#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/GeneralAccountProperties.h"
#include "records/ProgramsFile.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"
#include "records/SharedProcs.h"

namespace configtest {

// The control (or frame) of that object name below root; a test failure
// when there is none of that type. Free of the fixture, so that static
// helpers and lambdas without "this" can use it.
template <class T>
T* Find(QObject* root, const char* name) {
    T* found = dynamic_cast<T*>(testsupport::FindByName(root, QString::fromUtf8(name)));
    EXPECT_NE(found, nullptr) << "no control named " << name;
    return found;
}

// The entries of "Programs.dat" as (name, path), in file order.
inline std::vector<std::pair<std::string, std::string>> ProgramEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    records::TProgramsFile file;
    records::TProgramRecord record;
    for (file.First(); !file.Eof(); file.Next()) {
        file.Read(record);
        entries.emplace_back(record.Name, record.Path);
    }
    return entries;
}

class ConfigTest : public testsupport::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        savedFolder_ = records::AppInfo.Folder;
        records::SetAppFolder(ProgramFolder());
        records::CreateDataFolders();
        // The sounds the program ships, which the default events name.
        for (const char* name : records::DefaultEventSoundFiles)
            testsupport::WriteWholeFile(records::AppInfo.Folder + records::SoundsFolderName + name, "RIFF");
    }
    void TearDown() override {
        GuiTest::TearDown();
        records::SetAppFolder(savedFolder_);
    }

    // Stores an account with the new-account defaults; returns its id.
    static int32_t AddAccount(const std::string& name, const std::string& host, const std::string& user,
                              bool active = true) {
        records::TAccountRecord record;
        record.SetNewAccountDefaults();
        record.AccountName = name;
        record.IncomingHost = host;
        record.IncomingUserName = user;
        record.EmailAddress = user + "@" + host;
        record.Active = active;
        records::TAccountsFile accounts;
        EXPECT_TRUE(accounts.AddAccount(record));
        return record.Id;
    }
    static records::TAccountRecord ReadAccount(int32_t id) {
        records::TAccountRecord record;
        records::TAccountsFile accounts;
        EXPECT_TRUE(accounts.FindById(record, id));
        return record;
    }
    // Stores a mail-program or web-page entry; returns its id.
    static int32_t AddProgram(uint8_t type, const std::string& name, const std::string& path) {
        records::TProgramRecord record;
        record.Type = type;
        record.Name = name;
        record.Path = path;
        records::TProgramsFile programs;
        EXPECT_TRUE(programs.AddProgram(record));
        return record.Id;
    }
    static records::TProgramRecord ReadProgram(int32_t id) {
        records::TProgramRecord record;
        records::TProgramsFile programs;
        EXPECT_TRUE(programs.FindById(record, id));
        return record;
    }
    // Name and path of every entry of "Programs.dat", in file order.
    static std::vector<std::pair<std::string, std::string>> ProgramEntries() {
        std::vector<std::pair<std::string, std::string>> entries;
        records::TProgramsFile programs;
        records::TProgramRecord record;
        for (programs.First(); !programs.Eof(); programs.Next()) {
            programs.Read(record);
            entries.emplace_back(record.Name, record.Path);
        }
        return entries;
    }
    // The bytes of a data file ("" when missing).
    static std::string DataFileBytes(const std::string& name) {
        const std::string path = records::AppInfo.Folder + records::DataFolderName + name;
        return platform::FileExists(path) ? testsupport::ReadWholeFile(path) : std::string();
    }
    // Whether the click opens a modal dialog (rejected at once when it does).
    static bool OpensAModal(const std::function<void()>& click) {
        auto opened = std::make_shared<bool>(false);
        QTimer::singleShot(0, [opened] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                *opened = true;
                dialog->reject();
            }
        });
        click();
        QCoreApplication::processEvents();
        return *opened;
    }
    // Shows the dialog and waits until it is the active window, so that
    // focus changes are real.
    static void ShowActive(QWidget& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 120000));
    }

private:
    std::string savedFolder_;
};

}  // namespace configtest

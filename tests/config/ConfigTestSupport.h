#pragma once
// The fixture of the configuration dialog tests: the GUI test base with the
// program's data folders in the test's program folder, and small helpers to
// store accounts and read what the dialogs wrote.
#include <cstdint>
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
    TProgramsFile file;
    TProgramRecord record;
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
        savedFolder_ = AppInfo.Folder;
        SetAppFolder(ProgramFolder());
        CreateDataFolders();
        // The sounds the program ships, which the default events name.
        for (const char* name : DefaultEventSoundFiles)
            testsupport::WriteWholeFile(AppInfo.Folder + SoundsFolderName + name, "RIFF");
    }
    void TearDown() override {
        GuiTest::TearDown();
        SetAppFolder(savedFolder_);
    }

    // Stores an account with the new-account defaults; returns its id.
    static int32_t AddAccount(const std::string& name, const std::string& host, const std::string& user,
                              bool active = true) {
        TAccountRecord record;
        record.SetNewAccountDefaults();
        record.AccountName = name;
        record.IncomingHost = host;
        record.IncomingUserName = user;
        record.EmailAddress = user + "@" + host;
        record.Active = active;
        TAccountsFile accounts;
        EXPECT_TRUE(accounts.AddAccount(record));
        return record.Id;
    }
    static TAccountRecord ReadAccount(int32_t id) {
        TAccountRecord record;
        TAccountsFile accounts;
        EXPECT_TRUE(accounts.FindById(record, id));
        return record;
    }
    // Stores a mail-program or web-page entry; returns its id.
    static int32_t AddProgram(uint8_t type, const std::string& name, const std::string& path) {
        TProgramRecord record;
        record.Type = type;
        record.Name = name;
        record.Path = path;
        TProgramsFile programs;
        EXPECT_TRUE(programs.AddProgram(record));
        return record.Id;
    }
    static TProgramRecord ReadProgram(int32_t id) {
        TProgramRecord record;
        TProgramsFile programs;
        EXPECT_TRUE(programs.FindById(record, id));
        return record;
    }
    // Name and path of every entry of "Programs.dat", in file order.
    static std::vector<std::pair<std::string, std::string>> ProgramEntries() {
        std::vector<std::pair<std::string, std::string>> entries;
        TProgramsFile programs;
        TProgramRecord record;
        for (programs.First(); !programs.Eof(); programs.Next()) {
            programs.Read(record);
            entries.emplace_back(record.Name, record.Path);
        }
        return entries;
    }
    // The bytes of a data file ("" when missing).
    static std::string DataFileBytes(const std::string& name) {
        const std::string path = AppInfo.Folder + DataFolderName + name;
        return platform::FileExists(path) ? testsupport::ReadWholeFile(path) : std::string();
    }
    // Runs steps on the next modal dialog that opens (the one a click is
    // about to open), once it runs its own event loop.
    static void OnNextModal(std::function<void(QDialog&)> steps) {
        QTimer::singleShot(0, [steps] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no modal dialog opened";
            steps(*dialog);
        });
    }
    // Shows the dialog and waits until it is the active window, so that
    // focus changes are real.
    static void ShowActive(QWidget& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

private:
    std::string savedFolder_;
};

}  // namespace configtest

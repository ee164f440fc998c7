#pragma once
// The base of the window and dialog tests: QApplication offscreen (made by the
// shared test main), a temporary program folder per test, message boxes and
// file choosers answered through the UI hooks, and helpers that find widgets
// and actions by their object names, trigger them and read models.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>

#include "TempFolder.h"
#include "platform/Hooks.h"
#include "records/widgets/NestedDialogs.h"

namespace testsupport {

struct TRecordedBox {
    platform::TMessageKind kind;
    std::string caption;
    std::string text;
    platform::TBoxButtons buttons;
    bool onMainThread = true;
    // The icon a box of the toolkit would bear (the program's windows' own).
    QIcon icon;
};

// The hooks every GUI test runs under. Boxes and choosers take the queued
// answers in order; a box without a queued answer gets the standard-error
// hooks' answer and is recorded like every other. The window's hooks run on
// the main thread only: a call made on another thread is counted, and every
// test ends with none.
class TTestUiHooks : public platform::TUiHooks {
public:
    void setNextAnswer(platform::TBoxAnswer answer) { answers_.push_back(answer); }
    // "" answers the next chooser with Cancel.
    void setNextFileName(const std::string& path) { fileNames_.push_back(path); }
    void Reset();
    size_t UnusedAnswers() const { return answers_.size() + fileNames_.size(); }

    // Texts of every box shown since the last Reset, in order.
    std::vector<std::string> BoxTexts() const;

    std::vector<TRecordedBox> boxes;
    std::vector<platform::TFileChoice> fileChoices;
    int busyDepth = 0;
    int closeMainWindowCalls = 0;
    int stopAllChecksCalls = 0;
    std::atomic<int> offMainThreadCalls{0};

    void StopAllChecks() override {
        NoteThread();
        ++stopAllChecksCalls;
    }
    void ShowMessage(platform::TMessageKind kind, const std::string& caption, const std::string& text) override;
    bool Confirm(const std::string& caption, const std::string& text) override;
    platform::TBoxAnswer AskMessage(platform::TMessageKind kind, const std::string& caption, const std::string& text,
                                    platform::TBoxButtons buttons, int defaultButton) override;
    std::string ChooseOpenFile(const platform::TFileChoice& choice) override { return NextFile(choice); }
    std::string ChooseSaveFile(const platform::TFileChoice& choice) override { return NextFile(choice); }
    std::string ChooseFolder(const platform::TFileChoice& choice) override { return NextFile(choice); }
    void CloseMainWindow() override;
    void SetBusyCursor(bool on) override {
        NoteThread();
        busyDepth += on ? 1 : -1;
    }

    // What CloseMainWindow does beyond counting (the main-window tests close
    // the window they built).
    std::function<void()> onCloseMainWindow;
    // Called at each box, once it is recorded (a test sees what is open
    // over what).
    std::function<void(const TRecordedBox&)> onBox;

private:
    // False (and counted) off the main thread.
    bool NoteThread();
    std::string NextFile(const platform::TFileChoice& choice);
    std::deque<platform::TBoxAnswer> answers_;
    std::deque<std::string> fileNames_;
};

// Installed by the shared test main for the whole run.
TTestUiHooks& TestHooks();

// The runner of the dialogs that a dialog opens from inside itself, in every
// GUI test. A nested dialog takes the next queued answer in place: it is
// shown, the steps run on it, and it is cancelled when the steps left it
// open; its result is what the steps ended it with. A nested dialog with no
// answer queued takes the standing answer, if any, else runs modally, as in
// the program.
class TTestNestedDialogs : public records::widgets::TNestedDialogs {
public:
    void Answer(std::function<void(QDialog&)> steps) { answers_.push_back(std::move(steps)); }
    // The steps for every nested dialog with no answer queued, until Reset.
    void AnswerEvery(std::function<void(QDialog&)> steps) { every_ = std::move(steps); }
    // Every nested dialog, answered or not, by its object name.
    std::vector<std::string> opened;
    size_t UnusedAnswers() const { return answers_.size(); }
    void Reset() {
        answers_.clear();
        every_ = nullptr;
        opened.clear();
    }
    int Run(QDialog& dialog) override;

private:
    std::deque<std::function<void(QDialog&)>> answers_;
    std::function<void(QDialog&)> every_;
};

// Installed by the shared test main for the whole run.
TTestNestedDialogs& TestNestedDialogs();

// Finds a descendant (or root itself) by object name; nullptr when none.
QObject* FindByName(QObject* root, const QString& name);

// The texts of the labels below root that show a mnemonic ("&Address:")
// but have no buddy to give it to, so the "&" is drawn as it stands.
std::vector<std::string> LabelsShowingAmpersands(const QWidget* root);

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program folder of this test, with a trailing "/" (also AppInfo's).
    const std::string& ProgramFolder() const { return folder_.Path(); }
    TTestUiHooks& hooks() { return TestHooks(); }
    // Answers the next dialog that a dialog opens from inside itself.
    static void AnswerNested(std::function<void(QDialog&)> steps) { TestNestedDialogs().Answer(std::move(steps)); }

    template <class T = QWidget>
    T* findWidget(QObject* root, const char* name) {
        QObject* found = FindByName(root, QString::fromUtf8(name));
        T* typed = qobject_cast<T*>(found);
        EXPECT_NE(typed, nullptr) << "no " << T::staticMetaObject.className() << " named " << name;
        return typed;
    }
    QAction* findAction(QObject* root, const char* name) { return findWidget<QAction>(root, name); }
    // Triggers the action of that name; false (and a test failure) when it is
    // missing or disabled.
    bool trigger(QObject* root, const char* name);
    // Clicks the button of that name with the mouse.
    void click(QObject* root, const char* name);

    // Runs steps once the event loop of the dialog's exec() is running, then
    // exec(); returns exec's result. steps must end the dialog (accept,
    // reject, a button click).
    int runModal(QDialog& dialog, const std::function<void(QDialog&)>& steps);

    // The cells of a model: rows of column texts for role.
    static std::vector<std::vector<QString>> ModelRows(const QAbstractItemModel* model,
                                                       int role = Qt::DisplayRole,
                                                       const QModelIndex& parent = {});

private:
    TempFolder folder_;
};

}  // namespace testsupport

/*
 * Stands in for the user in GUI tests: message boxes, file choosers and nested dialogs take
 * answers queued beforehand instead of waiting for someone. The hooks and the dialog runner are
 * single objects shared by all tests of the program, so SetUp and TearDown reset both around each
 * test. TearDown first checks that no answer was left over and that no counted hook call came from
 * another thread. The remaining helpers find widgets, drive them and read models.
 */
#include "gui/GuiTestBase.h"

#include <cstdlib>

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include "records/Global.h"

using records::SetAppFolder;

namespace testsupport {

// Here rather than beside the shared main, so that a test program with a
// main of its own links without it.
TTestUiHooks& TestHooks() {
    static TTestUiHooks hooks;
    return hooks;
}

void TTestUiHooks::Reset() {
    answers_.clear();
    fileNames_.clear();
    boxes.clear();
    fileChoices.clear();
    busyDepth = 0;
    closeMainWindowCalls = 0;
    stopAllChecksCalls = 0;
    offMainThreadCalls = 0;
    onCloseMainWindow = nullptr;
    onBox = nullptr;
}

bool TTestUiHooks::NoteThread() {
    if (platform::IsMainThread()) return true;
    ++offMainThreadCalls;
    return false;
}

std::vector<std::string> TTestUiHooks::BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    return texts;
}

// A plain message also uses up one queued answer, though it returns nothing, so a test that queues
// answers must count these boxes too.
void TTestUiHooks::ShowMessage(platform::TMessageKind kind, const std::string& caption, const std::string& text) {
    const bool onMain = NoteThread();
    boxes.push_back({kind, caption, text, platform::TBoxButtons::Ok, onMain, QApplication::windowIcon()});
    if (onBox) onBox(boxes.back());
    if (!answers_.empty()) answers_.pop_front();
}

// Goes through AskMessage, so the box is recorded once, as a Yes/No question; any answer other
// than Yes counts as false.
bool TTestUiHooks::Confirm(const std::string& caption, const std::string& text) {
    return AskMessage(platform::TMessageKind::Question, caption, text, platform::TBoxButtons::YesNo, 0) ==
           platform::TBoxAnswer::Yes;
}

platform::TBoxAnswer TTestUiHooks::AskMessage(platform::TMessageKind kind, const std::string& caption,
                                              const std::string& text, platform::TBoxButtons buttons,
                                              int defaultButton) {
    const bool onMain = NoteThread();
    boxes.push_back({kind, caption, text, buttons, onMain, QApplication::windowIcon()});
    // Runs before the queue is looked at, so the callback can still queue the answer for this very
    // box.
    if (onBox) onBox(boxes.back());
    if (answers_.empty()) return TUiHooks::AskMessage(kind, caption, text, buttons, defaultButton);
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void TTestUiHooks::CloseMainWindow() {
    NoteThread();
    ++closeMainWindowCalls;
    if (onCloseMainWindow) onCloseMainWindow();
}

std::string TTestUiHooks::NextFile(const platform::TFileChoice& choice) {
    NoteThread();
    fileChoices.push_back(choice);
    // An empty queue gives the same result as a queued "": the chooser counts as cancelled.
    if (fileNames_.empty()) return {};
    auto path = fileNames_.front();
    fileNames_.pop_front();
    return path;
}

TTestNestedDialogs& TestNestedDialogs() {
    static TTestNestedDialogs runner;
    return runner;
}

int TTestNestedDialogs::Run(QDialog& dialog) {
    opened.push_back(dialog.objectName().toStdString());
    // A queued answer takes precedence over the standing one, which stays in place for later
    // dialogs.
    std::function<void(QDialog&)> steps = every_;
    if (!answers_.empty()) {
        steps = std::move(answers_.front());
        answers_.pop_front();
    }
    if (!steps) return records::widgets::TNestedDialogs::Run(dialog);
    // The dialog is shown without exec(), so the steps run directly on it. Starting from Rejected
    // keeps a result from an earlier run from being returned when the steps merely hide the
    // dialog.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    steps(dialog);
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
}

QObject* FindByName(QObject* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    return root->findChild<QObject*>(name, Qt::FindChildrenRecursively);
}

// The pattern looks for an odd run of ampersands followed by another character: "&Address:" and
// "A&&&B" match, "Q&&A" does not, and neither does a single "&" at the very end. Labels with a
// buddy or with rich text are passed over.
std::vector<std::string> LabelsShowingAmpersands(const QWidget* root) {
    std::vector<std::string> texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        const bool richText = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (label->buddy() || richText) continue;
        // "&&" is an ampersand meant to be seen.
        if (label->text().contains(QRegularExpression(QStringLiteral("(^|[^&])(&&)*&[^&]"))))
            texts.push_back(label->text().toStdString());
    }
    return texts;
}

void GuiTest::SetUp() {
    ::setenv("MAILKEEP_PROGRAM_FOLDER", folder_.Path().c_str(), 1);
    SetAppFolder(folder_.Path());
    TestHooks().Reset();
    TestNestedDialogs().Reset();
}

void GuiTest::TearDown() {
    // The checks must come before the resets below, which clear the queues and the counter.
    EXPECT_EQ(TestHooks().UnusedAnswers(), 0u) << "answers were queued for boxes that never came";
    EXPECT_EQ(TestNestedDialogs().UnusedAnswers(), 0u) << "answers were queued for nested dialogs that never came";
    EXPECT_EQ(TestHooks().offMainThreadCalls, 0) << "a UI hook was called off the main thread";
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) widget->close();
    }
    // Lets events still pending after the closes run while this test's hooks and program folder
    // are in place.
    QApplication::processEvents();
    TestHooks().Reset();
    TestNestedDialogs().Reset();
    ::unsetenv("MAILKEEP_PROGRAM_FOLDER");
}

bool GuiTest::trigger(QObject* root, const char* name) {
    QAction* action = findAction(root, name);
    if (!action) return false;
    EXPECT_TRUE(action->isEnabled()) << name << " is disabled";
    // EXPECT_TRUE records the failure but does not return, hence the second test.
    if (!action->isEnabled()) return false;
    action->trigger();
    return true;
}

void GuiTest::click(QObject* root, const char* name) {
    if (auto* button = findWidget<QAbstractButton>(root, name)) QTest::mouseClick(button, Qt::LeftButton);
}

int GuiTest::runModal(QDialog& dialog, const std::function<void(QDialog&)>& steps) {
    // A zero timer fires only once exec() is processing events, so the steps find the dialog
    // already running. With the dialog as context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(0, &dialog, [&dialog, steps] { steps(dialog); });
    return dialog.exec();
}

// Reads only the direct children of parent, without descending; a null model gives no rows, and a
// value that cannot become a string gives an empty cell.
std::vector<std::vector<QString>> GuiTest::ModelRows(const QAbstractItemModel* model, int role,
                                                     const QModelIndex& parent) {
    std::vector<std::vector<QString>> rows;
    if (!model) return rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        std::vector<QString> cells;
        for (int column = 0; column < model->columnCount(parent); ++column)
            cells.push_back(model->data(model->index(row, column, parent), role).toString());
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace testsupport

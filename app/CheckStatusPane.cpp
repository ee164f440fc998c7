/*
 * Turns log calls into coloured lines in the accounts' text edits, and sets up the log pop-up and
 * the status bar. AddLog only stamps a line, puts it in held_ and signals HeldChangesDue; the text
 * reaches an edit later, when ShowHeldLines leads to ShowHeldSlice, which hands the lines to
 * AppendLines. What a slice leaves over goes to a zero-delay timer, and heldLinesDue_ keeps a
 * second one from being queued meanwhile. The edits are asked for through the hooks at each use
 * and not kept with the lines.
 */
#include "app/CheckStatusPane.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/AppTexts.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"

using app::models::THeldLogLine;
using app::models::THeldLogLines;

namespace app {

namespace {
QColor LogColour(checking::TLogColour colour) {
    return colour == checking::TLogColour::clRed ? QColor(Qt::red) : QColor(Qt::blue);
}

// Searches by object name at any depth, so items of a submenu are found from the pop-up itself.
// PrepareMenu counts on each name it gives being there: renaming an item means renaming it there
// too.
template <typename T>
T* Item(QMenu* menu, const char* name) {
    return menu->findChild<T*>(name);
}
}  // namespace

TCheckStatusPane::TCheckStatusPane(TControls controls, THooks hooks)
    : controls_(controls), hooks_(std::move(hooks)) {}

void TCheckStatusPane::AddLog(int32_t accountId, const std::string& text, checking::TLogColour colour) {
    // A log line never disturbs the caller.
    try {
        // Only an account outside the window ends here. One that is in the window but has no edit
        // still gets its line held, and AppendLines drops the line if there is no edit by then
        // either.
        if (!hooks_.LogEditOf(accountId)) return;
        // The time is taken now, so a line held for a while still shows when it was logged.
        held_.Add(accountId, {models::FormatLogLine(platform::Now(), text), colour});
        hooks_.HeldChangesDue();
    } catch (...) {
    }
}

void TCheckStatusPane::ClearLog(int32_t accountId) {
    // Without this, lines logged before the clearing would turn up in the emptied edit with the
    // next slice.
    held_.Drop(accountId);
    if (QPlainTextEdit* edit = hooks_.LogEditOf(accountId).value_or(nullptr)) edit->clear();
}

int32_t TCheckStatusPane::ActiveLogTag() const {
    QWidget* page = controls_.Pages->currentWidget();
    // No current page counts as All Accounts. A page lacking the Tag property would read as 0, not
    // -1, so each page needs its tag set.
    return page ? page->property("Tag").toInt() : -1;
}

void TCheckStatusPane::AttachMenu(QPlainTextEdit* edit) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& position) {
        // This comes before exec, which returns only when the menu has closed; items brought up to
        // date after it would be too late.
        hooks_.MenuOpening();
        controls_.LogMenu->exec(edit->viewport()->mapToGlobal(position));
    });
}

void TCheckStatusPane::PrepareMenu(bool anyAccounts, bool updating, const checking::TCheckAccounts& checks) {
    QMenu* menu = controls_.LogMenu;
    auto* check = Item<QAction>(menu, "pmnuCheckStatusCheck");
    auto* stop = Item<QAction>(menu, "pmnuCheckStatusStopCheck");
    auto* forceStop = Item<QAction>(menu, "pmnuCheckStatusAdvancedForceStopCheck");
    auto* advancedSepBar = Item<QAction>(menu, "pmnuCheckStatusAdvancedSepBar");
    QAction* advanced = Item<QMenu>(menu, "pmnuCheckStatusAdvanced")->menuAction();
    const int32_t tag = ActiveLogTag();
    if (tag == -1) {
        check->setText(platform::LoadQStr(sMenuCheckAll));
        check->setEnabled(anyAccounts && !updating);
        stop->setText(platform::LoadQStr(sMenuStopCheckingAll));
        stop->setEnabled(checks.IsChecking());
        forceStop->setEnabled(false);
        advancedSepBar->setVisible(false);
        advanced->setVisible(false);
    } else {
        const bool accountChecking = checks.IsAccountChecking(tag);
        check->setText(platform::LoadQStr(sMenuCheck));
        // Check depends on updating alone, so it stays enabled while this account is being
        // checked; the two stop items go by the account's own check.
        check->setEnabled(!updating);
        stop->setText(platform::LoadQStr(sMenuStopChecking));
        stop->setEnabled(accountChecking);
        forceStop->setEnabled(accountChecking);
        advancedSepBar->setVisible(true);
        advanced->setVisible(true);
    }
}

void TCheckStatusPane::ShowHeldLines() {
    if (!hooks_.Checking()) {
        ShowHeldSlice();
        return;
    }
    // The lines come with the rows and counts they go with, but not in the
    // same turn of the window's loop: a turn that did all of it at once kept
    // the window from its other events for that long.
    ShowHeldSliceSoon();
}

void TCheckStatusPane::ShowHeldSlice() {
    QElapsedTimer slice;
    slice.start();
    held_.TakeSlice(
        hooks_.Checking(), [&slice] { return slice.hasExpired(THeldLogLines::LogSliceMs); },
        [this](int32_t accountId, std::vector<THeldLogLine> lines) { AppendLines(accountId, lines); });
    // Queues nothing once held_ is empty, which is what ends the chain of slices.
    ShowHeldSliceSoon();
}

void TCheckStatusPane::ShowHeldSliceSoon() {
    if (held_.Empty() || heldLinesDue_) return;
    heldLinesDue_ = true;
    // Having the pane as its context, the call is dropped if the pane is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the slice, because ShowHeldSlice comes back to ShowHeldSliceSoon for the
        // rest; with the flag still set no further turn would be queued and the rest would stay
        // held.
        heldLinesDue_ = false;
        ShowHeldSlice();
    });
}

void TCheckStatusPane::AppendLines(int32_t accountId, const std::vector<THeldLogLine>& lines) {
    QPlainTextEdit* edit = hooks_.LogEditOf(accountId).value_or(nullptr);
    if (!edit || lines.empty()) return;
    QTextDocument* document = edit->document();
    // The pane keeps its last lines only; this also ends its undo history.
    if (document->maximumBlockCount() != THeldLogLines::MaxLogLines)
        document->setMaximumBlockCount(THeldLogLines::MaxLogLines);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QTextCharFormat format;
    for (size_t i = 0; i < lines.size(); ++i) {
        // An empty document already has one block, which takes the first line: three lines add two
        // blocks to an empty edit and three to a filled one. The test of i keeps the break even
        // when the first line had no text.
        if (!document->isEmpty() || i > 0) cursor.insertBlock();
        format.setForeground(LogColour(lines[i].colour));
        cursor.insertText(platform::StoredTextToQString(lines[i].text), format);
    }
    cursor.endEditBlock();
    QScrollBar* bar = edit->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TCheckStatusPane::ShowHint(const QString& hint) {
    if (hint.isEmpty())
        controls_.StatusBar->clearMessage();
    else
        controls_.StatusBar->showMessage(hint);
}

void TCheckStatusPane::SetNextCheckText(const std::string& text) {
    controls_.Panels[1]->setText(platform::StoredTextToQString(text));
}

void TCheckStatusPane::SetCheckStateText(const std::string& text) {
    controls_.Panels[2]->setText(platform::StoredTextToQString(text));
}

}  // namespace app

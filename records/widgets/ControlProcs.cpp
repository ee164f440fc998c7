/*
 * Helpers that adjust Qt widgets in place: column widths, checked items, selection, text,
 * scrolling and tool tips. Most take a pointer and do nothing when it is null, so callers needn't
 * test it first. They keep no state between calls, except the tool-tip switch, which remembers its
 * installed event filter.
 */
#include "records/widgets/ControlProcs.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTreeView>

#include "platform/Events.h"

namespace records::widgets {

void FitListViewColumn(QTreeView* view) {
    if (!view) return;
    if (view->columnWidth(0) <= 0) view->setColumnWidth(0, 50);
    const QAbstractItemModel* model = view->model();
    const int clientWidth = view->viewport()->width();
    bool wider = false;
    if (model) {
        QFontMetrics metrics(view->font());
        // Measures only top-level rows and stops at the first text wider than the viewport, since
        // one is enough to decide.
        for (int row = 0; row < model->rowCount() && !wider; ++row)
            wider = metrics.horizontalAdvance(model->index(row, 0).data().toString()) > clientWidth;
    }
    if (wider) {
        view->resizeColumnToContents(0);
        return;
    }
    int others = 0;
    for (int c = 1; model && c < model->columnCount(); ++c)
        if (!view->isColumnHidden(c)) others += view->columnWidth(c);
    int headerWidth = view->header()->sectionSizeHint(0);
    // The first column takes what the other visible columns leave, but never less than its header
    // needs. In a viewport 400 wide with others of 80 and 70 it gets 250; if the others took 380
    // and the header needs 60, it gets 60.
    view->setColumnWidth(0, std::max(headerWidth, clientWidth - others));
}

bool AnyListItemChecked(const QAbstractItemModel* model) {
    if (!model) return false;
    // Only a full check counts; a partially checked row is passed over.
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked) return true;
    return false;
}

bool AnyCheckListBoxItemChecked(const QListWidget* list) {
    if (!list) return false;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) return true;
    return false;
}

void SelectListItem(QAbstractItemView* view, const QModelIndex& index, bool sort) {
    if (!view || !index.isValid()) return;
    // Sorting can move the row, which would leave a plain index pointing at a different one. The
    // persistent index follows it to its new place.
    QPersistentModelIndex keep(index);
    if (sort) {
        if (auto* tree = qobject_cast<QTreeView*>(view)) {
            tree->sortByColumn(tree->header()->sortIndicatorSection(), tree->header()->sortIndicatorOrder());
        }
    }
    view->setFocus();
    view->setCurrentIndex(keep);
    view->scrollTo(keep, QAbstractItemView::EnsureVisible);
}

void SelectComboItemByObject(QComboBox* combo, const QVariant& value) {
    if (!combo) return;
    int i = combo->findData(value);
    // findData gives -1 when nothing matches; setting that would clear the selection.
    if (i >= 0) combo->setCurrentIndex(i);
}

void AddMemoLine(QPlainTextEdit* memo, const QString& text) {
    if (memo) memo->appendPlainText(text);
}

void AddMemoLine(QTextEdit* memo, const QString& text) {
    if (memo) memo->append(text.toHtmlEscaped());
}

void SendTextMessage(QWidget* control, const QString& text) {
    if (!control) return;
    // Blocks the control's own signals until the function returns, so handlers connected to them
    // don't take this for a user's edit.
    QSignalBlocker block(control);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(control)) rich->setPlainText(text);
    else if (control->metaObject()->indexOfProperty("text") >= 0) control->setProperty("text", text);
    else control->setWindowTitle(text);
}

void ScrollWindowTo(QAbstractScrollArea* area, int position) {
    if (!area) return;
    QScrollBar* bar = area->verticalScrollBar();
    // The scroll bar limits other positions to its range, so one past the end stops at the last
    // page.
    bar->setValue(position == -1 ? bar->maximum() : position);
}

void ScrollWindowToTop(QAbstractScrollArea* area) { ScrollWindowTo(area, 0); }

void ScrollWindowToBottom(QAbstractScrollArea* area) { ScrollWindowTo(area, -1); }

void RefreshListView(QAbstractItemView* view) {
    if (!view) return;
    // Pending layout and model changes settle first, so the repaint below
    // shows the view as it now is.
    platform::ProcessMessages();
    // Painting is held back so the brief size change doesn't show. The second resize reads the
    // height already grown: 300 becomes 301, then 300 again.
    view->setUpdatesEnabled(false);
    view->resize(view->width(), view->height() + 1);
    view->resize(view->width(), view->height() - 1);
    view->doItemsLayout();
    view->setUpdatesEnabled(true);
}

namespace {
// Drops every tool tip while installed.
class THintFilter : public QObject {
public:
    using QObject::QObject;
    // Returning true stops the event before it reaches its widget; other events pass on untouched.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};
}  // namespace

// The static pointer tells whether tips are now suppressed, so repeating a call with the same
// value changes nothing. Suppressing needs an application object to exist, as the filter is
// installed on it and owned by it.
void ApplyShowHints(bool show) {
    static THintFilter* filter = nullptr;
    if (!show && !filter && qApp) {
        filter = new THintFilter(qApp);
        qApp->installEventFilter(filter);
    } else if (show && filter) {
        // The pointer is reset after the delete so that a later call can install a fresh filter.
        qApp->removeEventFilter(filter);
        delete filter;
        filter = nullptr;
    }
}

}  // namespace records::widgets

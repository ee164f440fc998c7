/*
 * Provides the shared frame for the filter list dialogs: actions with their buttons and context
 * menu, record commands on the selected row, and helpers for the list view and window placement. A
 * derived dialog creates its view with CreateFilterListView, passes it to ConnectList and LayOut,
 * and supplies the command handlers as overrides. The model's ids lead from a row to its record in
 * filters_. Changes go to the records first and to the model afterwards, then UpdateActions brings
 * the commands in line with the new selection.
 */
#include "filterui/ListDialogCommon.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include "filtering/FilterVocabulary.h"
#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "filterui/models/FilterListModel.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/widgets/ControlProcs.h"

using filtering::TFilterTypeSet;
using filtering::ReportSortFailure;
using filtering::TSortResult;

using records::AppInfo;
using records::ReportUnableToWrite;

using records::widgets::RefreshListView;
using records::widgets::SelectListItem;
using records::widgets::ShowHelpContext;

namespace filterui {

namespace {

// Bits in a record's flags that forbid a command. Flags of 2 block editing but allow deletion, and
// 6 blocks both.
constexpr uint8_t NoEditBit = 2;
constexpr uint8_t NoDeleteBit = 4;

QAction* MakeAction(QObject* parent, const char* name, int textId) {
    auto* action = new QAction(platform::LoadQStr(textId), parent);
    action->setObjectName(name);
    return action;
}

QFrame* MakeLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

}  // namespace

// With an action, a click triggers it and the button follows its enabled state. Without one, the
// caller connects the button itself, as the constructor does for Close and Help.
QPushButton* MakeCommandButton(QWidget* parent, const char* name, int textId, QAction* action) {
    auto* button = new QPushButton(platform::LoadQStr(textId), parent);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and pressing Enter in the
    // list could then click one of them.
    button->setAutoDefault(false);
    if (action) {
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // The state is copied only when the action changes. That is enough because a new action
        // and a new button both start enabled.
        QObject::connect(action, &QAction::changed, button,
                         [button, action] { button->setEnabled(action->isEnabled()); });
    }
    return button;
}

TListDialog::TListDialog(QWidget* owner, const char* name, int titleId, int helpContext)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(name);
    setWindowTitle(platform::LoadQStr(titleId));
    setModal(true);
    // The actions come first because the buttons and the menu below are built on them. Each lambda
    // calls a virtual handler at trigger time, so the derived dialog's override runs.
    atnAdd = MakeAction(this, "atnAdd", sAddEllipsisKeyA);
    atnProperties = MakeAction(this, "atnProperties", sPropertiesKeyP);
    atnDelete = MakeAction(this, "atnDelete", sDeleteKeyD);
    atnFind = MakeAction(this, "atnFind", sFindKeyF);
    atnImport = MakeAction(this, "atnImport", sImportKeyI);
    atnBackup = MakeAction(this, "atnBackup", sBackupKeyB);
    connect(atnAdd, &QAction::triggered, this, [this] { atnAddExecute(); });
    connect(atnProperties, &QAction::triggered, this, [this] { atnPropertiesExecute(); });
    connect(atnDelete, &QAction::triggered, this, [this] { atnDeleteExecute(); });
    connect(atnFind, &QAction::triggered, this, [this] { atnFindExecute(); });
    connect(atnImport, &QAction::triggered, this, [this] { atnImportExecute(); });
    connect(atnBackup, &QAction::triggered, this, [this] { atnBackupExecute(); });

    btnAdd = MakeCommandButton(this, "btnAdd", sAddEllipsisKeyA, atnAdd);
    btnProperties = MakeCommandButton(this, "btnProperties", sPropertiesKeyP, atnProperties);
    btnDelete = MakeCommandButton(this, "btnDelete", sDeleteKeyD, atnDelete);
    btnFind = MakeCommandButton(this, "btnFind", sFindKeyF, atnFind);
    btnClose = MakeCommandButton(this, "btnClose", sCloseKeyC);
    btnHelp = MakeCommandButton(this, "btnHelp", sHelpKeyH);
    // reject() ends in done(), so closing by this button also passes through a derived dialog's
    // done() override.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // helpContext is captured by value, since the lambda outlives the constructor's parameter.
    connect(btnHelp, &QPushButton::clicked, this, [helpContext] { ShowHelpContext(helpContext); });

    pmnuEdit = new QMenu(this);
    pmnuEdit->setObjectName("pmnuEdit");
    pmnuEdit->addAction(atnAdd);
    pmnuEdit->addAction(atnProperties);
    pmnuEdit->addAction(atnDelete);
    pmnuEdit->addSeparator();
    pmnuEdit->addAction(atnFind);
    pmnuEdit->addSeparator();
    pmnuEdit->addAction(atnImport);
    pmnuEdit->addAction(atnBackup);
}

// Kept out of the constructor so that a dialog can choose when these two are created, and with
// that their place in the tab order.
void TListDialog::CreateImportBackupButtons() {
    btnImport = MakeCommandButton(this, "btnImport", sImportKeyI, atnImport);
    btnBackup = MakeCommandButton(this, "btnBackup", sBackupKeyB, atnBackup);
}

// Creates the import and backup buttons if the dialog has not done so, which relies on btnImport
// being null until then. Call it once, as Qt does not replace a layout that a widget already has.
// The body takes all spare height, and bottomLeading widgets stand to the left of Import.
void TListDialog::LayOut(QWidget* body, std::initializer_list<QWidget*> bottomLeading) {
    if (!btnImport) CreateImportBackupButtons();
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    for (QPushButton* b : {btnAdd, btnProperties, btnDelete, btnFind}) top->addWidget(b);
    top->addStretch(1);
    top->addWidget(btnClose);
    top->addWidget(btnHelp);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    for (QWidget* w : bottomLeading) bottom->addWidget(w);
    bottom->addWidget(btnImport);
    bottom->addWidget(btnBackup);
    bottom->addStretch(1);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(8, 8, 8, 8);
    frame->addLayout(top);
    frame->addWidget(MakeLine(this));
    frame->addWidget(body, 1);
    frame->addWidget(MakeLine(this));
    frame->addLayout(bottom);
}

// The view must already have its model: selectionModel() is null before setModel, and a later
// setModel would bring a new selection model without this connection.
void TListDialog::ConnectList(QTreeView* view, std::function<void(int)> columnClick) {
    connect(view->header(), &QHeaderView::sectionClicked, this, std::move(columnClick));
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    connect(view, &QTreeView::activated, this, [this] {
        // The handler is called directly, not through the action, so the enabled state has to be
        // checked here or a protected record could be opened.
        if (atnProperties->isEnabled()) atnPropertiesExecute();
    });
    // For a scroll area such as this view, the signal's position is relative to the viewport, not
    // to the widget with its header.
    connect(view, &QTreeView::customContextMenuRequested, this,
            [this, view](const QPoint& at) { pmnuEdit->popup(view->viewport()->mapToGlobal(at)); });
}

// Reads the flags from the record at each call instead of from the model. With no row selected,
// the defaults of TRowRights are returned.
TListDialog::TRowRights TListDialog::SelectedRowRights(const QTreeView* view, const TFilterListModel* model) {
    TRowRights rights;
    const int row = SelectedRow(view);
    if (row >= 0) {
        const uint8_t flags = filters_.ReadFlagsAt(model->IdAt(row));
        rights.Edit = (flags & NoEditBit) == 0;
        rights.Delete = (flags & NoDeleteBit) == 0;
    }
    return rights;
}

// Reads the record back by its id, so the row shows what is stored and not what the editor held.
// An edit replaces the row in place; an add appends through the model, which returns the row's
// position for the selection below.
void TListDialog::ShowEditedRecord(QTreeView* view, TFilterListModel* model, int32_t id, bool isEdit) {
    filters_.ReadAt(record_, id);
    TFilterListRow row = TFilterListModel::MakeRow(model->Kind(), id, record_);
    int at = model->RowOfId(id);
    if (isEdit) {
        // A rewritten record hidden by the show boxes stays hidden.
        if (at < 0) return;
        model->SetRow(at, std::move(row));
    } else {
        at = model->AddRow(std::move(row));
        RefreshListView(view);
    }
    SelectListItem(view, model->index(at, 0), true);
    UpdateActions();
}

// Returns true only if the record was deleted, which callers use to note a change. No selection,
// an answer other than Yes and a failed write all return false and leave the list as it was.
bool TListDialog::DeleteSelectedRecord(QTreeView* view, TFilterListModel* model, int questionId) {
    const int row = SelectedRow(view);
    if (row < 0) return false;
    if (platform::UiHooks().AskMessage(platform::TMessageKind::Question, platform::LoadStr(records::sConfirm), platform::LoadStr(questionId),
                                       platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return false;
    if (!filters_.DeleteAt(model->IdAt(row))) {
        ReportUnableToWrite(filters_);
        return false;
    }
    // The row goes only after the record has been deleted, so a failed write cannot make an
    // existing record vanish from the list.
    model->RemoveRow(row);
    RefreshListView(view);
    SelectRowAfterDelete(view, row);
    UpdateActions();
    return true;
}

void TListDialog::BackupRecords(const std::string& path, const TFilterTypeSet& categories, int doneTextId) {
    platform::UiHooks().SetBusyCursor(true);
    const bool written = filters_.ExportFile(path, categories);
    // Restored before either message appears, so the user does not face a message box with the
    // busy cursor.
    platform::UiHooks().SetBusyCursor(false);
    if (!written) {
        ShowWarning(nullptr, platform::FmtLoadStr(sCannotWriteBackupFmt, {path}));
        return;
    }
    platform::UiHooks().ShowMessage(platform::TMessageKind::Information, AppInfo.ProductName,
                                    platform::FmtLoadStr(doneTextId, {path}));
}

// The result is kept until the busy cursor is off, then every outcome other than Sorted is
// reported.
void TListDialog::SortRecords() {
    platform::UiHooks().SetBusyCursor(true);
    const TSortResult sorted = filters_.Sort(true);
    platform::UiHooks().SetBusyCursor(false);
    if (sorted != TSortResult::Sorted) ReportSortFailure(filters_, sorted);
}

namespace {
// The Action column shows the longest action's name whole in the view's font.
void FitActionColumn(QTreeView* view, int column) {
    const QFontMetrics metrics(view->font());
    int widest = 0;
    // Walks the action codes as numbers, so faAccept to faIgnore must stay an unbroken range that
    // GetActionName can name.
    for (int action = filtering::faAccept; action <= filtering::faIgnore; ++action)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(filtering::GetActionName(action))));
    // The cell's text margins (the focus frame's on either side) and a little room.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    // The width never drops below 156. With margins of 6, a widest name of 180 gives 194, while
    // one of 100 would give 114 and is raised to 156.
    view->header()->resizeSection(column, std::max(156, widest + margins + 8));
}

// Finds the column by its translated title, so the model has to use the same text, sColumnAction.
// Returns -1 if the view has no model or the model has no such column.
int ActionColumn(const QTreeView* view) {
    const QAbstractItemModel* model = view->model();
    for (int c = 0; model && c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == platform::LoadQStr(sColumnAction)) return c;
    return -1;
}
}  // namespace

QTreeView* CreateFilterListView(QWidget* parent, TFilterListModel* model, const char* name) {
    auto* view = new QTreeView(parent);
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The model must be set before the header is configured, because the header has no sections to
    // size until then.
    view->setModel(model);
    QHeaderView* header = view->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Otherwise the last section would be stretched regardless of its own width, such as the 60
    // set for the hits column.
    header->setStretchLastSection(false);
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c) {
        // Columns are told apart by title because their number and order depend on the model.
        // Those with a known title get a starting width the user can change; the others share the
        // remaining space.
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        if (title == platform::LoadQStr(sColumnCase)) {
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            header->resizeSection(c, 48);
        } else if (title == platform::LoadQStr(sColumnAction)) {
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            FitActionColumn(view, c);
        } else if (title == platform::LoadQStr(sColumnHits)) {
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            header->resizeSection(c, 60);
        } else {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    return view;
}

namespace {
QRect WorkArea(const QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // The fixed rectangle keeps the placement arithmetic usable when Qt reports no screen at all.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

// Applies a stored size only if it is positive and fits the work area; otherwise the window keeps
// its present size. It is then centred: 800 by 600 in an area of 1920 by 1040 is moved 560 right
// and 220 down from the area's corner.
void PlaceListDialog(QWidget* window, int width, int height, int state) {
    const QRect area = WorkArea(window);
    if (width > 0 && height > 0 && width <= area.width() && height <= area.height()) window->resize(width, height);
    const QSize size = window->size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    // Maximizing comes last, so the size set above remains the one to restore to. A stored state
    // of 1, minimized, is ignored and the dialog opens normally.
    if (state == 2) window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void StoreListDialog(const QWidget* window, const std::function<void(int)>& setState,
                     const std::function<void(int, int)>& setSize) {
    const QRect area = WorkArea(window);
    int state = 0;
    // A window larger than the work area is stored as maximized, since PlaceListDialog would turn
    // down its size anyway.
    if (window->width() > area.width() || window->height() > area.height() || window->isMaximized())
        state = 2;
    else if (window->isMinimized())
        state = 1;
    setState(state);
    // Only a normal window passes on its size, so the last normal size outlives a maximized
    // session.
    if (state == 0) setSize(window->width(), window->height());
}

// Each step of fontSize adds two points to the application's list font: a base of 9 with a step of
// 1 gives 11, and a step of -5 is held at 1. A font sized in pixels reports a point size of -1,
// hence the fallback to 9.
void ApplyListFontSize(QTreeView* view, int fontSize) {
    QFont font = QApplication::font("QAbstractItemView");
    const int base = font.pointSize() > 0 ? font.pointSize() : 9;
    font.setPointSize(std::max(1, base + 2 * fontSize));
    view->setFont(font);
    // The action column was measured in the previous font and has to be fitted again.
    if (const int action = ActionColumn(view); action >= 0) FitActionColumn(view, action);
}

// Accepts stored values that no longer suit the view. A column out of range becomes 0, and a
// column without an entry in directions sorts ascending; only the value 1 means descending. Column
// 7 with directions {1} in a three-column view thus sorts column 0 descending.
void SortFilterListView(QTreeView* view, int sortColumn, const std::vector<int>& directions) {
    const int column = sortColumn >= 0 && sortColumn < view->model()->columnCount() ? sortColumn : 0;
    const bool descending = static_cast<size_t>(column) < directions.size() && directions[static_cast<size_t>(column)] == 1;
    view->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Returns -1 when nothing is selected or the view has no model yet, so callers must test for it
// before using the row.
int SelectedRow(const QTreeView* view) {
    const QModelIndexList rows = view->selectionModel() ? view->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Expects the row number from before the removal. That number now belongs to the following record,
// or lies past the end if the last row went: deleting row 4 of 0 to 4 leaves four rows and selects
// row 3. An emptied list is left without a selection.
void SelectRowAfterDelete(QTreeView* view, int row) {
    const int count = view->model()->rowCount();
    if (count == 0) return;
    const QModelIndex index = view->model()->index(std::min(row, count - 1), 0);
    view->setFocus();
    view->setCurrentIndex(index);
    view->scrollTo(index);
}

}  // namespace filterui

/*
 * Runs a modal list of the stored entries of one type, with buttons to add, change and delete
 * them. The constructor builds the widgets, and the derived class then calls FillList to read the
 * entries, sort them and select the first. Add and Properties go through RunEntryDialog, read the
 * stored entry again by its id and bring its row up to date; Delete removes the entry from the
 * file before its row. Selection changes lead to UpdateButtons, and changed_ collects whether
 * anything was written.
 */
#include "config/ProgramManagerDialog.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/ProgramEntries.h"
#include "config/ProgramListModel.h"
#include "config/UiSupport.h"
#include "platform/Hooks.h"
#include "records/CommonProcs.h"
#include "records/ProgramsFile.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/Help.h"

using records::TBusyCursorScope;
using records::TProgramRecord;
using records::TProgramsFile;

namespace config {

using records::widgets::SelectListItem;
using records::widgets::ShowHelpContext;

namespace {

// A press of the mouse where the list has no row clears the selection.
class TEmptyPressFilter : public QObject {
public:
    TEmptyPressFilter(QTreeView* view, std::function<void()> pressed)
        : QObject(view), view_(view), pressed_(std::move(pressed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sits on the viewport, so the mouse position is already in the coordinates
        // indexAt expects.
        if (event->type() == QEvent::MouseButtonPress &&
            !view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
            view_->clearSelection();
            pressed_();
        }
        // The press is passed on in either case, so the view still does its normal handling.
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeView* view_;
    std::function<void()> pressed_;
};

}  // namespace

// The list is not filled here: FillList calls virtual methods, which during this constructor would
// not reach the derived class's overrides.
TProgramManagerDialog::TProgramManagerDialog(QWidget* owner, uint8_t type, const char* listName, int listCaption,
                                             int helpContext, int deleteQuestion)
    : QDialog(owner), Type(type), deleteQuestion_(platform::LoadStr(deleteQuestion)) {
    auto* layout = new QHBoxLayout(this);
    auto* listLayout = new QVBoxLayout;
    auto* label = new QLabel(platform::LoadQStr(listCaption), this);
    List = new QTreeView(this);
    List->setObjectName(listName);
    label->setBuddy(List);
    Model = new TProgramListModel(type, this);
    List->setModel(Model);
    List->setRootIsDecorated(false);
    List->setItemsExpandable(false);
    List->setUniformRowHeights(true);
    List->setAllColumnsShowFocus(true);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->header()->setSectionsClickable(false);
    List->setMinimumSize(480, 260);
    listLayout->addWidget(label);
    listLayout->addWidget(List);
    layout->addLayout(listLayout, 1);

    auto* buttons = new QVBoxLayout;
    // Space as high as the list's label makes the buttons start about level with the list.
    buttons->addSpacing(label->sizeHint().height());
    // A layout of its own keeps room above the stretch, so a button a derived class adds later
    // still lands under Delete and not under Help.
    ownButtons_ = new QVBoxLayout;
    buttons->addLayout(ownButtons_);
    buttons->addStretch();
    layout->addLayout(buttons);
    btnAdd = AddButton("btnAdd", sAddEllipsis);
    btnProperties = AddButton("btnProperties", sProperties);
    btnDelete = AddButton("btnDelete", sDelete);
    btnClose = new QPushButton(platform::LoadQStr(sClose), this);
    btnClose->setObjectName("btnClose");
    btnHelp = new QPushButton(platform::LoadQStr(sHelpCaption), this);
    btnHelp->setObjectName("btnHelp");
    buttons->addWidget(btnClose);
    buttons->addWidget(btnHelp);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnProperties, &QPushButton::clicked, this, [this] { btnPropertiesClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [helpContext] { ShowHelpContext(helpContext); });
    // This must come after setModel, which gives the view a new selection model; a connection to
    // an earlier one would miss the changes.
    connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
    List->viewport()->installEventFilter(new TEmptyPressFilter(List, [this] { UpdateButtons(); }));
}

QPushButton* TProgramManagerDialog::AddButton(const char* name, int caption) {
    auto* button = new QPushButton(platform::LoadQStr(caption), this);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise; turning that off keeps
    // Enter in the list from pressing one of these.
    button->setAutoDefault(false);
    ownButtons_->addWidget(button);
    return button;
}

void TProgramManagerDialog::FillList() {
    TBusyCursorScope busy;
    Model->Clear();
    BeforeFill();
    {
        TProgramsFile programs;
        TProgramRecord record;
        for (programs.First(); !programs.Eof(); programs.Next()) {
            programs.Read(record);
            // The scan runs over entries of every type, so those of other types are skipped here.
            if (record.Type == Type) Model->AddRow(record);
        }
        programs.EndScan();
    }
    Model->SortByName();
    // Selecting comes after sorting, so row 0 is the first by name. An empty list selects nothing,
    // and the call below then turns the buttons off.
    if (Model->rowCount() > 0) SelectRow(0, false);
    UpdateButtons();
}

int TProgramManagerDialog::SelectedRow() const {
    const QModelIndexList rows = List->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TProgramManagerDialog::SelectRow(int row, bool sort) {
    if (row < 0) return;
    // The row is selected before the sort because its number holds only until then. A new entry
    // may be added as row 4 and move to row 1; afterwards it is found through the view's current
    // index, which relies on the model's sort carrying that index along.
    SelectListItem(List, Model->index(row, 0), false);
    if (sort) {
        Model->SortByName();
        List->scrollTo(List->currentIndex());
    }
    UpdateButtons();
}

void TProgramManagerDialog::UpdateButtons() {
    const bool selected = SelectedRow() >= 0;
    btnProperties->setEnabled(selected);
    btnDelete->setEnabled(selected);
    UpdateOwnButtons(selected);
}

void TProgramManagerDialog::btnAddClick() {
    int32_t id = -1;
    if (!RunEntryDialog(-1, false, id)) return;
    // Set as soon as the entry dialog has ended with OK, so the caller hears of the change even if
    // the entry is not found again below and the list stays as it was.
    changed_ = true;
    TProgramRecord record;
    {
        TProgramsFile programs;
        if (!programs.FindById(record, id)) return;
    }
    SelectRow(Model->AddRow(record), true);
}

void TProgramManagerDialog::btnPropertiesClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    int32_t id = Model->IdAt(row);
    // The id goes in by value and comes back through the reference, so the lookup below uses the
    // id the dialog reports.
    if (!RunEntryDialog(id, true, id)) return;
    changed_ = true;
    TProgramRecord record;
    {
        TProgramsFile programs;
        if (!programs.FindById(record, id)) return;
    }
    Model->ShowRow(row, record);
    SelectRow(row, true);
}

void TProgramManagerDialog::btnDeleteClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    if (!platform::UiHooks().Confirm(platform::LoadStr(sConfirm), deleteQuestion_)) return;
    bool deleted;
    {
        // The block ends the file object's life before a warning box can open.
        TProgramsFile programs;
        deleted = programs.DeleteProgram(Model->IdAt(row));
    }
    if (!deleted) {
        FailCheck(List, ProgramsWriteFailedText());
        return;
    }
    Model->RemoveRow(row);
    // The selection stays at the same position, or moves to the new last row. With five rows,
    // deleting row 4 leaves four and selects min(4, 3) = 3, while deleting row 1 selects the entry
    // that moved up into row 1.
    if (Model->rowCount() > 0) SelectRow(std::min(row, Model->rowCount() - 1), false);
    else List->selectionModel()->clearSelection();
    UpdateButtons();
    changed_ = true;
}

}  // namespace config

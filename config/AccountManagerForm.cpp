/*
 * Shows the stored accounts in a single-selection list and writes what the user does with them to
 * the accounts file at once. The constructor builds the controls, connects the signals and loads
 * the rows. After an add, edit or import the handler reads the record back from the file, so the
 * row shows what was stored. Updating mutes the check box handler while code changes the model.
 * The id lists gather during the run and become the caller's result in FormClose, which done calls
 * once, so they are meaningful only after the dialog has closed.
 */
#include "config/AccountManagerForm.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/AccountListModel.h"
#include "config/AccountPropertiesForm.h"
#include "config/AddAccountForm.h"
#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "records/widgets/Help.h"
#include "platform/Hooks.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/NestedDialogs.h"

using records::ReportUnableToWrite;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TBusyCursorScope;

namespace config {

using records::widgets::SelectListItem;
using records::widgets::ShowHelpContext;

namespace {

constexpr int HelpContextAccountManager = 1003;

bool Contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// An id that is not in the list is no error: FormClose calls this for each inactive account,
// edited or not. Only the first match goes, so the lists must not hold an id twice.
void Remove(std::vector<int32_t>& ids, int32_t id) {
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found != ids.end()) ids.erase(found);
}

// Holds Updating for a scope.
struct TUpdating {
    // Keeps the previous value and puts it back, so scopes can nest: an inner one ending inside an
    // outer one leaves the flag true.
    explicit TUpdating(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~TUpdating() { flag_ = old_; }
    bool& flag_;
    bool old_;
};

}  // namespace

TfrmAccountManager::TfrmAccountManager(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAccountManager");
    setWindowTitle(platform::LoadQStr(sAccountManager));
    auto* layout = new QHBoxLayout(this);
    auto* listLayout = new QVBoxLayout;
    auto* label = new QLabel(platform::LoadQStr(sAccount), this);
    lvwAccount = new QTreeView(this);
    lvwAccount->setObjectName("lvwAccount");
    label->setBuddy(lvwAccount);
    Model = new TAccountListModel(this);
    lvwAccount->setModel(Model);
    lvwAccount->setRootIsDecorated(false);
    lvwAccount->setItemsExpandable(false);
    lvwAccount->setUniformRowHeights(true);
    lvwAccount->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwAccount->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwAccount->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The order comes from SortByName on the model, so neither the view nor a header click may
    // sort.
    lvwAccount->setSortingEnabled(false);
    lvwAccount->header()->setSectionsClickable(false);
    lvwAccount->header()->setStretchLastSection(false);
    lvwAccount->header()->setSectionResizeMode(TAccountListModel::colActive, QHeaderView::Fixed);
    lvwAccount->setColumnWidth(TAccountListModel::colActive, 50);
    lvwAccount->setColumnWidth(TAccountListModel::colName, 300);
    lvwAccount->setColumnWidth(TAccountListModel::colType, 100);
    lvwAccount->setColumnHidden(TAccountListModel::colStoredActive, true);
    lvwAccount->setMinimumWidth(470);
    listLayout->addWidget(label);
    listLayout->addWidget(lvwAccount);
    layout->addLayout(listLayout, 1);

    auto* buttons = new QVBoxLayout;
    auto makeButton = [this, buttons](const char* name, int caption) {
        auto* button = new QPushButton(platform::LoadQStr(caption), this);
        button->setObjectName(name);
        buttons->addWidget(button);
        return button;
    };
    buttons->addSpacing(label->sizeHint().height());
    btnAdd = makeButton("btnAdd", sAddEllipsis);
    btnProperties = makeButton("btnProperties", sProperties);
    btnDelete = makeButton("btnDelete", sDelete);
    btnImport = makeButton("btnImport", sImport);
    buttons->addStretch();
    btnClose = makeButton("btnClose", sClose);
    btnHelp = makeButton("btnHelp", sHelp);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnProperties, &QPushButton::clicked, this, [this] { btnPropertiesClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContextAccountManager); });
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would be to another object.
    connect(lvwAccount->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
    // One signal can cover a range of rows, so each row in it is compared with its stored state.
    connect(Model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row) lvwAccountChange(row);
    });

    // Comes last because loading selects a row and sets the buttons, which must exist by then.
    LoadAccounts();
}

TfrmAccountManager::~TfrmAccountManager() = default;

// Fills the list in file order, then sorts it and selects the first row. It also notes the
// accounts that are active at the start, the baseline FormClose compares with.
void TfrmAccountManager::LoadAccounts() {
    TBusyCursorScope busy;
    {
        TAccountsFile accounts;
        TAccountRecord record;
        for (accounts.First(); !accounts.Eof(); accounts.Next()) {
            accounts.Read(record);
            AddAccountItem(record);
            // For now this list means "active when the dialog opened". FormClose strikes out those
            // still active, and what remains is the real list of deactivated or deleted accounts.
            if (record.Active) deactivatedIds_.push_back(record.Id);
        }
        accounts.EndScan();
    }
    Model->SortByName();
    if (Model->rowCount() > 0) SelectRow(0, false);
    UpdateButtons();
}

void TfrmAccountManager::AddAccountItem(const TAccountRecord& record) {
    TUpdating updating(Updating);
    Model->AddRow(record.Id, record.AccountName, record.Active);
}

void TfrmAccountManager::ShowAccountItem(int row, const TAccountRecord& record) {
    TUpdating updating(Updating);
    Model->ShowRow(row, record.Id, record.AccountName, record.Active);
}

void TfrmAccountManager::DeleteAccountItem(int row) {
    TUpdating updating(Updating);
    Model->RemoveRow(row);
}

int TfrmAccountManager::SelectedRow() const {
    const QModelIndexList rows = lvwAccount->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The callers here pass false: where they need a sort they do it first and then look the row up by
// id, since a sort makes older row numbers stale.
void TfrmAccountManager::SelectRow(int row, bool sort) {
    if (sort) Model->SortByName();
    // The row may have moved with the sort: select what the persistent index points at.
    SelectListItem(lvwAccount, Model->index(row, 0), false);
    UpdateButtons();
}

void TfrmAccountManager::UpdateButtons() {
    const bool selected = SelectedRow() >= 0;
    btnProperties->setEnabled(selected);
    btnDelete->setEnabled(selected);
    btnImport->setEnabled(static_cast<bool>(importAccounts_));
}

// Writes a changed check box to the file. The model keeps the shown and the stored state side by
// side, and equal states mean the change was about something else, such as the name.
void TfrmAccountManager::lvwAccountChange(int row) {
    if (Updating) return;
    const bool active = Model->ActiveAt(row);
    if (active == Model->StoredActiveAt(row)) return;
    // Covers the rest of the method, because both putting the box back and SetStoredActive change
    // the model and could lead straight back here.
    TUpdating updating(Updating);
    {
        TAccountsFile accounts;
        if (!accounts.SetAccountActive(active, Model->IdAt(row))) {
            // The box shows what the file holds.
            ReportUnableToWrite(accounts);
            // Puts the box back to the opposite of the refused state: a tick that could not be
            // written becomes Unchecked again.
            Model->setData(Model->index(row, 0), active ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
    }
    Model->SetStoredActive(row, active);
}

void TfrmAccountManager::btnAddClick() {
    TfrmAddAccount dialog(this);
    const int result = records::widgets::RunNestedDialog(dialog);
    // Taken over before the result is looked at, because a cancelled dialog may already have added
    // a program entry.
    programsChanged_ = programsChanged_ || dialog.ProgramsChanged();
    if (result != QDialog::Accepted) return;
    TAccountRecord record;
    {
        TAccountsFile accounts;
        if (!accounts.FindById(record, dialog.NewAccountId())) return;
    }
    AddAccountItem(record);
    Model->SortByName();
    SelectRow(Model->RowOfId(record.Id), false);
}

void TfrmAccountManager::btnPropertiesClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    // The id is fetched before the dialog runs and identifies the account from here on; the row
    // number is good only until the sort below.
    const int32_t id = Model->IdAt(row);
    TfrmAccountProperties dialog(this, false, id);
    const int result = records::widgets::RunNestedDialog(dialog);
    programsChanged_ = programsChanged_ || dialog.ProgramsChanged();
    if (result != QDialog::Accepted) return;
    TAccountRecord record;
    {
        TAccountsFile accounts;
        if (!accounts.FindById(record, id)) return;
    }
    ShowAccountItem(row, record);
    Model->SortByName();
    SelectRow(Model->RowOfId(id), false);
    // Noted once however often the account is edited, and whether or not it is active; FormClose
    // sorts that out.
    if (!Contains(EditedIds, id)) EditedIds.push_back(id);
}

void TfrmAccountManager::btnDeleteClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    if (!platform::UiHooks().Confirm(platform::LoadStr(sConfirm), platform::LoadStr(sIfYouDeleteTheAccountAll))) return;
    const int32_t id = Model->IdAt(row);
    // Must happen before the delete, since the main window may hold this account's inbox file open
    // and that would keep it from being removed.
    if (closeHeldInbox_) closeHeldInbox_(id);
    {
        TAccountsFile accounts;
        if (!accounts.DeleteAccount(id)) {
            ReportUnableToWrite(accounts);
            return;
        }
    }
    DeleteAccountItem(row);
    // Selects the row that moved up into the gap, or the new last one. Deleting row 2 of three
    // leaves two rows, and min(2, 1) selects row 1.
    if (Model->rowCount() > 0) SelectRow(std::min(row, Model->rowCount() - 1), false);
    else lvwAccount->selectionModel()->clearSelection();
    UpdateButtons();
}

void TfrmAccountManager::btnImportClick() {
    if (!importAccounts_) return;
    std::vector<int32_t> imported;
    if (!importAccounts_(imported)) return;
    int32_t last = -1;
    {
        TAccountsFile accounts;
        TAccountRecord record;
        for (int32_t id : imported) {
            // Imported ids that cannot be found in the file get no row. If none is found, last
            // stays -1 and the selection is not moved.
            if (!accounts.FindById(record, id)) continue;
            AddAccountItem(record);
            last = id;
        }
    }
    Model->SortByName();
    if (last != -1) SelectRow(Model->RowOfId(last), false);
    UpdateButtons();
}

// Compares the file with the baseline from LoadAccounts. If 1 and 2 were active at the start and 2
// and 3 are now, 2 is struck from the deactivated list, 3 counts as activated, and 1 remains as
// deactivated, even if it was deleted. Edited accounts that are now inactive are dropped.
void TfrmAccountManager::FormClose() {
    TAccountsFile accounts;
    TAccountRecord record;
    for (accounts.First(); !accounts.Eof(); accounts.Next()) {
        accounts.Read(record);
        if (record.Active) {
            if (Contains(deactivatedIds_, record.Id)) Remove(deactivatedIds_, record.Id);
            else activatedIds_.push_back(record.Id);
        } else {
            Remove(EditedIds, record.Id);
        }
    }
    accounts.EndScan();
    for (int32_t id : EditedIds) {
        // Each account is reported in one list at most: a newly activated one that was also edited
        // counts as activated. AccountExists drops accounts edited and then deleted, which the
        // scan never met.
        if (Contains(activatedIds_, id) || Contains(deactivatedIds_, id) || !accounts.AccountExists(id)) continue;
        updatedIds_.push_back(id);
    }
}

// Accepting, rejecting and closing the window all end up here. The flag matters because a second
// FormClose would no longer find the still active accounts in the baseline and would report them
// as activated.
void TfrmAccountManager::done(int result) {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

}  // namespace config

/*
 * Shows the friend records in a modal list and runs the commands on them. FillFriendList turns the
 * records into model rows keyed by record id, and that id later tells the editor or the delete
 * which record is meant. The constructor builds the widgets first, since Init applies the stored
 * size, font and sort order to the list and then fills it. Commands that change records set
 * friendsChanged_, which the destructor reads, while done() stores the window's size and state.
 */
#include "filterui/FriendsForm.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "filtering/ImportAddresses.h"
#include "filtering/widgets/DialogProcs.h"
#include "filtering/widgets/ImportFriendsWizardForm.h"
#include "filterui/EditorCommon.h"
#include "filterui/FindFilterForm.h"
#include "filterui/FilterUiTexts.h"
#include "filterui/FriendForm.h"
#include "filterui/ListDialogCommon.h"
#include "filterui/models/FilterListModel.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/NestedDialogs.h"

using filtering::FriendFilterTypes;
using filtering::FriendsBackupPath;

using records::TSettings;

using filtering::widgets::SortListViewByColumn;
using filtering::widgets::TfrmImportFriendsWizard;

namespace filterui {

namespace {
constexpr int HelpContext = 1012;
}  // namespace

TfrmFriends::TfrmFriends(QWidget* owner) : TListDialog(owner, "frmFriends", sFriends, HelpContext) {
    Build();
    Init();
}

// The base class still holds filters_ at this point, so the records can be sorted here. A dialog
// that changed nothing skips the sort.
TfrmFriends::~TfrmFriends() {
    if (friendsChanged_) SortRecords();
}

void TfrmFriends::Build() {
    setMinimumSize(598, 390);
    resize(620, 440);
    // Made before the list view, so they precede it in Qt's default tab order; LayOut would
    // otherwise create them after it.
    CreateImportBackupButtons();
    model_ = new TFilterListModel(TFilterListKind::Friend, this);
    lvwFriend = CreateFilterListView(this, model_, "lvwFriend");
    ConnectList(lvwFriend, [this](int column) { lvwFriendColumnClick(column); });
    LayOut(lvwFriend, {});
}

void TfrmFriends::Init() {
    TSettings settings;
    PlaceListDialog(this, settings.GetFriendsFormWidth(), settings.GetFriendsFormHeight(),
                    settings.GetFriendsFormWindowState());
    ApplyListFontSize(lvwFriend, settings.GetFontSize());
    sortColumn_ = settings.GetFriendViewColToSort();
    directions_.assign(1, settings.GetFriendViewColSortDirection(0));
    FillFriendList();
}

// Rebuilds the whole list, both at start and after an import. Rows are collected first and handed
// to the model in one call.
void TfrmFriends::FillFriendList() {
    platform::UiHooks().SetBusyCursor(true);
    filters_.SelectCategories(FriendFilterTypes, true, true);
    std::vector<TFilterListRow> rows;
    for (filters_.First(); !filters_.Eof(); filters_.Next()) {
        filters_.Read(record_);
        rows.push_back(TFilterListModel::MakeRow(TFilterListKind::Friend, record_.Id, record_));
    }
    model_->SetRows(std::move(rows));
    SortFilterListView(lvwFriend, sortColumn_, directions_);
    // Chosen after the sort, so the selection lands on the row that is then on top. An empty list
    // has no index to select, and UpdateActions is called directly to cover that case too.
    if (model_->rowCount() > 0) lvwFriend->setCurrentIndex(model_->index(0, 0));
    UpdateActions();
    platform::UiHooks().SetBusyCursor(false);
}

void TfrmFriends::UpdateActions() {
    const TRowRights rights = SelectedRowRights(lvwFriend, model_);
    atnAdd->setEnabled(true);
    atnProperties->setEnabled(rights.Edit);
    atnDelete->setEnabled(rights.Delete);
    atnFind->setEnabled(model_->rowCount() > 0);
    atnImport->setEnabled(true);
    atnBackup->setEnabled(true);
}

void TfrmFriends::lvwFriendColumnClick(int column) {
    SortListViewByColumn(lvwFriend, column, sortColumn_, directions_);
    TSettings settings;
    settings.SetFriendViewColToSort(static_cast<int8_t>(sortColumn_));
    settings.SetFriendViewColSortDirection(sortColumn_, static_cast<int8_t>(directions_[static_cast<size_t>(sortColumn_)]));
}

// A position of -1 stands for a new record. A cancelled editor leaves the list and friendsChanged_
// alone. If the editor reports IsEdit() after an add, the result is shown as an edit, replacing
// the row with that id instead of adding a second one.
void TfrmFriends::OpenEditor(int32_t position, bool isEdit) {
    TfrmAddEditFriend editor(this, position, isEdit);
    if (records::widgets::RunNestedDialog(editor) != QDialog::Accepted) return;
    friendsChanged_ = true;
    ShowEditedRecord(lvwFriend, model_, editor.FilterId(), isEdit || editor.IsEdit());
}

void TfrmFriends::atnAddExecute() { OpenEditor(-1, false); }

void TfrmFriends::atnPropertiesExecute() {
    const int row = SelectedRow(lvwFriend);
    if (row >= 0) OpenEditor(model_->IdAt(row), true);
}

void TfrmFriends::atnDeleteExecute() {
    if (DeleteSelectedRecord(lvwFriend, model_, sDeleteFriendQuestion))
        friendsChanged_ = true;
}

void TfrmFriends::atnFindExecute() {
    TfrmFindFilter find(this, lvwFriend);
    records::widgets::RunNestedDialog(find);
}

void TfrmFriends::atnImportExecute() {
    bool imported = false;
    {
        // The result is copied out because the wizard is destroyed at the end of this block,
        // before the list is read again.
        TfrmImportFriendsWizard wizard(this);
        records::widgets::RunNestedDialog(wizard);
        imported = wizard.AddressesImported();
    }
    if (!imported) return;
    FillFriendList();
    friendsChanged_ = true;
}

void TfrmFriends::atnBackupExecute() {
    BackupRecords(FriendsBackupPath(), FriendFilterTypes, sBackedUpFriendsFmt);
}

void TfrmFriends::done(int result) {
    TSettings settings;
    settings.BeginUpdate();
    // Size and state are taken before QDialog::done hides the window. The size callback runs only
    // for a normal window, so a maximized one leaves the stored width and height as they were.
    StoreListDialog(
        this, [&](int state) { settings.SetFriendsFormWindowState(static_cast<int8_t>(state)); },
        [&](int width, int height) {
            settings.SetFriendsFormWidth(width);
            settings.SetFriendsFormHeight(height);
        });
    settings.EndUpdate();
    QDialog::done(result);
}

}  // namespace filterui

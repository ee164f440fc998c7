#include "filterui/FriendsForm.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "filtering/widgets/DialogProcs.h"
#include "filterui/EditorCommon.h"
#include "filterui/FindFilterForm.h"
#include "filterui/FriendForm.h"
#include "filterui/ImportFriendsWizardForm.h"
#include "filterui/ListDialogCommon.h"
#include "filterui/models/FilterListModel.h"
#include "filterui/models/ImportAddresses.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/widgets/ControlProcs.h"

using namespace filterui;

namespace {

constexpr int HelpContext = 1012;
constexpr uint8_t NoEditBit = 2;
constexpr uint8_t NoDeleteBit = 4;

QAction* MakeAction(QObject* parent, const char* name, const char* text) {
    auto* action = new QAction(QString::fromUtf8(text), parent);
    action->setObjectName(name);
    return action;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, QAction* action = nullptr) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    if (action) {
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
        QObject::connect(action, &QAction::changed, button,
                         [button, action] { button->setEnabled(action->isEnabled()); });
    }
    return button;
}

}  // namespace

TfrmFriends::TfrmFriends(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName("frmFriends");
    setWindowTitle("Friends");
    setModal(true);
    Build();
    Init();
}

TfrmFriends::~TfrmFriends() {
    if (FriendsChanged) {
        platform::UiHooks().SetBusyCursor(true);
        filters_.Sort(true);
        platform::UiHooks().SetBusyCursor(false);
    }
}

void TfrmFriends::Build() {
    setMinimumSize(598, 390);
    resize(620, 440);
    atnAdd = MakeAction(this, "atnAdd", "&Add...");
    atnProperties = MakeAction(this, "atnProperties", "&Properties...");
    atnDelete = MakeAction(this, "atnDelete", "&Delete");
    atnFind = MakeAction(this, "atnFind", "&Find...");
    atnImport = MakeAction(this, "atnImport", "&Import...");
    atnBackup = MakeAction(this, "atnBackup", "&Backup");
    connect(atnAdd, &QAction::triggered, this, [this] { atnAddExecute(); });
    connect(atnProperties, &QAction::triggered, this, [this] { atnPropertiesExecute(); });
    connect(atnDelete, &QAction::triggered, this, [this] { atnDeleteExecute(); });
    connect(atnFind, &QAction::triggered, this, [this] { atnFindExecute(); });
    connect(atnImport, &QAction::triggered, this, [this] { atnImportExecute(); });
    connect(atnBackup, &QAction::triggered, this, [this] { atnBackupExecute(); });

    btnAdd = MakeButton(this, "btnAdd", "&Add...", atnAdd);
    btnProperties = MakeButton(this, "btnProperties", "&Properties...", atnProperties);
    btnDelete = MakeButton(this, "btnDelete", "&Delete", atnDelete);
    btnFind = MakeButton(this, "btnFind", "&Find...", atnFind);
    btnClose = MakeButton(this, "btnClose", "&Close");
    btnHelp = MakeButton(this, "btnHelp", "&Help");
    btnImport = MakeButton(this, "btnImport", "&Import...", atnImport);
    btnBackup = MakeButton(this, "btnBackup", "&Backup", atnBackup);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });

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

    model_ = new TFilterListModel(TFilterListKind::Friend, this);
    lvwFriend = CreateFilterListView(this, model_, "lvwFriend");
    connect(lvwFriend->header(), &QHeaderView::sectionClicked, this, [this](int column) { lvwFriendColumnClick(column); });
    connect(lvwFriend->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    connect(lvwFriend, &QTreeView::activated, this, [this] {
        if (atnProperties->isEnabled()) atnPropertiesExecute();
    });
    connect(lvwFriend, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& at) { pmnuEdit->popup(lvwFriend->viewport()->mapToGlobal(at)); });

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    for (QPushButton* b : {btnAdd, btnProperties, btnDelete, btnFind}) top->addWidget(b);
    top->addStretch(1);
    top->addWidget(btnClose);
    top->addWidget(btnHelp);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(btnImport);
    bottom->addWidget(btnBackup);
    bottom->addStretch(1);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(8, 8, 8, 8);
    frame->addLayout(top);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    frame->addWidget(line);
    frame->addWidget(lvwFriend, 1);
    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    frame->addWidget(line2);
    frame->addLayout(bottom);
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
    if (model_->rowCount() > 0) lvwFriend->setCurrentIndex(model_->index(0, 0));
    UpdateActions();
    platform::UiHooks().SetBusyCursor(false);
}

void TfrmFriends::UpdateActions() {
    const int row = SelectedRow(lvwFriend);
    bool properties = false, remove = false;
    if (row >= 0) {
        const uint8_t flags = filters_.ReadFlagsAt(model_->IdAt(row));
        properties = (flags & NoEditBit) == 0;
        remove = (flags & NoDeleteBit) == 0;
    }
    atnAdd->setEnabled(true);
    atnProperties->setEnabled(properties);
    atnDelete->setEnabled(remove);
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

void TfrmFriends::OpenEditor(int32_t position, bool isEdit) {
    TfrmAddEditFriend editor(this, position, isEdit);
    if (editor.exec() != QDialog::Accepted) return;
    FriendsChanged = true;
    const int32_t id = editor.FilterId;
    filters_.ReadAt(record_, id);
    TFilterListRow row = TFilterListModel::MakeRow(TFilterListKind::Friend, id, record_);
    int at = model_->RowOfId(id);
    if (isEdit || editor.IsEdit) {
        if (at < 0) return;
        model_->SetRow(at, std::move(row));
    } else {
        at = model_->AddRow(std::move(row));
        RefreshListView(lvwFriend);
    }
    SelectListItem(lvwFriend, model_->index(at, 0), true);
    UpdateActions();
}

void TfrmFriends::atnAddExecute() { OpenEditor(-1, false); }

void TfrmFriends::atnPropertiesExecute() {
    const int row = SelectedRow(lvwFriend);
    if (row >= 0) OpenEditor(model_->IdAt(row), true);
}

void TfrmFriends::atnDeleteExecute() {
    const int row = SelectedRow(lvwFriend);
    if (row < 0) return;
    if (platform::UiHooks().AskMessage(platform::TMessageKind::Question, "Confirm",
                                       "Deleted friend can't be recovered. Are you sure?",
                                       platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return;
    filters_.DeleteAt(model_->IdAt(row));
    model_->RemoveRow(row);
    RefreshListView(lvwFriend);
    SelectRowAfterDelete(lvwFriend, row);
    UpdateActions();
    FriendsChanged = true;
}

void TfrmFriends::atnFindExecute() {
    TfrmFindFilter find(this, lvwFriend);
    find.exec();
}

void TfrmFriends::atnImportExecute() {
    bool imported = false;
    {
        TfrmImportFriendsWizard wizard(this);
        wizard.exec();
        imported = wizard.AddressesImported;
    }
    if (!imported) return;
    FillFriendList();
    FriendsChanged = true;
}

void TfrmFriends::atnBackupExecute() {
    const std::string path = FriendsBackupPath();
    platform::UiHooks().SetBusyCursor(true);
    const bool written = filters_.ExportFile(path, FriendFilterTypes);
    platform::UiHooks().SetBusyCursor(false);
    if (!written) {
        ShowWarning(nullptr, platform::Format("Can't write the backup file\n%s", {path}));
        return;
    }
    platform::UiHooks().ShowMessage(platform::TMessageKind::Information, AppInfo.ProductName,
                                    platform::Format("Successfully backuped email addresses of friends to file\n%s",
                                                     {path}));
}

void TfrmFriends::done(int result) {
    TSettings settings;
    settings.BeginUpdate();
    StoreListDialog(
        this, [&](int state) { settings.SetFriendsFormWindowState(static_cast<int8_t>(state)); },
        [&](int width, int height) {
            settings.SetFriendsFormWidth(width);
            settings.SetFriendsFormHeight(height);
        });
    settings.EndUpdate();
    QDialog::done(result);
}

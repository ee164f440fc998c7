/*
 * Walks the user through importing email accounts and holds helpers for report lists, adding
 * accounts and setting passwords. Next on the first page runs FindAccounts, which fills
 * FoundAccounts and the list model; each row carries its index into that vector, which is how
 * AddCheckedAccounts gets from a ticked row back to the account. So FoundAccounts must stay as it
 * is between filling the list and Finish. IncludesPasswords, set by the same search, decides
 * whether the last page offers the password step and whether Finish runs it. ShowPage is the one
 * place that switches pages and adapts the buttons.
 */
#include "config/ImportAccountsWizardForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/AccountPropertiesForm.h"
#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/QtText.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/WizardFrame.h"
#include "records/widgets/NestedDialogs.h"

using records::AppInfo;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TBusyCursorScope;

namespace config {

using records::widgets::AnyListItemChecked;
using records::widgets::BuildWizardFrame;
using records::widgets::DrawWizardLogo;

namespace {

constexpr int HelpContext = 1023;
// The values are page indexes of pgctrWizard, so they must match the order of the addWidget calls
// in the constructor. Previous subtracts 1 from the current index, which needs them to be
// consecutive.
enum TPage { pgAccountType = 0, pgSelectAccounts = 1, pgFinish = 2 };

QLabel* WrappedLabel(QWidget* parent, const QString& text, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

}  // namespace

QTreeView* CreateReportView(QWidget* parent, const char* name, QStandardItemModel* model,
                            std::initializer_list<std::pair<int, int>> columns) {
    // The columns are walked twice: captions go to the model before the view exists, widths to the
    // view at the end.
    QStringList captions;
    for (const auto& column : columns) captions << platform::LoadQStr(column.first);
    model->setHorizontalHeaderLabels(captions);
    auto* view = new QTreeView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setItemsExpandable(false);
    view->setSortingEnabled(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFont(QApplication::font("QAbstractItemView"));
    view->header()->setSectionsClickable(false);
    // The widths can be set only after setModel, because the header has sections only for the
    // columns of its model. Each width goes to the column at its position in the list, so the
    // third pair sets column 2.
    int index = 0;
    for (const auto& column : columns) view->setColumnWidth(index++, column.second);
    return view;
}

// Needs at least one text, since row[0] is used without a check. The model owns the cells after
// appendRow; the returned first cell is valid only as long as its row stays in the model.
QStandardItem* AppendReportRow(QStandardItemModel* model, const QStringList& texts, bool checkable, int data) {
    QList<QStandardItem*> row;
    for (const QString& text : texts) {
        auto* cell = new QStandardItem(text);
        cell->setEditable(false);
        row << cell;
    }
    row[0]->setData(data, Qt::UserRole);
    if (checkable) {
        row[0]->setCheckable(true);
        row[0]->setCheckState(Qt::Checked);
    }
    model->appendRow(row);
    return row[0];
}

// Each row stores its index in accounts, so the same unchanged vector has to be passed to
// AddCheckedAccounts later.
void FillAccountRows(QTreeView* view, QStandardItemModel* model, const std::vector<TAccountRecord>& accounts) {
    // Going back and pressing Next again fills the list a second time, so the old rows go first.
    // removeRows keeps the column captions, which clear() would drop.
    model->removeRows(0, model->rowCount());
    for (size_t i = 0; i < accounts.size(); ++i) {
        const TAccountRecord& account = accounts[i];
        AppendReportRow(
            model,
            {platform::StoredTextToQString(account.AccountName), platform::StoredTextToQString(account.IncomingHost),
             platform::StoredTextToQString(account.IncomingUserName)},
            true, static_cast<int>(i));
    }
    // With no rows there is no index to make current.
    if (model->rowCount() > 0) view->setCurrentIndex(model->index(0, 0));
}

// Goes from row to stored index to account, then names and adds the accounts one at a time.
// Because each is added before the next one is named, two checked accounts that are both called
// "Work" do not end up asking for the same free name.
std::vector<int32_t> AddCheckedAccounts(const QStandardItemModel* model, const std::vector<TAccountRecord>& accounts) {
    std::vector<int32_t> ids;
    TAccountsFile file;
    TBusyCursorScope busy;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem* item = model->item(row, 0);
        const int index = item->data(Qt::UserRole).toInt();
        // The index comes from the item's data, so it is checked against the vector before it is
        // used. Unchecked rows are passed over here too.
        if (item->checkState() != Qt::Checked || index < 0 || index >= static_cast<int>(accounts.size())) continue;
        TAccountRecord account;
        // The new name goes into a copy, so the caller's list keeps the names that were found.
        account.Assign(accounts[index]);
        account.AccountName = file.MakeUniqueAccountName(accounts[index].AccountName);
        if (account.AccountName.empty()) continue;
        // The id is read after AddAccount has succeeded. An account that could not be added leaves
        // no id, so the result can be shorter than the number of checked rows.
        if (file.AddAccount(account)) ids.push_back(account.Id);
    }
    return ids;
}

bool SetAccountPasswords(QWidget* owner, const std::vector<int32_t>& ids) {
    bool programsChanged = false;
    for (int32_t id : ids) {
        TfrmAccountProperties properties(owner, true, id);
        records::widgets::RunNestedDialog(properties);
        // Once true the flag stays true, whatever the later dialogs report.
        programsChanged = programsChanged || properties.ProgramsChanged();
    }
    return programsChanged;
}

TfrmImportAccountsWizard::TfrmImportAccountsWizard(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName("frmImportAccountsWizard");
    setWindowTitle(platform::LoadQStr(sImportEmailAccounts));
    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    imgLogo->setPixmap(DrawWizardLogo().scaledToHeight(220, Qt::SmoothTransformation));
    pgctrWizard = new QStackedWidget(this);
    pgctrWizard->setObjectName("pgctrWizard");

    auto* typePage = new QWidget(pgctrWizard);
    typePage->setObjectName("tbshtAccountType");
    optInternetAccountType = new QRadioButton(platform::LoadQStr(sInternetAccount), typePage);
    optInternetAccountType->setObjectName("optInternetAccountType");
    optInternetAccountType->setChecked(true);
    optOutlookExpressAccountType = new QRadioButton(platform::LoadQStr(sOutlookExpressAccount), typePage);
    optOutlookExpressAccountType->setObjectName("optOutlookExpressAccountType");
    auto* typeLayout = new QVBoxLayout(typePage);
    typeLayout->addWidget(WrappedLabel(typePage, platform::LoadQStr(sPleaseSelectEmailAccountTypeYou)));
    typeLayout->addWidget(optInternetAccountType);
    typeLayout->addWidget(optOutlookExpressAccountType);
    typeLayout->addStretch(1);

    auto* selectPage = new QWidget(pgctrWizard);
    selectPage->setObjectName("tbshtSelectAccounts");
    accountModel_ = new QStandardItemModel(this);
    lvwAccount =
        CreateReportView(selectPage, "lvwAccount", accountModel_,
                         {{sAccountNameColumn, 130}, {sIncomingServerAddressColumn, 130}, {sLogOnUserName, 100}});
    auto* selectLayout = new QVBoxLayout(selectPage);
    selectLayout->addWidget(WrappedLabel(selectPage, platform::LoadQStr(sPleaseSelectEmailAccountsYouWant)));
    selectLayout->addWidget(lvwAccount, 1);

    auto* finishPage = new QWidget(pgctrWizard);
    finishPage->setObjectName("tbshtFinish");
    lblFinishPrompt = WrappedLabel(finishPage, platform::LoadQStr(sClickFinishItWillImportEmail), "lblFinishPrompt");
    lblSetPasswordPrompt =
        WrappedLabel(finishPage, platform::LoadQStr(sEmailAccountsToBeImportedDo), "lblSetPasswordPrompt");
    chkSetPasswordNow = new QCheckBox(platform::LoadQStr(sSetPasswordsForTheseAccountsNow), finishPage);
    chkSetPasswordNow->setObjectName("chkSetPasswordNow");
    chkSetPasswordNow->setChecked(true);
    auto* finishLayout = new QVBoxLayout(finishPage);
    finishLayout->addWidget(lblFinishPrompt);
    finishLayout->addSpacing(12);
    finishLayout->addWidget(lblSetPasswordPrompt);
    finishLayout->addWidget(chkSetPasswordNow);
    finishLayout->addStretch(1);

    // This order gives the pages the indexes of TPage.
    pgctrWizard->addWidget(typePage);
    pgctrWizard->addWidget(selectPage);
    pgctrWizard->addWidget(finishPage);

    // The frame fills in the four button pointers, which have no value before this call. ShowPage
    // uses btnPrevious and btnNextOrFinish, so it may run only afterwards.
    BuildWizardFrame(
        this, imgLogo, pgctrWizard, HelpContext, [this] { btnPreviousClick(); }, [this] { btnNextOrFinishClick(); },
        btnPrevious, btnNextOrFinish, btnCancel, btnHelp);
    setFixedSize(520, 300);
    ShowPage(pgAccountType);
}

TfrmImportAccountsWizard::~TfrmImportAccountsWizard() = default;

void TfrmImportAccountsWizard::ShowPage(int page) {
    pgctrWizard->setCurrentIndex(page);
    if (page == pgFinish) {
        // Set each time the last page is shown, because the user can go back and a new search can
        // change IncludesPasswords.
        lblSetPasswordPrompt->setVisible(!IncludesPasswords);
        chkSetPasswordNow->setVisible(!IncludesPasswords);
    }
    btnPrevious->setEnabled(page != pgAccountType);
    btnNextOrFinish->setText(page == pgFinish ? platform::LoadQStr(sFinish) : platform::LoadQStr(sNext));
}

// Asks for a file if the importer needs one, reads the accounts and fills the list. On false the
// caller stays on the first page, and the user has been told why unless they gave up choosing a
// file.
bool TfrmImportAccountsWizard::FindAccounts() {
    // Both kinds are kept in the same place here.
    Importer.reset();
    // The reset above destroys the importer of an earlier search before the new one is built; the
    // assignment alone would build the new one first.
    Importer = std::make_unique<TImportAccountsFromInternetAccount>();
    FileName.clear();
    if (Importer->NeedsFile() && !Importer->AskFileName(FileName)) return false;
    {
        // The block ends the busy cursor before one of the message boxes below can open.
        TBusyCursorScope busy;
        Importer->GetAccounts(FileName, FoundAccounts, IncludesPasswords);
    }
    // Refused accounts are reported even when others were found, since the list on the next page
    // does not show them.
    ShowRefusedAccounts(*Importer);
    if (FoundAccounts.empty()) {
        // When accounts were refused, the user has just seen a box that names them, so a second
        // one about finding nothing is left out.
        if (Importer->RefusedAccounts.empty())
            platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                            platform::LoadStr(sHavenTFindAccountThatNeed));
        return false;
    }
    FillAccountRows(lvwAccount, accountModel_, FoundAccounts);
    return true;
}

void TfrmImportAccountsWizard::btnNextOrFinishClick() {
    switch (pgctrWizard->currentIndex()) {
        case pgAccountType:
            if (FindAccounts()) ShowPage(pgSelectAccounts);
            break;
        case pgSelectAccounts:
            // The check is made on leaving the page, so the last page is reached only with at
            // least one row checked.
            if (!AnyListItemChecked(accountModel_)) {
                FailCheck(lvwAccount, platform::LoadStr(sPleaseChooseAnAccountThatYou));
                return;
            }
            ShowPage(pgFinish);
            break;
        // The only page left is pgFinish.
        default: Finish(); break;
    }
}

void TfrmImportAccountsWizard::btnPreviousClick() {
    if (pgctrWizard->currentIndex() > pgAccountType) ShowPage(pgctrWizard->currentIndex() - 1);
}

// Closes the wizard with accept even if no account could be added; AccountsImported then tells the
// caller so. The accounts must be added before the password step, which works on their new ids.
void TfrmImportAccountsWizard::Finish() {
    importedAccountIds_ = AddCheckedAccounts(accountModel_, FoundAccounts);
    accountsImported_ = !importedAccountIds_.empty();
    // The check box starts checked and is merely hidden when the passwords were imported, so its
    // state alone would open the dialogs; IncludesPasswords has to be tested as well.
    if (!IncludesPasswords && chkSetPasswordNow->isChecked()) SetAccountPasswords(this, importedAccountIds_);
    accept();
}

void ShowRefusedAccounts(const TImportAccounts& importer) {
    if (importer.RefusedAccounts.empty()) return;
    std::string names;
    // Puts each name in quotes on a line of its own below the message: for A and B the text ends
    // with "A" on one line and "B" on the next.
    for (const std::string& name : importer.RefusedAccounts) names += "\n\"" + name + "\"";
    platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                    platform::LoadStr(sTheseAccountsAreNotImportedSince) + names);
}

}  // namespace config

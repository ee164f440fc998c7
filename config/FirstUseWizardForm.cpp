/*
 * Runs the first-setup dialog as a stack of five pages in the order of TPage. btnNextOrFinishClick
 * drives it: ApplyPage carries out the choices of the page being left, then ShowPage prepares the
 * following pages in turn until one has something to show. ShowPage keeps what it detects in
 * members, the Fill methods copy that into the list models, and the apply methods go back to the
 * models and members to write the data files. Looking for accounts or addresses may itself open
 * nested dialogs when nothing is found. The results gather in addedAccountIds_, programsChanged_
 * and friendsImported_.
 */
#include "config/FirstUseWizardForm.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/AddAccountForm.h"
#include "config/ConfigTexts.h"
#include "config/ImportAccountsWizardForm.h"
#include "config/MailProgramDetection.h"
#include "config/UiSupport.h"
#include "filtering/ImportAddresses.h"
#include "filtering/widgets/ImportFriendsWizardForm.h"
#include "platform/Hooks.h"
#include "platform/QtText.h"
#include "records/CommonProcs.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/widgets/WizardFrame.h"
#include "records/widgets/NestedDialogs.h"

using filtering::TImportAddressesFromOutlookExpress;

using records::ProgramTypeMailProgram;
using records::ReportUnableToWrite;
using records::TAccountsFile;
using records::TBusyCursorScope;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TProgramRecord;
using records::TProgramsFile;

namespace config {

using filtering::widgets::TfrmImportFriendsWizard;

using records::widgets::CreateWizardButtons;
using records::widgets::DrawWizardLogo;
using records::widgets::LayOutWizard;
using records::widgets::TWizardButtons;

namespace {

constexpr int HelpContext = 1025;
// The wrapped page texts share this width, so PageLabel can work out their height before a layout
// has run.
constexpr int LabelWidth = 337;

// The minimum height is measured once, from the text and font the label has at this moment; a text
// set later does not change it.
QLabel* PageLabel(QWidget* parent, const QString& text, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(name);
    label->setWordWrap(true);
    label->setFixedWidth(LabelWidth);
    // A panel's layout does not ask a wrapped label for its height.
    if (const int height = label->heightForWidth(LabelWidth); height > 0) label->setMinimumHeight(height);
    return label;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, int text, bool checked) {
    auto* box = new QCheckBox(platform::LoadQStr(text), parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// Groups widgets that ShowPage shows or hides together. Without margins of its own the panel lines
// up with widgets placed directly on the page.
QWidget* Panel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
}

// A page's index in the stack is simply the order of these calls, so Build must make them in the
// order of TPage. The page widget itself is reached through the layout's parentWidget.
QVBoxLayout* PageLayout(QStackedWidget* pages, const char* name) {
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    pages->addWidget(page);
    return new QVBoxLayout(page);
}

}  // namespace

// Points to a local variable of RunFirstUseWizardAtStartUp, which sets it back to null at the end
// of its run, so the pointer must not be kept.
TfrmFirstUseWizard* frmFirstUseWizard = nullptr;

// Build has to come first: the state of Cancel and Init both use widgets that it creates.
TfrmFirstUseWizard::TfrmFirstUseWizard(QWidget* owner, bool allowCancel)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      allowCancel_(allowCancel) {
    setObjectName("frmFirstUseWizard");
    setWindowTitle(platform::LoadQStr(sImportWizard));
    AccountFinder = std::make_unique<TImportAccountsFromInternetAccount>();
    AddressImporter = std::make_unique<TImportAddressesFromOutlookExpress>();
    Build();
    btnCancel->setEnabled(allowCancel_);
    Init();
}

// Defined here because the header only declares TImportAddresses, and the unique_ptr member needs
// the complete type to delete its object.
TfrmFirstUseWizard::~TfrmFirstUseWizard() = default;

// Creates the widgets of all pages up front and detects nothing. What is filled in and which
// panels are visible is settled later, when ShowPage prepares a page.
void TfrmFirstUseWizard::Build() {
    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    pgctrWizard = new QStackedWidget(this);
    pgctrWizard->setObjectName("pgctrWizard");

    QVBoxLayout* page = PageLayout(pgctrWizard, "tbshtWelcome");
    QWidget* parent = page->parentWidget();
    QLabel* title = PageLabel(parent, platform::LoadQStr(sWelcomeOurNewFriend));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    page->addWidget(title);
    page->addSpacing(8);
    page->addWidget(PageLabel(parent, platform::LoadQStr(sCongratulationsOnYourChoosingThisSoftware)));
    page->addWidget(PageLabel(parent, platform::LoadQStr(sInOrderToLetYouMaster)));
    page->addWidget(PageLabel(parent, platform::LoadQStr(sInGeneralYouOnlyNeedTo)));
    page->addStretch(1);

    // page and parent are used again for each page. Both must be set anew before widgets are
    // created, or these would land on the page before.
    page = PageLayout(pgctrWizard, "tbshtMailPrograms");
    parent = page->parentWidget();
    pnlMailProgramList = Panel(parent, "pnlMailProgramList");
    programModel_ = new QStandardItemModel(this);
    lvwMailProgram = CreateReportView(pnlMailProgramList, "lvwMailProgram", programModel_,
                                      {{sNameColumn, 150}, {sTargetColumn, 300}});
    pnlMailProgramList->layout()->addWidget(
        PageLabel(pnlMailProgramList, platform::LoadQStr(sTheFollowingEmailProgramsInYour)));
    pnlMailProgramList->layout()->addWidget(lvwMailProgram);
    pnlDefaultMailProgram = Panel(parent, "pnlDefaultMailProgram");
    lblDefaultMailProgram = PageLabel(pnlDefaultMailProgram, "", "lblDefaultMailProgram");
    // The path is shown literally; characters such as < or & in it must not be taken for markup.
    lblDefaultMailProgram->setTextFormat(Qt::PlainText);
    // Checked from the start, even while its panel is hidden, so SaveMailPrograms tests
    // defaultShown_ as well before it sets a default.
    chkSetAsDefaultMailProgram =
        CheckBox(pnlDefaultMailProgram, "chkSetAsDefaultMailProgram", sSetThisProgramAsTheDefault, true);
    pnlDefaultMailProgram->layout()->addWidget(
        PageLabel(pnlDefaultMailProgram, platform::LoadQStr(sTheSoftwareHasDetectedTheDefault)));
    pnlDefaultMailProgram->layout()->addWidget(lblDefaultMailProgram);
    pnlDefaultMailProgram->layout()->addWidget(chkSetAsDefaultMailProgram);
    page->addWidget(pnlMailProgramList, 1);
    page->addWidget(pnlDefaultMailProgram);
    page->addStretch(0);

    page = PageLayout(pgctrWizard, "tbshtAccounts");
    parent = page->parentWidget();
    accountModel_ = new QStandardItemModel(this);
    lvwAccount =
        CreateReportView(parent, "lvwAccount", accountModel_,
                         {{sAccountNameColumn, 150}, {sIncomingServerAddressColumn, 130}, {sLogOnUserName, 100}});
    lblSetAccountPasswordPrompt =
        PageLabel(parent, platform::LoadQStr(sThePasswordsForMailServerCorresponding), "lblSetAccountPasswordPrompt");
    // Also checked while hidden; ImportAccounts therefore looks at passwordPromptShown_ before it
    // trusts this box.
    chkSetAccountPasswordNow = CheckBox(parent, "chkSetAccountPasswordNow", sSetPasswordsForTheseAccountsNowKeyS, true);
    chkAddAccountNow = CheckBox(parent, "chkAddAccountNow", sAddOtherAccountsNow, false);
    page->addWidget(PageLabel(parent, platform::LoadQStr(sTheFollowingEmailAccountsInOther)));
    page->addWidget(lvwAccount, 1);
    page->addWidget(lblSetAccountPasswordPrompt);
    page->addWidget(chkSetAccountPasswordNow);
    page->addWidget(PageLabel(parent, platform::LoadQStr(sIfYouHaveOtherAccountsWhich)));
    page->addWidget(chkAddAccountNow);

    page = PageLayout(pgctrWizard, "tbshtAddresses");
    parent = page->parentWidget();
    pnlAddressList = Panel(parent, "pnlAddressList");
    addressModel_ = new QStandardItemModel(this);
    lvwAddressSource = CreateReportView(pnlAddressList, "lvwAddressSource", addressModel_,
                                        {{sSource, 150}, {sNumberOfEmailAddresses, 150}});
    // Lines the heading up with the count below it. horizontalHeaderItem gives null for a column
    // without a header item, so CreateReportView must have set the headings by now.
    addressModel_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lvwAddressSource->setMaximumHeight(80);  // one source: room for the texts below
    chkAutoImportAddress = CheckBox(pnlAddressList, "chkAutoImportAddress", sImportTheseEmailAddresses, true);
    pnlAddressList->layout()->addWidget(
        PageLabel(pnlAddressList, platform::LoadQStr(sTheSoftwareHasDetectedYourFriends)));
    pnlAddressList->layout()->addWidget(lvwAddressSource);
    pnlAddressList->layout()->addWidget(chkAutoImportAddress);
    pnlImportOtherAddress = Panel(parent, "pnlImportOtherAddress");
    chkImportOtherAddressNow =
        CheckBox(pnlImportOtherAddress, "chkImportOtherAddressNow", sIWantToImportOtherEmail, false);
    pnlImportOtherAddress->layout()->addWidget(
        PageLabel(pnlImportOtherAddress, platform::LoadQStr(sTheSoftwareCanAlsoImportYour)));
    pnlImportOtherAddress->layout()->addWidget(chkImportOtherAddressNow);
    page->addWidget(pnlAddressList);
    page->addWidget(pnlImportOtherAddress);
    page->addStretch(1);

    page = PageLayout(pgctrWizard, "tbshtFinish");
    parent = page->parentWidget();
    page->addWidget(PageLabel(parent, platform::LoadQStr(sWishYouAHappyTourTo)));
    page->addSpacing(8);
    page->addWidget(PageLabel(parent, platform::LoadQStr(sYouCanLoadThisWizardAgain)));
    page->addStretch(1);

    const TWizardButtons buttons = CreateWizardButtons(this, false, HelpContext);
    btnNextOrFinish = buttons.nextOrFinish;
    btnCancel = buttons.cancel;
    btnHelp = buttons.help;
    connect(btnNextOrFinish, &QPushButton::clicked, this, [this] { btnNextOrFinishClick(); });
    LayOutWizard(this, imgLogo, pgctrWizard, buttons);
    setFixedSize(560, 400);
}

// The welcome page needs no preparation; ShowPage is called here for the caption of the Next
// button.
void TfrmFirstUseWizard::Init() {
    imgLogo->setPixmap(DrawWizardLogo().scaledToHeight(320, Qt::SmoothTransformation));
    ShowPage(pgWelcome);
    pgctrWizard->setCurrentIndex(pgWelcome);
}

// Works on a page that is not current yet: the caller switches to it afterwards. False means skip,
// but it is not free of effects, since accounts or addresses may already have been added through
// nested dialogs.
bool TfrmFirstUseWizard::ShowPage(int index) {
    switch (index) {
        case pgMailPrograms: {
            DetectMailProgramsInto(DetectedPrograms, DefaultProgramPath);
            if (!DefaultProgramPath.empty()) {
                TProgramsFile programs;
                int32_t id;
                // A default program that is in the programs file and is already its default needs
                // no offer. Clearing the path hides the panel, and together with an empty list it
                // skips the page. A program that is in the file but not its default keeps its path
                // and is offered.
                if (programs.FindIdByPath(ProgramTypeMailProgram, DefaultProgramPath, id) &&
                    id == programs.GetDefaultProgramId())
                    DefaultProgramPath.clear();
            }
            if (DetectedPrograms.empty() && DefaultProgramPath.empty()) return false;
            pnlMailProgramList->setVisible(!DetectedPrograms.empty());
            if (!DetectedPrograms.empty()) FillMailProgramList();
            // Remembered for SaveMailPrograms, which must not act on a check box the user never
            // saw.
            defaultShown_ = !DefaultProgramPath.empty();
            lblDefaultMailProgram->setText(platform::StoredTextToQString(DefaultProgramPath));
            pnlDefaultMailProgram->setVisible(defaultShown_);
            break;
        }
        case pgAccounts: {
            {
                // The inner block ends the busy cursor before a dialog can open below.
                TBusyCursorScope busy;
                AccountFinder->GetAccounts("", FoundAccounts, IncludesPasswords);
            }
            // Must follow GetAccounts, which refills the refused names, and comes before the test
            // for an empty list so that refusals are passed on even when no account is left to
            // show.
            ShowRefusedAccounts(*AccountFinder);
            if (FoundAccounts.empty()) {
                bool noAccount;
                {
                    // The block lets go of this accounts object before AddAccounts opens its
                    // dialogs. Manual entry starts only when the file holds no account at all;
                    // otherwise the page is skipped without a word.
                    TAccountsFile accounts;
                    noAccount = accounts.IsEmpty();
                }
                if (noAccount) AddAccounts();
                return false;
            }
            FillAccountList();
            // The reader created in the constructor reports no passwords in any case, so with it
            // the prompt appears whenever this page does.
            passwordPromptShown_ = !IncludesPasswords;
            lblSetAccountPasswordPrompt->setVisible(passwordPromptShown_);
            chkSetAccountPasswordNow->setVisible(passwordPromptShown_);
            break;
        }
        case pgAddresses: {
            {
                TBusyCursorScope busy;
                // The result serves as the number of addresses to offer. ImportAddresses makes the
                // call with true later, if the user leaves the box checked.
                addressCount_ = AddressImporter->Import("", false);
            }
            // With nothing to offer, the import from other sources opens at once and the page is
            // skipped whatever comes of it.
            if (addressCount_ < 1) {
                RunImportFriendsWizard();
                return false;
            }
            FillAddressSourceList();
            break;
        }
        case pgFinish:
            // Returns from here, so the caption set after the switch does not replace Close. With
            // Cancel disabled, keyPressEvent swallows Esc as well.
            btnNextOrFinish->setText(platform::LoadQStr(sClose));
            btnCancel->setEnabled(false);
            return true;
        default: break;
    }
    btnNextOrFinish->setText(platform::LoadQStr(sNext));
    return true;
}

// Goes by the page still current in the stack, so it must run before the switch to the next one.
// The welcome and finish pages have nothing to apply.
void TfrmFirstUseWizard::ApplyPage() {
    switch (pgctrWizard->currentIndex()) {
        case pgMailPrograms: SaveMailPrograms(); break;
        case pgAccounts: ImportAccounts(); break;
        case pgAddresses: ImportAddresses(); break;
        default: break;
    }
}

void TfrmFirstUseWizard::btnNextOrFinishClick() {
    const int current = pgctrWizard->currentIndex();
    ApplyPage();
    if (current == pgFinish) {
        accept();
        return;
    }
    // From page 1 with neither accounts nor addresses found, next runs 2, 3, 4. The loop stops at
    // pgFinish without preparing it, which the line after it does. The stack is switched last, so
    // dialogs opened by ShowPage appear over the page being left.
    int next = current + 1;
    while (next < pgFinish && !ShowPage(next)) ++next;
    if (next == pgFinish) ShowPage(pgFinish);
    pgctrWizard->setCurrentIndex(next);
}

// The last value of each row is its index in DetectedPrograms, which SaveMailPrograms reads back
// from Qt::UserRole. The list must therefore stay unchanged between filling and saving. Old rows
// go first, so filling twice does not double them.
void TfrmFirstUseWizard::FillMailProgramList() {
    programModel_->removeRows(0, programModel_->rowCount());
    for (size_t i = 0; i < DetectedPrograms.size(); ++i)
        AppendReportRow(programModel_,
                        {platform::StoredTextToQString(DetectedPrograms[i].Name),
                         platform::StoredTextToQString(DetectedPrograms[i].Path)},
                        true, static_cast<int>(i));
    lvwMailProgram->setCurrentIndex(programModel_->index(0, 0));
}

void TfrmFirstUseWizard::FillAccountList() { FillAccountRows(lvwAccount, accountModel_, FoundAccounts); }

void TfrmFirstUseWizard::FillAddressSourceList() {
    addressModel_->removeRows(0, addressModel_->rowCount());
    AppendReportRow(addressModel_, {platform::LoadQStr(sOutlookExpress), QString::number(addressCount_)}, false, 0);
    addressModel_->item(0, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lvwAddressSource->setCurrentIndex(addressModel_->index(0, 0));
}

// Adds the chosen programs first and sets the default afterwards, because the default is stored as
// the id of an entry that has to exist in the programs file.
void TfrmFirstUseWizard::SaveMailPrograms() {
    TBusyCursorScope busy;
    TProgramsFile programs;
    const bool setDefault = chkSetAsDefaultMailProgram->isChecked();
    for (int row = 0; row < programModel_->rowCount(); ++row) {
        const QStandardItem* item = programModel_->item(row, 0);
        const int index = item->data(Qt::UserRole).toInt();
        if (index < 0 || index >= static_cast<int>(DetectedPrograms.size())) continue;
        // The default program is added even when its row is unchecked, as long as it is to become
        // the default; otherwise FindIdByPath below might not find it.
        const TProgramRecord& detected = DetectedPrograms[index];
        // Paths are case-sensitive here, as everywhere in "Programs.dat".
        if (item->checkState() != Qt::Checked && !(setDefault && detected.Path == DefaultProgramPath)) continue;
        TProgramRecord program;
        program.Assign(detected);
        // The name is made unique on a copy, which leaves DetectedPrograms as detected. An empty
        // result is taken as no usable name, and the program is left out.
        program.Name = programs.MakeUniqueName(ProgramTypeMailProgram, detected.Name);
        if (!program.Name.empty() && programs.AddProgram(program)) programsChanged_ = true;
    }
    int32_t id;
    if (setDefault && defaultShown_ && programs.FindIdByPath(ProgramTypeMailProgram, DefaultProgramPath, id) &&
        id != programs.GetDefaultProgramId()) {
        // The programs file goes first: if it cannot be written, the method returns and the
        // account defaults keep their old program.
        if (!programs.SetDefaultProgramId(id)) {
            ReportUnableToWrite(programs);
            return;
        }
        TDefaultAccountPropertiesFile file;
        TDefaultAccountPropertiesRecord defaults;
        // Reads the whole record and changes one field, so the other settings for new accounts are
        // written back with it.
        file.ReadRecord(defaults);
        defaults.General.MailProgramPath = DefaultProgramPath;
        if (!file.WriteRecord(defaults)) ReportUnableToWrite(file);
    }
}

// Passwords are asked only for the accounts added from this list. Those entered by hand come
// afterwards through AddAccounts and join them in addedAccountIds_.
void TfrmFirstUseWizard::ImportAccounts() {
    const std::vector<int32_t> added = AddCheckedAccounts(accountModel_, FoundAccounts);
    addedAccountIds_.insert(addedAccountIds_.end(), added.begin(), added.end());
    if (passwordPromptShown_ && chkSetAccountPasswordNow->isChecked() && SetAccountPasswords(this, added))
        programsChanged_ = true;
    if (chkAddAccountNow->isChecked()) AddAccounts();
}

// The first dialog opens without a question; the question follows each round, even a cancelled
// one. ProgramsChanged is read whatever the result, so a change to the programs counts even if no
// account was accepted.
void TfrmFirstUseWizard::AddAccounts() {
    do {
        TfrmAddAccount add(this);
        if (records::widgets::RunNestedDialog(add) == QDialog::Accepted) addedAccountIds_.push_back(add.NewAccountId());
        if (add.ProgramsChanged()) programsChanged_ = true;
    } while (platform::UiHooks().Confirm(platform::LoadStr(sConfirm), platform::LoadStr(sContinueToAddAccounts)));
}

void TfrmFirstUseWizard::ImportAddresses() {
    if (chkAutoImportAddress->isChecked()) {
        TBusyCursorScope busy;
        // Replaces the count shown on the page with the result of the actual import. The busy
        // cursor ends with this block, before the other wizard may open.
        addressCount_ = AddressImporter->Import("", true);
        friendsImported_ = true;
    }
    if (chkImportOtherAddressNow->isChecked()) RunImportFriendsWizard();
}

// Called both when no address was found and when the user asks for other sources. The flag is only
// ever raised here, so a run without an import does not undo an earlier one.
void TfrmFirstUseWizard::RunImportFriendsWizard() {
    TfrmImportFriendsWizard wizard(this);
    records::widgets::RunNestedDialog(wizard);
    if (wizard.AddressesImported()) friendsImported_ = true;
}

void TfrmFirstUseWizard::keyPressEvent(QKeyEvent* event) {
    // Esc is Cancel, and does nothing while Cancel is disabled.
    if (event->key() == Qt::Key_Escape && !btnCancel->isEnabled()) {
        // Accepting the key here keeps it from QDialog, which would close the dialog on Esc.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returns only the answer about friends. The wizard is gone when this returns, so the added
// accounts and the change of programs can be read only through frmFirstUseWizard while it runs.
bool RunFirstUseWizardAtStartUp() {
    TfrmFirstUseWizard wizard(nullptr, false);
    frmFirstUseWizard = &wizard;
    records::widgets::RunNestedDialog(wizard);
    frmFirstUseWizard = nullptr;
    return wizard.FriendsImported();
}

}  // namespace config

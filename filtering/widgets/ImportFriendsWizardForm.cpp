/*
 * Runs a two-page dialog that imports addresses from a source picked by radio button. The Next
 * button calls RunImport, which creates the importer for the choice, gets a file name if needed
 * and imports before the page changes; UpdatePage then words the result from importedCount_. The
 * page index decides what the buttons do, so page 0 must be the choice and page 1 the report.
 */
#include "filtering/widgets/ImportFriendsWizardForm.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "filtering/FilterTexts.h"
#include "platform/Hooks.h"
#include "platform/TableText.h"
#include "records/widgets/WizardFrame.h"

using records::widgets::BuildWizardFrame;
using records::widgets::DrawWizardLogo;

namespace filtering::widgets {

namespace {
constexpr int HelpContext = 1024;
}

TfrmImportFriendsWizard::TfrmImportFriendsWizard(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmImportFriendsWizard");
    setWindowTitle(platform::LoadQStr(sImportFriendsEmailAddresses));
    setModal(true);
    // Build creates the widgets that Init fills, so the order matters.
    Build();
    Init();
}

TfrmImportFriendsWizard::~TfrmImportFriendsWizard() = default;

void TfrmImportFriendsWizard::Build() {
    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    pgctrWizard = new QStackedWidget(this);
    pgctrWizard->setObjectName("pgctrWizard");

    auto* typePage = new QWidget(pgctrWizard);
    typePage->setObjectName("tbshtAddressType");
    lblAddressTypePrompt = new QLabel(platform::LoadQStr(sSelectAddressBookType), typePage);
    lblAddressTypePrompt->setObjectName("lblAddressTypePrompt");
    lblAddressTypePrompt->setWordWrap(true);
    // The radio buttons share typePage as their parent, which makes Qt let just one of them be
    // checked at a time.
    auto option = [&](const char* name, int text) {
        auto* button = new QRadioButton(platform::LoadQStr(text), typePage);
        button->setObjectName(name);
        return button;
    };
    optOutlookExpress = option("optOutlookExpress", sAddressBookOutlookExpressKeyO);
    optWab = option("optWab", sAddressBookWabFileKeyW);
    optCsv = option("optCsv", sAddressBookCsvFileKeyS);
    optTxt = option("optTxt", sAddressBookTxtFileKeyT);
    optBackupFile = option("optBackupFile", sAddressBookBackupFileKeyF);
    // One option is checked from the start, so RunImport has a choice without a click.
    optOutlookExpress->setChecked(true);
    auto* typeLayout = new QVBoxLayout(typePage);
    typeLayout->addWidget(lblAddressTypePrompt);
    for (QRadioButton* b : {optOutlookExpress, optWab, optCsv, optTxt, optBackupFile}) typeLayout->addWidget(b);
    typeLayout->addStretch(1);

    auto* finishPage = new QWidget(pgctrWizard);
    finishPage->setObjectName("tbshtFinish");
    lblFinishPrompt = new QLabel(finishPage);
    lblFinishPrompt->setObjectName("lblFinishPrompt");
    lblFinishPrompt->setWordWrap(true);
    lblFinishPrompt->setFixedWidth(337);
    auto* finishLayout = new QVBoxLayout(finishPage);
    finishLayout->addWidget(lblFinishPrompt);
    finishLayout->addStretch(1);
    // The order of these two calls gives the page indexes 0 and 1 that RunImport and UpdatePage
    // test.
    pgctrWizard->addWidget(typePage);
    pgctrWizard->addWidget(finishPage);

    // Takes the button members, which this class sets nowhere else; UpdatePage uses them, so this
    // call must come before Init.
    BuildWizardFrame(
        this, imgLogo, pgctrWizard, HelpContext, [this] { btnPreviousClick(); }, [this] { btnNextOrFinishClick(); },
        btnPrevious, btnNextOrFinish, btnCancel, btnHelp);
    setFixedSize(499, 272);
}

void TfrmImportFriendsWizard::Init() {
    const QPixmap logo = DrawWizardLogo();
    imgLogo->setPixmap(logo.scaledToHeight(200, Qt::SmoothTransformation));
    pgctrWizard->setCurrentIndex(0);
    UpdatePage();
}

// Returns whether the wizard may go on to the report. A failed or empty import still returns true,
// since the report page words those results; false means that no file name was obtained, and the
// wizard stays on page 0.
bool TfrmImportFriendsWizard::RunImport() {
    if (pgctrWizard->currentIndex() != 0) return true;
    importer_.reset();
    if (optWab->isChecked())
        importer_ = std::make_unique<TImportAddressesFromWABFile>();
    else if (optCsv->isChecked())
        importer_ = std::make_unique<TImportAddressesFromCSVFile>();
    else if (optTxt->isChecked())
        importer_ = std::make_unique<TImportAddressesFromTXTFile>();
    else if (optBackupFile->isChecked())
        importer_ = std::make_unique<TImportAddressesFromBackupFile>();
    else
        importer_ = std::make_unique<TImportAddressesFromOutlookExpress>();
    if (!importer_->NeedsFile()) {
        fileName_.clear();
    } else if (!importer_->AskFileName(fileName_)) {
        return false;
    }
    platform::UiHooks().SetBusyCursor(true);
    importedCount_ = importer_->Import(fileName_, true);
    platform::UiHooks().SetBusyCursor(false);
    // Stays set once an import has added something: after one that added 12 and a second that
    // added none, importedCount_ is 0 but this is still true.
    if (importedCount_ > 0) addressesImported_ = true;
    return true;
}

void TfrmImportFriendsWizard::UpdatePage() {
    const bool finish = pgctrWizard->currentIndex() == 1;
    if (finish) {
        // A count of 12 is shown as a number, a negative one as an unreadable source, and 0 as
        // nothing to import.
        if (importedCount_ > 0)
            lblFinishPrompt->setText(platform::LoadQStr(sImportedFriendsAddresses).arg(importedCount_));
        else if (importedCount_ < 0)
            lblFinishPrompt->setText(platform::LoadQStr(sAddressSourceUnreadable));
        else
            lblFinishPrompt->setText(platform::LoadQStr(sNoAddressToImport));
    }
    btnPrevious->setEnabled(finish);
    btnNextOrFinish->setText(platform::LoadQStr(finish ? sImportCloseKeyC : sImportNextKeyN));
    // By now the import has taken place and there is nothing left to cancel; the Next button has
    // become Close.
    btnCancel->setEnabled(!finish);
}

void TfrmImportFriendsWizard::btnNextOrFinishClick() {
    if (pgctrWizard->currentIndex() == 0) {
        if (!RunImport()) return;
        pgctrWizard->setCurrentIndex(1);
        UpdatePage();
    } else {
        accept();
    }
}

void TfrmImportFriendsWizard::btnPreviousClick() {
    // Going back undoes no import; pressing Next again runs a new one, whose count replaces the
    // old.
    if (pgctrWizard->currentIndex() > 0) pgctrWizard->setCurrentIndex(pgctrWizard->currentIndex() - 1);
    UpdatePage();
}

}  // namespace filtering::widgets

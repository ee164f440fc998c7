#include "filtering/widgets/ImportFriendsWizardForm.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/Hooks.h"
#include "records/widgets/WizardFrame.h"

using filtering::TImportAddressesFromBackupFile;
using filtering::TImportAddressesFromCSVFile;
using filtering::TImportAddressesFromOutlookExpress;
using filtering::TImportAddressesFromTXTFile;
using filtering::TImportAddressesFromWABFile;

using records::widgets::CreateWizardButtons;
using records::widgets::DrawWizardLogo;
using records::widgets::LayOutWizard;
using records::widgets::TWizardButtons;

namespace filtering::widgets {

namespace {
constexpr int HelpContext = 1024;
}

TfrmImportFriendsWizard::TfrmImportFriendsWizard(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmImportFriendsWizard");
    setWindowTitle("Import Friends' Email Addresses");
    setModal(true);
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
    lblAddressTypePrompt = new QLabel("Please select the type of address book that you want to import:", typePage);
    lblAddressTypePrompt->setObjectName("lblAddressTypePrompt");
    lblAddressTypePrompt->setWordWrap(true);
    auto option = [&](const char* name, const char* text) {
        auto* button = new QRadioButton(QString::fromUtf8(text), typePage);
        button->setObjectName(name);
        return button;
    };
    optOutlookExpress = option("optOutlookExpress", "&Outlook Express");
    optWab = option("optWab", "Address book file (&wab file)");
    optCsv = option("optCsv", "Comma separated file (c&sv file)");
    optTxt = option("optTxt", "Text file (&txt file)");
    optBackupFile = option("optBackupFile", "Backed up friends list (&friends.bak)");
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
    pgctrWizard->addWidget(typePage);
    pgctrWizard->addWidget(finishPage);

    const TWizardButtons buttons = CreateWizardButtons(this, true, HelpContext);
    btnPrevious = buttons.previous;
    btnNextOrFinish = buttons.nextOrFinish;
    btnCancel = buttons.cancel;
    btnHelp = buttons.help;
    connect(btnPrevious, &QPushButton::clicked, this, [this] { btnPreviousClick(); });
    connect(btnNextOrFinish, &QPushButton::clicked, this, [this] { btnNextOrFinishClick(); });
    LayOutWizard(this, imgLogo, pgctrWizard, buttons);
    setFixedSize(499, 272);
}

void TfrmImportFriendsWizard::Init() {
    const QPixmap logo = DrawWizardLogo();
    imgLogo->setPixmap(logo.scaledToHeight(200, Qt::SmoothTransformation));
    pgctrWizard->setCurrentIndex(0);
    UpdatePage();
}

bool TfrmImportFriendsWizard::RunImport() {
    if (pgctrWizard->currentIndex() != 0) return true;
    Importer.reset();
    if (optWab->isChecked())
        Importer = std::make_unique<TImportAddressesFromWABFile>();
    else if (optCsv->isChecked())
        Importer = std::make_unique<TImportAddressesFromCSVFile>();
    else if (optTxt->isChecked())
        Importer = std::make_unique<TImportAddressesFromTXTFile>();
    else if (optBackupFile->isChecked())
        Importer = std::make_unique<TImportAddressesFromBackupFile>();
    else
        Importer = std::make_unique<TImportAddressesFromOutlookExpress>();
    if (!Importer->NeedsFile()) {
        FileName.clear();
    } else if (!Importer->AskFileName(FileName)) {
        return false;
    }
    platform::UiHooks().SetBusyCursor(true);
    ImportedCount = Importer->Import(FileName, true);
    platform::UiHooks().SetBusyCursor(false);
    if (ImportedCount > 0) AddressesImported = true;
    return true;
}

void TfrmImportFriendsWizard::UpdatePage() {
    const bool finish = pgctrWizard->currentIndex() == 1;
    if (finish) {
        if (ImportedCount > 0)
            lblFinishPrompt->setText(QString("Imported %1 email addresses of friends!").arg(ImportedCount));
        else if (ImportedCount < 0)
            lblFinishPrompt->setText("The address source couldn't be read!");
        else
            lblFinishPrompt->setText("Haven't find email address that need import!");
    }
    btnPrevious->setEnabled(finish);
    btnNextOrFinish->setText(finish ? "&Close" : "&Next >");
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
    if (pgctrWizard->currentIndex() > 0) pgctrWizard->setCurrentIndex(pgctrWizard->currentIndex() - 1);
    UpdatePage();
}

}  // namespace filtering::widgets

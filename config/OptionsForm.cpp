/*
 * Shows the program's options on eleven tabs and writes them back on OK. The constructor builds
 * the pages, connects the controls that enable others and then calls LoadOptions; btnOKClick runs
 * CheckData and SaveOptions and closes the dialog only when both succeed. Many settings are stored
 * as the position of a list item or radio button, so the order of the items is part of the stored
 * format. A stored value with no matching item mostly shows as no selection, and SaveOptions then
 * leaves that setting alone. Template files and the Apply buttons act at once, without waiting for
 * OK. UpdateControls alone decides what is enabled.
 */
#include "config/OptionsForm.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/AccountConnectionInfoFrame.h"
#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/QtText.h"
#include "records/widgets/Help.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "filtering/widgets/DialogProcs.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/TextCase.h"
#include "platform/IntParse.h"
#include "records/ComplaintsFile.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/widgets/ControlProcs.h"

using filtering::FillActions;
using filtering::FillFilterCategories;
using filtering::TCodedText;
using filtering::TCodedTextList;
using filtering::TFiltersFile;

using records::AppInfo;
using records::EIniFileException;
using records::GetComplaintsFileInfos;
using records::ReportUnableToWrite;
using records::TComplaintsFile;
using records::TComplaintsFileInfo;
using records::TDefaultAccountPropertiesFile;
using records::TSettings;

namespace config {

using filtering::widgets::ComplainToMenu;
using filtering::widgets::CreateComplainToPopupMenu;
using filtering::widgets::SetComplainToMenu;
using filtering::widgets::ShowComplainToMenu;

using records::widgets::ApplyShowHints;

namespace {

constexpr int HelpContextOptions = 1015;
// Qt::UserRole is also where QComboBox::addItem puts its data argument, and the role that findData
// and currentData use by default, so lists and combo boxes can be read in the same way.
constexpr int DataRole = Qt::UserRole;

QCheckBox* MakeCheck(QWidget* parent, const char* name, int caption) {
    auto* box = new QCheckBox(platform::LoadQStr(caption), parent);
    box->setObjectName(name);
    return box;
}

// The parent decides the group: radio buttons with the same parent exclude each other, so each set
// that needs its own choice gets its own group box as the parent.
QRadioButton* MakeRadio(QWidget* parent, const char* name, int caption) {
    auto* radio = new QRadioButton(platform::LoadQStr(caption), parent);
    radio->setObjectName(name);
    return radio;
}

// QSpinBox pulls a value outside the range to the nearest end. With a range of 1 to 1440 a stored
// 0 is shown as 1, and OK then writes 1.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int low, int high) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    return spin;
}

// The item texts come from the string table and carry no data, so code that uses such a list works
// with positions. Inserting an item in the middle would change the meaning of values already
// stored.
QComboBox* MakeList(QWidget* parent, const char* name, std::initializer_list<int> items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (int item : items) combo->addItem(platform::LoadQStr(item));
    return combo;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// A row of widgets and labels, left-aligned.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
    // The layout has no parent yet; the caller must add it to a page's layout, which then owns it.
    // The widgets must already have their own parent.
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets) row->addWidget(widget);
    row->addStretch();
    return row;
}

// The index when it is within the combo's items, else -1 (no selection).
int ListIndex(const QComboBox* combo, int value) { return value >= 0 && value < combo->count() ? value : -1; }

// Turns the item data back into the text form the file functions take. An item without data gives
// an empty path.
std::string ItemPath(const QVariant& data) { return FromQ(data.toString()); }

// Removes the entry with that path (ignoring case) from the combo; a combo
// whose selected entry goes shows no selection.
void RemoveTemplate(QComboBox* combo, const std::string& path) {
    // Runs backwards, because removing an item moves the later ones down by one and a forward loop
    // would skip the item that follows.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (!platform::AnsiSameText(ItemPath(combo->itemData(i, DataRole)), path)) continue;
        // Must be read before the removal, as QComboBox moves the selection to a neighbour when
        // the current item goes. Without the reset below, a template the user never picked would
        // be saved as the default.
        const bool wasSelected = combo->currentIndex() == i;
        combo->removeItem(i);
        if (wasSelected) combo->setCurrentIndex(-1);
    }
}

}  // namespace

// The order of the steps matters: the handlers call UpdateControls, which touches controls on
// nearly all pages, so every page has to exist before the signals are connected and the settings
// are loaded.
TfrmOptions::TfrmOptions(QWidget* owner, bool openFilteringPage) : QDialog(owner) {
    setObjectName("frmOptions");
    setWindowTitle(platform::LoadQStr(sOptions));
    auto* layout = new QVBoxLayout(this);
    pgctrOptions = new QTabWidget(this);
    pgctrOptions->setObjectName("pgctrOptions");
    pgctrOptions->setUsesScrollButtons(false);  // all eleven tabs in view
    layout->addWidget(pgctrOptions);
    // The tabs appear in the order of these calls, so moving one also changes the index used for
    // the filtering page below.
    BuildGeneralPage();
    BuildDisplayPage();
    BuildCheckingPage();
    BuildSendingPage();
    BuildFilteringPage();
    BuildMessagesPage();
    BuildComplaintsPage();
    BuildConnectionPage();
    BuildProxyPage();
    BuildMaintenancePage();
    BuildAdvancedPage();

    // The last argument but one is the address of a pointer, so this dialog also gets a Help
    // button, tied to HelpContextOptions. OK goes through btnOKClick, which may refuse to close
    // the dialog.
    AddDialogButtons(this, layout, [this] { btnOKClick(); }, btnOK, btnCancel, &btnHelp, HelpContextOptions);

    // Every box and radio button that an enable rule depends on.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             chkShowToolbar, chkPopupMessageBoxWhenNewMailComes, chkNewMailPromptWindowAutoClose, chkTimeCheck,
             chkCheckAtSpecifiedTime, chkAutoMarkAsRead, optInboxRecentShowLastStartup, optInboxRecentShowLastCheck,
             optInboxRecentShowLastDays, optKilledRecentShowLastStartup, optKilledRecentShowLastCheck,
             optKilledRecentShowLastDays, chkNeverAutoKillMessage, chkUseProxy, chkProxyRequiresAuthentication,
             chkMailProxyRequiresAuthentication})
        connect(button, &QAbstractButton::toggled, this, [this] { UpdateControls(); });
    // Connected only now, because adding the first item to an empty combo box selects it and emits
    // this signal, which would run UpdateControls before the later pages exist.
    connect(cboMailProxyType, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });

    // These three are results for the caller. They stay false when the user cancels, since only
    // SaveOptions sets them.
    saved_ = false;
    inboxRecentRuleChanged_ = false;
    killedRecentRuleChanged_ = false;
    // Comes after the connections, so the boxes being set already call UpdateControls. That does
    // no harm, as it only reads control states and sets enabled flags.
    LoadOptions();
    // Counting from 0, the Filtering page is the fifth one built: General, Display, Checking,
    // Sending, Filtering.
    if (openFilteringPage) pgctrOptions->setCurrentIndex(4);
}

void TfrmOptions::BuildGeneralPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtGeneral", sGeneral);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chkLaunchOnWindowsStartup = MakeCheck(page, "chkLaunchOnWindowsStartup", sLaunchAtLogin));
    layout->addWidget(chkMinimizeOnStartup = MakeCheck(page, "chkMinimizeOnStartup", sMinimizeOnStartup));
    // The position is the stored value, and it is the only thing that tells equal captions apart:
    // sRecentMails stands at 2 and 9, sUnreadMails at 3 and 10.
    cboShowFolderOnStartup =
        MakeList(page, "cboShowFolderOnStartup",
                 {sAllAccounts, sInbox, sRecentMails, sUnreadMails, sMailsFromFriends, sSpams, sPossibleSpams,
                  sSpamsPossibleSpams, sKilledMails, sRecentMails, sUnreadMails, sDeletedMails});
    auto* folderLabel = new QLabel(platform::LoadQStr(sDisplayWhichFolderOnStartup), page);
    // The buddy lets the label's mnemonic move the focus to the list.
    folderLabel->setBuddy(cboShowFolderOnStartup);
    layout->addLayout(Row({folderLabel, cboShowFolderOnStartup}));
    layout->addWidget(chkEnableSounds = MakeCheck(page, "chkEnableSounds", sEnableSounds));
    layout->addWidget(chkAutoCheckForSoftUpdates =
                          MakeCheck(page, "chkAutoCheckForSoftUpdates", sCheckForSoftwareUpdatesAutomatically));
    layout->addStretch();
}

void TfrmOptions::BuildDisplayPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtDisplay", sDisplay);
    auto* layout = new QVBoxLayout(page);
    // The position from 0 to 3 is stored as the font size.
    cboFontSize = MakeList(page, "cboFontSize", {sNormal, sLarge, sLarger, sVeryLarge});
    auto* fontLabel = new QLabel(platform::LoadQStr(sFontSize), page);
    fontLabel->setBuddy(cboFontSize);
    layout->addLayout(Row({fontLabel, cboFontSize}));
    layout->addWidget(chkShowHints = MakeCheck(page, "chkShowHints", sShowHints));
    layout->addWidget(chkShowToolbar = MakeCheck(page, "chkShowToolbar", sShowToolbar));
    chkShowToolbarCaptions = MakeCheck(page, "chkShowToolbarCaptions", sShowTextInToolbar);
    auto* captionsRow = Row({chkShowToolbarCaptions});
    // The left margin of 20 shows that this box belongs to the one above; UpdateControls disables
    // it while the toolbar is off.
    captionsRow->setContentsMargins(20, 0, 0, 0);
    layout->addLayout(captionsRow);
    layout->addWidget(chkShowStatusBar = MakeCheck(page, "chkShowStatusBar", sShowStatusBar));
    layout->addWidget(chkPopupMessageBoxWhenNewMailComes =
                          MakeCheck(page, "chkPopupMessageBoxWhenNewMailComes", sPopupMessageBoxWhenNewMail));
    chkNewMailPromptWindowAutoClose = MakeCheck(page, "chkNewMailPromptWindowAutoClose", sCloseAutomaticallyAfter);
    // The upper end is one day: 24 * 60 * 60 = 86400 seconds.
    spnedtNewMailPromptWindowAutoCloseSeconds = MakeSpin(page, "spnedtNewMailPromptWindowAutoCloseSeconds", 1, 86400);
    auto* closeRow = Row({chkNewMailPromptWindowAutoClose, spnedtNewMailPromptWindowAutoCloseSeconds,
                          new QLabel(platform::LoadQStr(sSeconds), page)});
    closeRow->setContentsMargins(20, 0, 0, 0);
    layout->addLayout(closeRow);
    auto* tray = new QGroupBox(platform::LoadQStr(sTaskBarIcon), page);
    auto* trayLayout = new QVBoxLayout(tray);
    // The order of the three buttons is the stored value, 0 to 2; LoadOptions and the CheckedIndex
    // call in SaveOptions both follow it.
    trayLayout->addWidget(optReportAllTypeNewMail =
                              MakeRadio(tray, "optReportAllTypeNewMail", sReportNewEmailPossibleSpamSpam));
    trayLayout->addWidget(optReportNewMail = MakeRadio(tray, "optReportNewMail", sReportNewEmail));
    trayLayout->addWidget(optDonotReportNewMail = MakeRadio(tray, "optDonotReportNewMail", sDoNotReportNewEmail));
    layout->addWidget(tray);
    layout->addStretch();
}

// Builds the two ways of timed checking, by interval and at set times. Each has its own check box
// and the two can be on together.
void TfrmOptions::BuildCheckingPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtChecking", sChecking);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chkCheckAllOnStartup = MakeCheck(page, "chkCheckAllOnStartup", sCheckAllOnStartup));
    chkTimeCheck = MakeCheck(page, "chkTimeCheck", sCheckEveryKeyE);
    // At most one day: 24 * 60 = 1440 minutes, which also fits the uint16_t that SaveOptions
    // writes.
    spnedtIntervalMinutes = MakeSpin(page, "spnedtIntervalMinutes", 1, 1440);
    layout->addLayout(Row({chkTimeCheck, spnedtIntervalMinutes, new QLabel(platform::LoadQStr(sMinutes), page)}));
    layout->addWidget(chkCheckAtSpecifiedTime = MakeCheck(page, "chkCheckAtSpecifiedTime", sCheckAtKeyT));
    auto* times = new QGridLayout;
    times->setContentsMargins(20, 0, 0, 0);
    lstSpecifiedTime = new QListWidget(page);
    lstSpecifiedTime->setObjectName("lstSpecifiedTime");
    dtpSpecifiedTime = new QTimeEdit(page);
    dtpSpecifiedTime->setObjectName("dtpSpecifiedTime");
    // Seconds are shown, but CutPickerTime sets them to 0 before a time enters the list.
    dtpSpecifiedTime->setDisplayFormat("HH:mm:ss");
    btnAddSpecifiedTime = new QPushButton(platform::LoadQStr(sAdd), page);
    btnAddSpecifiedTime->setObjectName("btnAddSpecifiedTime");
    btnUpdateSpecifiedTime = new QPushButton(platform::LoadQStr(sUpdate), page);
    btnUpdateSpecifiedTime->setObjectName("btnUpdateSpecifiedTime");
    btnDeleteSpecifiedTime = new QPushButton(platform::LoadQStr(sDelete), page);
    btnDeleteSpecifiedTime->setObjectName("btnDeleteSpecifiedTime");
    // The list spans the four rows taken by the time field and the three buttons beside it.
    times->addWidget(lstSpecifiedTime, 0, 0, 4, 1);
    times->addWidget(dtpSpecifiedTime, 0, 1);
    times->addWidget(btnAddSpecifiedTime, 1, 1);
    times->addWidget(btnUpdateSpecifiedTime, 2, 1);
    times->addWidget(btnDeleteSpecifiedTime, 3, 1);
    // Column 2 is empty and takes the spare width, which keeps the list and buttons together on
    // the left.
    times->setColumnStretch(2, 1);
    layout->addLayout(times);
    layout->addStretch();
    // Reacts to any change of the current row, by mouse, keyboard or code. Selecting a row in code
    // therefore also moves its time into the field.
    connect(lstSpecifiedTime, &QListWidget::currentRowChanged, this, [this] { lstSpecifiedTimeClick(); });
    connect(btnAddSpecifiedTime, &QPushButton::clicked, this, [this] { btnAddSpecifiedTimeClick(); });
    connect(btnUpdateSpecifiedTime, &QPushButton::clicked, this, [this] { btnUpdateSpecifiedTimeClick(); });
    connect(btnDeleteSpecifiedTime, &QPushButton::clicked, this, [this] { btnDeleteSpecifiedTimeClick(); });
}

// These three boxes depend on nothing else, so UpdateControls has no rule for them and they are
// simply loaded and saved.
void TfrmOptions::BuildSendingPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtSending", sSending);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chkUseSMTPRelayWhenForwardsMessage =
                          MakeCheck(page, "chkUseSMTPRelayWhenForwardsMessage", sInTheCaseOfDefaultUse));
    layout->addWidget(chkUseSMTPRelayWhenReportsSpam =
                          MakeCheck(page, "chkUseSMTPRelayWhenReportsSpam", sUsePostRunnerToReportSpams));
    layout->addWidget(chkUseSMTPRelayWhenComplains =
                          MakeCheck(page, "chkUseSMTPRelayWhenComplains", sUsePostRunnerToSendComplaints));
    layout->addStretch();
}

void TfrmOptions::BuildFilteringPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtFiltering", sFiltering);
    auto* layout = new QVBoxLayout(page);
    auto* types = new QGroupBox(platform::LoadQStr(sActiveFilterTypes), page);
    auto* typesLayout = new QVBoxLayout(types);
    // Left empty here; LoadOptions adds one checkable item per filter category, with the
    // category's code as its data.
    clbActiveFilterType = new QListWidget(types);
    clbActiveFilterType->setObjectName("clbActiveFilterType");
    typesLayout->addWidget(clbActiveFilterType);
    layout->addWidget(types);
    // Filled by LoadOptions. Unlike the lists made by MakeList it is read by the code stored with
    // each item, so the order of the actions does not matter.
    cboDefaultFilterActionType = new QComboBox(page);
    cboDefaultFilterActionType->setObjectName("cboDefaultFilterActionType");
    auto* actionLabel = new QLabel(platform::LoadQStr(sDefaultAction), page);
    actionLabel->setBuddy(cboDefaultFilterActionType);
    layout->addLayout(Row({actionLabel, cboDefaultFilterActionType}));
    auto* recipients = new QGridLayout;
    btnDefaultErrorMessageRecipients = new QToolButton(page);
    btnDefaultErrorMessageRecipients->setObjectName("btnDefaultErrorMessageRecipients");
    btnDefaultErrorMessageRecipients->setText(platform::LoadQStr(sSendTo));
    btnApplyDefaultErrorMessageRecipients = new QPushButton(platform::LoadQStr(sApply), page);
    btnApplyDefaultErrorMessageRecipients->setObjectName("btnApplyDefaultErrorMessageRecipients");
    btnApplyDefaultErrorMessageRecipients->setToolTip(platform::LoadQStr(sApplyToKillAfterErrorFilters));
    btnDefaultComplaintRecipients = new QToolButton(page);
    btnDefaultComplaintRecipients->setObjectName("btnDefaultComplaintRecipients");
    btnDefaultComplaintRecipients->setText(platform::LoadQStr(sComplainTo));
    btnApplyDefaultComplaintRecipients = new QPushButton(platform::LoadQStr(sApplyKeyL), page);
    btnApplyDefaultComplaintRecipients->setObjectName("btnApplyDefaultComplaintRecipients");
    btnApplyDefaultComplaintRecipients->setToolTip(platform::LoadQStr(sApplyToKillAfterComplainingFilters));
    // Each row has a caption, a button that opens the recipients menu and an Apply button that
    // writes those recipients into the filters.
    recipients->addWidget(new QLabel(platform::LoadQStr(sDefaultErrorMessageRecipients), page), 0, 0);
    recipients->addWidget(btnDefaultErrorMessageRecipients, 0, 1);
    recipients->addWidget(btnApplyDefaultErrorMessageRecipients, 0, 2);
    recipients->addWidget(new QLabel(platform::LoadQStr(sDefaultComplaintRecipients), page), 1, 0);
    recipients->addWidget(btnDefaultComplaintRecipients, 1, 1);
    recipients->addWidget(btnApplyDefaultComplaintRecipients, 1, 2);
    recipients->setColumnStretch(3, 1);
    layout->addLayout(recipients);
    layout->addWidget(chkAutoCheckForFilterUpdates =
                          MakeCheck(page, "chkAutoCheckForFilterUpdates", sCheckForFilterUpdatesAutomatically));
    layout->addStretch();
    connect(btnDefaultErrorMessageRecipients, &QToolButton::clicked, this,
            [this] { btnDefaultErrorMessageRecipientsClick(); });
    connect(btnDefaultComplaintRecipients, &QToolButton::clicked, this,
            [this] { btnDefaultComplaintRecipientsClick(); });
    connect(btnApplyDefaultErrorMessageRecipients, &QPushButton::clicked, this,
            [this] { btnApplyDefaultErrorMessageRecipientsClick(); });
    connect(btnApplyDefaultComplaintRecipients, &QPushButton::clicked, this,
            [this] { btnApplyDefaultComplaintRecipientsClick(); });
}

void TfrmOptions::BuildMessagesPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtMessages", sMessages);
    auto* layout = new QVBoxLayout(page);
    chkAutoMarkAsRead = MakeCheck(page, "chkAutoMarkAsRead", sAutomaticallyMarkAsReadAfter);
    // The same range as on the Display page, up to one day in seconds.
    spnedtAutoMarkAsReadAfterSeconds = MakeSpin(page, "spnedtAutoMarkAsReadAfterSeconds", 1, 86400);
    layout->addLayout(Row({chkAutoMarkAsRead, spnedtAutoMarkAsReadAfterSeconds, new QLabel(platform::LoadQStr(sSeconds), page)}));
    layout->addWidget(chkSaveACopyOfKilledMessages =
                          MakeCheck(page, "chkSaveACopyOfKilledMessages", sSaveACopyOfKilledMessages));
    layout->addWidget(chkShowWarningBeforeReportSpam =
                          MakeCheck(page, "chkShowWarningBeforeReportSpam", sShowWarningBeforeReportingSpam));
    // The inbox buttons have this box as their parent and the killed-mail buttons the next one, so
    // the two sets are chosen independently.
    auto* inbox = new QGroupBox(platform::LoadQStr(sDisplayRecentMailsInInbox), page);
    auto* inboxLayout = new QVBoxLayout(inbox);
    inboxLayout->addWidget(optInboxRecentShowLastStartup =
                               MakeRadio(inbox, "optInboxRecentShowLastStartup", sDisplayNewMailsCheckedAfterProgram));
    inboxLayout->addWidget(optInboxRecentShowLastCheck =
                               MakeRadio(inbox, "optInboxRecentShowLastCheck", sDisplayNewMailsCheckedLastTime));
    optInboxRecentShowLastDays = MakeRadio(inbox, "optInboxRecentShowLastDays", sDisplayNewMailsCheckedInThe);
    // The upper end of 36500 days fits the uint16_t the value is saved as, which holds up to
    // 65535.
    spnedtInboxRecentShowLastDays = MakeSpin(inbox, "spnedtInboxRecentShowLastDays", 1, 36500);
    inboxLayout->addLayout(Row({optInboxRecentShowLastDays, spnedtInboxRecentShowLastDays, new QLabel(platform::LoadQStr(sDays), inbox)}));
    layout->addWidget(inbox);
    auto* killed = new QGroupBox(platform::LoadQStr(sDisplayRecentKilledMails), page);
    auto* killedLayout = new QVBoxLayout(killed);
    // In the same order as the inbox buttons: startup is 0, last check 1 and last days 2, as
    // LoadOptions and SaveOptions expect.
    killedLayout->addWidget(optKilledRecentShowLastStartup = MakeRadio(killed, "optKilledRecentShowLastStartup",
                                                                       sDisplayKilledMailsAfterProgramStartup));
    killedLayout->addWidget(optKilledRecentShowLastCheck =
                                MakeRadio(killed, "optKilledRecentShowLastCheck", sDisplayKilledMailsLastTime));
    optKilledRecentShowLastDays = MakeRadio(killed, "optKilledRecentShowLastDays", sDisplayKilledMailsInTheLast);
    spnedtKilledRecentShowLastDays = MakeSpin(killed, "spnedtKilledRecentShowLastDays", 1, 36500);
    killedLayout->addLayout(
        Row({optKilledRecentShowLastDays, spnedtKilledRecentShowLastDays, new QLabel(platform::LoadQStr(sDays), killed)}));
    layout->addWidget(killed);
    layout->addStretch();
}

void TfrmOptions::BuildComplaintsPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtComplaints", sComplaints);
    auto* layout = new QVBoxLayout(page);
    auto* messages = new QGroupBox(platform::LoadQStr(sMessages), page);
    auto* messagesLayout = new QHBoxLayout(messages);
    // Holds the same templates as the three combo boxes below, so adding, renaming and deleting
    // must always treat all four alike.
    lstComplaintMessage = new QListWidget(messages);
    lstComplaintMessage->setObjectName("lstComplaintMessage");
    messagesLayout->addWidget(lstComplaintMessage, 1);
    auto* buttons = new QVBoxLayout;
    btnAddComplaintMessage = new QPushButton(platform::LoadQStr(sAddEllipsis), messages);
    btnAddComplaintMessage->setObjectName("btnAddComplaintMessage");
    btnEditComplaintMessage = new QPushButton(platform::LoadQStr(sEdit), messages);
    btnEditComplaintMessage->setObjectName("btnEditComplaintMessage");
    btnDeleteComplaintMessage = new QPushButton(platform::LoadQStr(sDelete), messages);
    btnDeleteComplaintMessage->setObjectName("btnDeleteComplaintMessage");
    buttons->addWidget(btnAddComplaintMessage);
    buttons->addWidget(btnEditComplaintMessage);
    buttons->addWidget(btnDeleteComplaintMessage);
    buttons->addStretch();
    messagesLayout->addLayout(buttons);
    layout->addWidget(messages);
    auto* form = new QFormLayout;
    // The three lists start empty and get their entries from AddTemplateEntry. addRow makes each
    // caption the buddy of its list.
    form->addRow(platform::LoadQStr(sErrorMessages), cboErrorMessages = MakeList(page, "cboErrorMessages", {}));
    form->addRow(platform::LoadQStr(sComplainToUsers), cboComplainToUsers = MakeList(page, "cboComplainToUsers", {}));
    form->addRow(platform::LoadQStr(sComplainToAdministrators), cboComplainToAdmins = MakeList(page, "cboComplainToAdmins", {}));
    layout->addLayout(form);
    // Edit and Delete depend on the current row. The slot takes no arguments, as UpdateControls
    // reads the row itself.
    connect(lstComplaintMessage, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
    connect(btnAddComplaintMessage, &QPushButton::clicked, this, [this] { btnAddComplaintMessageClick(); });
    connect(btnEditComplaintMessage, &QPushButton::clicked, this, [this] { btnEditComplaintMessageClick(); });
    connect(btnDeleteComplaintMessage, &QPushButton::clicked, this, [this] { btnDeleteComplaintMessageClick(); });
}

void TfrmOptions::BuildConnectionPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtConnection", sConnection);
    auto* layout = new QVBoxLayout(page);
    // The frame brings its own controls and checks. This dialog only hands it data with SetData,
    // asks CheckData and fetches the result with GetData.
    fraConnection = new TfraAccountConnectionInfo(page);
    fraConnection->setObjectName("fraConnection");
    layout->addWidget(fraConnection);
}

void TfrmOptions::BuildProxyPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtProxy", sProxy);
    auto* layout = new QVBoxLayout(page);
    // A captioned field: the caption's mnemonic moves the focus to the field.
    auto field = [](QGridLayout* grid, int caption, QWidget* control, int row, int column) {
        // The label gets the field's own parent, so both sit in the same group box. A caption and
        // its field take two columns, so a second pair in the same row starts at column 2.
        auto* label = new QLabel(platform::LoadQStr(caption), control->parentWidget());
        label->setBuddy(control);
        grid->addWidget(label, row, column);
        grid->addWidget(control, row, column + 1);
    };
    auto* http = new QGroupBox(platform::LoadQStr(sHTTPProxy), page);
    auto* httpLayout = new QGridLayout(http);
    chkUseProxy = MakeCheck(http, "chkUseProxy", sConnectToUpdatesServerViaA);
    // Spans all four columns, the width of two caption and field pairs.
    httpLayout->addWidget(chkUseProxy, 0, 0, 1, 4);
    field(httpLayout, sAddress, edtProxyServer = MakeEdit(http, "edtProxyServer"), 1, 0);
    field(httpLayout, sPort, edtProxyPort = MakeEdit(http, "edtProxyPort"), 1, 2);
    httpLayout->addWidget(
        chkProxyRequiresAuthentication = MakeCheck(http, "chkProxyRequiresAuthentication", sAuthenticate), 2, 0, 1, 4);
    field(httpLayout, sUsername, edtProxyUsername = MakeEdit(http, "edtProxyUsername"), 3, 0);
    field(httpLayout, sPasswordKeyS, edtProxyPassword = MakeEdit(http, "edtProxyPassword"), 3, 2);
    edtProxyPassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(http);
    auto* mail = new QGroupBox(platform::LoadQStr(sMailProxy), page);
    auto* mailLayout = new QGridLayout(mail);
    // The position is the stored type. UpdateControls takes 0 to mean that no mail proxy is used,
    // so sNoSocks has to stay first.
    cboMailProxyType = MakeList(mail, "cboMailProxyType", {sNoSocks, sSocks4, sSocks4A, sSocks5});
    field(mailLayout, sType, cboMailProxyType, 0, 0);
    field(mailLayout, sAddressKeyD, edtMailProxyServer = MakeEdit(mail, "edtMailProxyServer"), 1, 0);
    field(mailLayout, sPortKeyR, edtMailProxyPort = MakeEdit(mail, "edtMailProxyPort"), 1, 2);
    mailLayout->addWidget(
        chkMailProxyRequiresAuthentication = MakeCheck(mail, "chkMailProxyRequiresAuthentication", sAuthenticateKeyN),
        2, 0, 1, 4);
    field(mailLayout, sUsernameKeyE, edtMailProxyUsername = MakeEdit(mail, "edtMailProxyUsername"), 3, 0);
    field(mailLayout, sPasswordKeyW, edtMailProxyPassword = MakeEdit(mail, "edtMailProxyPassword"), 3, 2);
    edtMailProxyPassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(mail);
    layout->addStretch();
}

void TfrmOptions::BuildMaintenancePage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtMaintenance", sMaintenance);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chkClearDeletedMessageOnExit =
                          MakeCheck(page, "chkClearDeletedMessageOnExit", sClearDeletedMessageOnExit));
    layout->addWidget(chkClearKilledMessageOnExit =
                          MakeCheck(page, "chkClearKilledMessageOnExit", sClearKilledMessageOnExit));
    // Shown as a whole percentage, while the settings hold a fraction; LoadOptions multiplies by
    // 100 and SaveOptions divides by it.
    spnedtRequireCompressingRatio = MakeSpin(page, "spnedtRequireCompressingRatio", 1, 100);
    auto* ratioLabel = new QLabel(platform::LoadQStr(sCompressMessagesWhenWastedSpaceReach), page);
    ratioLabel->setBuddy(spnedtRequireCompressingRatio);
    layout->addLayout(Row({ratioLabel, spnedtRequireCompressingRatio, new QLabel("%", page)}));
    layout->addStretch();
}

void TfrmOptions::BuildAdvancedPage() {
    QWidget* page = AddTabPage(pgctrOptions, "tbshtAdvanced", sAdvanced);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chkNeverAutoKillMessage =
                          MakeCheck(page, "chkNeverAutoKillMessage", sNeverKillMessagesAutomatically));
    // The note explains the box above it, so it is indented, and it wraps because the text is
    // longer than the page is wide by design of the other rows.
    auto* killNote = new QLabel(platform::LoadQStr(sThatIsTreatKillKillAfter), page);
    killNote->setWordWrap(true);
    killNote->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(killNote);
    layout->addWidget(chkNeverAutoSendErrorMessageAndComplain = MakeCheck(
                          page, "chkNeverAutoSendErrorMessageAndComplain", sNeverSendErrorMessagesAndComplaints));
    auto* sendNote =
        new QLabel(platform::LoadQStr(sThatIsTreatKillAfterError), page);
    sendNote->setWordWrap(true);
    sendNote->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(sendNote);
    layout->addWidget(chkShowKillAnyway = MakeCheck(page, "chkShowKillAnyway", sShowKillByForceOptionWhen));
    // The range fits the uint16_t used on saving, and the lower end of 1 keeps the user from
    // choosing no checks at all.
    spnedtMaxCheckingThreadCount = MakeSpin(page, "spnedtMaxCheckingThreadCount", 1, 100);
    auto* threadsLabel = new QLabel(platform::LoadQStr(sCheckAtMost), page);
    threadsLabel->setBuddy(spnedtMaxCheckingThreadCount);
    layout->addLayout(
        Row({threadsLabel, spnedtMaxCheckingThreadCount, new QLabel(platform::LoadQStr(sAccountsAtTheSameTime), page)}));
    // At least 5, so a smaller stored number is shown as 5 and saved as 5 on OK.
    spnedtMaxOpenedInboxFileCount = MakeSpin(page, "spnedtMaxOpenedInboxFileCount", 5, 100);
    auto* inboxLabel = new QLabel(platform::LoadQStr(sOpenAtMost), page);
    inboxLabel->setBuddy(spnedtMaxOpenedInboxFileCount);
    layout->addLayout(Row({inboxLabel, spnedtMaxOpenedInboxFileCount,
                           new QLabel(platform::LoadQStr(sInboxFilesAtTheSameTime), page)}));
    layout->addWidget(chkTroubleShootingLogToFile =
                          MakeCheck(page, "chkTroubleShootingLogToFile", sLogTroubleShootingToFile));
    layout->addStretch();
}

// Fills the controls from the settings. It appends to the lists without clearing them, so it may
// run only once per dialog, which is why the constructor calls it.
void TfrmOptions::LoadOptions() {
    TSettings settings;
    // General
    chkLaunchOnWindowsStartup->setChecked(settings.IsLaunchOnStartup());
    chkMinimizeOnStartup->setChecked(settings.GetMinimizeOnStartup());
    // A stored number outside the list gives no selection, and SaveOptions then leaves the stored
    // one as it is. With 12 entries, 12 is already outside.
    cboShowFolderOnStartup->setCurrentIndex(ListIndex(cboShowFolderOnStartup, settings.GetShowFolderOnStartup()));
    chkEnableSounds->setChecked(settings.GetEnableSounds());
    chkAutoCheckForSoftUpdates->setChecked(settings.GetAutoCheckForSoftUpdates());
    // Display
    const int fontSize = ListIndex(cboFontSize, settings.GetFontSize());
    // Falls back to the first size, because SaveOptions writes this index without testing for -1.
    cboFontSize->setCurrentIndex(fontSize < 0 ? 0 : fontSize);
    chkShowHints->setChecked(settings.GetShowHints());
    chkShowToolbar->setChecked(settings.GetShowToolbar());
    chkShowToolbarCaptions->setChecked(settings.GetShowToolbarCaptions());
    chkShowStatusBar->setChecked(settings.GetShowStatusBar());
    chkPopupMessageBoxWhenNewMailComes->setChecked(settings.GetPopupMessageBoxWhenNewMailComes());
    chkNewMailPromptWindowAutoClose->setChecked(settings.GetNewMailPromptWindowAutoClose());
    spnedtNewMailPromptWindowAutoCloseSeconds->setValue(settings.GetNewMailPromptWindowAutoCloseSeconds());
    // For another value no button is checked; CheckedIndex then gives -1 on saving and the setting
    // is not touched.
    switch (settings.GetTrayIconReportNewMailType()) {
        case 0: optReportAllTypeNewMail->setChecked(true); break;
        case 1: optReportNewMail->setChecked(true); break;
        case 2: optDonotReportNewMail->setChecked(true); break;
        default: break;
    }
    // Checking
    chkCheckAllOnStartup->setChecked(settings.GetCheckAllOnStartup());
    chkTimeCheck->setChecked(settings.GetTimeCheck());
    spnedtIntervalMinutes->setValue(settings.GetIntervalMinutes());
    chkCheckAtSpecifiedTime->setChecked(settings.GetCheckAtSpecifiedTime());
    for (platform::TDateTime time : settings.GetSpecifiedTimes()) {
        // The item keeps the time as data beside its text, so sorting and saving do not have to
        // parse the displayed text.
        const QTime shown = TimeOfDay(time);
        auto* item = new QListWidgetItem(LongTimeText(shown));
        item->setData(DataRole, shown);
        // Items are appended in the order the settings give. PlaceTime stops at the first time
        // that is not earlier, so it counts on this order being ascending.
        lstSpecifiedTime->addItem(item);
    }
    // Selecting the first row also copies its time into the time field, through
    // lstSpecifiedTimeClick.
    if (lstSpecifiedTime->count() > 0) lstSpecifiedTime->setCurrentRow(0);
    // Sending
    chkUseSMTPRelayWhenForwardsMessage->setChecked(settings.GetUseSMTPRelayWhenForwardsMessage());
    chkUseSMTPRelayWhenReportsSpam->setChecked(settings.GetUseSMTPRelayWhenReportsSpam());
    chkUseSMTPRelayWhenComplains->setChecked(settings.GetUseSMTPRelayWhenComplains());
    // Filtering
    TCodedTextList categories;
    FillFilterCategories(categories);
    for (const TCodedText& category : categories) {
        // An item created with the list as its parent appends itself, so no addItem call follows.
        auto* item = new QListWidgetItem(platform::StoredTextToQString(category.Text), clbActiveFilterType);
        // The code is the key on loading and saving; the row number is not used.
        item->setData(DataRole, category.Code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(settings.GetFilterTypeActive(category.Code) ? Qt::Checked : Qt::Unchecked);
    }
    TCodedTextList actions;
    FillActions(actions);
    for (const TCodedText& action : actions)
        cboDefaultFilterActionType->addItem(platform::StoredTextToQString(action.Text), action.Code);
    // findData gives -1 if no action has the stored code. The list then shows nothing and
    // SaveOptions keeps the old value.
    cboDefaultFilterActionType->setCurrentIndex(
        cboDefaultFilterActionType->findData(static_cast<int>(settings.GetDefaultFilterActionType())));
    // The recipients have no field on the page, so they are held in members, which the menus, the
    // Apply buttons and SaveOptions use.
    defaultComplaintRecipients_ = settings.GetDefaultComplainToActionExtInfo();
    DefaultErrorMessageRecipients = settings.GetDefaultSendErrorMessageToActionExtInfo();
    chkAutoCheckForFilterUpdates->setChecked(settings.GetAutoCheckForFilterUpdates());
    // Messages
    chkAutoMarkAsRead->setChecked(settings.GetAutoMarkAsRead());
    spnedtAutoMarkAsReadAfterSeconds->setValue(settings.GetAutoMarkAsReadAfterSeconds());
    chkSaveACopyOfKilledMessages->setChecked(settings.GetSaveACopyOfKilledMessages());
    chkShowWarningBeforeReportSpam->setChecked(settings.GetShowWarningBeforeReportSpam());
    // The place in each array is the stored type, so the order here must agree with the
    // CheckedIndex calls in SaveOptions.
    QRadioButton* inboxTypes[] = {optInboxRecentShowLastStartup, optInboxRecentShowLastCheck, optInboxRecentShowLastDays};
    QRadioButton* killedTypes[] = {optKilledRecentShowLastStartup, optKilledRecentShowLastCheck,
                                   optKilledRecentShowLastDays};
    const int inboxType = settings.GetShowInboxRecentMessagesType();
    // The test guards the array access as well: a stored 3 would read past the end.
    if (inboxType >= 0 && inboxType <= 2) inboxTypes[inboxType]->setChecked(true);
    spnedtInboxRecentShowLastDays->setValue(settings.GetShowInboxRecentLastDays());
    const int killedType = settings.GetShowKilledRecentMessagesType();
    if (killedType >= 0 && killedType <= 2) killedTypes[killedType]->setChecked(true);
    spnedtKilledRecentShowLastDays->setValue(settings.GetShowKilledRecentLastDays());
    // Complaints
    LoadTemplates(settings);
    // Connection
    {
        // The whole record stays in the member. The frame edits only its General part, and on OK
        // the rest goes back as it was read here.
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(DefaultAccountProperties);
    }
    fraConnection->SetData(DefaultAccountProperties.General, true, true);
    // Proxy
    chkUseProxy->setChecked(settings.GetUseProxy());
    edtProxyServer->setText(platform::StoredTextToQString(settings.GetProxyServer()));
    edtProxyPort->setText(QString::number(settings.GetProxyPort()));
    chkProxyRequiresAuthentication->setChecked(settings.GetProxyAuthentication());
    edtProxyUsername->setText(platform::StoredTextToQString(settings.GetProxyUsername()));
    edtProxyPassword->setText(platform::StoredTextToQString(settings.GetProxyPassword()));
    // An unknown type leaves the list without a selection. UpdateControls treats -1 like 0, so the
    // fields for the mail proxy are then disabled.
    cboMailProxyType->setCurrentIndex(ListIndex(cboMailProxyType, settings.GetMailProxyType()));
    edtMailProxyServer->setText(platform::StoredTextToQString(settings.GetMailProxyServer()));
    edtMailProxyPort->setText(QString::number(settings.GetMailProxyPort()));
    chkMailProxyRequiresAuthentication->setChecked(settings.GetMailProxyAuthentication());
    edtMailProxyUsername->setText(platform::StoredTextToQString(settings.GetMailProxyUsername()));
    edtMailProxyPassword->setText(platform::StoredTextToQString(settings.GetMailProxyPassword()));
    // Maintenance
    chkClearDeletedMessageOnExit->setChecked(settings.GetClearDeletedMessageOnExit());
    chkClearKilledMessageOnExit->setChecked(settings.GetClearKilledMessageOnExit());
    // Rounds because fractions such as 0.29 are inexact: as a double, 0.29 * 100 is
    // 28.999999999999996, and a plain cast would show 28 and save 0.28.
    spnedtRequireCompressingRatio->setValue(static_cast<int>(std::lround(settings.GetRequireCompressingRatio() * 100)));
    // Advanced
    chkNeverAutoKillMessage->setChecked(settings.GetNeverAutoKillMessage());
    chkNeverAutoSendErrorMessageAndComplain->setChecked(settings.GetNeverAutoSendErrorMessageAndComplain());
    chkShowKillAnyway->setChecked(settings.GetShowKillAnyway());
    spnedtMaxCheckingThreadCount->setValue(settings.GetMaxCheckingThreadCount());
    spnedtMaxOpenedInboxFileCount->setValue(settings.GetMaxOpenedInboxFileCount());
    chkTroubleShootingLogToFile->setChecked(settings.GetTroubleShootingLogToFile());

    // Needed although the boxes are connected: a box emits toggled only when its state changes, so
    // one that keeps its initial state has triggered nothing.
    UpdateControls();
}

// Adds a template to the list and to all three combo boxes. The path kept as data is what
// identifies it later; the description is only shown and can change.
void TfrmOptions::AddTemplateEntry(const std::string& path, const std::string& description) {
    auto* item = new QListWidgetItem(platform::StoredTextToQString(description), lstComplaintMessage);
    item->setData(DataRole, platform::StoredTextToQString(path));
    // An empty combo box selects the first item added to it. LoadTemplates undoes that, but the
    // first template added later becomes the selection in all three.
    for (QComboBox* combo : {cboErrorMessages, cboComplainToUsers, cboComplainToAdmins})
        combo->addItem(platform::StoredTextToQString(description), platform::StoredTextToQString(path));
}

// Adds all templates first and then looks up the three defaults by path, because the combo boxes
// can only select entries they already have.
void TfrmOptions::LoadTemplates(const TSettings& settings) {
    for (const TComplaintsFileInfo& info : GetComplaintsFileInfos()) AddTemplateEntry(info.FileName, info.Description);
    if (lstComplaintMessage->count() > 0) lstComplaintMessage->setCurrentRow(0);
    const std::pair<QComboBox*, std::string> defaults[] = {
        {cboErrorMessages, settings.GetDefaultSendErrorMessageFilePathName()},
        {cboComplainToUsers, settings.GetDefaultComplainToUserMessageFilePathName()},
        {cboComplainToAdmins, settings.GetDefaultComplainToAdminMessageFilePathName()}};
    for (const auto& [combo, path] : defaults) {
        // Clears the selection that adding the first item made. If no template has the stored
        // path, the box stays empty, and SelectedPath gives an empty path on saving.
        combo->setCurrentIndex(-1);
        for (int i = 0; i < combo->count(); ++i) {
            // Compared without regard to case, so a path that was stored in another case still
            // finds its template.
            if (platform::AnsiSameText(ItemPath(combo->itemData(i, DataRole)), path)) {
                combo->setCurrentIndex(i);
                break;
            }
        }
    }
}

// Works out every enabled state from the current values alone, so it can be called at any time and
// as often as needed. Disabling a control keeps its value, and SaveOptions still writes it.
void TfrmOptions::UpdateControls() {
    chkShowToolbarCaptions->setEnabled(chkShowToolbar->isChecked());
    chkNewMailPromptWindowAutoClose->setEnabled(chkPopupMessageBoxWhenNewMailComes->isChecked());
    // Follows both boxes above it: turning off the message box also disables the seconds, even
    // while the automatic closing stays checked.
    spnedtNewMailPromptWindowAutoCloseSeconds->setEnabled(chkPopupMessageBoxWhenNewMailComes->isChecked() &&
                                                          chkNewMailPromptWindowAutoClose->isChecked());
    spnedtIntervalMinutes->setEnabled(chkTimeCheck->isChecked());
    const bool times = chkCheckAtSpecifiedTime->isChecked();
    lstSpecifiedTime->setEnabled(times);
    dtpSpecifiedTime->setEnabled(times);
    btnAddSpecifiedTime->setEnabled(times);
    // Update and Delete need a selected row as well as the check box, while Add needs only the
    // check box.
    const bool timeSelected = times && lstSpecifiedTime->currentRow() >= 0;
    btnUpdateSpecifiedTime->setEnabled(timeSelected);
    btnDeleteSpecifiedTime->setEnabled(timeSelected);
    spnedtAutoMarkAsReadAfterSeconds->setEnabled(chkAutoMarkAsRead->isChecked());
    spnedtInboxRecentShowLastDays->setEnabled(optInboxRecentShowLastDays->isChecked());
    spnedtKilledRecentShowLastDays->setEnabled(optKilledRecentShowLastDays->isChecked());
    const bool templateSelected = lstComplaintMessage->currentRow() >= 0;
    btnEditComplaintMessage->setEnabled(templateSelected);
    btnDeleteComplaintMessage->setEnabled(templateSelected);
    // The one reversed rule: checking the box that stops all automatic killing disables this one.
    chkNeverAutoSendErrorMessageAndComplain->setEnabled(!chkNeverAutoKillMessage->isChecked());
    const bool proxy = chkUseProxy->isChecked();
    edtProxyServer->setEnabled(proxy);
    edtProxyPort->setEnabled(proxy);
    chkProxyRequiresAuthentication->setEnabled(proxy);
    // The name and password need two boxes, the one for the proxy and the one for authentication.
    edtProxyUsername->setEnabled(proxy && chkProxyRequiresAuthentication->isChecked());
    edtProxyPassword->setEnabled(proxy && chkProxyRequiresAuthentication->isChecked());
    // Position 0 means no proxy and -1 no selection; both switch the fields off.
    const bool socks = cboMailProxyType->currentIndex() > 0;
    edtMailProxyServer->setEnabled(socks);
    edtMailProxyPort->setEnabled(socks);
    chkMailProxyRequiresAuthentication->setEnabled(socks);
    edtMailProxyUsername->setEnabled(socks && chkMailProxyRequiresAuthentication->isChecked());
    edtMailProxyPassword->setEnabled(socks && chkMailProxyRequiresAuthentication->isChecked());
}

// --- The set check times ---

void TfrmOptions::lstSpecifiedTimeClick() {
    // With no current item the field keeps its time, so the user can still add it after the last
    // row has been deleted.
    if (QListWidgetItem* item = lstSpecifiedTime->currentItem())
        dtpSpecifiedTime->setTime(item->data(DataRole).toTime());
    UpdateControls();
}

// Sets the seconds to 0, in the field too, and returns the text used to look for duplicates.
// 08:30:45 becomes 08:30:00, so it counts as the same time as an existing 08:30. Callers then read
// the cut time from the field.
QString TfrmOptions::CutPickerTime() {
    const QTime time = dtpSpecifiedTime->time();
    const QTime cut(time.hour(), time.minute());
    dtpSpecifiedTime->setTime(cut);
    return LongTimeText(cut);
}

// Compares the shown texts. Passing -1 as skipRow leaves out no row; Update passes its own row, so
// an entry is not taken for a duplicate of itself.
int TfrmOptions::FindTimeText(const QString& text, int skipRow) const {
    for (int i = 0; i < lstSpecifiedTime->count(); ++i)
        if (i != skipRow && lstSpecifiedTime->item(i)->text() == text) return i;
    return -1;
}

// Puts a new time (row -1) or a changed one at its sorted place and selects it. Callers must have
// ruled out duplicates, since this does not check.
void TfrmOptions::PlaceTime(int row, const QTime& time) {
    // Taking out the current row selects another one, and lstSpecifiedTimeClick then overwrites
    // the time field. The value in time is not affected, because the callers pass a copy read from
    // the field beforehand.
    QListWidgetItem* item = row >= 0 ? lstSpecifiedTime->takeItem(row) : new QListWidgetItem;
    item->setText(LongTimeText(time));
    item->setData(DataRole, time);
    int place = 0;
    // Stops at the first time that is not earlier. With 08:00, 12:00 and 18:00 in the list, 13:30
    // passes two items and goes in at row 2.
    while (place < lstSpecifiedTime->count() && lstSpecifiedTime->item(place)->data(DataRole).toTime() < time)
        ++place;
    lstSpecifiedTime->insertItem(place, item);
    // Selecting the placed row brings the field back to its time after any change made while the
    // item was out of the list.
    lstSpecifiedTime->setCurrentRow(place);
}

void TfrmOptions::btnAddSpecifiedTimeClick() {
    const QString text = CutPickerTime();
    // A duplicate is only reported: the list stays as it is, while the field keeps the cut time.
    if (FindTimeText(text, -1) >= 0) {
        ShowInformation(dtpSpecifiedTime, platform::FmtLoadStr(sYouHaveSpecifiedCheckingAccountAt, {FromQ(text)}));
        return;
    }
    PlaceTime(-1, dtpSpecifiedTime->time());
    UpdateControls();
}

void TfrmOptions::btnUpdateSpecifiedTimeClick() {
    const int row = lstSpecifiedTime->currentRow();
    if (row < 0) return;
    const QString text = CutPickerTime();
    // Leaves out the selected row, so pressing Update without changing the time passes this test.
    if (FindTimeText(text, row) >= 0) {
        ShowInformation(dtpSpecifiedTime, platform::FmtLoadStr(sYouHaveSpecifiedCheckingAccountAt, {FromQ(text)}));
        return;
    }
    PlaceTime(row, dtpSpecifiedTime->time());
    UpdateControls();
}

void TfrmOptions::btnDeleteSpecifiedTimeClick() {
    const int row = lstSpecifiedTime->currentRow();
    if (row < 0) return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete lstSpecifiedTime->takeItem(row);
    // Selects the item that moved into the gap, or the new last one: after deleting row 2 of
    // three, two are left and row 1 is selected.
    if (lstSpecifiedTime->count() > 0) lstSpecifiedTime->setCurrentRow(std::min(row, lstSpecifiedTime->count() - 1));
    // Called directly because setCurrentRow emits nothing when the row does not change, and it is
    // not called at all for an empty list. The field and the buttons have to match in those cases
    // too.
    lstSpecifiedTimeClick();
}

// --- Templates ---

void TfrmOptions::btnAddComplaintMessageClick() {
    // The template editor is a function supplied from outside; until one is set, Add and Edit do
    // nothing. It returns the path of the template, or an empty one when there is nothing to add.
    if (!editComplaintTemplate_) return;
    const std::string path = editComplaintTemplate_(this, "", false);
    if (path.empty()) return;
    TComplaintsFile file;
    file.FileName = path;
    // The description is read from the file just written, so the lists show what was really
    // stored.
    AddTemplateEntry(path, file.ReadDescription());
    // AddTemplateEntry appends, so the new template is in the last row.
    lstComplaintMessage->setCurrentRow(lstComplaintMessage->count() - 1);
    UpdateControls();
}

void TfrmOptions::btnEditComplaintMessageClick() {
    QListWidgetItem* item = lstComplaintMessage->currentItem();
    if (!item || !editComplaintTemplate_) return;
    // The true tells the editor to change the template at this path, where Add passes false and no
    // path. An empty result leaves the lists alone.
    const std::string path = editComplaintTemplate_(this, ItemPath(item->data(DataRole)), true);
    if (path.empty()) return;
    TComplaintsFile file;
    file.FileName = path;
    const QString description = platform::StoredTextToQString(file.ReadDescription());
    // Only the texts are replaced. The paths and the selected entries stay, so the chosen defaults
    // are not affected by a new description.
    for (int i = 0; i < lstComplaintMessage->count(); ++i)
        if (platform::AnsiSameText(ItemPath(lstComplaintMessage->item(i)->data(DataRole)), path))
            lstComplaintMessage->item(i)->setText(description);
    for (QComboBox* combo : {cboErrorMessages, cboComplainToUsers, cboComplainToAdmins})
        for (int i = 0; i < combo->count(); ++i)
            if (platform::AnsiSameText(ItemPath(combo->itemData(i, DataRole)), path)) combo->setItemText(i, description);
}

// Works at once and not on OK, so Cancel does not bring the template back; that is why the user is
// asked first.
void TfrmOptions::btnDeleteComplaintMessageClick() {
    const int row = lstComplaintMessage->currentRow();
    if (row < 0) return;
    if (!platform::UiHooks().Confirm(platform::LoadStr(sConfirm), platform::LoadStr(sDeletedComplaintMessageCanTBe)))
        return;
    // A copy is needed, because the item that holds the path is deleted in the loop below while
    // the path is still used for the combo boxes.
    const std::string path = ItemPath(lstComplaintMessage->item(row)->data(DataRole));
    platform::DeleteFile(path);
    // Goes backwards, so taking out a row does not shift rows still to be looked at. Every row
    // with this path goes, not just the selected one.
    for (int i = lstComplaintMessage->count() - 1; i >= 0; --i)
        if (platform::AnsiSameText(ItemPath(lstComplaintMessage->item(i)->data(DataRole)), path))
            delete lstComplaintMessage->takeItem(i);
    for (QComboBox* combo : {cboErrorMessages, cboComplainToUsers, cboComplainToAdmins}) RemoveTemplate(combo, path);
    // The following template takes over the selection, or the last one if the deleted row was at
    // the end.
    if (lstComplaintMessage->count() > 0)
        lstComplaintMessage->setCurrentRow(std::min(row, lstComplaintMessage->count() - 1));
    UpdateControls();
}

// --- Default recipients ---

void TfrmOptions::btnDefaultErrorMessageRecipientsClick() {
    // One menu serves both recipient buttons. It is created when first needed, and later calls
    // find it through ComplainToMenu.
    if (!ComplainToMenu()) SetComplainToMenu(CreateComplainToPopupMenu(this));
    // The action number 5 stands for the error message recipients here and in
    // btnApplyDefaultErrorMessageRecipientsClick, so the two must stay the same. Both recipient
    // values are passed in either case.
    ShowComplainToMenu(btnDefaultErrorMessageRecipients, 5, defaultComplaintRecipients_, DefaultErrorMessageRecipients,
                       255);
}

void TfrmOptions::btnDefaultComplaintRecipientsClick() {
    if (!ComplainToMenu()) SetComplainToMenu(CreateComplainToPopupMenu(this));
    // The complaint recipients go with action number 4, the same number their Apply button uses.
    ShowComplainToMenu(btnDefaultComplaintRecipients, 4, defaultComplaintRecipients_, DefaultErrorMessageRecipients,
                       255);
}

// Writes the recipients to the filters file straight away, using the value currently held in the
// dialog even if OK has not saved it. Cancelling the dialog later does not undo this.
void TfrmOptions::btnApplyDefaultErrorMessageRecipientsClick() {
    if (!platform::UiHooks().Confirm(platform::LoadStr(sConfirm), platform::LoadStr(sReplaceSendErrorRecipients)))
        return;
    TFiltersFile filters;
    if (!filters.SetComplainToForAction(5, DefaultErrorMessageRecipients)) ReportUnableToWrite(filters);
}

// The counterpart for complaints, with the same rules: it asks first, then writes at once and
// reports a failed write.
void TfrmOptions::btnApplyDefaultComplaintRecipientsClick() {
    if (!platform::UiHooks().Confirm(platform::LoadStr(sConfirm), platform::LoadStr(sReplaceComplainRecipients)))
        return;
    TFiltersFile filters;
    if (!filters.SetComplainToForAction(4, defaultComplaintRecipients_)) ReportUnableToWrite(filters);
}

// --- OK ---

bool TfrmOptions::CheckData() {
    // The frame checks its own fields first, and its failure ends the check, so the user meets one
    // problem at a time.
    if (!fraConnection->CheckData()) return false;
    // A disabled port is not used, so it may hold anything. With the mail proxy at position 0 its
    // port is passed over, and PortValue deals with the text on saving.
    for (QLineEdit* port : {edtProxyPort, edtMailProxyPort})
        if (port->isEnabled() && !IsValidPort(port->text()))
            return FailCheck(port, platform::LoadStr(sEnterValidProxyPort));
    return true;
}

namespace {

// Text that is not a number gives 0. This can happen for a disabled port, which CheckData leaves
// unchecked: "abc" is then saved as 0.
int32_t PortValue(const QLineEdit* edit) {
    int32_t value = 0;
    if (!platform::TryStrToInt(FromQ(edit->text()), value)) return 0;
    return value;
}

std::string SelectedPath(const QComboBox* combo) {
    // No selection is saved as an empty path, which also clears a default whose template was
    // deleted.
    return combo->currentIndex() < 0 ? std::string() : ItemPath(combo->currentData(DataRole));
}

// 0, 1 or 2 for the checked radio button, -1 for none.
int CheckedIndex(std::initializer_list<const QRadioButton*> radios) {
    // The position in the argument list is the value that gets stored, so callers must list the
    // buttons in the order used by LoadOptions.
    int i = 0;
    for (const QRadioButton* radio : radios) {
        if (radio->isChecked()) return i;
        ++i;
    }
    return -1;
}

}  // namespace

// Copies all controls to the settings between BeginUpdate and EndUpdate. Lists and radio groups
// without a selection are skipped, so a stored value the dialog could not show survives. An
// exception leaves saved_ false.
void TfrmOptions::SaveOptions() {
    TSettings settings;
    // General (the autostart entry lies outside the settings file)
    std::string autostartFailure;
    // A failure here is only shown as a warning, and the other options are still saved.
    if (!settings.SetLaunchOnStartup(chkLaunchOnWindowsStartup->isChecked(), autostartFailure))
        platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName, autostartFailure);
    // Every key in one replace of the file.
    settings.BeginUpdate();
    settings.SetMinimizeOnStartup(chkMinimizeOnStartup->isChecked());
    // Without this test, a stored folder number the list does not know would be replaced by -1.
    if (cboShowFolderOnStartup->currentIndex() >= 0)
        settings.SetShowFolderOnStartup(cboShowFolderOnStartup->currentIndex());
    settings.SetEnableSounds(chkEnableSounds->isChecked());
    settings.SetAutoCheckForSoftUpdates(chkAutoCheckForSoftUpdates->isChecked());
    // Display
    settings.SetFontSize(static_cast<int8_t>(cboFontSize->currentIndex()));
    settings.SetShowHints(chkShowHints->isChecked());
    ApplyShowHints(chkShowHints->isChecked());
    settings.SetShowToolbar(chkShowToolbar->isChecked());
    settings.SetShowToolbarCaptions(chkShowToolbarCaptions->isChecked());
    settings.SetShowStatusBar(chkShowStatusBar->isChecked());
    settings.SetPopupMessageBoxWhenNewMailComes(chkPopupMessageBoxWhenNewMailComes->isChecked());
    settings.SetNewMailPromptWindowAutoClose(chkNewMailPromptWindowAutoClose->isChecked());
    settings.SetNewMailPromptWindowAutoCloseSeconds(spnedtNewMailPromptWindowAutoCloseSeconds->value());
    const int trayType = CheckedIndex({optReportAllTypeNewMail, optReportNewMail, optDonotReportNewMail});
    // No button is checked when the stored type was unknown and the user chose none; the setting
    // is then left as it was.
    if (trayType >= 0) settings.SetTrayIconReportNewMailType(static_cast<int8_t>(trayType));
    // Checking
    settings.SetCheckAllOnStartup(chkCheckAllOnStartup->isChecked());
    settings.SetTimeCheck(chkTimeCheck->isChecked());
    // The cast loses nothing, as the field allows at most 1440.
    settings.SetIntervalMinutes(static_cast<uint16_t>(spnedtIntervalMinutes->value()));
    settings.SetCheckAtSpecifiedTime(chkCheckAtSpecifiedTime->isChecked());
    // The times are saved even when checking at set times is off, so the list is there when the
    // user turns it on again.
    std::vector<platform::TDateTime> times;
    for (int i = 0; i < lstSpecifiedTime->count(); ++i)
        times.push_back(TimeValue(lstSpecifiedTime->item(i)->data(DataRole).toTime()));
    settings.SetSpecifiedTimes(times);
    // Sending
    settings.SetUseSMTPRelayWhenForwardsMessage(chkUseSMTPRelayWhenForwardsMessage->isChecked());
    settings.SetUseSMTPRelayWhenReportsSpam(chkUseSMTPRelayWhenReportsSpam->isChecked());
    settings.SetUseSMTPRelayWhenComplains(chkUseSMTPRelayWhenComplains->isChecked());
    // Filtering
    for (int i = 0; i < clbActiveFilterType->count(); ++i) {
        const QListWidgetItem* item = clbActiveFilterType->item(i);
        // Saves each filter type under the code stored with its item. Unchecked types are written
        // too, otherwise one could never be turned off.
        settings.SetFilterTypeActive(item->data(DataRole).toInt(), item->checkState() == Qt::Checked);
    }
    if (cboDefaultFilterActionType->currentIndex() >= 0)
        settings.SetDefaultFilterActionType(static_cast<int8_t>(cboDefaultFilterActionType->currentData().toInt()));
    settings.SetDefaultSendErrorMessageToActionExtInfo(DefaultErrorMessageRecipients);
    settings.SetDefaultComplainToActionExtInfo(defaultComplaintRecipients_);
    settings.SetAutoCheckForFilterUpdates(chkAutoCheckForFilterUpdates->isChecked());
    // Messages
    settings.SetAutoMarkAsRead(chkAutoMarkAsRead->isChecked());
    settings.SetAutoMarkAsReadAfterSeconds(spnedtAutoMarkAsReadAfterSeconds->value());
    settings.SetSaveACopyOfKilledMessages(chkSaveACopyOfKilledMessages->isChecked());
    settings.SetShowWarningBeforeReportSpam(chkShowWarningBeforeReportSpam->isChecked());
    // The old values must be read before the setters below replace them, because the comparison
    // decides whether the caller is told of a changed rule.
    const int oldInboxType = settings.GetShowInboxRecentMessagesType();
    const int oldInboxDays = settings.GetShowInboxRecentLastDays();
    const int oldKilledType = settings.GetShowKilledRecentMessagesType();
    const int oldKilledDays = settings.GetShowKilledRecentLastDays();
    const int inboxType =
        CheckedIndex({optInboxRecentShowLastStartup, optInboxRecentShowLastCheck, optInboxRecentShowLastDays});
    const int killedType =
        CheckedIndex({optKilledRecentShowLastStartup, optKilledRecentShowLastCheck, optKilledRecentShowLastDays});
    const int inboxDays = spnedtInboxRecentShowLastDays->value();
    const int killedDays = spnedtKilledRecentShowLastDays->value();
    if (inboxType >= 0) {
        // The number of days counts only for type 2. Going from 7 to 14 days is a change if type 2
        // was and stays chosen; with type 1 it is not, although the new number is still saved.
        inboxRecentRuleChanged_ = inboxType != oldInboxType || (inboxType == 2 && inboxDays != oldInboxDays);
        settings.SetShowInboxRecentMessagesType(static_cast<int8_t>(inboxType));
    }
    settings.SetShowInboxRecentLastDays(static_cast<uint16_t>(inboxDays));
    if (killedType >= 0) {
        // The same rule for killed mails, with a flag of its own, so the caller can tell which of
        // the two has changed.
        killedRecentRuleChanged_ = killedType != oldKilledType || (killedType == 2 && killedDays != oldKilledDays);
        settings.SetShowKilledRecentMessagesType(static_cast<int8_t>(killedType));
    }
    settings.SetShowKilledRecentLastDays(static_cast<uint16_t>(killedDays));
    // Complaints
    settings.SetDefaultSendErrorMessageFilePathName(SelectedPath(cboErrorMessages));
    // These are written without testing for a selection, unlike the lists above, so an empty box
    // clears the stored default.
    settings.SetDefaultComplainToUserMessageFilePathName(SelectedPath(cboComplainToUsers));
    settings.SetDefaultComplainToAdminMessageFilePathName(SelectedPath(cboComplainToAdmins));
    // Connection
    fraConnection->GetData(DefaultAccountProperties.General);
    {
        // The account defaults are in a file of their own, outside the settings update. A failed
        // write is reported here and not through the exception that btnOKClick catches.
        TDefaultAccountPropertiesFile file;
        if (!file.WriteRecord(DefaultAccountProperties)) ReportUnableToWrite(file);
    }
    // Proxy
    settings.SetUseProxy(chkUseProxy->isChecked());
    settings.SetProxyServer(FromQ(edtProxyServer->text()));
    // The port is saved even when the proxy is off, so a valid number is still there when the user
    // turns the proxy on again.
    settings.SetProxyPort(PortValue(edtProxyPort));
    settings.SetProxyAuthentication(chkProxyRequiresAuthentication->isChecked());
    settings.SetProxyUsername(FromQ(edtProxyUsername->text()));
    settings.SetProxyPassword(FromQ(edtProxyPassword->text()));
    // The list has no selection if the stored type was unknown; that type is then kept.
    if (cboMailProxyType->currentIndex() >= 0)
        settings.SetMailProxyType(static_cast<int8_t>(cboMailProxyType->currentIndex()));
    settings.SetMailProxyServer(FromQ(edtMailProxyServer->text()));
    settings.SetMailProxyPort(PortValue(edtMailProxyPort));
    settings.SetMailProxyAuthentication(chkMailProxyRequiresAuthentication->isChecked());
    settings.SetMailProxyUsername(FromQ(edtMailProxyUsername->text()));
    settings.SetMailProxyPassword(FromQ(edtMailProxyPassword->text()));
    // Maintenance
    settings.SetClearDeletedMessageOnExit(chkClearDeletedMessageOnExit->isChecked());
    settings.SetClearKilledMessageOnExit(chkClearKilledMessageOnExit->isChecked());
    // Divides by 100.0 and not 100, since integer division would turn each value below 100 into 0.
    settings.SetRequireCompressingRatio(spnedtRequireCompressingRatio->value() / 100.0);
    // Advanced
    settings.SetNeverAutoKillMessage(chkNeverAutoKillMessage->isChecked());
    settings.SetNeverAutoSendErrorMessageAndComplain(chkNeverAutoSendErrorMessageAndComplain->isChecked());
    settings.SetShowKillAnyway(chkShowKillAnyway->isChecked());
    settings.SetMaxCheckingThreadCount(static_cast<uint16_t>(spnedtMaxCheckingThreadCount->value()));
    settings.SetMaxOpenedInboxFileCount(static_cast<uint16_t>(spnedtMaxOpenedInboxFileCount->value()));
    settings.SetTroubleShootingLogToFile(chkTroubleShootingLogToFile->isChecked());
    settings.EndUpdate();
    // Reached only when EndUpdate has returned without an exception, so the caller can rely on
    // saved_ to know that the settings were written.
    saved_ = true;
}

// The dialog closes only after a successful save. If a check or the settings file fails, it stays
// open with the user's input, so they can correct it or try again.
void TfrmOptions::btnOKClick() {
    if (!CheckData()) return;
    try {
        SaveOptions();
    } catch (const EIniFileException& error) {
        platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName, error.what());
        return;
    }
    accept();
}

}  // namespace config

#pragma once
// "Options": the program settings of the INI file, starting with the desktop
// session, the connection settings of the default account properties, the
// complaint and error-message templates, and the default recipients of
// complaints and error messages (which Apply also writes into the filters).
// Settings are written only on OK; templates and Apply change their files
// at once. After the run the caller reads Saved and the two recent-rule
// flags.
#include <cstdint>
#include <functional>
#include <string>

#include <QDialog>

#include "records/DefaultAccountPropertiesFile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace records {
class TSettings;
}  // namespace records

namespace config {

class TfraAccountConnectionInfo;

class TfrmOptions : public QDialog {
public:
    TfrmOptions(QWidget* owner, bool openFilteringPage);

    using TEditComplaintTemplate = std::function<std::string(QWidget* owner, const std::string& path, bool edit)>;
    // Set by the caller before the dialog runs: runs the complaint-template
    // editor for the template at path (edit true) or for a new one (path "",
    // edit false) and returns the path of the file it wrote, "" when
    // cancelled. Without it Add and Edit do nothing.
    void SetEditComplaintTemplate(TEditComplaintTemplate editor) { editComplaintTemplate_ = std::move(editor); }

    void LoadOptions();
    // Every enable rule.
    void UpdateControls();
    bool CheckData();
    void SaveOptions();

    void btnOKClick();
    void btnAddSpecifiedTimeClick();
    void btnUpdateSpecifiedTimeClick();
    void btnDeleteSpecifiedTimeClick();
    void lstSpecifiedTimeClick();
    void btnAddComplaintMessageClick();
    void btnEditComplaintMessageClick();
    void btnDeleteComplaintMessageClick();
    void btnDefaultErrorMessageRecipientsClick();
    void btnDefaultComplaintRecipientsClick();
    void btnApplyDefaultErrorMessageRecipientsClick();
    void btnApplyDefaultComplaintRecipientsClick();

    bool Saved() const { return saved_; }
    bool InboxRecentRuleChanged() const { return inboxRecentRuleChanged_; }
    bool KilledRecentRuleChanged() const { return killedRecentRuleChanged_; }
    uint16_t DefaultComplaintRecipients() const { return defaultComplaintRecipients_; }

private:
    TEditComplaintTemplate editComplaintTemplate_;
    bool saved_ = false;
    bool inboxRecentRuleChanged_ = false;
    bool killedRecentRuleChanged_ = false;
    uint16_t defaultComplaintRecipients_ = 12;
    uint16_t DefaultErrorMessageRecipients = 2;
    records::TDefaultAccountPropertiesRecord DefaultAccountProperties;

    QTabWidget* pgctrOptions;
    // General
    QCheckBox* chkLaunchOnWindowsStartup;
    QCheckBox* chkMinimizeOnStartup;
    QComboBox* cboShowFolderOnStartup;
    QCheckBox* chkEnableSounds;
    QCheckBox* chkAutoCheckForSoftUpdates;
    // Display
    QComboBox* cboFontSize;
    QCheckBox* chkShowHints;
    QCheckBox* chkShowToolbar;
    QCheckBox* chkShowToolbarCaptions;
    QCheckBox* chkShowStatusBar;
    QCheckBox* chkPopupMessageBoxWhenNewMailComes;
    QCheckBox* chkNewMailPromptWindowAutoClose;
    QSpinBox* spnedtNewMailPromptWindowAutoCloseSeconds;
    QRadioButton* optReportAllTypeNewMail;
    QRadioButton* optReportNewMail;
    QRadioButton* optDonotReportNewMail;
    // Checking
    QCheckBox* chkCheckAllOnStartup;
    QCheckBox* chkTimeCheck;
    QSpinBox* spnedtIntervalMinutes;
    QCheckBox* chkCheckAtSpecifiedTime;
    QListWidget* lstSpecifiedTime;
    QTimeEdit* dtpSpecifiedTime;
    QPushButton* btnAddSpecifiedTime;
    QPushButton* btnUpdateSpecifiedTime;
    QPushButton* btnDeleteSpecifiedTime;
    // Sending
    QCheckBox* chkUseSMTPRelayWhenForwardsMessage;
    QCheckBox* chkUseSMTPRelayWhenReportsSpam;
    QCheckBox* chkUseSMTPRelayWhenComplains;
    // Filtering
    QListWidget* clbActiveFilterType;
    QComboBox* cboDefaultFilterActionType;
    QToolButton* btnDefaultErrorMessageRecipients;
    QToolButton* btnDefaultComplaintRecipients;
    QPushButton* btnApplyDefaultErrorMessageRecipients;
    QPushButton* btnApplyDefaultComplaintRecipients;
    QCheckBox* chkAutoCheckForFilterUpdates;
    // Messages
    QCheckBox* chkAutoMarkAsRead;
    QSpinBox* spnedtAutoMarkAsReadAfterSeconds;
    QCheckBox* chkSaveACopyOfKilledMessages;
    QCheckBox* chkShowWarningBeforeReportSpam;
    QRadioButton* optInboxRecentShowLastStartup;
    QRadioButton* optInboxRecentShowLastCheck;
    QRadioButton* optInboxRecentShowLastDays;
    QSpinBox* spnedtInboxRecentShowLastDays;
    QRadioButton* optKilledRecentShowLastStartup;
    QRadioButton* optKilledRecentShowLastCheck;
    QRadioButton* optKilledRecentShowLastDays;
    QSpinBox* spnedtKilledRecentShowLastDays;
    // Complaints
    QListWidget* lstComplaintMessage;
    QPushButton* btnAddComplaintMessage;
    QPushButton* btnEditComplaintMessage;
    QPushButton* btnDeleteComplaintMessage;
    QComboBox* cboErrorMessages;
    QComboBox* cboComplainToUsers;
    QComboBox* cboComplainToAdmins;
    // Connection
    TfraAccountConnectionInfo* fraConnection;
    // Proxy
    QCheckBox* chkUseProxy;
    QLineEdit* edtProxyServer;
    QLineEdit* edtProxyPort;
    QCheckBox* chkProxyRequiresAuthentication;
    QLineEdit* edtProxyUsername;
    QLineEdit* edtProxyPassword;
    QComboBox* cboMailProxyType;
    QLineEdit* edtMailProxyServer;
    QLineEdit* edtMailProxyPort;
    QCheckBox* chkMailProxyRequiresAuthentication;
    QLineEdit* edtMailProxyUsername;
    QLineEdit* edtMailProxyPassword;
    // Maintenance
    QCheckBox* chkClearDeletedMessageOnExit;
    QCheckBox* chkClearKilledMessageOnExit;
    QSpinBox* spnedtRequireCompressingRatio;
    // Advanced
    QCheckBox* chkNeverAutoKillMessage;
    QCheckBox* chkNeverAutoSendErrorMessageAndComplain;
    QCheckBox* chkShowKillAnyway;
    QSpinBox* spnedtMaxCheckingThreadCount;
    QSpinBox* spnedtMaxOpenedInboxFileCount;
    QCheckBox* chkTroubleShootingLogToFile;

    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void BuildGeneralPage();
    void BuildDisplayPage();
    void BuildCheckingPage();
    void BuildSendingPage();
    void BuildFilteringPage();
    void BuildMessagesPage();
    void BuildComplaintsPage();
    void BuildConnectionPage();
    void BuildProxyPage();
    void BuildMaintenancePage();
    void BuildAdvancedPage();

    void LoadTemplates(const records::TSettings& settings);
    // The picker's time cut to minutes and written back; its list text.
    QString CutPickerTime();
    // The row with that text, skipping one row; -1 when none.
    int FindTimeText(const QString& text, int skipRow) const;
    // Inserts (or moves) the time at its place in the order and selects it.
    void PlaceTime(int row, const QTime& time);
    // Adds the template to the list and the three combos.
    void AddTemplateEntry(const std::string& path, const std::string& description);
};

}  // namespace config

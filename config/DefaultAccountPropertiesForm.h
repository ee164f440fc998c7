#pragma once
// "Default Account Properties": the settings every new account starts from
// ("DefaultAccountProperties.dat"): retrieve mode, mail program, events and
// time-out. The connection fields, edited in the options, stay as read.
// Written only on OK (result Accepted).
#include <QDialog>

#include "records/DefaultAccountPropertiesFile.h"

class QPushButton;
class QTabWidget;

namespace config {

class TfraAccountAdvancedTitleInfo;
class TfraAccountEventsInfo;
class TfraAccountGeneralAdvancedInfo;
class TfraAccountMailProgramInfo;
class TfraAccountReceiveMessagesInfo;

class TfrmDefaultAccountProperties : public QDialog {
public:
    explicit TfrmDefaultAccountProperties(QWidget* owner);

    void LoadProperties();
    bool CheckData();
    // False after the box of a write that failed (the dialog stays open).
    bool SaveProperties();
    void btnOKClick();

    bool ProgramsChanged() const { return programsChanged_; }

private:
    bool programsChanged_ = false;

    QTabWidget* pgctrProperties;
    TfraAccountReceiveMessagesInfo* fraReceive;
    TfraAccountMailProgramInfo* fraMailProgram;
    TfraAccountEventsInfo* fraEvents;
    TfraAccountAdvancedTitleInfo* fraAdvancedTitle;
    TfraAccountGeneralAdvancedInfo* fraGeneralAdvanced;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    records::TDefaultAccountPropertiesRecord record_;
};

}  // namespace config

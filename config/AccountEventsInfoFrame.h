#pragma once
// What happens when a check brings news, for five events: play a sound, run
// the account's mail program, open its web page. The frame edits a working
// copy of the five events and shows one at a time; leaving an event checks
// its sound file and snaps back when the file does not exist.
#include <array>
#include <string>
#include <vector>

#include <QWidget>

#include "records/GeneralAccountProperties.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace config {

class TfraAccountEventsInfo : public QWidget {
public:
    explicit TfraAccountEventsInfo(QWidget* parent = nullptr);

    // The sound file of the event shown (the others were checked when left).
    bool CheckData() { return CheckSoundFile(); }
    void SetData(const records::TGeneralAccountProperties& general);
    // The five events into the block; nothing else of it changes.
    void GetData(records::TGeneralAccountProperties& general);
    void GetSummary(std::vector<std::string>& lines);

    bool CheckSelectedEvent() { return CheckSoundFile(); }
    bool CheckSoundFile();
    void StoreEvent();
    void ShowEvent();

    void lstEventsClick();
    void btnSoundFileBrowseClick();
    void btnSoundFileTestClick();

private:
    records::TGeneralAccountProperties WorkingEvents;
    int ShownEvent = 0;

    QListWidget* lstEvents;
    QLabel* lblActionsTitle;
    QCheckBox* chkPlaySound;
    QLineEdit* edtSoundFile;
    QPushButton* btnSoundFileBrowse;
    QPushButton* btnSoundFileTest;
    QCheckBox* chkRunMailProgram;
    QCheckBox* chkBrowseWebpage;
};

}  // namespace config

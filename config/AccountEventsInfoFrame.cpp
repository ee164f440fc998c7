/*
 * Edits the five account events through one set of widgets, backed by a working copy of all five.
 * SetData fills the copy and shows the first event; ShowEvent moves the event of the current list
 * row into the widgets, and StoreEvent moves the widgets back into the event last shown. Selecting
 * another row checks the sound file, stores the old event and then shows the new one. GetData and
 * GetSummary store the shown event before they read the copy, so SetData has to come before either
 * of them.
 */
#include "config/AccountEventsInfoFrame.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/QtText.h"
#include "platform/Sound.h"
#include "platform/AsciiText.h"
#include "records/CommonProcs.h"
#include "records/Global.h"

using records::AccountEventCount;
using records::AppInfo;
using records::GetFullPathUpper;
using records::SoundsFolderName;
using records::TAccountEvent;
using records::TGeneralAccountProperties;

namespace config {

namespace {

// A list row, an index into WorkingEvents.Events and an index into this table are the same number,
// so the order here must match that of the stored events.
const int EventTexts[AccountEventCount] = {sReceivedNewEmail, sReceivedPossibleSpam, sReceivedSpam, sKilledSpam,
                                           sReceivedNewEmailFromAFriend};

// The two text ids of one event in the summary: the line that says whether the sound is on, and
// the line that names the sound file.
struct TSummaryTexts {
    int whether;
    int file;
};
// Indexed by event in the same order as EventTexts; GetSummary reads both by the loop index.
const TSummaryTexts SummaryTexts[AccountEventCount] = {
    {sSummarySoundNewMail, sSummarySoundFileNewMail}, {sSummarySoundPossibleSpam, sSummarySoundFilePossibleSpam},
    {sSummarySoundSpam, sSummarySoundFileSpam},       {sSummarySoundKilled, sSummarySoundFileKilled},
    {sSummarySoundFriend, sSummarySoundFileFriend},
};

}  // namespace

TfraAccountEventsInfo::TfraAccountEventsInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountEventsInfo");
    auto* layout = new QVBoxLayout(this);
    auto* events = new QGroupBox(platform::LoadQStr(sEvents), this);
    auto* eventsLayout = new QVBoxLayout(events);
    lstEvents = new QListWidget(events);
    lstEvents->setObjectName("lstEvents");
    for (int text : EventTexts) lstEvents->addItem(platform::LoadQStr(text));
    lstEvents->setMaximumHeight(110);
    eventsLayout->addWidget(lstEvents);
    layout->addWidget(events);

    auto* actions = new QGroupBox(this);
    auto* actionsLayout = new QVBoxLayout(actions);
    lblActionsTitle = new QLabel(platform::LoadQStr(sActions), actions);
    lblActionsTitle->setObjectName("lblActionsTitle");
    actionsLayout->addWidget(lblActionsTitle);
    chkPlaySound = new QCheckBox(platform::LoadQStr(sPlayASound), actions);
    chkPlaySound->setObjectName("chkPlaySound");
    actionsLayout->addWidget(chkPlaySound);
    auto* soundRow = new QHBoxLayout;
    soundRow->setContentsMargins(20, 0, 0, 0);
    edtSoundFile = new QLineEdit(actions);
    edtSoundFile->setObjectName("edtSoundFile");
    btnSoundFileBrowse = new QPushButton(platform::LoadQStr(sBrowse), actions);
    btnSoundFileBrowse->setObjectName("btnSoundFileBrowse");
    btnSoundFileTest = new QPushButton(platform::LoadQStr(sTest), actions);
    btnSoundFileTest->setObjectName("btnSoundFileTest");
    soundRow->addWidget(edtSoundFile, 1);
    soundRow->addWidget(btnSoundFileBrowse);
    soundRow->addWidget(btnSoundFileTest);
    actionsLayout->addLayout(soundRow);
    chkRunMailProgram = new QCheckBox(platform::LoadQStr(sRunEmailProgramAssociatedWithThis), actions);
    chkRunMailProgram->setObjectName("chkRunMailProgram");
    actionsLayout->addWidget(chkRunMailProgram);
    chkBrowseWebpage = new QCheckBox(platform::LoadQStr(sBrowseWebPageAssociatedWithThis), actions);
    chkBrowseWebpage->setObjectName("chkBrowseWebpage");
    actionsLayout->addWidget(chkBrowseWebpage);
    layout->addWidget(actions);
    layout->addStretch();

    // The row is -1 when the list has no current item, which must not reach the event array as an
    // index. A row equal to ShownEvent is already in the widgets and needs neither a check nor a
    // store.
    connect(lstEvents, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != ShownEvent) lstEventsClick();
    });
    connect(btnSoundFileBrowse, &QPushButton::clicked, this, [this] { btnSoundFileBrowseClick(); });
    connect(btnSoundFileTest, &QPushButton::clicked, this, [this] { btnSoundFileTestClick(); });
}

void TfraAccountEventsInfo::SetData(const TGeneralAccountProperties& general) {
    WorkingEvents.AssignEvents(general);
    SetByteLimit(edtSoundFile, 259);
    // Reset before the list moves, because StoreEvent writes to whichever event this names.
    ShownEvent = 0;
    {
        // The move to row 0 must not count as a selection: lstEventsClick would store what the
        // widgets still hold from before over the events just assigned. ShowEvent is called
        // directly below instead, which also covers a list that was on row 0 already and would
        // give no signal.
        QSignalBlocker block(lstEvents);
        lstEvents->setCurrentRow(0);
    }
    ShowEvent();
}

// Needs a current row in the list: both the event index and the title text come from it. From here
// on ShownEvent names the event whose values the widgets hold.
void TfraAccountEventsInfo::ShowEvent() {
    ShownEvent = lstEvents->currentRow();
    const TAccountEvent& event = WorkingEvents.Events[static_cast<size_t>(ShownEvent)];
    lblActionsTitle->setText(
        platform::StoredTextToQString(platform::FmtLoadStr(sActionsForS, {FromQ(lstEvents->currentItem()->text())})));
    chkPlaySound->setChecked(event.SoundEnabled);
    edtSoundFile->setText(platform::StoredTextToQString(WorkingEvents.GetSoundPath(ShownEvent)));
    chkRunMailProgram->setChecked(event.RunMailProgram);
    chkBrowseWebpage->setChecked(event.BrowseWebpage);
}

// Writes to ShownEvent and not to the list's current row, because during a selection change the
// list has already moved on. Going from row 0 to row 2, the current row is 2 here while the
// widgets still hold event 0.
void TfraAccountEventsInfo::StoreEvent() {
    // The path is trimmed and expanded here as well, since GetData and GetSummary get here without
    // calling CheckSoundFile.
    const std::string path = GetFullPathUpper(platform::Trim(FromQ(edtSoundFile->text())));
    TAccountEvent& event = WorkingEvents.Events[static_cast<size_t>(ShownEvent)];
    event.SoundEnabled = chkPlaySound->isChecked();
    // A path too long to be kept is told there and leaves the event's file as it was.
    static_cast<void>(WorkingEvents.SetSoundPath(ShownEvent, path));
    event.RunMailProgram = chkRunMailProgram->isChecked();
    event.BrowseWebpage = chkBrowseWebpage->isChecked();
}

bool TfraAccountEventsInfo::CheckSoundFile() {
    const std::string path = GetFullPathUpper(TrimEdit(edtSoundFile));
    // The field is rewritten before the test, so the user sees the very path that was looked for.
    // An empty path passes, and the path is tested even when the sound is switched off.
    edtSoundFile->setText(platform::StoredTextToQString(path));
    if (path.empty() || platform::FileExists(path)) return true;
    return FailCheck(edtSoundFile, platform::FmtLoadStr(sTheSoundFileSDoesnT, {path}));
}

void TfraAccountEventsInfo::lstEventsClick() {
    if (CheckSelectedEvent()) {
        // Storing has to come first: ShowEvent overwrites the widgets and moves ShownEvent, so the
        // edits of the event being left would be lost.
        StoreEvent();
        ShowEvent();
    } else {
        // The list has already moved to the new row and is put back on the event still in the
        // widgets; blocking the signal keeps this from being taken as another selection.
        QSignalBlocker block(lstEvents);
        lstEvents->setCurrentRow(ShownEvent);
    }
}

void TfraAccountEventsInfo::GetData(TGeneralAccountProperties& general) {
    StoreEvent();
    general.AssignEvents(WorkingEvents);
}

// Adds one line per event and a second one where the sound is on: with two of the five sounds on,
// seven lines.
void TfraAccountEventsInfo::GetSummary(std::vector<std::string>& lines) {
    StoreEvent();
    for (int i = 0; i < AccountEventCount; ++i) {
        const bool on = WorkingEvents.Events[static_cast<size_t>(i)].SoundEnabled;
        lines.push_back(platform::LoadStr(SummaryTexts[i].whether) + platform::LoadStr(on ? sYes : sNo));
        if (on) lines.push_back(platform::LoadStr(SummaryTexts[i].file) + WorkingEvents.GetSoundPath(i));
    }
}

void TfraAccountEventsInfo::btnSoundFileBrowseClick() {
    platform::TFileChoice choice;
    choice.filter = platform::LoadStr(sSoundFilesWavWAVAllFiles);
    const std::string current = FromQ(edtSoundFile->text());
    // The dialog starts at the file already entered, or in the sounds folder of the application
    // when the field is empty.
    if (!current.empty()) choice.initialName = current;
    else choice.initialFolder = AppInfo.Folder + SoundsFolderName;
    const std::string chosen = platform::UiHooks().ChooseOpenFile(choice);
    if (!chosen.empty()) edtSoundFile->setText(platform::StoredTextToQString(chosen));
}

void TfraAccountEventsInfo::btnSoundFileTestClick() {
    if (!CheckData()) return;
    // Read after CheckData, which has replaced the text with the full path. An empty field passes
    // that check, so it is handled separately here.
    const std::string path = FromQ(edtSoundFile->text());
    if (path.empty()) {
        ShowInformation(edtSoundFile, platform::LoadStr(sPleaseEnterASoundFileName));
        return;
    }
    platform::PlaySounds({path});
}

}  // namespace config

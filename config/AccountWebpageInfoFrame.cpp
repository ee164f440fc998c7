/*
 * Shows an editable list of web-page URLs with a Test button, and carries the chosen URL between
 * that list and an account record. SetData fills the list and the edit; GetData and GetSummary
 * then read the edit's current text, so a typed URL counts the same as a picked one. Test works on
 * the text shown and leaves the record alone.
 */
#include "config/AccountWebpageInfoFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/ProgramEntries.h"
#include "config/UiSupport.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "records/AccountsFile.h"
#include "records/ProgramsFile.h"

using records::ProgramTypeWebpage;
using records::TAccountRecord;

namespace config {

TfraAccountWebpageInfo::TfraAccountWebpageInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountWebpageInfo");
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(platform::LoadQStr(sYouCanSpecifyAURLAssociated), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(platform::LoadQStr(sURL), this);
    cboWebpage = new QComboBox(this);
    cboWebpage->setObjectName("cboWebpage");
    cboWebpage->setEditable(true);
    // Without this, pressing Enter would add the typed text to the list, which is meant to show
    // the stored entries.
    cboWebpage->setInsertPolicy(QComboBox::NoInsert);
    label->setBuddy(cboWebpage);
    btnWebpageTest = new QPushButton(platform::LoadQStr(sTestKeyE), this);
    btnWebpageTest->setObjectName("btnWebpageTest");
    row->addWidget(label);
    row->addWidget(cboWebpage, 1);
    row->addWidget(btnWebpageTest);
    layout->addLayout(row);
    layout->addStretch();
    connect(btnWebpageTest, &QPushButton::clicked, this, [this] { btnWebpageTestClick(); });
}

void TfraAccountWebpageInfo::SetData(bool editMode, const TAccountRecord& record) {
    SetByteLimit(cboWebpage, 259);
    cboWebpage->clear();
    for (const std::string& url : ListProgramPaths(ProgramTypeWebpage))
        cboWebpage->addItem(platform::StoredTextToQString(url));
    // This has to follow the loop: the first item added to an empty combo box becomes the current
    // one, so a new account would otherwise start with the first listed URL instead of an empty
    // edit.
    cboWebpage->setEditText(editMode ? platform::StoredTextToQString(record.WebpageUrl) : QString());
}

void TfraAccountWebpageInfo::GetData(TAccountRecord& record) const {
    record.WebpageUrl = FromQ(cboWebpage->currentText());
}

void TfraAccountWebpageInfo::GetSummary(std::vector<std::string>& lines) const {
    const std::string url = FromQ(cboWebpage->currentText());
    // An empty URL is shown as the "nothing" text, so the summary line is never left without a
    // value.
    lines.push_back(platform::LoadStr(sAssociatedWebpage) + (url.empty() ? platform::LoadStr(sNothing) : url));
}

void TfraAccountWebpageInfo::btnWebpageTestClick() {
    const std::string url = TrimEdit(cboWebpage);
    if (url.empty()) {
        ShowInformation(cboWebpage, platform::LoadStr(sPleaseEnterAURLFirst));
        return;
    }
    platform::OpenTypedWebPage(url);
}

}  // namespace config

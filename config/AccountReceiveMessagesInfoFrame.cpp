/*
 * Lets the user choose how much of a message to retrieve: complete up to a size and otherwise the
 * top lines, just the top lines, just the header, or everything. The four radio buttons stand for
 * RetrieveMode 0 to 3, and SetData and GetData must keep the same numbering. Two line boxes share
 * the one stored TopLines value, so SetData fills both and GetData picks one. Call CheckData
 * before GetData or GetSummary, as those two report no bad input.
 */
#include "config/AccountReceiveMessagesInfoFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/Format.h"
#include "platform/IntParse.h"
#include "records/GeneralAccountProperties.h"

using records::TGeneralAccountProperties;

namespace config {

namespace {

// The numbers are suggestions and the user may type another. NoInsert keeps typed text out of the
// drop-down list. As free text is possible, readers must parse it and be ready for something that
// is no number.
QComboBox* MakeLinesCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems({"0", "10", "25", "50", "100", "250", "500"});
    combo->setEditText("100");
    combo->setMinimumContentsLength(5);
    return combo;
}

}  // namespace

TfraAccountReceiveMessagesInfo::TfraAccountReceiveMessagesInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountReceiveMessagesInfo");
    auto* layout = new QVBoxLayout(this);
    auto* prompt1 = new QLabel(platform::LoadQStr(sPleaseChooseOneWayFromFollowing), this);
    prompt1->setWordWrap(true);
    layout->addWidget(prompt1);
    auto* prompt2 = new QLabel(platform::LoadQStr(sIfTheNetworkSpeedIsSlow), this);
    prompt2->setWordWrap(true);
    layout->addWidget(prompt2);

    auto* row1 = new QHBoxLayout;
    // The radio buttons sit in different layouts but have the same parent, which is what makes Qt
    // treat them as one group: checking one unchecks the others. Giving one another parent would
    // break that.
    optAllOrTop = new QRadioButton(platform::LoadQStr(sIfSizeOfMessageEqualTo), this);
    optAllOrTop->setObjectName("optAllOrTop");
    spnedtRetrieveAllInfoMaxKB = new QSpinBox(this);
    spnedtRetrieveAllInfoMaxKB->setObjectName("spnedtRetrieveAllInfoMaxKB");
    // The spin box forces values into this range, so CheckData needs no test for the size.
    spnedtRetrieveAllInfoMaxKB->setRange(1, 32767);
    spnedtRetrieveAllInfoMaxKB->setValue(10);
    row1->addWidget(optAllOrTop);
    row1->addWidget(spnedtRetrieveAllInfoMaxKB);
    row1->addWidget(new QLabel(platform::LoadQStr(sKBytesReadCompleteMessage), this));
    row1->addStretch();
    layout->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    row2->setContentsMargins(24, 0, 0, 0);
    cboAllOrTopMsgLines = MakeLinesCombo(this, "cboAllOrTopMsgLines");
    row2->addWidget(new QLabel(platform::LoadQStr(sOtherwiseOnlyReadTop), this));
    row2->addWidget(cboAllOrTopMsgLines);
    row2->addWidget(new QLabel(platform::LoadQStr(sLines), this));
    row2->addStretch();
    layout->addLayout(row2);
    auto* row3 = new QHBoxLayout;
    optTop = new QRadioButton(platform::LoadQStr(sOnlyReadTop), this);
    optTop->setObjectName("optTop");
    cboTopMsgLines = MakeLinesCombo(this, "cboTopMsgLines");
    row3->addWidget(optTop);
    row3->addWidget(cboTopMsgLines);
    row3->addWidget(new QLabel(platform::LoadQStr(sLines), this));
    row3->addStretch();
    layout->addLayout(row3);
    optHeader = new QRadioButton(platform::LoadQStr(sOnlyReadHeaderIncludeSenderSubject), this);
    optHeader->setObjectName("optHeader");
    layout->addWidget(optHeader);
    optAll = new QRadioButton(platform::LoadQStr(sReadCompleteMessage), this);
    optAll->setObjectName("optAll");
    layout->addWidget(optAll);
    layout->addStretch();

    optAllOrTop->setChecked(true);
    // clicked comes from the user and not from setChecked, which is why the constructor and
    // SetData call UpdateControls themselves.
    for (QRadioButton* radio : {optAllOrTop, optTop, optHeader, optAll})
        connect(radio, &QRadioButton::clicked, this, [this] { UpdateControls(); });
    UpdateControls();
}

void TfraAccountReceiveMessagesInfo::SetData(const TGeneralAccountProperties& general) {
    switch (general.RetrieveMode) {
        case 0: optAllOrTop->setChecked(true); break;
        case 1: optTop->setChecked(true); break;
        case 2: optHeader->setChecked(true); break;
        case 3: optAll->setChecked(true); break;
        // An unknown mode leaves the present choice alone. In a new frame that is optAllOrTop, so
        // a stored 7 would be saved as 0.
        default: break;
    }
    UpdateControls();
    // A stored size outside 1 to 32767 is pulled to the nearest limit: 0 shows as 1 and 40000 as
    // 32767, and GetData then returns the limit.
    spnedtRetrieveAllInfoMaxKB->setValue(general.RetrieveAllMaxKB);
    cboAllOrTopMsgLines->setEditText(QString::number(general.TopLines));
    cboTopMsgLines->setEditText(QString::number(general.TopLines));
}

void TfraAccountReceiveMessagesInfo::UpdateControls() {
    spnedtRetrieveAllInfoMaxKB->setEnabled(optAllOrTop->isChecked());
    cboAllOrTopMsgLines->setEnabled(optAllOrTop->isChecked());
    cboTopMsgLines->setEnabled(optTop->isChecked());
}

// Tests just the line box of the chosen option. A disabled box may hold bad text without blocking
// the user, and zero lines is accepted.
bool TfraAccountReceiveMessagesInfo::CheckData() {
    if (optAllOrTop->isChecked() && WholeNumberOrMinusOne(cboAllOrTopMsgLines->currentText()) < 0)
        return FailCheck(cboAllOrTopMsgLines, platform::LoadStr(sPleaseEnterAValidNumberOf));
    if (optTop->isChecked() && WholeNumberOrMinusOne(cboTopMsgLines->currentText()) < 0)
        return FailCheck(cboTopMsgLines, platform::LoadStr(sPleaseEnterAValidNumberOf));
    return true;
}

void TfraAccountReceiveMessagesInfo::GetData(TGeneralAccountProperties& general) const {
    if (optTop->isChecked()) general.RetrieveMode = 1;
    else if (optHeader->isChecked()) general.RetrieveMode = 2;
    else if (optAll->isChecked()) general.RetrieveMode = 3;
    else general.RetrieveMode = 0;
    // Stored in every mode, so the size is still there when the user later returns to the first
    // option.
    general.RetrieveAllMaxKB = spnedtRetrieveAllInfoMaxKB->value();
    // With the header or complete option this falls to cboAllOrTopMsgLines, which CheckData did
    // not test in that case. Hence the guarded conversion below: text such as "abc" leaves
    // TopLines as it was.
    const QComboBox* lines = optTop->isChecked() ? cboTopMsgLines : cboAllOrTopMsgLines;
    int32_t value = 0;
    if (platform::TryStrToInt(FromQ(lines->currentText()), value)) general.TopLines = value;
}

// Adds one line describing the current choice, read from the controls and not from a record. Its
// branches follow the same order as GetData, with optAllOrTop as the remaining case.
void TfraAccountReceiveMessagesInfo::GetSummary(std::vector<std::string>& lines) const {
    std::string mode;
    if (optTop->isChecked()) {
        const int top = WholeNumberOrMinusOne(cboTopMsgLines->currentText());
        // The number goes in twice, first as the count that selects the one-line or many-lines
        // text, then as the value to print: 1 takes the first text, 25 the second.
        mode = platform::FmtLoadCountStr(top, sOnlyRetrieveTopDLine, sOnlyRetrieveTopDLines, {top});
    }
    else if (optHeader->isChecked())
        mode = platform::LoadStr(sOnlyRetrieveHeaderInformation);
    else if (optAll->isChecked())
        mode = platform::LoadStr(sRetrieveCompleteMessage);
    else {
        const int top = WholeNumberOrMinusOne(cboAllOrTopMsgLines->currentText());
        mode = platform::FmtLoadCountStr(top, sIfTheSizeOfMessageIsOneLine, sIfTheSizeOfMessageIs,
                                         {spnedtRetrieveAllInfoMaxKB->value(), top});
    }
    lines.push_back(platform::LoadStr(sRetrieveMode) + mode);
}

}  // namespace config

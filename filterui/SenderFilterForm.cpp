/*
 * Builds the dialog that adds or edits a sender filter, testing the user name and the domain of an
 * address separately in the headers ticked in a list. Start values come from
 * FilterRecord.Definition or from a given address, and GetData writes the controls back to that
 * record. The steps share one piece of state, whether each text box is enabled: UpdateControls
 * sets it from the chosen condition, and CheckValues and GetData read it to decide whether the
 * text counts. The header list starts hidden, but its check marks count whether it is shown or
 * not.
 */
#include "filterui/SenderFilterForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "platform/QtText.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

using filtering::ConditionNeedsValue;
using filtering::ConditionTextOptions;
using filtering::FillAddressHeaders;
using filtering::FillConditions;
using filtering::TCodedTextList;
using filtering::TGeneralFilterRecord;
using filtering::ctEquals;
using filtering::ctNoCondition;
using filtering::foCaseSensitive;
using filtering::ftSender;

using records::GetEmailDomain;
using records::GetEmailUser;
using records::TSettings;

namespace filterui {

namespace {
// The look-in bits the list offers; any other bit of a stored mask (To) is kept as read.
int32_t OfferedLookInBits() {
    // Built from the same FillAddressHeaders call that fills lstLookIn, so the two cannot drift
    // apart. GetData clears just these bits before adding the checked ones: if the offered bits
    // were 5, a stored mask of 9 with only 4 checked would become (9 & ~5) | 4 = 12, keeping the
    // 8.
    TCodedTextList headers;
    FillAddressHeaders(headers);
    int32_t bits = 0;
    for (const auto& h : headers) bits |= h.Code;
    return bits;
}
}  // namespace

TfrmAddEditSenderFilter::TfrmAddEditSenderFilter(QWidget* owner, int32_t filterId, bool isEdit)
    : TFilterEditorBase(owner, filterId, isEdit, ftSender, platform::LoadQStr(sSenderFilter), 1008) {
    LoadFilter();
}

// Passes -1 and false like a plain Add; address_ is what sets this case apart, and PresetValues
// reads it.
TfrmAddEditSenderFilter::TfrmAddEditSenderFilter(QWidget* owner, const std::string& address)
    : TFilterEditorBase(owner, -1, false, ftSender, platform::LoadQStr(sSenderFilter), 1008), address_(address) {
    LoadFilter();
}

// The order matters: the overrides for lists and values use controls that Build creates, and
// placing needs the finished layout to measure. This runs from the derived constructors because a
// virtual call made in the base constructor would not reach this class's overrides.
void TfrmAddEditSenderFilter::LoadFilter() {
    Build();
    Init();
    PlaceOverOwner();
}

void TfrmAddEditSenderFilter::Build() {
    auto* grid = new QGridLayout;
    lblUserNameTitle = new QLabel(platform::LoadQStr(sIfUserName), this);
    lblUserNameTitle->setObjectName("lblUserNameTitle");
    cboUserNameConditionType = new QComboBox(this);
    cboUserNameConditionType->setObjectName("cboUserNameConditionType");
    edtUserNameCondition = new QLineEdit(this);
    edtUserNameCondition->setObjectName("edtUserNameCondition");
    lblDomainTitle = new QLabel(platform::LoadQStr(sIfDomainName), this);
    lblDomainTitle->setObjectName("lblDomainTitle");
    cboDomainConditionType = new QComboBox(this);
    cboDomainConditionType->setObjectName("cboDomainConditionType");
    edtDomainCondition = new QLineEdit(this);
    edtDomainCondition->setObjectName("edtDomainCondition");
    // Both boxes get the same limit, MaxConditionBytes, which counts bytes, whereas QLineEdit's
    // own maximum length counts characters.
    for (QLineEdit* edit : {edtUserNameCondition, edtDomainCondition}) {
        LimitTextBytes(edit, MaxConditionBytes);
        edit->setMinimumWidth(220);
    }
    grid->addWidget(lblUserNameTitle, 0, 0);
    grid->addWidget(cboUserNameConditionType, 0, 1);
    grid->addWidget(edtUserNameCondition, 0, 2);
    grid->addWidget(lblDomainTitle, 1, 0);
    grid->addWidget(cboDomainConditionType, 1, 1);
    grid->addWidget(edtDomainCondition, 1, 2);
    Body()->addLayout(grid);
    chkCaseSensitive = new QCheckBox(platform::LoadQStr(sCaseSensitiveKeyC), this);
    chkCaseSensitive->setObjectName("chkCaseSensitive");
    Body()->addWidget(chkCaseSensitive);
    CreateActionArea();

    btnMore = new QPushButton(platform::LoadQStr(sMoreKeyM), this);
    btnMore->setObjectName("btnMore");
    CreateButtons(btnMore);

    // The look-in area below the buttons, hidden at first.
    bvlLookInSepBar = new QFrame(this);
    bvlLookInSepBar->setObjectName("bvlLookInSepBar");
    bvlLookInSepBar->setFrameShape(QFrame::HLine);
    bvlLookInSepBar->setFrameShadow(QFrame::Sunken);
    lblLookInTitle = new QLabel(platform::LoadQStr(sLookIn), this);
    lblLookInTitle->setObjectName("lblLookInTitle");
    lstLookIn = new QListWidget(this);
    lstLookIn->setObjectName("lstLookIn");
    layout()->addWidget(bvlLookInSepBar);
    layout()->addWidget(lblLookInTitle);
    layout()->addWidget(lstLookIn);
    // The explicit hide sets the flag that LookInShown reads, so the first click on btnMore opens
    // the area. The casts give the braced list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(bvlLookInSepBar), static_cast<QWidget*>(lblLookInTitle),
                       static_cast<QWidget*>(lstLookIn)})
        w->hide();

    // The activated signal fires on a user's choice only, not when code sets the index, so code
    // that selects a condition needs its own call to UpdateControls.
    connect(cboUserNameConditionType, &QComboBox::activated, this, [this] { UpdateControls(); });
    connect(cboDomainConditionType, &QComboBox::activated, this, [this] { UpdateControls(); });
    connect(btnMore, &QPushButton::clicked, this, [this] { btnMoreClick(); });
}

void TfrmAddEditSenderFilter::FillLists() {
    TCodedTextList conditions;
    FillConditions(ftSender, conditions);
    FillCodedCombo(cboUserNameConditionType, conditions);
    FillCodedCombo(cboDomainConditionType, conditions);
    TCodedTextList headers;
    FillAddressHeaders(headers);
    // Clearing first keeps a repeated fill from doubling the headers.
    lstLookIn->clear();
    for (const auto& h : headers) {
        auto* item = new QListWidgetItem(platform::StoredTextToQString(h.Text), lstLookIn);
        // The header's bit code travels with the item; GetLookInMask and SetLookInMask work from
        // it and not from the row number or text.
        item->setData(Qt::UserRole, h.Code);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // A list item shows a check box only once it has a check state, so the unchecked state is
        // set explicitly.
        item->setCheckState(Qt::Unchecked);
    }
    // Every header in view without scrolling.
    lstLookIn->setFixedHeight(lstLookIn->sizeHintForRow(0) * lstLookIn->count() + 2 * lstLookIn->frameWidth() + 2);
}

void TfrmAddEditSenderFilter::LoadValues() {
    const TGeneralFilterRecord& d = FilterRecord.Definition;
    SelectCode(cboUserNameConditionType, d.ConditionType1);
    SelectCode(cboDomainConditionType, d.ConditionType2);
    edtUserNameCondition->setText(platform::StoredTextToQString(d.ConditionText1));
    edtDomainCondition->setText(platform::StoredTextToQString(d.ConditionText2));
    chkCaseSensitive->setChecked(d.IsCaseSensitive());
    SetLookInMask(d.ConditionExtInfo);
}

// Fills a new filter from address_, setting an equals condition for each part found. With an empty
// address both conditions stay on the first entry of their lists.
void TfrmAddEditSenderFilter::PresetValues() {
    const std::string user = GetEmailUser(address_);
    std::string domain = GetEmailDomain(address_);
    if (user.empty()) {
        cboUserNameConditionType->setCurrentIndex(0);
    } else {
        SelectCode(cboUserNameConditionType, ctEquals);
        edtUserNameCondition->setText(platform::StoredTextToQString(user));
    }
    // With no domain part found, the whole text serves as the domain, which lets a bare domain be
    // passed in as the address.
    if (domain.empty()) domain = address_;
    if (domain.empty()) {
        cboDomainConditionType->setCurrentIndex(0);
    } else {
        SelectCode(cboDomainConditionType, ctEquals);
        edtDomainCondition->setText(platform::StoredTextToQString(domain));
    }
    SetLookInMask(TSettings().GetDefaultLookInConditionExtInfo());
}

int32_t TfrmAddEditSenderFilter::GetLookInMask() const {
    int32_t mask = 0;
    for (int i = 0; i < lstLookIn->count(); ++i) {
        const QListWidgetItem* item = lstLookIn->item(i);
        if (item->checkState() == Qt::Checked) mask |= item->data(Qt::UserRole).toInt();
    }
    return mask;
}

// Bits with no item in the list are dropped here without a trace, so a mask set and then read back
// through GetLookInMask can be smaller; GetData restores those bits from the record.
void TfrmAddEditSenderFilter::SetLookInMask(int32_t mask) {
    for (int i = 0; i < lstLookIn->count(); ++i) {
        QListWidgetItem* item = lstLookIn->item(i);
        item->setCheckState((mask & item->data(Qt::UserRole).toInt()) != 0 ? Qt::Checked : Qt::Unchecked);
    }
}

// Asks isHidden and not isVisible, because before the dialog itself is on screen isVisible is
// false for every child, and PlaceOverOwner needs the answer that early.
bool TfrmAddEditSenderFilter::LookInShown() const { return !lstLookIn->isHidden(); }

void TfrmAddEditSenderFilter::btnMoreClick() {
    const bool show = !LookInShown();
    for (QWidget* w : {static_cast<QWidget*>(bvlLookInSepBar), static_cast<QWidget*>(lblLookInTitle),
                       static_cast<QWidget*>(lstLookIn)})
        w->setVisible(show);
    btnMore->setText(show ? platform::LoadQStr(sMoreShownKeyM) : platform::LoadQStr(sMoreKeyM));
    // Resizes the dialog to its new size hint, so the area adds its height when opened and gives
    // it back when closed.
    adjustSize();
}

void TfrmAddEditSenderFilter::PlaceOverOwner() {
    // The parent may be a control inside a window, so its top-level window is used. Without a
    // parent the dialog is not moved.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner) return;
    // Centred over the owner as it would be with the look-in area shown.
    const bool shown = LookInShown();
    // Opens the area just long enough to measure it; the second click restores the hidden state
    // and the button's text. If it is already shown, neither click happens.
    if (!shown) btnMoreClick();
    const QSize full = sizeHint();
    if (!shown) btnMoreClick();
    const QRect o = owner->frameGeometry();
    // The full height sets the top edge, leaving room to open downwards. For an owner at 100, 100
    // sized 800 by 600 and a dialog 400 wide and 500 high when open, the corner lands at 300, 150.
    move(o.left() + (o.width() - sizeHint().width()) / 2, o.top() + (o.height() - full.height()) / 2);
}

void TfrmAddEditSenderFilter::UpdateControls() {
    const int user = SelectedCode(cboUserNameConditionType);
    const int domain = SelectedCode(cboDomainConditionType);
    SetValueControlEnabled(edtUserNameCondition, ConditionNeedsValue(user));
    SetValueControlEnabled(edtDomainCondition, ConditionNeedsValue(domain));
    // One check box serves both texts, so it is enabled as soon as either condition can use case.
    chkCaseSensitive->setEnabled(((ConditionTextOptions(user) | ConditionTextOptions(domain)) & foCaseSensitive) != 0);
    TFilterEditorBase::UpdateControls();
}

bool TfrmAddEditSenderFilter::CheckValues() {
    // One of the two parts may go without a condition, but not both, as the filter would then have
    // nothing to test.
    if (SelectedCode(cboUserNameConditionType) == ctNoCondition &&
        SelectedCode(cboDomainConditionType) == ctNoCondition)
        return Refuse(cboUserNameConditionType, platform::LoadStr(sChooseConditionType));
    if (edtUserNameCondition->isEnabled() && edtUserNameCondition->text().isEmpty())
        return Refuse(edtUserNameCondition, platform::LoadStr(sFilterConditionEmpty));
    if (edtDomainCondition->isEnabled() && edtDomainCondition->text().isEmpty())
        return Refuse(edtDomainCondition, platform::LoadStr(sFilterConditionEmpty));
    // At least one listed header must be checked. While the list is hidden, no control is named
    // along with the message.
    if (GetLookInMask() == 0) return Refuse(LookInShown() ? lstLookIn : nullptr, platform::LoadStr(sChooseLookUpField));
    return true;
}

void TfrmAddEditSenderFilter::GetData() {
    TFilterEditorBase::GetData();
    TGeneralFilterRecord& d = FilterRecord.Definition;
    const int user = SelectedCode(cboUserNameConditionType);
    const int domain = SelectedCode(cboDomainConditionType);
    d.ConditionType1 = static_cast<uint8_t>(user);
    // Text left in a disabled box is stored as empty, so a value typed before switching to a
    // condition without one does not stay in the filter.
    d.ConditionText1 = edtUserNameCondition->isEnabled() ? FromQString(edtUserNameCondition->text()) : "";
    d.ConditionType2 = static_cast<uint8_t>(domain);
    d.ConditionText2 = edtDomainCondition->isEnabled() ? FromQString(edtDomainCondition->text()) : "";
    SetOptionBit(d.Options, foCaseSensitive, chkCaseSensitive);
    // Bits the list does not offer stay as they were read.
    d.ConditionExtInfo = (d.ConditionExtInfo & ~OfferedLookInBits()) | GetLookInMask();
}

}  // namespace filterui

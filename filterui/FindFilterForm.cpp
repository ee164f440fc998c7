/*
 * Searches the rows of a list view for a text and selects the next hit, one button press at a
 * time. A press works out a start row from the selection and the from-the-top box, then FindItem
 * walks the model down from there, reads the filter behind a row into the shared record_ and tests
 * it with TextMatches. The outcome sets the from-the-top box again, so repeated presses step
 * through the hits and start over after a miss.
 */
#include "filterui/FindFilterForm.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "platform/Hooks.h"
#include "platform/TextCase.h"
#include "records/Global.h"
#include "records/widgets/ControlProcs.h"

using filtering::TGeneralFilterRecord;
using filtering::FindFilterKind;
using filtering::TFilterEditorKind;

using records::AppInfo;

using records::widgets::SelectListItem;
using records::widgets::ShowHelpContext;

namespace filterui {

TfrmFindFilter::TfrmFindFilter(QWidget* owner, QAbstractItemView* listView)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      listView_(listView) {
    setModal(true);
    setWindowTitle(platform::LoadQStr(sFind));
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    auto* label = new QLabel(platform::LoadQStr(sFindWhatKeyN), this);
    edtText = new QLineEdit(this);
    edtText->setObjectName("edtText");
    edtText->setMinimumWidth(220);
    label->setBuddy(edtText);
    chkCaseSensitive = new QCheckBox(platform::LoadQStr(sCaseSensitiveKeyS), this);
    chkCaseSensitive->setObjectName("chkCaseSensitive");
    chkExactSearch = new QCheckBox(platform::LoadQStr(sExactlySearchKeyE), this);
    chkExactSearch->setObjectName("chkExactSearch");
    chkFromTop = new QCheckBox(platform::LoadQStr(sSearchFromTheTopKeyT), this);
    chkFromTop->setObjectName("chkFromTop");
    // Checked at the start, so the first search begins at row 0 whatever is selected;
    // btnFindNextClick sets it after that.
    chkFromTop->setChecked(true);
    btnFindNext = new QPushButton(platform::LoadQStr(sFindNextKeyF), this);
    btnFindNext->setObjectName("btnFindNext");
    btnFindNext->setDefault(true);
    btnClose = new QPushButton(platform::LoadQStr(sCloseKeyC), this);
    btnClose->setObjectName("btnClose");
    btnHelp = new QPushButton(platform::LoadQStr(sHelpKeyH), this);
    btnHelp->setObjectName("btnHelp");
    grid->addWidget(label, 0, 0);
    grid->addWidget(edtText, 0, 1);
    auto* checks = new QVBoxLayout;
    for (QCheckBox* box : {chkCaseSensitive, chkExactSearch, chkFromTop}) checks->addWidget(box);
    grid->addLayout(checks, 1, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {btnFindNext, btnClose, btnHelp}) buttons->addWidget(button);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 2, 1);

    connect(edtText, &QLineEdit::textChanged, this, [this] { UpdateFindButton(); });
    connect(btnFindNext, &QPushButton::clicked, this, [this] { btnFindNextClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(1026); });
    record_.Clear();
    // textChanged fires only on a change, so the box that starts empty needs this call to disable
    // the button.
    UpdateFindButton();
    PlaceBesideOwner();
}

void TfrmFindFilter::PlaceBesideOwner() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner) return;
    // The layout must settle the size first, because the position below is computed from it.
    adjustSize();
    const QRect o = owner->frameGeometry();
    const QSize size = frameGeometry().size();
    // The centre on the owner's right edge, kept inside the work area.
    int left = o.left() + o.width() - size.width() / 2;
    int top = o.top() + o.height() / 2 - size.height() / 2;
    QScreen* screen = owner->screen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. With a work area of 0 to 1919, a
        // dialog 300 wide at 1700 would end at 2000, past 1920, and moves to 1620.
        if (left + size.width() > work.right() + 1) left = work.right() + 1 - size.width();
        if (top + size.height() > work.bottom() + 1) top = work.bottom() + 1 - size.height();
    }
    move(left, top);
}

// An empty text must not be searched for: the substring test finds it in every entry.
void TfrmFindFilter::UpdateFindButton() { btnFindNext->setEnabled(!edtText->text().isEmpty()); }

// Exact compares the whole text, otherwise a part is enough. For the entry "Big Offer", "offer"
// matches only with both options off, and "big offer" also matches exactly while case is ignored.
bool TfrmFindFilter::TextMatches(const std::string& entryText, const std::string& findText, bool caseSensitive,
                                 bool exact) {
    if (exact) return caseSensitive ? entryText == findText : platform::AnsiSameText(entryText, findText);
    if (caseSensitive) return entryText.find(findText) != std::string::npos;
    return platform::AnsiLowerCase(entryText).find(platform::AnsiLowerCase(findText)) != std::string::npos;
}

// Rows are walked in model order and start itself is tested too. A negative start counts as 0, and
// one at or past the row count gives an invalid index without reading anything.
QModelIndex TfrmFindFilter::FindItem(int start, const std::string& text, bool caseSensitive, bool exact) {
    QAbstractItemModel* model = listView_ ? listView_->model() : nullptr;
    if (!model) return {};
    for (int row = std::max(start, 0); row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        bool ok = false;
        const int id = index.data(FilterIdRole).toInt(&ok);
        // A row without a usable filter id has no record to read, so it is passed over and the
        // search goes on.
        if (!ok || id < 0) continue;
        filters_.ReadAt(record_, id);
        // After a failed read record_ can't be relied on for this row, so it must not be compared.
        if (filters_.Stream.Failed()) continue;
        const TGeneralFilterRecord& d = record_.Definition;
        // The sender editor's second text (the domain) is a value too.
        const filtering::TFilterKind* kind = FindFilterKind(d.FilterType);
        if (TextMatches(d.ConditionText1, text, caseSensitive, exact) ||
            (kind && kind->editor == TFilterEditorKind::Sender && TextMatches(d.ConditionText2, text, caseSensitive, exact)))
            return index;
    }
    return {};
}

void TfrmFindFilter::btnFindNextClick() {
    const QModelIndex current = listView_ ? listView_->currentIndex() : QModelIndex();
    const bool anySelected = listView_ && listView_->selectionModel() && listView_->selectionModel()->hasSelection();
    // The search continues below the current row only if something is selected, since a view can
    // have a current index without a selection. With row 4 current it starts at 5.
    const int start = chkFromTop->isChecked() || !anySelected || !current.isValid() ? 0 : current.row() + 1;
    const std::string text = FromQString(edtText->text());
    const QModelIndex found = FindItem(start, text, chkCaseSensitive->isChecked(), chkExactSearch->isChecked());
    if (found.isValid()) {
        SelectListItem(listView_, found, false);
        // The next press now goes on below this hit; left checked, it would find the same row
        // again.
        chkFromTop->setChecked(false);
    } else {
        platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                        platform::FmtLoadStr(sCouldNotFindFmt, {text}));
        // After a miss the next press starts at row 0, which lets the user wrap around from the
        // end of the list.
        chkFromTop->setChecked(true);
    }
}

}  // namespace filterui

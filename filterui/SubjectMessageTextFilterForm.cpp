/*
 * Builds one dialog for two kinds of filter, on the subject or on the message text, with the
 * category choosing the titles, the help number and the shape of the text box. Start values come
 * from the stored record or from words handed to the constructor. A text with wildcards is stored
 * in compiled form, so LoadValues turns it back into what was typed and GetData compiles it again.
 * UpdateControls decides which controls are enabled, and the checking and storing steps rely on
 * that.
 */
#include "filterui/SubjectMessageTextFilterForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"

using filtering::ConditionNeedsValue;
using filtering::ConditionTextOptions;
using filtering::FillConditions;
using filtering::TCodedTextList;
using filtering::TGeneralFilterRecord;
using filtering::ctContains;
using filtering::foCaseSensitive;
using filtering::foWildcard;
using filtering::ftMessageText;

using records::widgets::LimitMemoBytes;
using records::widgets::MemoTextToStored;
using records::widgets::StoredToMemoText;

namespace filterui {

namespace {
// A free function, like HelpContext, because it supplies base constructor arguments before the
// object exists. Any category other than ftMessageText is treated as the subject.
QString KindName(uint8_t category) {
    return category == ftMessageText ? platform::LoadQStr(sMessageTextFilter) : platform::LoadQStr(sSubjectFilter);
}
int HelpContext(uint8_t category) { return category == ftMessageText ? 1010 : 1009; }
}  // namespace

TfrmAddEditSubjectMessageTextFilter::TfrmAddEditSubjectMessageTextFilter(QWidget* owner, int32_t filterId,
                                                                         bool isEdit, uint8_t category)
    : TFilterEditorBase(owner, filterId, isEdit, category, KindName(category), HelpContext(category)) {
    // Build has to precede Init, since the overrides for lists and values use the controls it
    // creates.
    Build();
    Init();
}

TfrmAddEditSubjectMessageTextFilter::TfrmAddEditSubjectMessageTextFilter(QWidget* owner, const std::string& words,
                                                                         uint8_t category)
    : TFilterEditorBase(owner, -1, false, category, KindName(category), HelpContext(category)), words_(words) {
    Build();
    Init();
}

void TfrmAddEditSubjectMessageTextFilter::Build() {
    const bool text = Category() == ftMessageText;
    auto* grid = new QGridLayout;
    lblConditionTitle = new QLabel(text ? platform::LoadQStr(sIfMessageText) : platform::LoadQStr(sIfSubject), this);
    lblConditionTitle->setObjectName("lblConditionTitle");
    cboConditionType = new QComboBox(this);
    cboConditionType->setObjectName("cboConditionType");
    mmCondition = new QPlainTextEdit(this);
    mmCondition->setObjectName("mmCondition");
    // Tab moves on to the next control, as in a one-line box, and does not insert a tab character.
    mmCondition->setTabChangesFocus(true);
    mmCondition->setMinimumWidth(260);
    const int line = QFontMetrics(mmCondition->font()).lineSpacing();
    // Message text gets a wrapping box of several lines with scroll bars; the subject gets a box
    // that looks like a single-line edit.
    if (text) {
        mmCondition->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        mmCondition->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        mmCondition->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        mmCondition->setFixedHeight(65);
    } else {
        mmCondition->setLineWrapMode(QPlainTextEdit::NoWrap);
        mmCondition->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        mmCondition->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Room for one line of the current font plus the frame and a margin: a line of 16 and a
        // frame of 1 give 16 + 2 + 8 = 26 pixels.
        mmCondition->setFixedHeight(line + 2 * mmCondition->frameWidth() + 8);
    }
    LimitMemoBytes(mmCondition, MaxConditionBytes, !text);
    grid->addWidget(lblConditionTitle, 0, 0);
    grid->addWidget(cboConditionType, 0, 1);
    grid->addWidget(mmCondition, 1, 0, 1, 2);
    Body()->addLayout(grid);
    chkCaseSensitive = new QCheckBox(platform::LoadQStr(sCaseSensitiveKeyC), this);
    chkCaseSensitive->setObjectName("chkCaseSensitive");
    chkContainsWildcard = new QCheckBox(platform::LoadQStr(sContainWildcardKeyW), this);
    chkContainsWildcard->setObjectName("chkContainsWildcard");
    Body()->addWidget(chkCaseSensitive);
    Body()->addWidget(chkContainsWildcard);
    CreateActionArea();
    CreateButtons();
    // Fires on the user's choice only; selecting a condition from code does not update the other
    // controls.
    connect(cboConditionType, &QComboBox::activated, this, [this] { UpdateControls(); });
}

void TfrmAddEditSubjectMessageTextFilter::FillLists() {
    TCodedTextList conditions;
    FillConditions(Category(), conditions);
    FillCodedCombo(cboConditionType, conditions);
}

void TfrmAddEditSubjectMessageTextFilter::LoadValues() {
    const TGeneralFilterRecord& d = FilterRecord.Definition;
    SelectCode(cboConditionType, d.ConditionType1);
    // ConditionText1 holds the typed text only for a plain filter, so a wildcard filter is shown
    // through PatternToText.
    mmCondition->setPlainText(
        StoredToMemoText(d.IsWildcard() ? TGeneralFilterRecord::PatternToText(d) : d.ConditionText1));
    chkCaseSensitive->setChecked(d.IsCaseSensitive());
    chkContainsWildcard->setChecked(d.IsWildcard());
}

// Given words start as a contains condition; without them the first condition in the list is
// selected and the text is left alone.
void TfrmAddEditSubjectMessageTextFilter::PresetValues() {
    if (words_.empty()) {
        cboConditionType->setCurrentIndex(0);
    } else {
        SelectCode(cboConditionType, ctContains);
        mmCondition->setPlainText(StoredToMemoText(words_));
    }
}

void TfrmAddEditSubjectMessageTextFilter::UpdateControls() {
    const int condition = SelectedCode(cboConditionType);
    SetValueControlEnabled(mmCondition, ConditionNeedsValue(condition));
    const uint8_t options = ConditionTextOptions(condition);
    // Disabling a box does not clear its check mark, so the mark alone does not tell whether the
    // option applies.
    chkCaseSensitive->setEnabled((options & foCaseSensitive) != 0);
    chkContainsWildcard->setEnabled((options & foWildcard) != 0);
    TFilterEditorBase::UpdateControls();
}

// CheckValues and GetData both ask here, so a text is tested as a pattern under the same terms as
// it is stored. A mark on a disabled box does not count.
bool TfrmAddEditSubjectMessageTextFilter::WildcardsWanted() const {
    return mmCondition->isEnabled() && chkContainsWildcard->isChecked() && chkContainsWildcard->isEnabled();
}

bool TfrmAddEditSubjectMessageTextFilter::CheckValues() {
    // A condition that takes no value has nothing to check, whatever text is left in the box.
    if (!mmCondition->isEnabled()) return true;
    if (mmCondition->toPlainText().isEmpty()) return Refuse(mmCondition, platform::LoadStr(sFilterConditionEmpty));
    if (WildcardsWanted()) {
        // Compiles into a throwaway record, so a refused pattern leaves FilterRecord untouched
        // while the user corrects it.
        TGeneralFilterRecord probe;
        if (!TGeneralFilterRecord::CompilePattern(probe, MemoTextToStored(mmCondition->toPlainText())))
            return Refuse(mmCondition, platform::LoadStr(sTooManyWildcards));
    }
    return true;
}

void TfrmAddEditSubjectMessageTextFilter::GetData() {
    TFilterEditorBase::GetData();
    TGeneralFilterRecord& d = FilterRecord.Definition;
    d.ConditionType1 = static_cast<uint8_t>(SelectedCode(cboConditionType));
    // The same conversion as in CheckValues, so the text stored is the text that was checked.
    const std::string text = MemoTextToStored(mmCondition->toPlainText());
    // A disabled box stores an empty text. Otherwise the order of the second test matters:
    // CompilePattern writes to the record and is skipped unless wildcards are wanted, so a plain
    // text is stored exactly as converted.
    if (!mmCondition->isEnabled())
        d.ConditionText1.clear();
    else if (!WildcardsWanted() || !TGeneralFilterRecord::CompilePattern(d, text))
        d.ConditionText1 = text;
    SetOptionBit(d.Options, foCaseSensitive, chkCaseSensitive);
    SetOptionBit(d.Options, foWildcard, chkContainsWildcard);
}

}  // namespace filterui

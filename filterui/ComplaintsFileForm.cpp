/*
 * Shows a dialog for writing or changing a complaint template and stores the result through a
 * single TComplaintsFile object. The constructor creates the widgets and then fills them, reading
 * the file first when an existing template is edited. OK runs the check, then the save, and
 * accepts the dialog only when both succeed; otherwise it stays open with the typed text. The path
 * given at construction is replaced by the template's own path only after a successful save, so it
 * is meaningful to a caller once the dialog was accepted.
 */
#include "filterui/ComplaintsFileForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "platform/FileSystem.h"
#include "platform/QtText.h"

using records::widgets::MemoTextToStored;
using records::widgets::ShowHelpContext;
using records::widgets::StoredToMemoText;

namespace filterui {

namespace {
constexpr int HelpContext = 1016;
}

TfrmAddEditComplaintsFile::TfrmAddEditComplaintsFile(QWidget* owner, const std::string& fileName, bool editMode)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      fileName_(fileName),
      editMode_(editMode) {
    setObjectName("frmAddEditComplaintsFile");
    // Init() writes to widgets that Build() creates, so the two calls cannot change places.
    Build();
    Init();
}

void TfrmAddEditComplaintsFile::Build() {
    auto* grid = new QGridLayout;
    // The buddy lets a shortcut in the caption move the focus to the field. Captions sit at the
    // top of their row, so the one beside the tall message box lines up with its first line.
    auto addRow = [&](int row, TFilterUiText caption, QWidget* field, const char* name) {
        field->setObjectName(name);
        auto* label = new QLabel(platform::LoadQStr(caption), this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(field, row, 1);
    };
    edtDescription = new QLineEdit(this);
    edtSubject = new QLineEdit(this);
    edtFrom = new QLineEdit(this);
    edtCc = new QLineEdit(this);
    mmMessageText = new QPlainTextEdit(this);
    mmMessageText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines scroll sideways instead of wrapping, so the line breaks on screen are the ones in
    // the text.
    mmMessageText->setLineWrapMode(QPlainTextEdit::NoWrap);
    addRow(0, sDescriptionLabelKeyD, edtDescription, "edtDescription");
    addRow(1, sSubjectLabelKeyS, edtSubject, "edtSubject");
    addRow(2, sFromLabelKeyF, edtFrom, "edtFrom");
    addRow(3, sCcLabelKeyC, edtCc, "edtCc");
    addRow(4, sMessageTextLabelKeyT, mmMessageText, "mmMessageText");
    grid->setRowStretch(4, 1);

    chkAppendSubject = new QCheckBox(platform::LoadQStr(sAppendOriginalSubjectKeyA), this);
    chkAppendSubject->setObjectName("chkAppendSubject");
    chkIncludeHeaders = new QCheckBox(platform::LoadQStr(sIncludeOriginalHeadersKeyE), this);
    chkIncludeHeaders->setObjectName("chkIncludeHeaders");
    chkIncludeMessage = new QCheckBox(platform::LoadQStr(sIncludeOriginalMessageKeyM), this);
    chkIncludeMessage->setObjectName("chkIncludeMessage");
    auto* checks = new QVBoxLayout;
    checks->setSpacing(2);
    checks->addWidget(chkAppendSubject);
    checks->addWidget(chkIncludeHeaders);
    checks->addWidget(chkIncludeMessage);

    btnOK = new QPushButton(platform::LoadQStr(sOK), this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton(platform::LoadQStr(sCancel), this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton(platform::LoadQStr(sHelpKeyH), this);
    btnHelp->setObjectName("btnHelp");
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(checks);
    buttons->addStretch(1);
    buttons->addWidget(btnOK, 0, Qt::AlignBottom);
    buttons->addWidget(btnCancel, 0, Qt::AlignBottom);
    buttons->addWidget(btnHelp, 0, Qt::AlignBottom);

    auto* frame = new QVBoxLayout(this);
    frame->addLayout(grid, 1);
    frame->addLayout(buttons);
    setFixedSize(489, 321);

    // OK is not tied to accept() directly, because btnOKClick() must be able to keep the dialog
    // open.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

// A new template starts with blank fields, and the path passed in is not used. For an existing one
// the file is read into template_ and copied from there to the widgets.
void TfrmAddEditComplaintsFile::Init() {
    const QString what = platform::LoadQStr(sComplaintMessage);
    if (!editMode_) {
        setWindowTitle(platform::LoadQStr(sAddN).arg(what));
        return;
    }
    setWindowTitle(platform::LoadQStr(sEditN).arg(what));
    // LoadFromFile() takes no argument, so the path has to be in the object first.
    template_.FileName = fileName_;
    template_.LoadFromFile();
    edtDescription->setText(platform::StoredTextToQString(template_.Description));
    edtSubject->setText(platform::StoredTextToQString(template_.Subject));
    edtFrom->setText(platform::StoredTextToQString(template_.From));
    edtCc->setText(platform::StoredTextToQString(template_.Cc));
    chkAppendSubject->setChecked(template_.AppendSubject);
    chkIncludeHeaders->setChecked(template_.IncludeHeaders);
    chkIncludeMessage->setChecked(template_.IncludeMessage);
    // The message text has its own conversion, and SaveFile() goes the other way with
    // MemoTextToStored(); change the two together.
    mmMessageText->setPlainText(StoredToMemoText(template_.MessageText));
}

// Stops at the first empty required field, from top to bottom, and passes that field to the
// warning. From and Cc may stay empty.
bool TfrmAddEditComplaintsFile::CheckData() {
    // Blanks count as text: only a field without any character is empty.
    if (edtDescription->text().isEmpty()) {
        ShowWarning(edtDescription, platform::LoadStr(sComplaintDescriptionEmpty));
        return false;
    }
    if (edtSubject->text().isEmpty()) {
        ShowWarning(edtSubject, platform::LoadStr(sComplaintSubjectEmpty));
        return false;
    }
    if (mmMessageText->toPlainText().isEmpty()) {
        ShowWarning(mmMessageText, platform::LoadStr(sComplaintMessageTextEmpty));
        return false;
    }
    return true;
}

// Copies the widgets into template_ before writing it. When editing, FileName still holds the path
// set by Init(), so a second try after a failure goes to the same file.
bool TfrmAddEditComplaintsFile::SaveFile() {
    template_.Description = FromQString(edtDescription->text());
    template_.Subject = FromQString(edtSubject->text());
    template_.From = FromQString(edtFrom->text());
    template_.Cc = FromQString(edtCc->text());
    template_.MessageText = MemoTextToStored(mmMessageText->toPlainText());
    template_.AppendSubject = chkAppendSubject->isChecked();
    template_.IncludeHeaders = chkIncludeHeaders->isChecked();
    template_.IncludeMessage = chkIncludeMessage->isChecked();
    // A new template gets its path from the save; a failed one keeps none.
    if (!template_.SaveToFile()) {
        // A new template's file is made empty before it is written: one that
        // stayed empty would be listed as a template without any text.
        if (!editMode_ && !template_.FileName.empty()) {
            // A file that already holds some bytes is not deleted here.
            if (platform::FileSize(template_.FileName) == 0) platform::DeleteFile(template_.FileName);
            // With the name cleared, the next press of OK starts again as a new template without a
            // path.
            template_.FileName.clear();
        }
        return false;
    }
    fileName_ = template_.FileName;
    return true;
}

void TfrmAddEditComplaintsFile::btnOKClick() {
    if (!CheckData()) return;
    if (!SaveFile()) {
        ShowWarning(edtDescription, platform::LoadStr(sComplaintsFileNotSaved));
        return;
    }
    accept();
}

}  // namespace filterui

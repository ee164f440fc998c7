/*
 * Edits one web-page entry, a name, a URL and a comment, on the same base dialog and record as
 * other program entries. The URL takes the record's Path, so the base's duplicate test and storing
 * serve it unchanged. Record fills the fields when editing and is changed only after OK has passed
 * its checks.
 */
#include "config/AddEditWebpageForm.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "platform/Shell.h"

using records::ProgramTypeWebpage;

namespace config {

namespace {
constexpr int HelpContextWebpage = 1020;
}

TfrmAddEditWebpage::TfrmAddEditWebpage(QWidget* owner, int32_t id, bool editMode)
    : TProgramEntryDialog(owner, ProgramTypeWebpage, id, editMode, HelpContextWebpage) {
    setObjectName("frmAddEditWebpage");
    SetCaption(sWebpageEntryKind);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    form->addRow(platform::LoadQStr(sName), edtName);
    edtURL = new QLineEdit(this);
    edtURL->setObjectName("edtURL");
    edtURL->setMinimumWidth(360);
    form->addRow(platform::LoadQStr(sURL), edtURL);
    mmComment = new QPlainTextEdit(this);
    mmComment->setObjectName("mmComment");
    mmComment->setFixedHeight(80);
    form->addRow(platform::LoadQStr(sComments), mmComment);
    layout->addLayout(form);
    AddButtonRow(sTest);

    SetByteLimit(edtName, 259);
    SetByteLimit(edtURL, 259);
    if (EditMode) {
        edtName->setText(platform::StoredTextToQString(Record.Name));
        edtURL->setText(platform::StoredTextToQString(Record.Path));
    } else {
        edtURL->setText("http://");
    }
    SetUpComment(mmComment);
    edtURL->setFocus();

    OnLeave(edtURL, [this] { edtURLExit(); });
}

// The name follows the URL once, while it is still empty; a later change of the URL leaves it
// alone.
void TfrmAddEditWebpage::edtURLExit() {
    if (TrimEdit(edtName).empty()) edtName->setText(edtURL->text());
}

void TfrmAddEditWebpage::btnTestClick() {
    const std::string url = TrimEdit(edtURL);
    if (url.empty()) {
        ShowInformation(edtURL, platform::LoadStr(sPleaseEnterAURLFirst));
        return;
    }
    // Opens the trimmed text from the edit, so a URL can be tried before it is stored.
    platform::OpenTypedWebPage(url);
}

void TfrmAddEditWebpage::btnOKClick() {
    const std::string name = TrimEdit(edtName);
    if (name.empty()) {
        FailCheck(edtName, platform::LoadStr(sWebpageNameCanTBeEmpty));
        return;
    }
    if (NameTaken(name)) {
        FailCheck(edtName, platform::FmtLoadStr(sWebpageNameSAlreadyExistPlease, {name}));
        return;
    }
    const std::string url = TrimEdit(edtURL);
    if (url.empty()) {
        FailCheck(edtURL, platform::LoadStr(sURLCanTBeEmpty));
        return;
    }
    // The URL is compared in its trimmed form, with no other rewriting here, because that is the
    // text stored below.
    if (PathTaken(url)) {
        FailCheck(edtURL, platform::FmtLoadStr(sURLSAlreadyExistPleaseEnter, {url}));
        return;
    }
    Record.Name = name;
    Record.Path = url;
    // A web page has no parameters, start folder or run mode. Resetting them keeps an edited entry
    // from carrying old values along in the shared record.
    Record.Parameters.clear();
    Record.StartFolder.clear();
    Record.RunMode = 0;
    Record.Comment = CommentText(mmComment);
    StoreAndClose();
}

}  // namespace config

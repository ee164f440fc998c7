/*
 * Builds the password prompt and lets it end as accepted only when TProgramPassword verifies the
 * typed text. OK leads to btnOKClick, which calls accept after CheckPassword has returned true; on
 * a refusal the dialog stays open for another try. Cancel goes straight to reject.
 */
#include "app/LoginForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppTexts.h"
#include "app/ProgramPassword.h"
#include "platform/Hooks.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/Global.h"

using records::AppInfo;

namespace app {

TfrmLogin* frmLogin = nullptr;

TfrmLogin::TfrmLogin(QWidget* owner) : QDialog(owner) {
    setObjectName("frmLogin");
    // The dialog is the parent of each control and deletes it, so the plain pointers need no
    // clean-up.
    lblPrompt = new QLabel(platform::LoadQStr(sLoginPrompt), this);
    lblPrompt->setObjectName("lblPrompt");
    lblPrompt->setWordWrap(true);
    lblPasswordTitle = new QLabel(platform::LoadQStr(sPasswordTitle), this);
    lblPasswordTitle->setObjectName("lblPasswordTitle");
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    lblPasswordTitle->setBuddy(edtPassword);
    btnOK = new QPushButton(platform::LoadQStr(sOK), this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton(platform::LoadQStr(sCancel), this);
    btnCancel->setObjectName("btnCancel");

    auto* edits = new QHBoxLayout;
    edits->addWidget(lblPasswordTitle);
    edits->addWidget(edtPassword, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addLayout(edits);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmLogin::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    Init();
    resize(276, 111);
    // The fixed size grows where fonts or texts need more room: a hint of 300 by 100 gives 300 by
    // 111.
    setFixedSize(sizeHint().expandedTo(QSize(276, 111)));
    edtPassword->setFocus();
}

void TfrmLogin::Init() {
    setWindowTitle(platform::StoredTextToQString(AppInfo.ProductName));
    // The edit itself keeps the text to this length, so longer input never reaches Verify.
    edtPassword->setMaxLength(TProgramPassword::MaxLength);
}

bool TfrmLogin::CheckPassword() {
    // The text is passed on as UTF-8, which matters for passwords with characters beyond ASCII.
    if (TProgramPassword().Verify(edtPassword->text().toStdString())) return true;
    // The refused text is selected, so the password typed next replaces it.
    edtPassword->setFocus();
    edtPassword->selectAll();
    platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                    platform::LoadStr(sInvalidPassword));
    return false;
}

void TfrmLogin::btnOKClick() {
    if (CheckPassword()) accept();
}

}  // namespace app

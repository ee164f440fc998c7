/*
 * Builds the password dialog as two stacked pages and leads the user through them. Init picks the
 * first page by whether a password is set. OK runs CheckInput for the page on show, then either
 * turns from the old password to the new one or saves and accepts. No separate step counter
 * exists: the current page is the state, and OnOldPasswordPage reads it.
 */
#include "app/PasswordForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "records/widgets/Help.h"
#include "app/AppTexts.h"
#include "app/ProgramPassword.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "records/Global.h"

using records::AppInfo;

using records::widgets::ShowHelpContext;

namespace app {

namespace {
QLineEdit* PasswordEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    // The same limit holds for all three edits, so an old password can be typed at the full length
    // allowed for a new one.
    edit->setMaxLength(TProgramPassword::MaxLength);
    return edit;
}

QLabel* Label(const QString& text, QWidget* parent, const char* name, bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(wrap);
    return label;
}

// A refused field takes the focus back with its text selected, so the text
// typed next replaces it.
void Retype(QLineEdit* edit) {
    edit->setFocus();
    edit->selectAll();
}

void Warn(int id) {
    platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName, platform::LoadStr(id));
}
}  // namespace

TfrmPassword::TfrmPassword(QWidget* owner) : QDialog(owner) {
    setObjectName("frmPassword");
    setWindowTitle(platform::LoadQStr(sPasswordCaption));
    pgctrWizard = new QStackedWidget(this);
    pgctrWizard->setObjectName("pgctrWizard");

    // Both pages are made without a parent; adding them to the stack below gives them their owner.
    tbshtOldPassword = new QWidget;
    tbshtOldPassword->setObjectName("tbshtOldPassword");
    lblOldPasswordPrompt = Label(platform::LoadQStr(sOldPasswordPrompt),
                                 tbshtOldPassword, "lblOldPasswordPrompt", true);
    lblOldPasswordTitle = Label(platform::LoadQStr(sOldPasswordTitle), tbshtOldPassword, "lblOldPasswordTitle");
    edtOldPassword = PasswordEdit(tbshtOldPassword, "edtOldPassword");
    lblOldPasswordTitle->setBuddy(edtOldPassword);
    auto* oldLayout = new QGridLayout(tbshtOldPassword);
    oldLayout->addWidget(lblOldPasswordPrompt, 0, 0, 1, 2);
    oldLayout->addWidget(lblOldPasswordTitle, 1, 0);
    oldLayout->addWidget(edtOldPassword, 1, 1);
    // The empty last row takes the spare height and keeps the fields together at the top.
    oldLayout->setRowStretch(2, 1);

    tbshtNewPassword = new QWidget;
    tbshtNewPassword->setObjectName("tbshtNewPassword");
    lblNewPasswordPrompt = Label(platform::LoadQStr(sNewPasswordPrompt),
                                 tbshtNewPassword, "lblNewPasswordPrompt", true);
    lblNewPasswordTitle = Label(platform::LoadQStr(sNewPasswordTitle), tbshtNewPassword, "lblNewPasswordTitle");
    edtNewPassword = PasswordEdit(tbshtNewPassword, "edtNewPassword");
    lblNewPasswordTitle->setBuddy(edtNewPassword);
    lblReEnterPasswordTitle = Label(platform::LoadQStr(sReEnterPasswordTitle), tbshtNewPassword, "lblReEnterPasswordTitle");
    edtReEnterPassword = PasswordEdit(tbshtNewPassword, "edtReEnterPassword");
    lblReEnterPasswordTitle->setBuddy(edtReEnterPassword);
    auto* newLayout = new QGridLayout(tbshtNewPassword);
    newLayout->addWidget(lblNewPasswordPrompt, 0, 0, 1, 2);
    newLayout->addWidget(lblNewPasswordTitle, 1, 0);
    newLayout->addWidget(edtNewPassword, 1, 1);
    newLayout->addWidget(lblReEnterPasswordTitle, 2, 0);
    newLayout->addWidget(edtReEnterPassword, 2, 1);
    newLayout->setRowStretch(3, 1);

    pgctrWizard->addWidget(tbshtOldPassword);
    pgctrWizard->addWidget(tbshtNewPassword);

    btbtnOK = new QPushButton(platform::LoadQStr(sOK), this);
    btbtnOK->setObjectName("btbtnOK");
    // Enter in a password field presses OK.
    btbtnOK->setDefault(true);
    btbtnCancel = new QPushButton(platform::LoadQStr(sCancel), this);
    btbtnCancel->setObjectName("btbtnCancel");
    btnHelp = new QPushButton(platform::LoadQStr(sHelp), this);
    btnHelp->setObjectName("btnHelp");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btbtnOK);
    buttons->addWidget(btbtnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgctrWizard, 1);
    layout->addLayout(buttons);

    connect(btbtnOK, &QPushButton::clicked, this, &TfrmPassword::btbtnOKClick);
    connect(btbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    // Runs after both pages are in the stack, because setCurrentWidget can only select a page that
    // is already there.
    Init();
    resize(337, 151);
    // Fixed at the larger of hint and minimum in each direction: a hint of 360 x 140 gives 360 x
    // 151. The stack's hint covers both pages, so turning the page needs no new size.
    setFixedSize(sizeHint().expandedTo(QSize(337, 151)));
}

void TfrmPassword::Init() {
    if (TProgramPassword().IsSet()) {
        pgctrWizard->setCurrentWidget(tbshtOldPassword);
        edtOldPassword->setFocus();
    } else {
        pgctrWizard->setCurrentWidget(tbshtNewPassword);
        edtNewPassword->setFocus();
    }
}

bool TfrmPassword::OnOldPasswordPage() const { return pgctrWizard->currentWidget() == tbshtOldPassword; }

// Shows the warning itself, so a caller only has to stop on false.
bool TfrmPassword::CheckInput() {
    if (OnOldPasswordPage()) {
        if (TProgramPassword().Verify(edtOldPassword->text().toStdString())) return true;
        // The field is made ready before the message, so the user can type again as soon as the
        // message is gone.
        Retype(edtOldPassword);
        Warn(sInvalidPassword);
        return false;
    }
    // Byte for byte: a locale-aware comparison may call different texts equal.
    if (edtNewPassword->text().toUtf8() == edtReEnterPassword->text().toUtf8()) return true;
    // Only the first edit is selected; the second keeps its text, so a slip in the first can be
    // mended by retyping that one alone. Two empty edits are equal and never get here.
    Retype(edtNewPassword);
    Warn(sPasswordsDiffer);
    return false;
}

// Takes the first edit without comparing it to the second, so CheckInput must have passed on this
// page before.
bool TfrmPassword::SavePassword() { return TProgramPassword().SetPassword(edtNewPassword->text().toStdString()); }

// With a password set, the first OK verifies it and turns the page, and the second compares the
// new edits and saves. Without one, the first OK already saves.
void TfrmPassword::btbtnOKClick() {
    if (!CheckInput()) return;
    if (OnOldPasswordPage()) {
        pgctrWizard->setCurrentWidget(tbshtNewPassword);
        edtNewPassword->setFocus();
        // Without this return the same click would go on to save the new password field before the
        // user has typed in it.
        return;
    }
    // The dialog stays open on a password that could not be stored (the
    // user was told).
    if (!SavePassword()) return;
    accept();
}

}  // namespace app

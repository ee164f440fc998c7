#include "app/QtUiHooks.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "app/MainForm.h"
#include "checking/MainWindowServices.h"
#include "app/SessionEnd.h"
#include "platform/Locks.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "platform/Sound.h"
#include "records/DataFile.h"
#include "records/Global.h"

namespace app {

namespace {
// Widgets live on the main thread only: the program installs these hooks
// behind checking::TMainThreadUiHooks, which brings every call there.
void AssertMainThread() {
    Q_ASSERT_X(platform::IsMainThread(), "TQtUiHooks", "a UI hook ran off the main thread");
}

QWidget* Owner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (frmMain && frmMain->isVisible()) return frmMain;
    return nullptr;
}

QMessageBox::Icon Icon(platform::TMessageKind kind) {
    switch (kind) {
        case platform::TMessageKind::Error: return QMessageBox::Critical;
        case platform::TMessageKind::Warning: return QMessageBox::Warning;
        case platform::TMessageKind::Information: return QMessageBox::Information;
        case platform::TMessageKind::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

struct TButton {
    QMessageBox::StandardButton button;
    platform::TBoxAnswer answer;
};

std::vector<TButton> Buttons(platform::TBoxButtons buttons) {
    using B = QMessageBox;
    using A = platform::TBoxAnswer;
    switch (buttons) {
        case platform::TBoxButtons::Ok: return {{B::Ok, A::Ok}};
        case platform::TBoxButtons::OkCancel: return {{B::Ok, A::Ok}, {B::Cancel, A::Cancel}};
        case platform::TBoxButtons::YesNo: return {{B::Yes, A::Yes}, {B::No, A::No}};
        case platform::TBoxButtons::YesNoCancel: return {{B::Yes, A::Yes}, {B::No, A::No}, {B::Cancel, A::Cancel}};
        case platform::TBoxButtons::RetryCancel: return {{B::Retry, A::Retry}, {B::Cancel, A::Cancel}};
        case platform::TBoxButtons::AbortRetryIgnore:
            return {{B::Abort, A::Abort}, {B::Retry, A::Retry}, {B::Ignore, A::Ignore}};
    }
    return {{B::Ok, A::Ok}};
}

QString NameWithExtension(QString name, const platform::TFileChoice& choice) {
    if (!name.isEmpty() && !choice.defaultExtension.empty() && QFileInfo(name).suffix().isEmpty())
        name += "." + platform::StoredTextToQString(choice.defaultExtension);
    return name;
}

QString StartPath(const platform::TFileChoice& choice) {
    QString folder = platform::StoredTextToQString(choice.initialFolder);
    if (choice.initialName.empty()) return folder;
    return folder.isEmpty() ? platform::StoredTextToQString(choice.initialName)
                            : folder + "/" + platform::StoredTextToQString(choice.initialName);
}
}  // namespace

void TQtUiHooks::StopAllChecks() {
    AssertMainThread();
    if (auto* limits = frmMain ? checking::CheckLimitServices() : nullptr) limits->StopAllChecks();
}

void TQtUiHooks::ShowMessage(platform::TMessageKind kind, const std::string& caption, const std::string& text) {
    AssertMainThread();
    AskMessage(kind, caption, text, platform::TBoxButtons::Ok, 0);
}

bool TQtUiHooks::Confirm(const std::string& caption, const std::string& text) {
    AssertMainThread();
    return AskMessage(platform::TMessageKind::Question, caption, text, platform::TBoxButtons::YesNo, 0) ==
           platform::TBoxAnswer::Yes;
}

platform::TBoxAnswer TQtUiHooks::AskMessage(platform::TMessageKind kind, const std::string& caption,
                                            const std::string& text, platform::TBoxButtons buttons,
                                            int defaultButton) {
    AssertMainThread();
    // A box's event loop under a lock would hold every worker that waits
    // for it (and a shut-down that waits for the workers) until the user
    // answers: a notice waits for the event loop, a question (which cannot
    // wait) is answered as no one were there, and the text is kept on the
    // standard error.
    if (platform::AnyLockHeld()) {
        if (buttons == platform::TBoxButtons::Ok) {
            records::ShowWhenUnlocked([kind, caption, text] { platform::UiHooks().ShowMessage(kind, caption, text); });
            return platform::TBoxAnswer::Ok;
        }
        return platform::TUiHooks::AskMessage(kind, caption, text, buttons, defaultButton);
    }
    if (SessionEnded()) {
        // The session is ending: a box would hold the end of the program
        // until nobody answers it. The text goes to the standard error.
        return platform::TUiHooks::AskMessage(kind, caption, text, buttons, defaultButton);
    }
    if (kind == platform::TMessageKind::Error && !records::FatalErrorText().empty() && text != records::FatalErrorText()) {
        // The fatal error's box told the cause and the program ends: what
        // else fails on the way out (the same folder's other files) goes to
        // the standard error, not into a box of its own.
        return platform::TUiHooks::AskMessage(kind, caption, text, buttons, defaultButton);
    }
    // An error box's text goes to the standard error too: a session's
    // journal (or whoever started the program) keeps why it ended; so does
    // a warning's (what the start repaired, say).
    if (kind == platform::TMessageKind::Error) std::fprintf(stderr, "[error box] %s: %s\n", caption.c_str(), text.c_str());
    if (kind == platform::TMessageKind::Warning)
        std::fprintf(stderr, "[warning box] %s: %s\n", caption.c_str(), text.c_str());
    QMessageBox box(Icon(kind), platform::StoredTextToQString(caption), platform::StoredTextToQString(text),
                    QMessageBox::NoButton, Owner());
    const auto list = Buttons(buttons);
    for (size_t i = 0; i < list.size(); ++i) {
        QPushButton* button = box.addButton(list[i].button);
        if (static_cast<int>(i) == defaultButton) box.setDefaultButton(button);
    }
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& entry : list)
        if (entry.button == pressed) return entry.answer;
    return list.size() == 1 ? list[0].answer : platform::TBoxAnswer::Cancel;
}

std::string TQtUiHooks::ChooseOpenFile(const platform::TFileChoice& choice) {
    AssertMainThread();
    return QFileDialog::getOpenFileName(Owner(), platform::StoredTextToQString(choice.caption), StartPath(choice),
                                        platform::StoredTextToQString(choice.filter))
        .toStdString();
}

std::string TQtUiHooks::ChooseSaveFile(const platform::TFileChoice& choice) {
    AssertMainThread();
    QString name = QFileDialog::getSaveFileName(Owner(), platform::StoredTextToQString(choice.caption),
                                                StartPath(choice), platform::StoredTextToQString(choice.filter));
    return NameWithExtension(name, choice).toStdString();
}

std::string TQtUiHooks::ChooseFolder(const platform::TFileChoice& choice) {
    AssertMainThread();
    return QFileDialog::getExistingDirectory(Owner(), platform::StoredTextToQString(choice.caption),
                                             platform::StoredTextToQString(choice.initialFolder))
        .toStdString();
}

void TQtUiHooks::CloseMainWindow() {
    AssertMainThread();
    if (frmMain) frmMain->ForceClose();
}

void TQtUiHooks::SetBusyCursor(bool on) {
    AssertMainThread();
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool TQtDesktopHooks::PlaySounds(const std::vector<std::string>& files) { return platform::PlaySounds(files); }

bool TQtDesktopHooks::StartProgram(const std::string& program) { return platform::StartProgram(program); }

bool TQtDesktopHooks::OpenWebPage(const std::string& url) { return platform::OpenWebPage(url); }

}  // namespace app

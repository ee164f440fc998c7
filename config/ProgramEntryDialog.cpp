/*
 * The shared frame of a dialog that adds or edits one record of the programs file. In edit mode
 * the constructor loads Record, and exec refuses to open if that read failed. The helpers set the
 * caption, fill the comment memo and append the button row, which needs a layout already installed
 * on the dialog. NameTaken and PathTaken check a candidate against the file, and StoreAndClose
 * writes Record as it stands, so the input must be copied into it first.
 */
#include "config/ProgramEntryDialog.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "config/ConfigTexts.h"
#include "config/ProgramEntries.h"
#include "config/UiSupport.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "records/widgets/Help.h"
#include "records/widgets/MemoText.h"

using records::TProgramsFile;

namespace config {

using records::widgets::LimitMemoBytes;
using records::widgets::MemoTextToStored;
using records::widgets::ShowHelpContext;
using records::widgets::StoredToMemoText;

namespace {

constexpr int CommentMaxBytes = 511;

// Runs a handler when the watched edit loses the focus within its window.
class TLeaveFilter : public QObject {
public:
    TLeaveFilter(QObject* parent, std::function<void()> left) : QObject(parent), left_(std::move(left)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Switching to another window or opening a popup such as the context menu also takes
            // the focus, but the user has not finished with the edit, so the handler is not run.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) left_();
        }
        // The event is passed on, so the edit still does its own focus-out work.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> left_;
};

}  // namespace

TProgramEntryDialog::TProgramEntryDialog(QWidget* owner, uint8_t type, int32_t id, bool editMode, int helpContext)
    : QDialog(owner), EditMode(editMode), entryId_(id), helpContext_(helpContext) {
    Record.Type = type;
    if (EditMode) {
        TProgramsFile programs;
        // A constructor cannot return a failure, so the outcome is kept for exec.
        loaded_ = programs.FindById(Record, id);
    }
}

int TProgramEntryDialog::exec() {
    if (!loaded_) {
        ReportRecordNotRead(records::GetProgramsFileName());
        // The event loop never starts on this path, so the result is set by hand to make result()
        // agree with the returned value.
        setResult(Rejected);
        return Rejected;
    }
    return QDialog::exec();
}

void TProgramEntryDialog::SetCaption(int entryKind) {
    setWindowTitle(platform::StoredTextToQString(
        platform::FmtLoadStr(EditMode ? sSProperties : sAddS, {platform::LoadStr(entryKind)})));
}

void TProgramEntryDialog::AddButtonRow(int testCaption) {
    auto* row = new QHBoxLayout;
    auto makeButton = [this, row](const char* name, int caption) {
        auto* button = new QPushButton(platform::LoadQStr(caption), this);
        button->setObjectName(name);
        // Push buttons in a QDialog are auto-default, so Enter would press Test or Cancel while it
        // has the focus. With this off, Enter in a line edit goes to OK, the one default button.
        button->setAutoDefault(false);
        row->addWidget(button);
        return button;
    };
    btnTest = makeButton("btnTest", testCaption);
    row->addStretch();
    btnOK = makeButton("btnOK", sOK);
    btnOK->setDefault(true);
    btnCancel = makeButton("btnCancel", sCancel);
    btnHelp = makeButton("btnHelp", sHelpCaption);
    layout()->addItem(row);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext_); });
}

void TProgramEntryDialog::OnLeave(QLineEdit* edit, std::function<void()> left) {
    // The filter is a child of the edit and is deleted with it. The handler must not outlive what
    // it captures.
    edit->installEventFilter(new TLeaveFilter(edit, std::move(left)));
}

void TProgramEntryDialog::SetUpComment(QPlainTextEdit* memo) {
    memo->setPlainText(StoredToMemoText(Record.Comment));
    LimitMemoBytes(memo, CommentMaxBytes, false);
    // Tab moves to the next control instead of putting a tab character into the comment.
    memo->setTabChangesFocus(true);
}

std::string TProgramEntryDialog::CommentText(const QPlainTextEdit* memo) const {
    return MemoTextToStored(memo->toPlainText());
}

bool TProgramEntryDialog::NameTaken(const std::string& name) {
    TProgramsFile programs;
    int32_t id = -1;
    // An entry does not clash with itself: when entry 5 is edited and its name is unchanged, the
    // search finds id 5 and the name is free, while a hit on id 7 means taken. When adding, any
    // hit counts.
    return programs.FindIdByName(Record.Type, name, id) && !(EditMode && id == entryId_);
}

bool TProgramEntryDialog::PathTaken(const std::string& path) {
    TProgramsFile programs;
    int32_t id = -1;
    return programs.FindIdByPath(Record.Type, path, id) && !(EditMode && id == entryId_);
}

void TProgramEntryDialog::StoreAndClose() {
    bool stored;
    {
        TProgramsFile programs;
        stored = EditMode ? programs.UpdateProgram(Record, entryId_) : programs.AddProgram(Record);
    }
    if (!stored) {
        // The dialog stays open with its input, so the user can try again or cancel.
        FailCheck(btnOK, ProgramsWriteFailedText());
        return;
    }
    // A new entry has its id only after the add succeeded; in edit mode entryId_ is already right.
    if (!EditMode) entryId_ = Record.Id;
    accept();
}

}  // namespace config

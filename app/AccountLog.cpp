#include "app/AccountLog.h"

#include <QApplication>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/MainForm.h"
#include "platform/QtText.h"

namespace app {

TAccountLog::TAccountLog(TfrmMain& window, int32_t id, const std::string& caption) {
    QTabWidget* pages = window.CheckStatus().Pages();
    LogPage = new QWidget(pages);
    LogPage->setObjectName(QString("tbshtLog%1").arg(id < 0 ? QString("AllAccounts") : QString::number(id)));
    LogPage->setProperty("Tag", id);
    auto* layout = new QVBoxLayout(LogPage);
    layout->setContentsMargins(0, 0, 0, 0);
    // A plain-text edit lays out only the lines it shows: a check writes
    // thousands of lines into panes nobody is looking at.
    LogEdit = new QPlainTextEdit(LogPage);
    LogEdit->setObjectName("LogEdit");
    LogEdit->setReadOnly(true);
    LogEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogEdit->setFont(QApplication::font("QAbstractItemView"));
    layout->addWidget(LogEdit);
    window.CheckStatus().AttachMenu(LogEdit);
    pages->addTab(LogPage, platform::StoredTextToQString(caption));
}

TAccountLog::~TAccountLog() {
    // Deleting the page takes it off the tab widget and frees the edit.
    delete LogPage;
}

}  // namespace app

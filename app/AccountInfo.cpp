#include "app/AccountInfo.h"

#include <algorithm>

#include <QApplication>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/MainForm.h"
#include "platform/QtText.h"
#include "records/AccountsFile.h"

using filtering::TInboxFile;

using records::TAccountRecord;

namespace app {

std::list<TAccountInfo*> OpenedInboxList;

TAccountInfo::TAccountInfo(TfrmMain& window, int32_t id, const std::string& caption) : window_(window) {
    InitLog(id, caption);
}

TAccountInfo::TAccountInfo(TfrmMain& window, const TAccountRecord& record) : window_(window) {
    InitLog(record.Id, record.AccountName);
}

TAccountInfo::~TAccountInfo() {
    CloseInboxFile();
    if (LogPage) {
        // Deleting the page takes it off the tab widget and frees the edit.
        delete LogPage;
        LogPage = nullptr;
        LogEdit = nullptr;
    }
}

void TAccountInfo::InitLog(int32_t id, const std::string& caption) {
    Id = id;
    HeldInboxFile.reset();
    TotalCount = {};
    UnreadCount = {};
    QTabWidget* pages = window_.CheckStatus().Pages();
    LogPage = new QWidget(pages);
    LogPage->setObjectName(QString("tbshtLog%1").arg(id < 0 ? QString("AllAccounts") : QString::number(id)));
    LogPage->setProperty("Tag", id);
    auto* layout = new QVBoxLayout(LogPage);
    layout->setContentsMargins(0, 0, 0, 0);
    LogEdit = new QTextEdit(LogPage);
    LogEdit->setObjectName("LogEdit");
    LogEdit->setReadOnly(true);
    LogEdit->setAcceptRichText(false);
    LogEdit->setLineWrapMode(QTextEdit::NoWrap);
    LogEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogEdit->setFont(QApplication::font("QAbstractItemView"));
    layout->addWidget(LogEdit);
    window_.CheckStatus().AttachMenu(LogEdit);
    pages->addTab(LogPage, platform::StoredTextToQString(caption));
}

TInboxFile* TAccountInfo::GetInboxFile() {
    if (HeldInboxFile) return HeldInboxFile.get();
    if (Id == -1) return nullptr;
    // One file closed per opening: a lowered limit shrinks the list no
    // further than that.
    if (OpenedInboxList.size() >= window_.GetMaxOpenedInboxFileCount() && !OpenedInboxList.empty()) {
        TAccountInfo* oldest = OpenedInboxList.front();
        oldest->SaveCounters();
        oldest->CloseInboxFile();
    }
    HeldInboxFile = std::make_unique<TInboxFile>(Id);
    OpenedInboxList.push_back(this);
    return HeldInboxFile.get();
}

void TAccountInfo::CloseInboxFile() {
    HeldInboxFile.reset();
    OpenedInboxList.remove(this);
}

void TAccountInfo::SaveCounters() {
    if (TInboxFile* inbox = GetInboxFile()) {
        // Counters that did not reach the header are counted again by the
        // next opener (the file is then not marked closed cleanly).
        if (!inbox->WriteCounters(TotalCount, UnreadCount)) inbox->Stream.Clear();
    }
}

}  // namespace app

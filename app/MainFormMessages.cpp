// The message list and the preview pane.
#include "app/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "app/models/MessagePreview.h"
#include "app/models/MessageTexts.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/Settings.h"
#include "app/AppTexts.h"

using app::models::ClickSortColumn;
using app::models::IsPictureColumn;
using app::models::kMessageColumns;
using app::models::MakeMessageRow;
using app::models::ReadMessageRows;
using app::models::TFolderViewModel;
using app::models::TMessageItemData;
using app::models::TMessageColumn;
using app::models::TMessageListModel;
using app::models::TMessageRowsRead;
namespace folders = app::models::folders;
namespace messagetexts = app::models::messagetexts;
namespace preview = app::models::preview;

using filtering::MessageStatusInbox;
using filtering::ReadHeaderAndParts;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::ReportUnableToWrite;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TBusyCursorScope;
using records::TSettings;

using namespace folders;

namespace app {

namespace {
// Runs a function for the events of the objects it watches.
const char* const kEventHookName = "frmMainEventHook";

class TEventHook : public QObject {
public:
    TEventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> handler)
        : QObject(parent), handler_(std::move(handler)) {
        setObjectName(kEventHookName);
    }
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> handler_;
};


}  // namespace

void TfrmMain::DetachHandlers() {
    for (QObject* hook : findChildren<QObject*>(kEventHookName)) delete hook;
    for (QObject* child : findChildren<QObject*>()) {
        child->removeEventFilter(this);
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

// ---------------------------------------------------------------------------
// The views' controls

void TfrmMain::CreateViews() {
    // Message list.
    MessageListModel = new TMessageViewModel(this);
    MessageListModel->setObjectName("MessageListModel");
    lvwMessageView->setModel(MessageListModel);
    lvwMessageView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwMessageView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwMessageView->setUniformRowHeights(true);
    lvwMessageView->setAllColumnsShowFocus(true);
    lvwMessageView->setIconSize(QSize(16, 16));
    lvwMessageView->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = lvwMessageView->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setMinimumSectionSize(18);
    for (int n = 0; n < TMessageListModel::ColumnCount; ++n) {
        header->resizeSection(n, kMessageColumns[static_cast<size_t>(n)].width);
        if (IsPictureColumn(n)) header->setSectionResizeMode(n, QHeaderView::Fixed);
    }
    connect(header, &QHeaderView::sectionClicked, this, &TfrmMain::lvwMessageViewColumnClick);
    connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
        // The subject column keeps at least its designed width.
        const int designed = kMessageColumns[TMessageListModel::colSubject].width;
        if (section == TMessageListModel::colSubject && size < designed) header->resizeSection(section, designed);
    });
    connect(lvwMessageView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::lvwMessageViewSelectItem);
    connect(lvwMessageView, &QWidget::customContextMenuRequested, this, &TfrmMain::lvwMessageViewContextPopup);
    lvwMessageView->viewport()->installEventFilter(new TEventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press where no row lies: the preview follows once the view has
            // cleared its selection.
            auto* press = static_cast<QMouseEvent*>(event);
            if (!lvwMessageView->indexAt(press->position().toPoint()).isValid())
                QTimer::singleShot(0, this, [this] { preview_->Update(); });
        }
        return false;
    }));

    // Folder view.
    FolderViewModel = new TFolderViewModel(this);
    FolderViewModel->setObjectName("FolderViewModel");
    lvwAccountFolderView->setModel(FolderViewModel);
    lvwAccountFolderView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwAccountFolderView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwAccountFolderView->setAllColumnsShowFocus(true);
    lvwAccountFolderView->header()->setSectionsClickable(false);
    lvwAccountFolderView->header()->setStretchLastSection(false);
    lvwAccountFolderView->header()->resizeSection(0, 185);
    lvwAccountFolderView->header()->resizeSection(1, 98);
    lvwAccountFolderView->header()->resizeSection(2, 98);

    // Tree.
    tvwAccountView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvwAccountView->setIndentation(19);
    tvwAccountView->setContextMenuPolicy(Qt::CustomContextMenu);
    pmnuAccountView = new QMenu(this);
    pmnuAccountView->setObjectName("pmnuAccountView");
    pmnuMessageView = new QMenu(this);
    pmnuMessageView->setObjectName("pmnuMessageView");
    connect(tvwAccountView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmMain::tvwAccountViewChange);
    connect(tvwAccountView, &QWidget::customContextMenuRequested, this, &TfrmMain::tvwAccountViewContextPopup);
    // A model reset (the tree built again) gives the view a new selection model.
    connect(AccountTreeModel, &QAbstractItemModel::modelReset, this, [this] {
        connect(tvwAccountView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &TfrmMain::tvwAccountViewChange, Qt::UniqueConnection);
    });

    // Preview: plain texts only, caption labels placed by their widths.
    pnlMessageTitle->setFixedHeight(37);
    pnlMessageTitle->setAutoFillBackground(true);
    for (QLabel* label : {lblFromTitle, lblFrom, lblToTitle, lblTo, lblCcTitle, lblCc, lblSubjectTitle, lblSubject}) {
        label->setTextFormat(Qt::PlainText);
        label->setAutoFillBackground(true);
        label->installEventFilter(new TEventHook(label, [this](QObject*, QEvent* event) {
            if (event->type() == QEvent::MouseButtonPress) pnlMessageTitleClick();
            return false;
        }));
    }
    pnlMessageTitle->installEventFilter(new TEventHook(pnlMessageTitle, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) pnlMessageTitleClick();
        if (event->type() == QEvent::Resize && preview_) preview_->PlaceCaptionLabels();
        return false;
    }));
    rchedtMessagePreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rchedtMessagePreview->setContextMenuPolicy(Qt::CustomContextMenu);
    rchedtMessagePreview->installEventFilter(new TEventHook(rchedtMessagePreview, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::FocusIn) rchedtMessagePreviewEnter();
        if (event->type() == QEvent::FocusOut) rchedtMessagePreviewExit();
        return false;
    }));
    pmnuMessagePreview = new QMenu(this);
    pmnuMessagePreview->setObjectName("pmnuMessagePreview");
    pmnuMessagePreviewShowMessageDetails->setText(platform::LoadQStr(sDetails));
    pmnuMessagePreviewShowMessageDetails->setCheckable(true);
    pmnuMessagePreview->addAction(pmnuMessagePreviewShowMessageDetails);
    pmnuMessagePreviewShowNextContentType = pmnuMessagePreview->addAction(platform::LoadQStr(sShowNextContentType));
    pmnuMessagePreviewShowNextContentType->setObjectName("pmnuMessagePreviewShowNextContentType");
    pmnuMessagePreviewHTMLShowAsFormattedMessageText =
        pmnuMessagePreview->addAction(platform::LoadQStr(sHTMLMessageShowsAsPlainText));
    pmnuMessagePreviewHTMLShowAsFormattedMessageText->setObjectName("pmnuMessagePreviewHTMLShowAsFormattedMessageText");
    pmnuMessagePreviewHTMLShowAsFormattedMessageText->setCheckable(true);
    pmnuMessagePreview->addSeparator();
    // The edit actions are shared with the log pop-up; they act on the
    // preview while it has the focus.
    pmnuMessagePreview->addAction(actnEditCopy);
    pmnuMessagePreview->addAction(actnEditSelectAll);
    connect(pmnuMessagePreview, &QMenu::aboutToShow, this, &TfrmMain::pmnuMessagePreviewPopup);
    connect(pmnuMessagePreviewShowMessageDetails, &QAction::triggered, this,
            &TfrmMain::pmnuMessagePreviewShowMessageDetailsClick);
    connect(pmnuMessagePreviewHTMLShowAsFormattedMessageText, &QAction::triggered, this,
            &TfrmMain::pmnuMessagePreviewHTMLShowAsFormattedMessageTextClick);
    connect(pmnuMessagePreviewShowNextContentType, &QAction::triggered, this,
            &TfrmMain::pmnuMessagePreviewShowNextContentTypeClick);
    connect(rchedtMessagePreview, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        pmnuMessagePreview->popup(rchedtMessagePreview->viewport()->mapToGlobal(point));
    });

    // View > Message Preview > HTML as plain text; View > Sort by.
    mnuViewPreviewHTMLShowAsFormattedMessageText =
        mnuViewPreview->addAction(platform::LoadQStr(sHTMLMessageShowsAsPlainText));
    mnuViewPreviewHTMLShowAsFormattedMessageText->setObjectName("mnuViewPreviewHTMLShowAsFormattedMessageText");
    mnuViewPreviewHTMLShowAsFormattedMessageText->setCheckable(true);
    mnuViewPreviewHTMLShowAsFormattedMessageText->setChecked(TSettings().GetHTMLShowAsFormattedMessageText());
    connect(mnuViewPreviewHTMLShowAsFormattedMessageText, &QAction::triggered, this,
            &TfrmMain::mnuViewPreviewHTMLShowAsFormattedMessageTextClick);
    mnuViewSortBy = new QMenu(platform::LoadQStr(sSortBy), mnuView);
    mnuViewSortBy->setObjectName("mnuViewSortBy");
    mnuView->insertMenu(mnuViewRefresh, mnuViewSortBy);
    auto* columns = new QActionGroup(this);
    for (int n = 0; n < TMessageListModel::ColumnCount; ++n) {
        const TMessageColumn& column = kMessageColumns[static_cast<size_t>(n)];
        QAction* item = mnuViewSortBy->addAction(platform::LoadQStr(column.sortCaption));
        item->setObjectName(QStringLiteral("mnuViewSortBy") + QLatin1String(column.name));
        item->setCheckable(true);
        item->setData(n);
        columns->addAction(item);
        connect(item, &QAction::triggered, this, &TfrmMain::mnuViewSortByFriendClick);
        mnuViewSortByColumn[static_cast<size_t>(n)] = item;
    }
    mnuViewSortBy->addSeparator();
    auto* directions = new QActionGroup(this);
    mnuViewSortByAsc = mnuViewSortBy->addAction(platform::LoadQStr(sAsc));
    mnuViewSortByAsc->setObjectName("mnuViewSortByAsc");
    mnuViewSortByAsc->setData(0);
    mnuViewSortByDesc = mnuViewSortBy->addAction(platform::LoadQStr(sDesc));
    mnuViewSortByDesc->setObjectName("mnuViewSortByDesc");
    mnuViewSortByDesc->setData(1);
    for (QAction* item : {mnuViewSortByAsc, mnuViewSortByDesc}) {
        item->setCheckable(true);
        directions->addAction(item);
        connect(item, &QAction::triggered, this, &TfrmMain::mnuViewSortByAscClick);
    }
    connect(mnuViewSortBy, &QMenu::aboutToShow, this, &TfrmMain::mnuViewSortByClick);

    connect(tmrReaded, &QTimer::timeout, this, &TfrmMain::tmrReadedTimer);
}

// ---------------------------------------------------------------------------
// Filling

namespace {
// The recent threshold of a selection from the settings as they are now.
platform::TDateTime RecentSince(const TFolderSelection& selection, platform::TDateTime programStart,
                                platform::TDateTime roundStart) {
    TSettings settings;
    if (selection.statuses.test(MessageStatusInbox))
        return RecentThreshold(settings.GetShowInboxRecentMessagesType(), settings.GetShowInboxRecentLastDays(),
                               programStart, roundStart, platform::Now());
    return RecentThreshold(settings.GetShowKilledRecentMessagesType(), settings.GetShowKilledRecentLastDays(),
                           programStart, roundStart, platform::Now());
}
}  // namespace

void TfrmMain::ClearMessageList(bool keepRows) {
    // Held rows belong to the list that goes; a new fill reads their records.
    WorkerCallbacks.DropHeldRows();
    if (!keepRows) MessageListModel->Clear();
    // The next list's first row is shown afresh, whatever the preview held.
    preview_->Forget();
}

void TfrmMain::FillMessageList(int32_t accountId, const TFolderSelection& selection, bool wholeList) {
    std::unique_ptr<TBusyCursorScope> busy;
    if (wholeList) {
        busy = std::make_unique<TBusyCursorScope>();
        ClearMessageList(false);
        if (IsView(GetSelectedFolderKind())) ViewTotal = ViewUnread = 0;
    }
    TAccountInfo* info = AccountInfoOf(accountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox) return;
    TFolderSelection s = selection;
    if (s.recentTest) s.recentSince = RecentSince(s, StartTime, CheckManager ? CheckManager->RoundStart() : 0);
    TMessageRowsRead read;
    ReadMessageRows(*inbox, accountId, s, *MessageBuffer, read);
    if (IsView(GetSelectedFolderKind())) {
        ViewTotal += static_cast<int32_t>(read.rows.size());
        ViewUnread += read.unread;
    }
    MessageListModel->Append(std::move(read.rows));
    if (wholeList) SortMessageList();
}

void TfrmMain::FillMessageListAll(TAccountsFile& accounts, const TFolderSelection& selection) {
    TBusyCursorScope busy;
    ClearMessageList(false);
    if (IsView(GetSelectedFolderKind())) ViewTotal = ViewUnread = 0;
    std::vector<int32_t> ids;
    accounts.First();
    while (!accounts.Eof()) {
        TAccountRecord record;
        accounts.Read(record);
        if (record.Active) ids.push_back(record.Id);
        accounts.Next();
    }
    accounts.EndScan();
    for (int32_t id : ids) FillMessageList(id, selection, false);
    SortMessageList();
}

int TfrmMain::AddMessageItem(int32_t accountId, const TMessageRecord& record) {
    return MessageListModel->InsertSorted(MakeMessageRow(accountId, record));
}

void TfrmMain::SetItemImages(int row, uint16_t mark) {
    if (row < 0 || row >= MessageListModel->rowCount()) return;
    MessageListModel->ItemData(row).MarkWord = mark;
    MessageListModel->RowChanged(row);
}

void TfrmMain::SortMessageList() {
    MessageListModel->SetSortOrder(SortColumn, SortDirections[SortColumn]);
    MessageListModel->SetSenderMode(SenderDisplay);
    MessageListModel->Sort();
    lvwMessageView->header()->setSortIndicator(SortColumn,
                                               SortDirections[SortColumn] == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

std::vector<int> TfrmMain::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : lvwMessageView->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The selection's ranges of whole rows. The selection's rows one by one cost
// a look-up per row of a range: these two run at every change of the
// selection, also once for each of thousands of selected rows a run of kills
// takes out of the list, and read the ranges alone.
namespace {
template <typename Visit>
void VisitSelectedRowRanges(const QItemSelectionModel* selection, Visit visit) {
    const int lastColumn = selection->model()->columnCount() - 1;
    for (const QItemSelectionRange& range : selection->selection())
        if (range.isValid() && range.left() == 0 && range.right() == lastColumn) visit(range.top(), range.bottom());
}
}  // namespace

int TfrmMain::FirstSelectedRow() const {
    if (lvwMessageView->isHidden() || !lvwMessageView->selectionModel()->hasSelection()) return -1;
    int first = -1;
    VisitSelectedRowRanges(lvwMessageView->selectionModel(), [&first](int top, int) {
        if (first < 0 || top < first) first = top;
    });
    return first;
}

int TfrmMain::SelectedRowCountUpTo(int limit) const {
    std::vector<int> rows;
    VisitSelectedRowRanges(lvwMessageView->selectionModel(), [&rows, limit](int top, int bottom) {
        for (int row = top; row <= bottom && static_cast<int>(rows.size()) < limit; ++row)
            if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    });
    return static_cast<int>(rows.size());
}

bool TfrmMain::MessageListShown() const {
    const int kind = GetSelectedFolderKind();
    return kind >= fkInbox && kind <= fkKilledUnread && !lvwMessageView->isHidden();
}

// ---------------------------------------------------------------------------
// Sorting

void TfrmMain::lvwMessageViewColumnClick(int column) {
    ClickSortColumn(column, SortColumn, SortDirections);
    SortMessageList();
    TSettings settings;
    settings.SetMessageViewColToSort(static_cast<int8_t>(SortColumn));
    settings.SetMessageViewColSortDirection(SortColumn, static_cast<int8_t>(SortDirections[SortColumn]));
}

void TfrmMain::mnuViewSortByFriendClick() {
    auto* item = qobject_cast<QAction*>(sender());
    if (!item) return;
    const int column = item->data().toInt();
    if (column == SortColumn) return;
    SortColumn = static_cast<uint8_t>(column);
    TSettings().SetMessageViewColToSort(static_cast<int8_t>(SortColumn));
    SortMessageList();
}

void TfrmMain::mnuViewSortByAscClick() {
    auto* item = qobject_cast<QAction*>(sender());
    if (!item) return;
    const auto direction = static_cast<uint8_t>(item->data().toInt());
    if (SortDirections[SortColumn] == direction) return;
    SortDirections[SortColumn] = direction;
    TSettings().SetMessageViewColSortDirection(SortColumn, static_cast<int8_t>(direction));
    SortMessageList();
}

void TfrmMain::mnuViewSortByClick() {
    for (int n = 0; n < TMessageListModel::ColumnCount; ++n) mnuViewSortByColumn[static_cast<size_t>(n)]->setChecked(n == SortColumn);
    mnuViewSortByAsc->setChecked(SortDirections[SortColumn] != 1);
    mnuViewSortByDesc->setChecked(SortDirections[SortColumn] == 1);
}

// ---------------------------------------------------------------------------
// Selection

void TfrmMain::lvwMessageViewSelectItem() {
    if (SelectingRows) return;
    const int row = FirstSelectedRow();
    if (row < 0) {
        tmrReaded->stop();
        return;
    }
    // Rows taken out of a selection below its first row leave the preview
    // as it is: a run of kills through a large selection would lay the same
    // text out again for every row.
    const TMessageItemData& first = MessageListModel->Row(row).Data;
    if (preview_->Shows(first.AccountId, first.RecordPos))
        UpdateToolbar();
    else
        preview_->Update();
    const bool unread = MessageListModel->Row(row).Data.ReadFlag == 0;
    if (MarkReadOnView && isActiveWindow() && !isMinimized() && !tray_->Hidden() && unread)
        tmrReaded->start();
    else
        tmrReaded->stop();
}

void TfrmMain::lvwMessageViewContextPopup(const QPoint& point) {
    pmnuMessageView->popup(lvwMessageView->viewport()->mapToGlobal(point));
}

// ---------------------------------------------------------------------------
// Preview (TPreviewPane)

void TfrmMain::rchedtMessagePreviewEnter() { preview_->PaintCaption(true); }

void TfrmMain::rchedtMessagePreviewExit() { preview_->PaintCaption(false); }

void TfrmMain::pnlMessageTitleClick() {
    if (rchedtMessagePreview->isVisible()) rchedtMessagePreview->setFocus();
}

void TfrmMain::pmnuMessagePreviewPopup() {
    const int detailsState = pmnuMessagePreviewShowMessageDetails->data().toInt();
    pmnuMessagePreviewShowMessageDetails->setEnabled(detailsState != 2);
    pmnuMessagePreviewShowMessageDetails->setChecked(detailsState == 1);
    pmnuMessagePreviewShowNextContentType->setEnabled(detailsState == 0 &&
                                                      rchedtMessagePreview->property("Tag").toInt() > 1);
    QAction* html = pmnuMessagePreviewHTMLShowAsFormattedMessageText;
    const int htmlState = html->data().toInt();
    bool enabled = false;
    const int row = FirstSelectedRow();
    if (htmlState != 2 && row >= 0) {
        const TMessageItemData& data = MessageListModel->Row(row).Data;
        TAccountInfo* info = AccountInfoOf(data.AccountId);
        if (TInboxFile* inbox = info ? info->GetInboxFile() : nullptr) {
            TMessageRecord record;
            inbox->ReadAt(record, ReadHeaderAndParts, data.RecordPos);
            enabled = preview::HtmlItemApplies(record, detailsState == 1);
        }
    }
    html->setEnabled(enabled);
    html->setChecked(enabled && htmlState == 1);
}

void TfrmMain::pmnuMessagePreviewShowMessageDetailsClick() {
    const int row = FirstSelectedRow();
    if (row < 0) return;
    // A triggered checkable item has flipped its mark already.
    const TMessageItemData data = MessageListModel->Row(row).Data;
    preview_->Show(data.AccountId, data.RecordPos, pmnuMessagePreviewShowMessageDetails->isChecked(),
                       pmnuMessagePreviewHTMLShowAsFormattedMessageText->isChecked());
}

void TfrmMain::pmnuMessagePreviewHTMLShowAsFormattedMessageTextClick() {
    const int row = FirstSelectedRow();
    if (row < 0) return;
    const TMessageItemData data = MessageListModel->Row(row).Data;
    preview_->Show(data.AccountId, data.RecordPos, pmnuMessagePreviewShowMessageDetails->isChecked(),
                       pmnuMessagePreviewHTMLShowAsFormattedMessageText->isChecked());
}

void TfrmMain::pmnuMessagePreviewShowNextContentTypeClick() {
    const int row = FirstSelectedRow();
    if (row < 0) return;
    const TMessageItemData data = MessageListModel->Row(row).Data;
    TAccountInfo* info = AccountInfoOf(data.AccountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox) return;
    const int chosen = pmnuMessagePreviewShowNextContentType->data().toInt();
    const uint16_t next =
        preview::NextContentPart(static_cast<uint16_t>(std::max(chosen, 0)), rchedtMessagePreview->property("Tag").toInt());
    if (!inbox->WriteChosenPartAt(next, data.RecordPos)) {
        ReportUnableToWrite(*inbox);
        return;
    }
    preview_->Show(data.AccountId, data.RecordPos, pmnuMessagePreviewShowMessageDetails->data().toInt() == 1,
                       pmnuMessagePreviewHTMLShowAsFormattedMessageText->data().toInt() == 1);
}

void TfrmMain::mnuViewPreviewHTMLShowAsFormattedMessageTextClick() {
    const bool on = mnuViewPreviewHTMLShowAsFormattedMessageText->isChecked();
    TSettings().SetHTMLShowAsFormattedMessageText(on);
    const int state = pmnuMessagePreviewHTMLShowAsFormattedMessageText->data().toInt();
    if ((state == 0 && on) || (state == 1 && !on)) preview_->Update();
}

int TfrmMain::DefaultDateColumnWidth() const {
    // The widest date of a year with a time of two-digit hours, in the
    // list's font, with the sort mark's room; at least the designed width.
    QFont bold = lvwMessageView->font();  // unread rows are bold
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, metrics.horizontalAdvance(messagetexts::DateText(
                                      platform::EncodeDateTime(2028, month, 28, 23, 58))));
    const int padding = 4 * (lvwMessageView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lvwMessageView) + 1);
    return std::max(kMessageColumns[TMessageListModel::colDate].width, widest + padding);
}

}  // namespace app

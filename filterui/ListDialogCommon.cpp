#include "filterui/ListDialogCommon.h"

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QWidget>

#include "filterui/models/FilterListModel.h"

namespace filterui {

QTreeView* CreateFilterListView(QWidget* parent, TFilterListModel* model, const char* name) {
    auto* view = new QTreeView(parent);
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setModel(model);
    QHeaderView* header = view->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        if (title == "Case") {
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            header->resizeSection(c, 48);
        } else if (title == "Action") {
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            header->resizeSection(c, 156);
        } else if (title == "Hits") {
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            header->resizeSection(c, 60);
        } else {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    return view;
}

namespace {
QRect WorkArea(const QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

void PlaceListDialog(QWidget* window, int width, int height, int state) {
    const QRect area = WorkArea(window);
    if (width > 0 && height > 0 && width <= area.width() && height <= area.height()) window->resize(width, height);
    const QSize size = window->size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    if (state == 2) window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void StoreListDialog(const QWidget* window, const std::function<void(int)>& setState,
                     const std::function<void(int, int)>& setSize) {
    const QRect area = WorkArea(window);
    int state = 0;
    if (window->width() > area.width() || window->height() > area.height() || window->isMaximized())
        state = 2;
    else if (window->isMinimized())
        state = 1;
    setState(state);
    if (state == 0) setSize(window->width(), window->height());
}

void ApplyListFontSize(QTreeView* view, int fontSize) {
    QFont font = QApplication::font("QAbstractItemView");
    const int base = font.pointSize() > 0 ? font.pointSize() : 9;
    font.setPointSize(std::max(1, base + 2 * fontSize));
    view->setFont(font);
}

void SortFilterListView(QTreeView* view, int sortColumn, const std::vector<int>& directions) {
    const int column = sortColumn >= 0 && sortColumn < view->model()->columnCount() ? sortColumn : 0;
    const bool descending = static_cast<size_t>(column) < directions.size() && directions[static_cast<size_t>(column)] == 1;
    view->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int SelectedRow(const QTreeView* view) {
    const QModelIndexList rows = view->selectionModel() ? view->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SelectRowAfterDelete(QTreeView* view, int row) {
    const int count = view->model()->rowCount();
    if (count == 0) return;
    const QModelIndex index = view->model()->index(std::min(row, count - 1), 0);
    view->setFocus();
    view->setCurrentIndex(index);
    view->scrollTo(index);
}

}  // namespace filterui

#pragma once
// A table model whose rows are kept in a vector and ordered by name on
// demand: locale-aware, ignoring case, equal names keeping their order. The
// persistent indexes (the view's selection and current row) move with their
// rows.
#include <algorithm>
#include <numeric>
#include <vector>

#include <QAbstractTableModel>
#include <QCollator>

namespace config {

class TNameSortedTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

protected:
    // name(row) gives the QString a row is ordered by.
    template <class Row, class Name>
    void SortRowsByName(std::vector<Row>& rows, Name name) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return collator.compare(name(rows[static_cast<size_t>(a)]), name(rows[static_cast<size_t>(b)])) < 0;
        });
        std::vector<Row> sorted;
        sorted.reserve(rows.size());
        std::vector<int> newRowOf(rows.size());
        for (size_t i = 0; i < order.size(); ++i) {
            sorted.push_back(rows[static_cast<size_t>(order[i])]);
            newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
        }
        rows = std::move(sorted);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex& old : before)
            after.append(index(newRowOf[static_cast<size_t>(old.row())], old.column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
};

}  // namespace config

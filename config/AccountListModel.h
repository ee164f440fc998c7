#pragma once
// The rows of the account manager: one per account of "Accounts.dat", with
// its active switch as the check box of the first column, the name, the type
// "POP3" and a hidden fourth column that holds "1" or "0": the switch as last
// written to the file. Rows stay in the order they were added until
// SortByName orders them by name (locale-aware, ignoring case).
#include <cstdint>
#include <string>
#include <vector>

#include "config/NameSortedModel.h"

namespace config {

class TAccountListModel : public TNameSortedTableModel {
    Q_OBJECT
public:
    enum TColumn { colActive = 0, colName = 1, colType = 2, colStoredActive = 3, ColumnCount = 4 };

    using TNameSortedTableModel::TNameSortedTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The check box of the first column; the hidden column is left alone.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Appends a row; its hidden column follows active. Returns the row.
    int AddRow(int32_t id, const std::string& name, bool active);
    // Replaces a row's values, the hidden column included.
    void ShowRow(int row, int32_t id, const std::string& name, bool active);
    void RemoveRow(int row);
    void SortByName();

    int32_t IdAt(int row) const;
    bool ActiveAt(int row) const;
    bool StoredActiveAt(int row) const;
    void SetStoredActive(int row, bool active);
    // -1 when no row has the id.
    int RowOfId(int32_t id) const;

private:
    struct TRow {
        int32_t id = -1;
        QString name;
        bool active = false;
        bool storedActive = false;
    };
    std::vector<TRow> rows_;
};

}  // namespace config

#pragma once
// The rows of a filters or friends list: one row per record of "Filters.dat",
// carrying the record's position (FilterIdRole of the first column), its
// cells, and sort keys (text compared ignoring case; a hits column by its
// unsigned value, as text where a cell is no number).
#include <cstdint>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

namespace filtering {
class TFilterRecord;
}  // namespace filtering

namespace filterui {

// The columns a list shows for a category of records.
enum class TFilterListKind { Sender, Subject, MessageText, Header, Simple, Friend };

struct TFilterListRow {
    int32_t Id = -1;
    std::vector<QString> Cells;
};

class TFilterListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Equals TfrmFindFilter::FilterIdRole.
    static constexpr int FilterIdRole = Qt::UserRole;

    explicit TFilterListModel(TFilterListKind kind, QObject* parent = nullptr);

    static QStringList ColumnTitles(TFilterListKind kind);
    // The list that shows a category; Simple for priority, date, size and
    // attachment, Friend for the three friend kinds.
    static TFilterListKind KindOfCategory(int category);
    // The row of a record, as the list of that kind shows it.
    static TFilterListRow MakeRow(TFilterListKind kind, int32_t id, const filtering::TFilterRecord& record);

    TFilterListKind Kind() const { return kind_; }
    int HitsColumn() const { return hitsColumn_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Stable; keeps persistent indexes (the selection) on their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void Clear();
    // Replaces all rows at once (unsorted).
    void SetRows(std::vector<TFilterListRow> rows);
    // Appends a row; its index.
    int AddRow(TFilterListRow row);
    void SetRow(int row, TFilterListRow value);
    void RemoveRow(int row);
    // The row of the record at that position; -1 when none shows it.
    int RowOfId(int32_t id) const;
    int32_t IdAt(int row) const;
    QString Cell(int row, int column) const;

    // The comparison of the sort, for a column: < 0, 0, > 0.
    int Compare(int rowA, int rowB, int column) const;

private:
    struct TEntry {
        TFilterListRow Row;
        std::vector<QString> Keys;  // case-folded cells
        bool HitsIsNumber = false;
        uint64_t Hits = 0;
    };
    TEntry MakeEntry(TFilterListRow row) const;
    int CompareEntries(const TEntry& a, const TEntry& b, int column) const;

    TFilterListKind kind_;
    QStringList titles_;
    int hitsColumn_;
    std::vector<TEntry> entries_;
};

}  // namespace filterui

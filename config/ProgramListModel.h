#pragma once
// The rows of the mail-program or web-page manager: one per entry of that
// type, with its id. Mail programs show the default mark, the name and the
// target; web pages the name, which can be edited in place, and the URL.
// Rows stay in the order they were added until SortByName.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QIcon>

#include "config/NameSortedModel.h"

namespace records {
class TProgramRecord;
}  // namespace records

namespace config {

class TProgramListModel : public TNameSortedTableModel {
public:
    TProgramListModel(uint8_t type, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An in-place edit of a web page's name: the row shows what Rename gives.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int NameColumn() const;
    int AddRow(const records::TProgramRecord& record);
    void ShowRow(int row, const records::TProgramRecord& record);
    void RemoveRow(int row);
    void Clear();
    void SortByName();

    int32_t IdAt(int row) const;
    QString NameAt(int row) const;
    // -1 when no row has the id.
    int RowOfId(int32_t id) const;
    // The row of this id carries the default mark (-1: none does).
    void SetDefaultId(int32_t id);
    int32_t DefaultId() const { return defaultId_; }
    void SetDefaultMark(const QIcon& mark) { defaultMark_ = mark; }

    // Called when an in-place edit ends with a text other than the name;
    // returns the name the row is to show.
    std::function<QString(int row, const QString& text)> Rename;

private:
    struct TRow {
        int32_t id = -1;
        QString name;
        QString path;
    };
    uint8_t type_;
    std::vector<TRow> rows_;
    int32_t defaultId_ = -1;
    QIcon defaultMark_;
};

}  // namespace config

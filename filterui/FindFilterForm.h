#pragma once
// The find dialog of the filters and friends lists: finds the next entry,
// in the list's displayed order, whose condition text matches, reading each
// entry's definition from "Filters.dat" by the filter id its row carries
// (FilterIdRole of the first column).
#include <string>

#include <QDialog>
#include <QModelIndex>

#include "filtering/FiltersFile.h"

class QAbstractItemView;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace filterui {

class TfrmFindFilter : public QDialog {
    Q_OBJECT
public:
    static constexpr int FilterIdRole = Qt::UserRole;

    // The list view is not owned; the filters file stays open while the dialog lives.
    TfrmFindFilter(QWidget* owner, QAbstractItemView* listView);

    void UpdateFindButton();
    void btnFindNextClick();
    // The first row from start on whose entry matches; invalid when none.
    QModelIndex FindItem(int start, const std::string& text, bool caseSensitive, bool exact);
    static bool TextMatches(const std::string& entryText, const std::string& findText, bool caseSensitive,
                            bool exact);

private:
    QLineEdit* edtText;
    QCheckBox* chkCaseSensitive;
    QCheckBox* chkExactSearch;
    QCheckBox* chkFromTop;
    QPushButton* btnFindNext;
    QPushButton* btnClose;
    QPushButton* btnHelp;

    void PlaceBesideOwner();

    QAbstractItemView* listView_;
    filtering::TFiltersFile filters_;
    filtering::TFilterRecord record_;
};

}  // namespace filterui

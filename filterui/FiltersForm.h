#pragma once
// The filters dialog: eight lists of filters (one tab per category) over
// "Filters.dat", the country list of "Countries.dat" and the six fixed header
// checks. Every change is written at once; after a change the file is
// sorted into its evaluation order when the dialog is destroyed.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QDialog>

#include "filtering/FiltersFile.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTreeView;

namespace filterui {
class TFilterListModel;
}

// What the options dialog reports after it closed.
struct TOptionsRunResult {
    bool Saved = false;
    bool InboxRecentRuleChanged = false;
    bool KilledRecentRuleChanged = false;
};

class TfrmFilters : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFilters(QWidget* owner);
    ~TfrmFilters() override;

    // Opens the options dialog on its Filtering page, modal, owned by the
    // given window. The program installs it; without one Options does nothing.
    static std::function<TOptionsRunResult(QWidget* owner)> OpenFilteringOptions;

    // The tabs in their order.
    enum TTab { tabMessageText, tabSubject, tabSender, tabHeader, tabPriority, tabDate, tabSize, tabAttachment,
                tabCountry, tabOther };
    static constexpr int FilterTabCount = 8;
    static constexpr int CheckCount = 6;

    void Init();
    void FillFilterLists();
    void FillCountryList();
    void UpdateActions();
    void atnAddExecute();
    void atnPropertiesExecute();
    void atnDeleteExecute();
    void atnFindExecute();
    void atnImportExecute();
    void atnBackupExecute();
    void btnOptionsClick();
    void chkShowYourFiltersClick();
    void chkShowStandardFiltersClick();
    void pgctrFiltersChange();
    void ListColumnClick(int tab, int column);
    void cboSendersAddressIsInvalidClick(int check);
    void btnSendersAddressIsInvalidClick(int check);
    static int GetSpecialCheckCategory(int check) { return ftInvalidSenderAddress + check; }

    // The list of a filter tab and its model; the tab's category.
    QTreeView* ListOfTab(int tab) const { return lists_[static_cast<size_t>(tab)].View; }
    filterui::TFilterListModel* ModelOfTab(int tab) const { return lists_[static_cast<size_t>(tab)].Model; }
    static uint8_t CategoryOfTab(int tab);
    // The tag of a fixed check: its record's position, -1 without one.
    int32_t CheckTag(int check) const { return checkTags_[static_cast<size_t>(check)]; }

    bool FiltersChanged = false;
    bool OptionsSaved = false;
    bool InboxRecentRuleChanged = false;
    bool KilledRecentRuleChanged = false;

    QPushButton* btnAdd;
    QPushButton* btnProperties;
    QPushButton* btnDelete;
    QPushButton* btnFind;
    QPushButton* btnClose;
    QPushButton* btnHelp;
    QTabWidget* pgctrFilters;
    QCheckBox* chkShowYourFilters;
    QCheckBox* chkShowStandardFilters;
    QPushButton* btnOptions;
    QPushButton* btnImport;
    QPushButton* btnBackup;
    QAction* atnAdd;
    QAction* atnProperties;
    QAction* atnDelete;
    QAction* atnFind;
    QAction* atnImport;
    QAction* atnBackup;
    QMenu* pmnuEdit;
    QTreeView* lvwCountry;
    QStandardItemModel* countryModel;
    QLabel* lblCountryFilterActionTitle;
    QComboBox* cboCountryFilterActionType;
    std::array<QComboBox*, CheckCount> checkCombos{};
    std::array<QPushButton*, CheckCount> checkButtons{};

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    struct TFilterList {
        QTreeView* View = nullptr;
        filterui::TFilterListModel* Model = nullptr;
        int SortColumn = 0;
        std::vector<int> Directions;
        bool RedrawPending = true;
    };
    void Build();
    QWidget* BuildOtherTab();
    void ApplyFontSize();
    void SortList(int tab);
    void OpenEditor(int tab, int32_t position, bool isEdit);
    void ShowEditedRecord(int tab, int32_t id, bool isEdit);
    void UpdateCheckButton(int check);
    int CurrentTab() const;
    void PersistCountryMark(int row);

    TFiltersFile filters_;
    TFilterRecord record_;
    std::array<TFilterList, FilterTabCount> lists_;
    std::array<int32_t, CheckCount> checkTags_{};
    bool initializing_ = false;
    bool countryPending_ = true;
    bool countryFilling_ = false;
    bool firstPaint_ = true;
};

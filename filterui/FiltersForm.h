#pragma once
// The filters dialog: eight lists of filters (one tab per category) over
// "Filters.dat", the country list of "Countries.dat" and the six fixed header
// checks. Every change is written at once; after a change the file is
// sorted into its evaluation order when the dialog is destroyed.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "filtering/FilterKinds.h"
#include "filterui/ListDialogCommon.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QStandardItemModel;
class QTabWidget;
class QTreeView;

namespace filterui {

// What the options dialog reports after it closed.
struct TOptionsRunResult {
    bool Saved = false;
    bool InboxRecentRuleChanged = false;
    bool KilledRecentRuleChanged = false;
};

// Opens the options dialog on its Filtering page, modal, owned by the given
// window, on the main thread.
class TFilteringOptionsOpener {
public:
    virtual ~TFilteringOptionsOpener() = default;
    virtual TOptionsRunResult FilteringOptions(QWidget* owner) = 0;
};

class TfrmFilters : public filterui::TListDialog {
    Q_OBJECT
public:
    // Options opens the options through filteringOptions; without one it
    // does nothing.
    explicit TfrmFilters(QWidget* owner, TFilteringOptionsOpener* filteringOptions = nullptr);
    ~TfrmFilters() override;

    // The tabs in their order.
    enum TTab { tabMessageText, tabSubject, tabSender, tabHeader, tabPriority, tabDate, tabSize, tabAttachment,
                tabCountry, tabOther };
    // A tab for each kind of filter with an editor.
    static constexpr int FilterTabCount = static_cast<int>(filtering::CountFilterKindsWithEditor());
    // A check on the Other tab for each header check.
    static constexpr int CheckCount = static_cast<int>(filtering::kFilterCheckCount);

    void Init();
    void FillFilterLists();
    void FillCountryList();
    void UpdateActions() override;
    void atnAddExecute() override;
    void atnPropertiesExecute() override;
    void atnDeleteExecute() override;
    void atnFindExecute() override;
    void atnImportExecute() override;
    void atnBackupExecute() override;
    void btnOptionsClick();
    void chkShowYourFiltersClick();
    void chkShowStandardFiltersClick();
    void pgctrFiltersChange();
    void ListColumnClick(int tab, int column);
    void cboSendersAddressIsInvalidClick(int check);
    void btnSendersAddressIsInvalidClick(int check);
    static int GetSpecialCheckCategory(int check) { return filtering::FilterCheckCode(check); }

    // The list of a filter tab and its model; the tab's category.
    QTreeView* ListOfTab(int tab) const { return lists_[static_cast<size_t>(tab)].View; }
    filterui::TFilterListModel* ModelOfTab(int tab) const { return lists_[static_cast<size_t>(tab)].Model; }
    static uint8_t CategoryOfTab(int tab);
    // The tag of a fixed check: its record's position, -1 without one.
    int32_t CheckTag(int check) const { return checkTags_[static_cast<size_t>(check)]; }

    // Whether a filter was changed; what the options dialog reported.
    bool FiltersChanged() const { return filtersChanged_; }
    bool OptionsSaved() const { return optionsSaved_; }
    bool InboxRecentRuleChanged() const { return inboxRecentRuleChanged_; }
    bool KilledRecentRuleChanged() const { return killedRecentRuleChanged_; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* pgctrFilters;
    QCheckBox* chkShowYourFilters;
    QCheckBox* chkShowStandardFilters;
    QPushButton* btnOptions;
    QTreeView* lvwCountry;
    QStandardItemModel* countryModel;
    QLabel* lblCountryFilterActionTitle;
    QComboBox* cboCountryFilterActionType;
    std::array<QComboBox*, CheckCount> checkCombos{};
    std::array<QPushButton*, CheckCount> checkButtons{};

    TFilteringOptionsOpener* filteringOptions_;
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
    // The lists filled again after a show box changed; each redrawn when its tab shows.
    void RefillAfterShowChange();
    void UpdateCheckButton(int check);
    int CurrentTab() const;
    void PersistCountryMark(int row);

    std::array<TFilterList, FilterTabCount> lists_;
    std::array<int32_t, CheckCount> checkTags_{};
    bool filtersChanged_ = false;
    bool optionsSaved_ = false;
    bool inboxRecentRuleChanged_ = false;
    bool killedRecentRuleChanged_ = false;
    bool initializing_ = false;
    bool countryPending_ = true;
    bool countryFilling_ = false;
    bool firstPaint_ = true;
};

}  // namespace filterui

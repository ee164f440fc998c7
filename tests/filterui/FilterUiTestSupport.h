/*
 * Gives the dialog tests a window to open over and direct access to the filters file. Set-up makes
 * the data folders and registers a menu built on the owner window; tear-down undoes this in
 * reverse. The static helpers open a file object for one call each, so none is left holding the
 * file when a dialog needs it. The free functions build records and drive combo boxes by item
 * code.
 */
#pragma once
// The fixture of the filter dialog tests: a program folder with its data
// folders, the complain-to menu the main window would register, and helpers
// that store and read back entries of "Filters.dat".
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QComboBox>
#include <QMenu>
#include <QWidget>

#include "filtering/FiltersFile.h"
#include "filtering/widgets/DialogProcs.h"
#include "gui/GuiTestBase.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

namespace filteruitest {

class FilterUiTest : public testsupport::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        records::CreateDataFolders();
        owner_ = std::make_unique<QWidget>();
        owner_->setGeometry(100, 100, 800, 600);
        filtering::widgets::SetComplainToMenu(filtering::widgets::CreateComplainToPopupMenu(owner_.get()));
    }
    void TearDown() override {
        // The registration is cleared before the owner goes, so it can't point to a menu built on
        // a destroyed window.
        filtering::widgets::SetComplainToMenu(nullptr);
        owner_.reset();
        GuiTest::TearDown();
    }

    QWidget* Owner() const { return owner_.get(); }

    // Returns the Id the record has after Append, which ReadAt and the dialogs' tags use to find
    // it again. The checks are EXPECT because ASSERT can't be used in a function that returns a
    // value.
    static int32_t Store(const filtering::TGeneralFilterRecord& definition, int32_t hits = 0) {
        filtering::TFiltersFile file;
        filtering::TFilterRecord record;
        record.Definition = definition;
        record.HitCount = hits;
        EXPECT_TRUE(file.Append(record));
        EXPECT_TRUE(file.Flush());
        return record.Id;
    }
    static filtering::TFilterRecord ReadAt(int32_t id) {
        filtering::TFiltersFile file;
        filtering::TFilterRecord record;
        file.ReadAt(record, id);
        return record;
    }
    static int LiveCount() {
        filtering::TFiltersFile file;
        int count = 0;
        filtering::TFilterRecord record;
        for (file.First(); !file.Eof(); file.Next()) {
            file.Read(record);
            ++count;
        }
        return count;
    }
    static std::string FileBytes() {
        std::ifstream in(filtering::TFiltersFile::GetFileName(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::unique_ptr<QWidget> owner_;
};

// Selects the item with the code as the user would (UpdateControls runs).
inline void Choose(QComboBox* combo, int code) {
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == code) {
            combo->setCurrentIndex(i);
            // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is
            // emitted by hand.
            emit combo->activated(i);
            return;
        }
    }
    ADD_FAILURE() << "no item with code " << code;
}

template <class T>
T* Child(QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline void Choose(QObject& root, const char* combo, int code) { Choose(Child<QComboBox>(root, combo), code); }

inline filtering::TGeneralFilterRecord MakeDefinition(uint8_t type, uint8_t condition, const std::string& value,
                                           uint8_t action = filtering::faSpam) {
    filtering::TGeneralFilterRecord d;
    d.Clear();
    d.FilterType = type;
    d.ConditionType1 = condition;
    d.ConditionText1 = value;
    d.FilterActionType = action;
    return d;
}

}  // namespace filteruitest

#pragma once
// Helpers shared by the filters-file and update-file tests: a program folder
// of the test's own and quick ways to make filter records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "filtering/FiltersFile.h"
#include "platform/FileSystem.h"
#include "records/Global.h"

class FiltersFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = AppInfo.Folder;
        UseFolder(dir);
    }
    void TearDown() override { SetAppFolder(saved_); }

    static void UseFolder(const testsupport::TempFolder& folder) {
        SetAppFolder(folder.Path());
        platform::ForceDirectories(folder / "Data");
    }
    std::string DataPath(const std::string& name) const { return dir / ("Data/" + name); }

    testsupport::TempFolder dir;

private:
    std::string saved_;
};

inline TFilterRecord MakeFilter(uint8_t type, uint8_t condition, const std::string& value, uint8_t action,
                                uint8_t flags = 0) {
    TFilterRecord r;
    r.Clear();
    r.Definition.FilterType = type;
    r.Definition.ConditionType1 = condition;
    r.Definition.ConditionText1 = value;
    r.Definition.FilterActionType = action;
    r.Definition.Flags = flags;
    return r;
}

// Every record but country entries, in file order (a sort leaves the
// selection of its last pass).
inline std::vector<TFilterRecord> ScanAll(TFiltersFile& f);
inline std::vector<TFilterRecord> ScanSelected(TFiltersFile& f);
inline std::vector<TFilterRecord> ScanAll(TFiltersFile& f) {
    f.SelectCategories(AllFilterTypes, true, true);
    return ScanSelected(f);
}

// The records a scan of the current selection shows, in order.
inline std::vector<TFilterRecord> ScanSelected(TFiltersFile& f) {
    std::vector<TFilterRecord> records;
    f.First();
    while (!f.Eof()) {
        TFilterRecord r;
        f.Read(r);
        records.push_back(r);
        f.Next();
    }
    f.EndScan();
    return records;
}

inline std::vector<std::string> Values(const std::vector<TFilterRecord>& records) {
    std::vector<std::string> values;
    for (const auto& r : records) values.push_back(r.Definition.ConditionText1);
    return values;
}

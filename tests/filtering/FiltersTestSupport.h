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
        saved_ = records::AppInfo.Folder;
        UseFolder(dir);
    }
    void TearDown() override { records::SetAppFolder(saved_); }

    static void UseFolder(const testsupport::TempFolder& folder) {
        records::SetAppFolder(folder.Path());
        platform::ForceDirectories(folder / "Data");
    }
    std::string DataPath(const std::string& name) const { return dir / ("Data/" + name); }

    testsupport::TempFolder dir;

private:
    std::string saved_;
};

inline filtering::TFilterRecord MakeFilter(uint8_t type, uint8_t condition, const std::string& value, uint8_t action,
                                uint8_t flags = 0) {
    filtering::TFilterRecord r;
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
inline std::vector<filtering::TFilterRecord> ScanAll(filtering::TFiltersFile& f);
inline std::vector<filtering::TFilterRecord> ScanSelected(filtering::TFiltersFile& f);
inline std::vector<filtering::TFilterRecord> ScanAll(filtering::TFiltersFile& f) {
    f.SelectCategories(filtering::AllFilterTypes, true, true);
    return ScanSelected(f);
}

// The records a scan of the current selection shows, in order.
inline std::vector<filtering::TFilterRecord> ScanSelected(filtering::TFiltersFile& f) {
    std::vector<filtering::TFilterRecord> records;
    f.First();
    while (!f.Eof()) {
        filtering::TFilterRecord r;
        f.Read(r);
        records.push_back(r);
        f.Next();
    }
    f.EndScan();
    return records;
}

inline std::vector<std::string> Values(const std::vector<filtering::TFilterRecord>& records) {
    std::vector<std::string> values;
    for (const auto& r : records) values.push_back(r.Definition.ConditionText1);
    return values;
}

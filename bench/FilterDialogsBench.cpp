// The lists of the filters and friends dialogs and the friends import:
// filling and sorting a list model from 10,000 and 50,000 records, and a CSV
// import of 10,000 addresses into 0 and 10,000 friends, looked up through
// the import's index against one scan of "Filters.dat" per address.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "filterui/models/FilterListModel.h"
#include "filtering/ImportAddresses.h"
#include "platform/FileSystem.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "support/BenchFolder.h"

using filtering::ReadBoundedLine;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TImportAddresses;
using filtering::TImportAddressesFromCSVFile;
using filtering::ctContains;
using filtering::ctEquals;
using filtering::faAccept;
using filtering::faSpam;
using filtering::ftFriendAddress;
using filtering::ftSubject;

namespace {

// Multiplying by 7919 and reducing modulo the prime 100003 scatters the numbers without repeating
// one for n from 0 to 100002: n = 0, 1, 13 give user0, user7919, user2944. A list filled in the
// order of n is therefore unsorted and has no equal addresses. The product must fit an int, which
// holds up to n = 271181. Hit counts do repeat, every 1,000 records. Types from ftFriendAddress
// upwards become accepting filters on the whole address, lower ones spam filters on a part of the
// text.
TFilterRecord MakeRecord(uint8_t type, int n) {
    TFilterRecord record;
    record.Clear();
    record.Definition.FilterType = type;
    record.Definition.ConditionType1 = type >= ftFriendAddress ? ctEquals : ctContains;
    record.Definition.ConditionText1 = "user" + std::to_string((n * 7919) % 100003) + "@example.org";
    record.Definition.FilterActionType = type >= ftFriendAddress ? faAccept : faSpam;
    record.HitCount = (n * 31) % 1000;
    return record;
}

// The records are made once, before the clock runs; building the rows, handing them over and both
// sorts are timed. The model outlives the iterations, so from the second one on it still has the
// last pass's rows and sort when SetRows is called.
void BM_FillAndSortList(benchmark::State& state, filterui::TFilterListKind kind, uint8_t type) {
    const int count = static_cast<int>(state.range(0));
    std::vector<TFilterRecord> records;
    for (int i = 0; i < count; ++i) records.push_back(MakeRecord(type, i));
    filterui::TFilterListModel model(kind);
    for (auto _ : state) {
        std::vector<filterui::TFilterListRow> rows;
        rows.reserve(records.size());
        for (int i = 0; i < count; ++i) rows.push_back(filterui::TFilterListModel::MakeRow(kind, i, records[i]));
        model.SetRows(std::move(rows));
        model.sort(0, Qt::AscendingOrder);
        model.sort(model.columnCount() - 1, Qt::DescendingOrder);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["peak_MB"] = bench::PeakMegabytes();
}
// The list kind and the record type are passed separately and nothing checks that they agree, so
// each capture has to pair them itself.
BENCHMARK_CAPTURE(BM_FillAndSortList, subject, filterui::TFilterListKind::Subject, ftSubject)
    ->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FillAndSortList, friends, filterui::TFilterListKind::Friend, ftFriendAddress)
    ->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same CSV import with one FindEqual scan per address, as it was.
class TScanningCsvImport : public TImportAddresses {
public:
    // An address already on file is skipped and not counted. With add false the new addresses are
    // still counted, but none is appended.
    int Import(const std::string& fileName, bool add) override {
        std::ifstream in(fileName, std::ios::binary);
        std::string line;
        int count = 0;
        // The first line holds the column titles and is read only to be dropped; otherwise it
        // would be imported as a row.
        ReadBoundedLine(in, line, 4096);
        TFilterRecord entry;
        entry.Clear();
        while (ReadBoundedLine(in, line, 4096)) {
            // Starts at 0 again for each row, so a row never depends on the value the previous one
            // ended with.
            int column = 0;
            entry.Definition.FilterType = ftFriendAddress;
            entry.Definition.ConditionType1 = ctEquals;
            entry.Definition.ConditionText1 = TImportAddressesFromCSVFile::ExtractAddress(line, column);
            entry.Definition.FilterActionType = faAccept;
            if (Filters.FindEqual(entry) >= 0) continue;
            if (add) bench::Require(Filters.Append(entry), "appending a record to \"Filters.dat\"");
            ++count;
        }
        bench::Require(Filters.Flush(), "writing \"Filters.dat\"");
        return count;
    }
};

// TReader is the importer under test; it needs a default constructor and Import(fileName, add).
template <class TReader>
void BM_CsvImport(benchmark::State& state) {
    const std::string folder = bench::MakeProgramFolder(true);
    const int friends = static_cast<int>(state.range(0));
    const std::string csv = folder + "a.csv";
    {
        // The inner block closes the stream, which writes out its buffer before an importer opens
        // the file. The addresses are all different and in another domain than MakeRecord's, so
        // none is found among the friends and each goes the full way of lookup and append.
        std::ofstream out(csv, std::ios::binary);
        out << "Name,E-mail\n";
        for (int i = 0; i < 10000; ++i) out << "Name " << i << ",new" << i << "@import.example\n";
    }
    for (auto _ : state) {
        // An import adds to "Filters.dat", so the file is deleted and refilled with the clock
        // stopped. Without this the second iteration would find all 10,000 addresses present and
        // append nothing.
        state.PauseTiming();
        platform::DeleteFile(TFiltersFile::GetFileName());
        {
            TFiltersFile file;
            for (int i = 0; i < friends; ++i) {
                TFilterRecord record = MakeRecord(ftFriendAddress, i);
                bench::Require(file.Append(record), "appending a record to \"Filters.dat\"");
            }
            bench::Require(file.Flush(), "writing \"Filters.dat\"");
        }
        state.ResumeTiming();
        // Constructed after the clock resumes, so whatever the importer does to set itself up
        // counts as part of the import.
        TReader reader;
        benchmark::DoNotOptimize(reader.Import(csv, true));
    }
    state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK_TEMPLATE(BM_CsvImport, TImportAddressesFromCSVFile)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);
// Held to one iteration because no address matches: with 10,000 friends, 10,000 scans of at least
// 10,000 records each pass 100 million records.
BENCHMARK_TEMPLATE(BM_CsvImport, TScanningCsvImport)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

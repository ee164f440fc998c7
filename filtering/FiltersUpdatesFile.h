#pragma once
// Numbered filter-library update files: filter definitions to add or replace
// and definitions to delete, with the library's date stamp and the update's
// own number; their validity test, repair and merge into "Filters.dat".
//
// Header (version 1.20, signature "bwkmkfu"), after the common 21 bytes:
//   21 AddCount  25 DeleteCount  29 UpdateSerial  33 UpdateSerial2 (32-bit each)
// Data offset 37. Records, 144 bytes, no status byte:
//   0 begin marker, 2 definition (140 bytes; Flags bit 7 marks a delete entry),
//   142 end marker.
#include <cstdint>
#include <memory>
#include <string>

#include "filtering/FiltersFile.h"
#include "filtering/GeneralFilterRecord.h"
#include "records/RecordKind.h"

namespace filtering {

class TFiltersUpdatesFileHeader : public records::THeaderKind<TFiltersUpdatesFileHeader, records::TDataFileHeader> {
public:
    TFiltersUpdatesFileHeader() : THeaderKind(1, 20, "bwkmkfu", 16) {}
    void Fields(records::TRecordFields& io) { io(AddCount)(DeleteCount)(UpdateSerial)(UpdateSerial2); }

    uint32_t AddCount = 0;
    uint32_t DeleteCount = 0;
    uint32_t UpdateSerial = 0;
    uint32_t UpdateSerial2 = 0;
};

class TFilterUpdateRecord : public records::TRecordKind<TFilterUpdateRecord, records::TDataFileRecord> {
public:
    static constexpr int RecordSize = 144;

    void Fields(records::TRecordFields& io) { io.Block(Definition); }
    // Both keep the position.
    void Read(platform::TStream& stream) override;
    void Write(platform::TStream& stream) override;
    bool IsDeleteEntry() const { return (Definition.Flags & ffDeleteEntry) != 0; }

    TGeneralFilterRecord Definition;
    int64_t Position = 0;  // where the record was last read or written; -1 after a failed write
};

class TFiltersUpdatesFile
    : public records::TKindFile<TFiltersUpdatesFile, records::TDataFile, TFiltersUpdatesFileHeader, TFilterUpdateRecord> {
public:
    // Opens (or creates) the update file; the first opener repairs a file
    // whose header check fails.
    explicit TFiltersUpdatesFile(const std::string& path);

    bool ReadAndCheckHeader(records::TFileCheckResult& result) { return ReadHeader(result); }
    // Rewrites the file with its records up to the first damaged one, the
    // counts recomputed and both serials 0. False when the copy could not be
    // written (the file is kept as it was).
    bool Rebuild(records::TFileCheckResult& result);
    // Merges the update into the filters file: delete entries delete the
    // equal filter, add entries replace it (keeping its hit count) or are
    // appended. The filters file's serials become the update's, but never
    // lower than they were. `applied` tells whether any record was merged.
    // False when the update could not be read to its end (a read error, or a
    // file that ends inside a record) or the filters file could not be
    // written: the serials then stay as they were, so the update is fetched
    // again, and what was merged before the failure stays merged.
    [[nodiscard]] bool ApplyTo(TFiltersFile& filters, bool& applied);

    TFiltersUpdatesFileHeader& UpdatesHeader() { return static_cast<TFiltersUpdatesFileHeader&>(*Header); }
};

// Whether a downloaded update file is complete: a sound header, a size of the
// header plus whole records (at least one), each record sound, and as many
// add and delete entries as the header counts.
bool IsValidFiltersUpdatesFile(const std::string& path);

}  // namespace filtering

#pragma once
// "Filters.dat": every filter, friend entry and fixed header check, one
// sequential record each; a filter's id is its record's offset in the file.
//
// Header (version 1.30, signature "bwkmkfilters"), after the common
// many-record header:
//   29 UpdateSerial       32-bit  date stamp yyyymmddnn of the installed filter library
//   33 UserFiltersMerged  1 byte  "Filters.usr" has been merged
//   34 UpdateSerial2      32-bit  number of the last filter-library update merged
// Data offset 38.
//
// Record, 153 bytes:
//   0 begin marker, 2 status, 3 definition (140 bytes, Flags at 4),
//   143 HitCount (32-bit), 147 UpdateNumber (32-bit), 151 end marker.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "filtering/GeneralFilterRecord.h"
#include "records/RecordKind.h"

namespace filtering {

class TFilterUpdateRecord;
class TMessageRecord;

class TFiltersFileHeader : public records::THeaderKind<TFiltersFileHeader, records::TManyRecordsDataFileHeader> {
public:
    static constexpr int64_t UpdateSerialOffset = 29;
    static constexpr int64_t UserFiltersMergedOffset = 33;
    static constexpr int64_t UpdateSerial2Offset = 34;

    TFiltersFileHeader() : THeaderKind(1, 30, "bwkmkfilters", 9) {}
    void Fields(records::TRecordFields& io) { io(UpdateSerial)(UserFiltersMerged)(UpdateSerial2); }

    // The extras, read and written in place.
    static uint32_t ReadUpdateSerial(platform::TStream& stream);
    static void WriteUpdateSerial(platform::TStream& stream, uint32_t value);
    static bool ReadUserFiltersMerged(platform::TStream& stream);
    static void WriteUserFiltersMerged(platform::TStream& stream, bool value);
    static uint32_t ReadUpdateSerial2(platform::TStream& stream);
    static void WriteUpdateSerial2(platform::TStream& stream, uint32_t value);

    uint32_t UpdateSerial = 0;
    bool UserFiltersMerged = false;
    uint32_t UpdateSerial2 = 0;
};

class TFilterRecord : public records::TRecordKind<TFilterRecord, records::TSequentialDataFileRecord> {
public:
    static constexpr int RecordSize = 153;
    static constexpr int64_t FlagsOffset = 4;
    static constexpr int64_t HitCountOffset = 143;

    void Fields(records::TRecordFields& io) { io.Block(Definition)(HitCount)(UpdateNumber); }
    // Marker and status; the definition and counters are skipped.
    void ReadForScan(platform::TStream& stream) override;
    // Sound framing and a definition whose values are in range.
    bool IsValid() const override;

    void Clear();
    // The update's definition with its delete bit cleared; the counters stay.
    void AssignFromUpdate(const TFilterUpdateRecord& update);

    // In-place access relative to a record start (the At forms seek there first).
    static uint8_t ReadFlags(platform::TStream& stream);
    static uint8_t ReadFlagsAt(platform::TStream& stream, int64_t offset);
    static int32_t ReadHitCount(platform::TStream& stream);
    static int32_t ReadHitCountAt(platform::TStream& stream, int64_t offset);
    static void WriteHitCount(platform::TStream& stream, int32_t value);
    static void WriteHitCountAt(platform::TStream& stream, int32_t value, int64_t offset);

    TGeneralFilterRecord Definition;
    int32_t HitCount = 0;
    int32_t UpdateNumber = 0;
};

// What a sort came to: Busy when another object of the file was open (the
// file was not touched), WriteFailed when the new copy could not be written
// (the file stays as it was).
enum class TSortResult { Sorted, Busy, WriteFailed };

class TFiltersFile : public records::TKindFile<TFiltersFile, records::TSequentialDataFile, TFiltersFileHeader, TFilterRecord> {
public:
    // Opens "Data/Filters.dat" of the program folder; the first opener checks
    // (packing a damaged or older file) and merges "Filters.usr" once.
    // OpenCount() tells the live objects of the file in this process.
    TFiltersFile();

    static std::string GetFileName();
    static std::string GetUserFileName();

    // Scans by filter type, both kill-by-force switches on.
    void SelectCategories(const TFilterTypeSet& types, bool includeUser, bool includeStandard);
    // Scans by action (codes 0 to 6 only).
    void SelectActions(const TActionSet& actions, bool includeUser, bool includeStandard, bool includeNotKillByForce,
                       bool includeKillByForce);
    // Whether the scan shows this record.
    bool IsSelected(const TFilterRecord& record) const;

    // The id of the first live record whose definition equals the given one; -1 when none.
    int32_t FindEqual(const TFilterRecord& record);
    // Calls `visit` with every valid live record, whatever the scan selects,
    // until it returns false. Leaves the scan at its end.
    void VisitLiveRecords(const std::function<bool(const TFilterRecord&)>& visit);
    uint8_t ReadFlagsAt(int64_t offset);
    int32_t ReadHitCountAt(int64_t offset);
    [[nodiscard]] bool WriteHitCountAt(int32_t value, int64_t offset);
    // Adds hits to a filter's counter, which stops at the 32-bit maximum;
    // false (nothing written) when the id is no record of the file.
    [[nodiscard]] bool AddHits(int64_t id, int64_t hits);

    uint32_t GetUpdateSerial();
    [[nodiscard]] bool SetUpdateSerial(uint32_t value);
    uint32_t GetUpdateSerial2();
    [[nodiscard]] bool SetUpdateSerial2(uint32_t value);
    bool GetUserFiltersMerged();
    [[nodiscard]] bool SetUserFiltersMerged(bool value);
    // The date of the filter library: the first eight digits of UpdateSerial;
    // MinDate when there is none.
    platform::TDateTime GetUpdateDate();

    // Sets the recipients of every live filter with that action.
    [[nodiscard]] bool SetComplainToForAction(uint8_t action, uint16_t mask);
    // Adds the records of another filters file (a backup, "Filters.usr") whose
    // type is in the set and that are not here yet; returns their number.
    // The other file is only read. With add and sort, sorts afterwards.
    // -1, with the reason in ImportError, when the other file cannot be
    // opened or a record could not be written here (the records added
    // before it stay).
    int ImportFile(const std::string& fileName, const TFilterTypeSet& types, bool add, bool sort);
    std::string ImportError;
    // Writes the user's own records of those types to a new file of this format.
    // False when the file could not be written completely.
    [[nodiscard]] bool ExportFile(const std::string& fileName, const TFilterTypeSet& types);

    // Rewrites the file in evaluation order: kill by force, accept (friends
    // included), other kills, spam, possible spam; anything else is dropped.
    // With writeUserFile, "Filters.usr" receives the user's own entries.
    // Does nothing (Busy) while another object of the file is open, and
    // keeps the file as it was (WriteFailed) when the new copy cannot be
    // written.
    [[nodiscard]] TSortResult Sort(bool writeUserFile);

    // The verdict on one message: the first filter that holds, in file
    // order (0-6; 254 for a friend entry; 255 when nothing held), then,
    // unless that is a kill, the plug-in's verdict in its place. filterId is
    // the deciding record's id (0 for the plug-in), reason its description
    // (or the plug-in's text; empty for 255), recipients its complain-to
    // mask (or the plug-in's); both left as they were when nothing decided.
    // The definitions are read from the file once and kept for the following
    // messages while the file stays as it was (a check holds its object for
    // the whole run). A filter that fails is passed over; when nothing
    // decided, the first such failure is raised. An exception leaves to the
    // caller, who takes it as 255.
    uint8_t FilterMessage(const TMessageRecord& message, const std::string& accountAddress, int32_t& filterId,
                          std::string& reason, uint16_t& recipients,
                          const TFilterCategorySwitches& categoryActive = AllFilterCategoriesActive);
    // Forgets the definitions kept for evaluation; the next message reads them again.
    void ReloadFilterDefinitions();
    // How often this object has read the definitions for evaluation.
    int DefinitionLoads() const { return definitionLoads_; }

    // Packs, keeping the serials when no live record was lost, then sorts.
    [[nodiscard]] bool Pack(records::TFileCheckResult& result) override;

    bool SelectByTypes = true;
    TFilterTypeSet FilterTypes = AllFilterTypes;
    TActionSet Actions;
    bool IncludeUser = true;
    bool IncludeStandard = true;
    bool IncludeNotKillByForce = true;
    bool IncludeKillByForce = true;

    TFiltersFileHeader& FiltersHeader() { return static_cast<TFiltersFileHeader&>(*Header); }

protected:
    bool ScanRecordHere() override;
    bool ScanRecordSelected() override;

private:
    // Sets the selection the scan shows, then starts it.
    void Select(bool byTypes, const TFilterTypeSet& types, const TActionSet& actions, bool includeUser,
                bool includeStandard, bool includeNotKillByForce, bool includeKillByForce);

    bool selectAll_ = false;  // a pack copies every valid live record

    // The definitions kept for evaluation and the file state they were read from.
    struct TLoadedFilters;
    std::shared_ptr<const TLoadedFilters> loadedFilters_;
    int definitionLoads_ = 0;
    const TLoadedFilters& LoadedFilters();
};

// The live definitions of a filters file by their comparison key, read in
// The text that tells a sort that did not come to Sorted: the file in use
// elsewhere, or the file that could not be written.
std::string SortFailureText(TSortResult result, const std::string& fileName);
// An error box with that text, the file's stream made usable again.
void ReportSortFailure(TFiltersFile& file, TSortResult result);

// one scan, for callers that look up many definitions at once (an import).
class TFilterDefinitionIndex {
public:
    explicit TFilterDefinitionIndex(TFiltersFile& file);
    // The id of the first definition equal to this one; -1 when none.
    int32_t Find(const TGeneralFilterRecord& definition) const;
    void Add(const TGeneralFilterRecord& definition, int32_t id);

private:
    struct TEntry {
        TGeneralFilterRecord Definition;
        int32_t Id;
    };
    std::unordered_multimap<std::string, TEntry> entries_;
};

}  // namespace filtering

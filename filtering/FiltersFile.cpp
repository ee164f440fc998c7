#include "filtering/FiltersFile.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "filtering/FilterTexts.h"
#include "filtering/FiltersUpdatesFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "platform/TextCase.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/SharedProcs.h"

using records::AppInfo;
using records::DataFolderName;
using records::FiltersFileName;
using records::MinDate;
using records::OpenFileStreamWithRetry;
using records::ParseDateYYYYMMDD;
using records::ReadFieldAt;
using records::ReadFieldHere;
using records::ScanToNextRecord;
using records::TBusyCursorScope;
using records::TDataFileHeader;
using records::TFileCheckResult;
using records::TKindFile;
using records::TLock;
using records::TManyRecordsDataFileRecord;
using records::TRecordKind;
using records::TSequentialDataFile;
using records::TryOpenFileStream;
using records::UserFiltersFileName;
using records::WriteFieldAt;
using records::WriteFieldHere;
using records::sCannotOpenFileBecause;
using records::sUnableToWriteFile;

using namespace platform;

namespace filtering {

// ---------------------------------------------------------------------------
// TFiltersFileHeader

uint32_t TFiltersFileHeader::ReadUpdateSerial(TStream& s) { return ReadU32At(s, UpdateSerialOffset); }

void TFiltersFileHeader::WriteUpdateSerial(TStream& s, uint32_t value) { WriteU32At(s, UpdateSerialOffset, value); }

bool TFiltersFileHeader::ReadUserFiltersMerged(TStream& s) { return ReadBoolAt(s, UserFiltersMergedOffset); }

void TFiltersFileHeader::WriteUserFiltersMerged(TStream& s, bool value) {
    WriteBoolAt(s, UserFiltersMergedOffset, value);
}

uint32_t TFiltersFileHeader::ReadUpdateSerial2(TStream& s) { return ReadU32At(s, UpdateSerial2Offset); }

void TFiltersFileHeader::WriteUpdateSerial2(TStream& s, uint32_t value) { WriteU32At(s, UpdateSerial2Offset, value); }

// ---------------------------------------------------------------------------
// TFilterRecord

void TFilterRecord::ReadForScan(TStream& s) {
    TManyRecordsDataFileRecord::ReadForScan(s);
    if (s.Good()) {
        s.SeekRelative(TGeneralFilterRecord::StoredSize + 8);
        ReadEndMarker(s);
    }
}

bool TFilterRecord::IsValid() const { return TRecordKind::IsValid() && Definition.HasValuesInRange(); }

void TFilterRecord::Clear() {
    Definition.Clear();
    HitCount = 0;
    UpdateNumber = 0;
}

void TFilterRecord::AssignFromUpdate(const TFilterUpdateRecord& update) {
    Definition.Assign(update.Definition);
    Definition.Flags &= static_cast<uint8_t>(~ffDeleteEntry);
}

uint8_t TFilterRecord::ReadFlags(TStream& s) { return ReadFieldHere<uint8_t>(s, FlagsOffset); }

uint8_t TFilterRecord::ReadFlagsAt(TStream& s, int64_t offset) { return ReadFieldAt<uint8_t>(s, offset, FlagsOffset); }

int32_t TFilterRecord::ReadHitCount(TStream& s) { return ReadFieldHere<int32_t>(s, HitCountOffset); }

int32_t TFilterRecord::ReadHitCountAt(TStream& s, int64_t offset) {
    return ReadFieldAt<int32_t>(s, offset, HitCountOffset);
}

void TFilterRecord::WriteHitCount(TStream& s, int32_t value) { WriteFieldHere(s, HitCountOffset, value); }

void TFilterRecord::WriteHitCountAt(TStream& s, int32_t value, int64_t offset) {
    WriteFieldAt(s, offset, HitCountOffset, value);
}

// ---------------------------------------------------------------------------
// TFiltersFile

std::string TFiltersFile::GetFileName() { return AppInfo.Folder + DataFolderName + FiltersFileName; }

std::string TFiltersFile::GetUserFileName() { return AppInfo.Folder + DataFolderName + UserFiltersFileName; }

TFiltersFile::TFiltersFile() : TKindFile(GetFileName()) {
    JournalChanges();
    OpenKind(false, [this] {
        // Merged on the main thread only (the program opens the file there
        // before any worker does), where its failure is told in a box once
        // the open lock is let go;
        // merged only once it worked, otherwise the next first open tries again.
        if (IsMainThread() && !GetUserFiltersMerged() && FileExists(GetUserFileName())) {
            if (ImportFile(GetUserFileName(), AllFilterTypes, true, true) < 0)
                records::ShowMessageWhenUnlocked(TMessageKind::Error, ImportError);
            else if (!SetUserFiltersMerged(true))
                Stream.Clear();  // merged again at the next first open, which adds nothing twice
        }
        // A pack or merge sorted the file; the caller gets the default selection.
        SelectCategories(AllFilterTypes, true, true);
    });
}

void TFiltersFile::Select(bool byTypes, const TFilterTypeSet& types, const TActionSet& actions, bool includeUser,
                          bool includeStandard, bool includeNotKillByForce, bool includeKillByForce) {
    SelectByTypes = byTypes;
    FilterTypes = types;
    Actions = actions;
    IncludeUser = includeUser;
    IncludeStandard = includeStandard;
    IncludeNotKillByForce = includeNotKillByForce;
    IncludeKillByForce = includeKillByForce;
    First();
}

void TFiltersFile::SelectCategories(const TFilterTypeSet& types, bool includeUser, bool includeStandard) {
    Select(true, types, Actions, includeUser, includeStandard, true, true);
}

void TFiltersFile::SelectActions(const TActionSet& actions, bool includeUser, bool includeStandard,
                                 bool includeNotKillByForce, bool includeKillByForce) {
    Select(false, FilterTypes, actions, includeUser, includeStandard, includeNotKillByForce, includeKillByForce);
}

bool TFiltersFile::IsSelected(const TFilterRecord& record) const {
    if (selectAll_) return true;
    const auto& d = record.Definition;
    if (SelectByTypes) {
        if (!FilterTypes.Contains(d.FilterType)) return false;
    } else {
        if (d.FilterActionType > faIgnore || !Actions.Contains(d.FilterActionType)) return false;
        const bool force = (d.Flags & ffKillByForce) != 0;
        if (!((IncludeNotKillByForce && !force) || (IncludeKillByForce && force))) return false;
    }
    if (HeaderCheckFilterTypes.Contains(d.FilterType)) return true;
    const bool standard = (d.Flags & ffStandard) != 0;
    return (IncludeStandard && standard) || (IncludeUser && !standard);
}

bool TFiltersFile::ScanRecordHere() {
    auto& scan = static_cast<TFilterRecord&>(*ScanRecord);
    scan.Read(Stream);
    return Stream.Good() && scan.IsValid();
}

bool TFiltersFile::ScanRecordSelected() {
    return TSequentialDataFile::ScanRecordSelected() && IsSelected(static_cast<TFilterRecord&>(*ScanRecord));
}

void TFiltersFile::VisitLiveRecords(const std::function<bool(const TFilterRecord&)>& visit) {
    const bool savedSelectAll = selectAll_;
    selectAll_ = true;
    TFilterRecord record;
    First();
    while (!Eof()) {
        Read(record);
        if (!visit(record)) break;
        Next();
    }
    EndScan();
    selectAll_ = savedSelectAll;
}

int32_t TFiltersFile::FindEqual(const TFilterRecord& record) {
    int32_t id = -1;
    VisitLiveRecords([&](const TFilterRecord& candidate) {
        if (!TGeneralFilterRecord::IsEqual(candidate.Definition, record.Definition)) return true;
        id = candidate.Id;
        return false;
    });
    return id;
}

namespace {
// What TGeneralFilterRecord::Compare always compares, and the first text of
// the filters that compare texts: definitions that compare equal have the
// same key.
std::string DefinitionKey(const TGeneralFilterRecord& d) {
    std::string key{static_cast<char>(d.FilterType), static_cast<char>(d.ConditionType1),
                    static_cast<char>(d.ConditionType2), static_cast<char>(d.Options)};
    const TFilterKind* kind = FindFilterKind(d.FilterType);
    if (kind && kind->values == TFilterValues::Texts)
        key += d.IsCaseSensitive() ? d.ConditionText1 : AnsiFoldCase(d.ConditionText1);
    return key;
}
}  // namespace

TFilterDefinitionIndex::TFilterDefinitionIndex(TFiltersFile& file) {
    file.VisitLiveRecords([this](const TFilterRecord& record) {
        Add(record.Definition, record.Id);
        return true;
    });
}

void TFilterDefinitionIndex::Add(const TGeneralFilterRecord& definition, int32_t id) {
    entries_.emplace(DefinitionKey(definition), TEntry{definition, id});
}

int32_t TFilterDefinitionIndex::Find(const TGeneralFilterRecord& definition) const {
    int32_t id = -1;
    auto range = entries_.equal_range(DefinitionKey(definition));
    for (auto it = range.first; it != range.second; ++it) {
        const TEntry& entry = it->second;
        if ((id == -1 || entry.Id < id) && TGeneralFilterRecord::IsEqual(entry.Definition, definition)) id = entry.Id;
    }
    return id;
}

uint8_t TFiltersFile::ReadFlagsAt(int64_t offset) { return TFilterRecord::ReadFlagsAt(Stream, offset); }

int32_t TFiltersFile::ReadHitCountAt(int64_t offset) { return TFilterRecord::ReadHitCountAt(Stream, offset); }

bool TFiltersFile::WriteHitCountAt(int32_t value, int64_t offset) {
    // Written at every hit a check meets: a cut loses the hits counted since
    // the last sync, or leaves a count torn; the filters stay as they were.
    return WriteUnjournaled(
        [&] { static_cast<void>(WriteInPlace(offset, TFilterRecord::HitCountOffset, value)); });
}

bool TFiltersFile::AddHits(int64_t id, int64_t hits) {
    // Only the start of a record of the file takes hits.
    Stream.Clear();
    const int64_t dataOffset = Header->DataOffset;
    if (id < dataOffset || id + TFilterRecord::RecordSize > Stream.Size() ||
        (id - dataOffset) % TFilterRecord::RecordSize != 0)
        return false;
    int64_t count = static_cast<int64_t>(ReadHitCountAt(id)) + hits;
    count = std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max());
    return WriteHitCountAt(static_cast<int32_t>(count), id);
}

uint32_t TFiltersFile::GetUpdateSerial() { return ReadInPlace<uint32_t>(0, TFiltersFileHeader::UpdateSerialOffset); }

bool TFiltersFile::SetUpdateSerial(uint32_t value) {
    return WriteInPlace(0, TFiltersFileHeader::UpdateSerialOffset, value);
}

uint32_t TFiltersFile::GetUpdateSerial2() { return ReadInPlace<uint32_t>(0, TFiltersFileHeader::UpdateSerial2Offset); }

bool TFiltersFile::SetUpdateSerial2(uint32_t value) {
    return WriteInPlace(0, TFiltersFileHeader::UpdateSerial2Offset, value);
}

bool TFiltersFile::GetUserFiltersMerged() { return ReadInPlace<bool>(0, TFiltersFileHeader::UserFiltersMergedOffset); }

bool TFiltersFile::SetUserFiltersMerged(bool value) {
    return WriteInPlace(0, TFiltersFileHeader::UserFiltersMergedOffset, value);
}

TDateTime TFiltersFile::GetUpdateDate() {
    uint32_t serial = GetUpdateSerial();
    if (serial == 0) return MinDate;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010u", serial);
    return ParseDateYYYYMMDD(std::string(digits, 8));
}

bool TFiltersFile::SetComplainToForAction(uint8_t action, uint16_t mask) {
    ReloadFilterDefinitions();  // the kept definitions no longer match the file
    TFilterRecord record;
    Stream.Clear();
    Stream.Seek(Header->DataOffset);
    for (;;) {
        const int64_t start = Stream.Position();
        record.Read(Stream);
        if (Stream.Failed()) break;
        if (record.IsValid() && record.Status != TManyRecordsDataFileRecord::DeletedStatus &&
            record.Definition.FilterActionType == action) {
            record.Definition.ActionExtInfo = mask;
            Stream.Seek(start);
            record.Write(Stream);
            if (Stream.Failed()) {
                Stream.Clear();
                return false;
            }
        }
    }
    Stream.Clear();
    return Flush();
}

int TFiltersFile::ImportFile(const std::string& fileName, const TFilterTypeSet& types, bool add, bool sort) {
    int count = 0;
    if (!FileExists(fileName)) return 0;
    {
        // The other file is only read: a backup may sit where it cannot be written.
        TFileStream source;
        std::string cause;
        if (!TryOpenFileStream(source, fileName, TOpenMode::ReadOnly, cause)) {
            ImportError = FmtLoadStr(sCannotOpenFileBecause, {fileName, cause});
            return -1;
        }
        // The live definitions looked up by key: one pass over this file
        // instead of one per imported record.
        TFilterDefinitionIndex index(*this);
        TFiltersFileHeader sourceHeader;
        sourceHeader.Read(source);
        source.Clear();
        source.Seek(sourceHeader.DataOffset);
        TFilterRecord record;
        // The records are found as every scan finds them: a stray byte or a
        // damaged record in a backup hides none of the records behind it.
        auto sound = [&] {
            record.Read(source);
            return source.Good() && record.IsValid();
        };
        auto wanted = [&] {
            return record.Status != TManyRecordsDataFileRecord::DeletedStatus &&
                   types.Contains(record.Definition.FilterType) && index.Find(record.Definition) == -1;
        };
        while (ScanToNextRecord(source, sound, wanted) >= 0) {
            if (add) {
                record.HitCount = 0;
                if (!Append(record)) {
                    Stream.Clear();
                    ImportError = FmtLoadStr(sUnableToWriteFile, {FileName});
                    return -1;
                }
                index.Add(record.Definition, record.Id);
            }
            ++count;
        }
    }
    if (add && sort && count > 0) {
        // The busy cursor belongs to the main thread.
        TBusyCursorScope busy(IsMainThread());
        const TSortResult sorted = Sort(false);
        if (sorted != TSortResult::Sorted) {
            ImportError = SortFailureText(sorted, FileName);
            return -1;
        }
    }
    return count;
}

bool TFiltersFile::ExportFile(const std::string& fileName, const TFilterTypeSet& types) {
    // Written beside the target and renamed over it, so a failed export
    // leaves the earlier backup in place.
    platform::TAtomicFile part(fileName, {.TempName = fileName + ".tmp"});
    part.Open();
    TFileStream target;
    std::string cause;
    if (!TryOpenFileStream(target, part.TempPath(), TOpenMode::Create, cause)) return false;
    TFiltersFileHeader header;
    header.Read(Stream);
    Stream.Clear();
    header.Write(target);
    uint32_t n = 0;
    SelectCategories(types, true, false);
    while (!Eof()) {
        Read(*Record);
        Record->Write(target);
        ++n;
        Next();
    }
    EndScan();
    header.WriteForCopy(target, n);
    target.Close();
    return target.Good() && part.Commit();
}

TSortResult TFiltersFile::Sort(bool writeUserFile) {
    ReloadFilterDefinitions();  // the kept definitions no longer match the file
    std::lock_guard<TLock> guard(Registry().Lock());
    if (Registry().OpenCount(0) != 1) return TSortResult::Busy;

    TFiltersFileHeader fileHeader;
    fileHeader.Read(Stream);
    Stream.Clear();
    const std::string userName = GetUserFileName();
    // The user's copy is written only from a set that holds it: never while
    // it waits to be merged back (after damage, or a merge that failed).
    if (writeUserFile && !fileHeader.UserFiltersMerged && FileExists(userName)) writeUserFile = false;
    platform::TAtomicFile userPart(userName, {.TempName = userName + ".tmp"});
    TFileStream user;
    bool userWritten = false;
    if (writeUserFile) {
        userPart.Open();
        OpenFileStreamWithRetry(user, userPart.TempPath(), TOpenMode::Create);
    }

    struct TPass {
        TActionSet actions;
        bool notKillByForce, killByForce;
    };
    static const TPass passes[] = {
        {KillActionTypes, false, true},
        {AcceptActionTypes, true, true},
        {KillActionTypes, true, false},
        {SpamActionTypes, true, true},
        {PossibleSpamActionTypes, true, true},
    };

    bool ok = ReplaceWithCopy([&](TFileStream& temp, TDataFileHeader&) {
        fileHeader.Write(temp);
        if (writeUserFile) fileHeader.Write(user);
        uint32_t n = 0, u = 0;
        for (const auto& pass : passes) {
            SelectActions(pass.actions, true, true, pass.notKillByForce, pass.killByForce);
            while (!Eof()) {
                Read(*Record);
                Record->Write(temp);
                ++n;
                auto& record = static_cast<TFilterRecord&>(*Record);
                if (writeUserFile && (record.Definition.Flags & ffStandard) == 0) {
                    record.Write(user);
                    ++u;
                }
                Next();
            }
            EndScan();
        }
        TFiltersFileHeader counted = fileHeader;
        counted.WriteForCopy(temp, n);
        if (writeUserFile) {
            counted.WriteForCopy(user, u);
            user.Close();
            userWritten = user.Good();
        }
        return temp.Good();
    });
    if (writeUserFile) {
        user.Close();
        if (ok && userWritten && userPart.Commit()) {
            // The copy now holds what the file holds: nothing of it waits to
            // be merged (a flag not written merges it once more, which adds
            // nothing twice).
            if (!SetUserFiltersMerged(true)) Stream.Clear();
        } else {
            userPart.Cancel();
        }
    }
    return ok ? TSortResult::Sorted : TSortResult::WriteFailed;
}

std::string SortFailureText(TSortResult result, const std::string& fileName) {
    const int text = result == TSortResult::Busy ? static_cast<int>(sFileInUseTryAgain) : sUnableToWriteFile;
    return FmtLoadStr(text, {fileName});
}

void ReportSortFailure(TFiltersFile& file, TSortResult result) {
    file.Stream.Clear();
    UiHooks().ShowMessage(TMessageKind::Error, AppInfo.ProductName, SortFailureText(result, file.FileName));
}

bool TFiltersFile::Pack(TFileCheckResult& result) {
    ReloadFilterDefinitions();  // the kept definitions no longer match the file
    TFiltersFileHeader before;
    bool remembered = false;
    if (!result.SignatureMismatch) {
        before.Read(Stream);
        remembered = Stream.Good();
    }
    Stream.Clear();
    // The repair keeps every valid live record, whatever the scan selects.
    selectAll_ = true;
    bool packed;
    try {
        packed = TSequentialDataFile::Pack(result);
    } catch (...) {
        selectAll_ = false;
        throw;
    }
    selectAll_ = false;
    if (!packed) return false;
    if (remembered) {
        TFiltersFileHeader after;
        after.Read(Stream);
        if (Stream.Good() && static_cast<int64_t>(after.RecordCount) - after.DeletedCount ==
                                 static_cast<int64_t>(before.RecordCount) - before.DeletedCount) {
            after.UpdateSerial = before.UpdateSerial;
            after.UserFiltersMerged = before.UserFiltersMerged;
            after.UpdateSerial2 = before.UpdateSerial2;
            after.Write(Stream);
            // Serials that did not reach the file only fetch the updates again.
            if (!Flush()) Stream.Clear();
        }
        Stream.Clear();
    }
    if (Damaged) {
        // Filters were lost with the damage: the user's own come back from
        // their copy (the first opener merges it again), and that copy is
        // not written from what is left.
        if (!SetUserFiltersMerged(false)) {
            Stream.Clear();
            return false;
        }
        return Sort(false) == TSortResult::Sorted;
    }
    return Sort(true) == TSortResult::Sorted;
}

}  // namespace filtering

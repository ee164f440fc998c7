/*
 * Merges, rebuilds and checks files of filters to add and filters to delete. Records have a fixed
 * width, so the merge and the check step by computed offsets from the header's data offset, while
 * the rebuild reads on until a record fails. The merge works inside a change batch on the filters
 * file and raises its serials only when no step has failed. The check uses a read-only stream of
 * its own and has to pass every record and both counts.
 */
#include "filtering/FiltersUpdatesFile.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "records/ChangeJournal.h"

using records::TDataFileHeader;
using records::TFileCheckResult;
using records::TKindFile;
using records::TManyRecordsDataFileRecord;
using records::TRecordKind;
using records::TryOpenFileStream;

using namespace platform;

namespace filtering {

void TFilterUpdateRecord::Read(TStream& s) {
    Position = s.Position();
    TRecordKind::Read(s);
}

void TFilterUpdateRecord::Write(TStream& s) {
    // Taken before the bytes go out, so -1 reports a stream that had already failed, not a failure
    // of this write.
    Position = s.Failed() ? -1 : s.Position();
    TRecordKind::Write(s);
}

TFiltersUpdatesFile::TFiltersUpdatesFile(const std::string& path) : TKindFile(path) { OpenKind(); }

bool TFiltersUpdatesFile::Rebuild(TFileCheckResult&) {
    return ReplaceWithCopy([this](TFileStream& temp, TDataFileHeader& fresh) {
        Header->Read(Stream);
        Stream.Clear();
        Stream.Seek(Header->DataOffset);
        TFilterUpdateRecord record;
        uint32_t adds = 0, deletes = 0;
        for (;;) {
            record.Read(Stream);
            // The end of the file and a damaged record end the loop alike; records behind a
            // damaged one are dropped.
            if (Stream.Failed() || !record.IsValid()) break;
            record.Write(temp);
            if (record.IsDeleteEntry())
                ++deletes;
            else
                ++adds;
        }
        // Reading past the last record leaves the stream failed, so the state is reset before it
        // is used again.
        Stream.Clear();
        auto& header = static_cast<TFiltersUpdatesFileHeader&>(fresh);
        header.AddCount = adds;
        header.DeleteCount = deletes;
        header.Write(temp);
        return temp.Good();
    });
}

bool TFiltersUpdatesFile::ApplyTo(TFiltersFile& filters, bool& applied) {
    applied = false;
    // The whole update, or (after a cut) none of it.
    records::TChangeBatch batch(filters);
    TFilterRecord r;
    TFiltersUpdatesFileHeader header;
    header.Read(Stream);
    const int64_t size = Stream.Size();
    if (Stream.Failed() || size < 0) {
        Stream.Clear();
        return false;
    }
    r.UpdateNumber = static_cast<int32_t>(header.UpdateSerial2);
    bool ok = true;
    TFilterUpdateRecord update;
    // The records end where the file ends: a record that cannot be read
    // before that is a read error, not the end.
    int64_t position = header.DataOffset;
    // With data at 37 and a size of 325, records are read at 37 and 181 and the position ends on
    // 325. With a size of 300 it stops at 181, which the test after the loop reports.
    for (; ok && position + TFilterUpdateRecord::RecordSize <= size; position += TFilterUpdateRecord::RecordSize) {
        Stream.Seek(position);
        update.Read(Stream);
        if (Stream.Failed()) {
            ok = false;
            break;
        }
        if (!update.IsValid()) continue;
        r.AssignFromUpdate(update);
        const int32_t id = filters.FindEqual(r);
        if (update.IsDeleteEntry()) {
            if (id >= 0) ok = filters.DeleteAt(id);
        } else if (id < 0) {
            r.HitCount = 0;
            r.Status = TManyRecordsDataFileRecord::ActiveStatus;
            ok = filters.Append(r);
        } else {
            // Read before UpdateAt overwrites the record that holds it.
            r.HitCount = filters.ReadHitCountAt(id);
            r.Status = TManyRecordsDataFileRecord::ActiveStatus;
            ok = filters.UpdateAt(r, id);
        }
        applied = true;
    }
    if (position != size) ok = false;  // ends inside a record
    Stream.Clear();
    if (ok) {
        // A rebuilt update carries no serials: the filters file keeps its own.
        ok = filters.SetUpdateSerial(std::max(filters.GetUpdateSerial(), header.UpdateSerial)) &&
             filters.SetUpdateSerial2(std::max(filters.GetUpdateSerial2(), header.UpdateSerial2));
    }
    const bool flushed = filters.Flush();
    // Commit stands first so that it runs even when a record or the flush failed.
    return batch.Commit() && flushed && ok;
}

bool IsValidFiltersUpdatesFile(const std::string& path) {
    if (!FileExists(path)) return false;
    TFileStream stream;
    std::string cause;
    if (!TryOpenFileStream(stream, path, TOpenMode::ReadOnly, cause)) return false;
    TFiltersUpdatesFileHeader header;
    header.Read(stream);
    if (stream.Failed()) return false;
    TFileCheckResult result;
    if (!header.Check(result)) return false;
    const int64_t size = stream.Size();
    const int64_t dataOffset = header.DataOffset;
    // The smallest size accepted is 37 + 144 = 181 bytes.
    if (size <= dataOffset || (size - dataOffset) % TFilterUpdateRecord::RecordSize != 0) return false;
    uint64_t adds = 0, deletes = 0;
    TFilterUpdateRecord record;
    for (int64_t position = dataOffset; position < size; position += TFilterUpdateRecord::RecordSize) {
        stream.Seek(position);
        record.Read(stream);
        if (stream.Failed() || !record.IsValid()) return false;
        ++(record.IsDeleteEntry() ? deletes : adds);
    }
    return adds == header.AddCount && deletes == header.DeleteCount;
}

}  // namespace filtering

#include "filtering/FiltersUpdatesFile.h"

#include <algorithm>

#include "platform/FileSystem.h"

using namespace platform;

void TFilterUpdateRecord::Read(TStream& s) {
    Position = s.Position();
    TRecordKind::Read(s);
}

void TFilterUpdateRecord::Write(TStream& s) {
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
            if (Stream.Failed() || !record.IsValid()) break;
            record.Write(temp);
            if (record.IsDeleteEntry())
                ++deletes;
            else
                ++adds;
        }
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
    TFilterRecord r;
    TFiltersUpdatesFileHeader header;
    header.Read(Stream);
    Stream.Clear();
    r.UpdateNumber = static_cast<int32_t>(header.UpdateSerial2);
    Stream.Seek(header.DataOffset);
    TFilterUpdateRecord update;
    for (;;) {
        update.Read(Stream);
        if (Stream.Failed()) break;
        if (!update.IsValid()) continue;
        r.AssignFromUpdate(update);
        const int32_t id = filters.FindEqual(r);
        bool written = true;
        if (update.IsDeleteEntry()) {
            if (id >= 0) written = filters.DeleteAt(id);
        } else if (id < 0) {
            r.HitCount = 0;
            r.Status = TManyRecordsDataFileRecord::ActiveStatus;
            written = filters.Append(r);
        } else {
            r.HitCount = filters.ReadHitCountAt(id);
            r.Status = TManyRecordsDataFileRecord::ActiveStatus;
            written = filters.UpdateAt(r, id);
        }
        if (!written) {
            // The serials stay behind: the update is applied again next time.
            filters.Stream.Clear();
            Stream.Clear();
            return false;
        }
        applied = true;
    }
    Stream.Clear();
    // A rebuilt update carries no serials: the filters file keeps its own.
    const bool serials = filters.SetUpdateSerial(std::max(filters.GetUpdateSerial(), header.UpdateSerial)) &&
                         filters.SetUpdateSerial2(std::max(filters.GetUpdateSerial2(), header.UpdateSerial2));
    if (!serials) filters.Stream.Clear();
    return serials;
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
    return size > dataOffset && (size - dataOffset) % TFilterUpdateRecord::RecordSize == 0;
}

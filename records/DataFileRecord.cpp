/*
 * Reads and writes the frame around a record's payload: markers, status byte and, for random
 * records, the id. Each class handles its base's part first and goes on while the stream is good.
 * Payload and end marker are left to further derived classes, except that a random record's scan
 * seeks over the payload to fetch the end marker.
 */
#include "records/DataFileRecord.h"

using namespace platform;

namespace records {

void TDataFileRecord::Read(TStream& stream) { platform::Read(stream, BeginMarker); }

void TDataFileRecord::Write(TStream& stream) { WriteU16(stream, BeginMarker); }

// New records start with both markers correct, so this says something about the file only after a
// read that succeeded.
bool TDataFileRecord::IsValid() const { return BeginMarker == BeginMarkerValue && EndMarker == EndMarkerValue; }

void TDataFileRecord::ReadEndMarker(TStream& stream) { platform::Read(stream, EndMarker); }

void TDataFileRecord::WriteEndMarker(TStream& stream) { WriteU16(stream, EndMarker); }

void TManyRecordsDataFileRecord::Read(TStream& stream) {
    TDataFileRecord::Read(stream);
    if (stream.Good()) platform::Read(stream, Status);
}

void TManyRecordsDataFileRecord::Write(TStream& stream) {
    TDataFileRecord::Write(stream);
    if (stream.Good()) WriteU8(stream, Status);
}

bool TManyRecordsDataFileRecord::IsValid() const { return IsStatusValid() && TDataFileRecord::IsValid(); }

bool TManyRecordsDataFileRecord::IsStatusValid() const { return Status == ActiveStatus || Status == DeletedStatus; }

void TManyRecordsDataFileRecord::ReadForScan(TStream& stream) {
    TDataFileRecord::Read(stream);
    if (stream.Good()) platform::Read(stream, Status);
}

bool TManyRecordsDataFileRecord::ReadWhole(TStream& stream) {
    ReadForScan(stream);
    // Both tests are needed: a failed read leaves members as they were, and those old values may
    // look valid.
    return stream.Good() && IsValid();
}

void TManyRecordsDataFileRecord::WriteStatusHere(TStream& stream, uint8_t status) {
    stream.Clear();
    // Steps over the 2-byte begin marker to the status byte.
    stream.SeekRelative(2);
    WriteU8(stream, status);
}

void TRandomDataFileRecord::Read(TStream& stream) {
    TManyRecordsDataFileRecord::Read(stream);
    if (stream.Good()) platform::Read(stream, Id);
}

void TRandomDataFileRecord::Write(TStream& stream) {
    TManyRecordsDataFileRecord::Write(stream);
    if (stream.Good()) WriteI32(stream, Id);
}

void TRandomDataFileRecord::ReadForScan(TStream& stream) {
    TManyRecordsDataFileRecord::ReadForScan(stream);
    if (stream.Good()) {
        // Three bytes are already read and the end marker takes two, hence 5. With a RecordSize of
        // 9 this skips 4 bytes, the id, so Id is not updated by a scan.
        stream.SeekRelative(RecordSize - 5);
        ReadEndMarker(stream);
    }
}

void TSequentialDataFileRecord::Read(TStream& stream) {
    // Taken before the base read moves the position, so Id is where the record starts.
    Id = static_cast<int32_t>(stream.Position());
    TManyRecordsDataFileRecord::Read(stream);
}

void TSequentialDataFileRecord::Write(TStream& stream) {
    Id = stream.Failed() ? -1 : static_cast<int32_t>(stream.Position());
    TManyRecordsDataFileRecord::Write(stream);
}

}  // namespace records

#pragma once
// Record framing:
//   single record:        begin marker 0x6379, payload, end marker 0x637A
//   many-record random:   begin, status, 32-bit id, payload, end (fixed size)
//   many-record sequential: begin, status, payload, end (any size)
// Status 0 is an active record, 127 a deleted one.
#include <cstdint>
#include <memory>

#include "platform/Stream.h"

namespace records {

class TDataFileRecord {
public:
    static constexpr uint16_t BeginMarkerValue = 0x6379;
    static constexpr uint16_t EndMarkerValue = 0x637A;

    virtual ~TDataFileRecord() = default;
    // A new record of the same class as its constructor leaves it.
    virtual std::unique_ptr<TDataFileRecord> CreateEmpty() const = 0;
    // Reads or writes the begin marker; derived records add their fields and
    // finish with the end marker. A read stops at the first failure, leaving
    // the remaining members as they were.
    virtual void Read(platform::TStream& stream);
    virtual void Write(platform::TStream& stream);
    virtual bool IsValid() const;

    void ReadEndMarker(platform::TStream& stream);
    void WriteEndMarker(platform::TStream& stream);

    uint16_t BeginMarker = BeginMarkerValue;
    uint16_t EndMarker = EndMarkerValue;
};

class TSingleRecordDataFileRecord : public TDataFileRecord {
public:
    virtual void SetDefaults() = 0;
};

class TManyRecordsDataFileRecord : public TDataFileRecord {
public:
    static constexpr uint8_t ActiveStatus = 0;
    static constexpr uint8_t DeletedStatus = 127;

    void Read(platform::TStream& stream) override;
    void Write(platform::TStream& stream) override;
    bool IsValid() const override;
    // 0 or 127; the inboxes allow their folder values too.
    virtual bool IsStatusValid() const;
    // Reads as much as a scan needs to judge the record and leaves the
    // stream behind it.
    virtual void ReadForScan(platform::TStream& stream);
    // Reads the record as the first opener's check and repair of its file
    // judge it, leaving the stream behind it: whether it is whole and valid.
    // A write cut short by a power cut can leave a record's markers and
    // lengths in place and some of its bytes lost (zeros, or an older page's
    // bytes): a kind whose fields show that reads them here. The others
    // judge as a scan does.
    virtual bool ReadWhole(platform::TStream& stream);

    // With the position at the start of a record: writes its status byte.
    static void WriteStatusHere(platform::TStream& stream, uint8_t status);

    uint8_t Status = ActiveStatus;
};

class TRandomDataFileRecord : public TManyRecordsDataFileRecord {
public:
    void Read(platform::TStream& stream) override;
    void Write(platform::TStream& stream) override;
    // Markers and status only; the payload is skipped by seeking.
    void ReadForScan(platform::TStream& stream) override;

    int32_t Id = 0;
    int FirstId = 0;      // the id an empty file hands out first
    int RecordSize = 9;   // bytes of one whole record on disk
};

class TSequentialDataFileRecord : public TManyRecordsDataFileRecord {
public:
    // Id becomes the position the record is read from or written to (-1 when
    // writing through a failed stream).
    void Read(platform::TStream& stream) override;
    void Write(platform::TStream& stream) override;

    int32_t Id = 0;  // not stored
};

}  // namespace records

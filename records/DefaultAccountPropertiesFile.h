#pragma once
// "DefaultAccountProperties.dat": one general account-properties block that
// new accounts start from. A 21-byte header ("bwkmkdap", version 1.0) and
// one record: begin marker, the 2115-byte block, end marker (2140 bytes in
// all). A damaged file is rebuilt, its record replaced by the defaults when
// it cannot be read.
#include <memory>
#include <string>

#include "records/GeneralAccountProperties.h"
#include "records/RecordKind.h"

namespace records {

class TDefaultAccountPropertiesRecord
    : public TRecordKind<TDefaultAccountPropertiesRecord, TSingleRecordDataFileRecord> {
public:
    void Fields(TRecordFields& io) { io.Block(General); }
    bool IsValid() const override;
    void SetDefaults() override;

    TGeneralAccountProperties General;
};

class TDefaultAccountPropertiesFileHeader
    : public THeaderKind<TDefaultAccountPropertiesFileHeader, TDataFileHeader> {
public:
    TDefaultAccountPropertiesFileHeader();
};

class TDefaultAccountPropertiesFile
    : public TKindFile<TDefaultAccountPropertiesFile, TDataFileWithSingleRecord, TDefaultAccountPropertiesFileHeader,
                       TDefaultAccountPropertiesRecord> {
public:
    TDefaultAccountPropertiesFile();

    // When the block refers to that mail program, stores it without one.
    // False when the record could not be written.
    [[nodiscard]] bool RemoveMailProgram(int32_t programId);
};

// The program folder, "Data/" and "DefaultAccountProperties.dat".
std::string GetDefaultAccountPropertiesFileName();

}  // namespace records

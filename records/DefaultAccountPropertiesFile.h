#pragma once
// "DefaultAccountProperties.dat": one general account-properties block that
// new accounts start from. A 21-byte header ("bwkmkdap", version 1.0) and
// one record: begin marker, the 2115-byte block, end marker (2140 bytes in
// all). A damaged file is rebuilt, its record replaced by the defaults when
// it cannot be read.
#include <memory>
#include <string>

#include "records/DataFile.h"
#include "records/GeneralAccountProperties.h"

class TDefaultAccountPropertiesRecord : public TSingleRecordDataFileRecord {
public:
    std::unique_ptr<TDataFileRecord> CreateEmpty() const override;
    void Read(platform::TStream& stream) override;
    void Write(platform::TStream& stream) override;
    bool IsValid() const override;
    void SetDefaults() override;

    TGeneralAccountProperties General;
};

class TDefaultAccountPropertiesFileHeader : public TDataFileHeader {
public:
    TDefaultAccountPropertiesFileHeader();
    bool Check(TFileCheckResult& result) override;
    std::unique_ptr<TDataFileHeader> CreateEmpty() const override;
};

class TDefaultAccountPropertiesFile : private TOpenLockHolder, public TDataFileWithSingleRecord {
public:
    TDefaultAccountPropertiesFile();
    ~TDefaultAccountPropertiesFile() override;

    // When the block refers to that mail program, stores it without one.
    void RemoveMailProgram(int32_t programId);

    static TOpenRegistry& Registry();
};

// The program folder, "Data/" and "DefaultAccountProperties.dat".
std::string GetDefaultAccountPropertiesFileName();

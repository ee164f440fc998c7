/*
 * Supplies small but complete file kinds, each made of a header, a record and a file class. The
 * file's constructor hands one header and one record to its base class, and CreateEmpty lets the
 * framework make further ones of the same kind. Records read and write in the same order: base
 * part, payload, end marker. Reading goes on only while the stream is good, so a cut-off record
 * stops at the part that failed.
 */
#pragma once
// Small record-file kinds for exercising the framework: a random-access file
// of fixed 13-byte records (a 4-byte payload), a sequential file of
// length-prefixed texts and a single-record file.
#include <memory>
#include <string>

#include "records/DataFile.h"

constexpr const char* kRandomSignature = "TestRandomFile";

class TTestRandomHeader : public records::TManyRecordsDataFileHeader {
public:
    TTestRandomHeader(uint16_t major = 1, uint16_t minor = 0) : records::TManyRecordsDataFileHeader(major, minor, kRandomSignature) {}
    bool Check(records::TFileCheckResult& r) override { return CheckKind(r); }
    std::unique_ptr<records::TDataFileHeader> CreateEmpty() const override {
        // Passes the version on, so that a header made for another version does not turn into the
        // default 1.0 when an empty one is created from it.
        return std::make_unique<TTestRandomHeader>(ProgramMajor, ProgramMinor);
    }
};

class TTestRandomRecord : public records::TRandomDataFileRecord {
public:
    TTestRandomRecord() {
        FirstId = 1;
        // Adds the payload's four bytes to the size the base class counts, 9 + 4 = 13. It must
        // change together with Read and Write if the payload does.
        RecordSize += 4;
    }
    std::unique_ptr<records::TDataFileRecord> CreateEmpty() const override { return std::make_unique<TTestRandomRecord>(); }
    void Read(platform::TStream& s) override {
        records::TRandomDataFileRecord::Read(s);
        if (s.Good()) platform::Read(s, Value);
        if (s.Good()) ReadEndMarker(s);
    }
    void Write(platform::TStream& s) override {
        records::TRandomDataFileRecord::Write(s);
        platform::WriteI32(s, Value);
        WriteEndMarker(s);
    }
    int32_t Value = 0;
};

class TTestRandomFile : public records::TRandomDataFile {
public:
    explicit TTestRandomFile(const std::string& name, uint16_t major = 1, uint16_t minor = 0)
        : records::TRandomDataFile(name, std::make_unique<TTestRandomHeader>(major, minor), std::make_unique<TTestRandomRecord>()) {}
};

class TTestTextHeader : public records::TManyRecordsDataFileHeader {
public:
    TTestTextHeader() : records::TManyRecordsDataFileHeader(1, 0, "TestTextFile") {}
    bool Check(records::TFileCheckResult& r) override { return CheckKind(r); }
    std::unique_ptr<records::TDataFileHeader> CreateEmpty() const override { return std::make_unique<TTestTextHeader>(); }
};

class TTestTextRecord : public records::TSequentialDataFileRecord {
public:
    std::unique_ptr<records::TDataFileRecord> CreateEmpty() const override { return std::make_unique<TTestTextRecord>(); }
    void Read(platform::TStream& s) override {
        records::TSequentialDataFileRecord::Read(s);
        if (s.Good()) records::ReadLengthPrefixedString(s, Text);
        if (s.Good()) ReadEndMarker(s);
    }
    void Write(platform::TStream& s) override {
        records::TSequentialDataFileRecord::Write(s);
        records::WriteLengthPrefixedString(s, Text);
        WriteEndMarker(s);
    }
    // The scan reads the record in full, text included; there is no shorter route past the payload
    // here.
    void ReadForScan(platform::TStream& s) override { Read(s); }
    std::string Text;
};

class TTestTextFile : public records::TSequentialDataFile {
public:
    explicit TTestTextFile(const std::string& name)
        : records::TSequentialDataFile(name, std::make_unique<TTestTextHeader>(), std::make_unique<TTestTextRecord>()) {}
};

class TTestSingleHeader : public records::TDataFileHeader {
public:
    TTestSingleHeader() : records::TDataFileHeader(1, 0, "TestSingleFile") {}
    bool Check(records::TFileCheckResult& r) override { return CheckKind(r); }
    std::unique_ptr<records::TDataFileHeader> CreateEmpty() const override { return std::make_unique<TTestSingleHeader>(); }
};

class TTestSingleRecord : public records::TSingleRecordDataFileRecord {
public:
    std::unique_ptr<records::TDataFileRecord> CreateEmpty() const override { return std::make_unique<TTestSingleRecord>(); }
    // Differs from the initial 0 of the field, so a test can tell a record that was given its
    // defaults from one that was merely constructed.
    void SetDefaults() override { Value = 42; }
    void Read(platform::TStream& s) override {
        records::TSingleRecordDataFileRecord::Read(s);
        if (s.Good()) platform::Read(s, Value);
        if (s.Good()) ReadEndMarker(s);
    }
    void Write(platform::TStream& s) override {
        records::TSingleRecordDataFileRecord::Write(s);
        platform::WriteI32(s, Value);
        WriteEndMarker(s);
    }
    int32_t Value = 0;
};

class TTestSingleFile : public records::TDataFileWithSingleRecord {
public:
    explicit TTestSingleFile(const std::string& name)
        : records::TDataFileWithSingleRecord(name, std::make_unique<TTestSingleHeader>(), std::make_unique<TTestSingleRecord>()) {}
};

// A file kind with the open protocol: the first opener packs a file that
// fails its check; the last closer marks it closed.
class TProtocolFile : public TTestRandomFile {
public:
    // A single registry serves the objects of this kind, which is how it can tell the first opener
    // from the later ones and the last closer from the rest. It is created on first use.
    static records::TOpenRegistry& Registry() {
        static records::TOpenRegistry registry;
        return registry;
    }
    // Counts over all objects and is not reset here, so a test should compare it with an earlier
    // value or clear it first.
    static inline int repairs = 0;

    explicit TProtocolFile(const std::string& name) : TTestRandomFile(name) {
        // Runs once the base file object is complete, since the callback packs through it. If
        // opening throws, the destructor does not run and Close is not called.
        Registry().Open(*this, 0, [this](records::TFileCheckResult& r) {
            ++repairs;
            return Pack(r);
        });
    }
    // Closes while the base part of the file is still alive, as base classes are destroyed after
    // this body.
    ~TProtocolFile() override { Registry().Close(*this, 0); }
};

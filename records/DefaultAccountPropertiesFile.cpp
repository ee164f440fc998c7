#include "records/DefaultAccountPropertiesFile.h"

#include "records/Global.h"

using namespace platform;

std::unique_ptr<TDataFileRecord> TDefaultAccountPropertiesRecord::CreateEmpty() const {
    return std::make_unique<TDefaultAccountPropertiesRecord>();
}

void TDefaultAccountPropertiesRecord::Read(TStream& stream) {
    TSingleRecordDataFileRecord::Read(stream);
    if (stream.Good()) General.Read(stream);
    if (stream.Good()) ReadEndMarker(stream);
}

void TDefaultAccountPropertiesRecord::Write(TStream& stream) {
    TSingleRecordDataFileRecord::Write(stream);
    if (stream.Good()) General.Write(stream);
    if (stream.Good()) WriteEndMarker(stream);
}

bool TDefaultAccountPropertiesRecord::IsValid() const { return TDataFileRecord::IsValid() && General.IsValid(); }

void TDefaultAccountPropertiesRecord::SetDefaults() { General.SetDefaults(); }

TDefaultAccountPropertiesFileHeader::TDefaultAccountPropertiesFileHeader() : TDataFileHeader(1, 0, "bwkmkdap") {}

bool TDefaultAccountPropertiesFileHeader::Check(TFileCheckResult& result) { return CheckKind(result); }

std::unique_ptr<TDataFileHeader> TDefaultAccountPropertiesFileHeader::CreateEmpty() const {
    return std::make_unique<TDefaultAccountPropertiesFileHeader>();
}

TOpenRegistry& TDefaultAccountPropertiesFile::Registry() {
    static TOpenRegistry registry;
    return registry;
}

std::string GetDefaultAccountPropertiesFileName() {
    return AppInfo.Folder + DataFolderName + DefaultAccountPropertiesFileName;
}

TDefaultAccountPropertiesFile::TDefaultAccountPropertiesFile()
    : TOpenLockHolder(Registry()),
      TDataFileWithSingleRecord(GetDefaultAccountPropertiesFileName(),
                                std::make_unique<TDefaultAccountPropertiesFileHeader>(),
                                std::make_unique<TDefaultAccountPropertiesRecord>()) {
    Registry().Open(*this, 0, [this](TFileCheckResult& result) { Rebuild(result); });
    ReleaseOpenLock();
}

TDefaultAccountPropertiesFile::~TDefaultAccountPropertiesFile() { Registry().Close(*this, 0); }

void TDefaultAccountPropertiesFile::RemoveMailProgram(int32_t programId) {
    auto& record = static_cast<TDefaultAccountPropertiesRecord&>(*Record);
    ReadRecord(record);
    if (!Stream.Good() || record.General.MailProgramId != programId) return;
    record.General.MailProgramPath.clear();
    WriteRecord(record);
}

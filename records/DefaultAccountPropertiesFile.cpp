/*
 * Keeps the one record of default account settings in its own file under the data folder. The
 * constructor opens the file, and RemoveMailProgram reads the record, edits it and writes it back.
 */
#include "records/DefaultAccountPropertiesFile.h"

#include "records/Global.h"

using namespace platform;

namespace records {

bool TDefaultAccountPropertiesRecord::IsValid() const { return TDataFileRecord::IsValid() && General.IsValid(); }

void TDefaultAccountPropertiesRecord::SetDefaults() { General.SetDefaults(); }

TDefaultAccountPropertiesFileHeader::TDefaultAccountPropertiesFileHeader() : THeaderKind(1, 0, "bwkmkdap") {}

std::string GetDefaultAccountPropertiesFileName() {
    return AppInfo.Folder + DataFolderName + DefaultAccountPropertiesFileName;
}

TDefaultAccountPropertiesFile::TDefaultAccountPropertiesFile() : TKindFile(GetDefaultAccountPropertiesFileName()) {
    JournalChanges();
    OpenKind();
}

bool TDefaultAccountPropertiesFile::RemoveMailProgram(int32_t programId) {
    auto& record = static_cast<TDefaultAccountPropertiesRecord&>(*Record);
    ReadRecord(record);
    if (!Stream.Good() || record.General.MailProgramId != programId) {
        // A failed read and a different program both count as nothing to remove. Clearing keeps
        // the failure from lingering on the stream.
        Stream.Clear();
        return true;
    }
    // Emptying the path is enough, because the write derives the id from it and stores -1.
    record.General.MailProgramPath.clear();
    return WriteRecord(record);
}

}  // namespace records

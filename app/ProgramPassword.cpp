/*
 * Each call builds its own TAccountsFile and only after finding the file on disk, so the file name
 * taken at construction is all that is kept between calls.
 */
#include "app/ProgramPassword.h"

#include "platform/FileSystem.h"
#include "records/AccountsFile.h"

using records::GetAccountsFileName;
using records::ReportUnableToWrite;
using records::TAccountsFile;

namespace app {

TProgramPassword::TProgramPassword() : fileName_(GetAccountsFileName()) {}

bool TProgramPassword::IsSet() const {
    if (!platform::FileExists(fileName_)) return false;
    TAccountsFile accounts;
    return accounts.IsProgramPasswordSet();
}

bool TProgramPassword::Verify(const std::string& password) const {
    // With no password set only the empty text passes: an empty string gives true, "abc" gives
    // false.
    if (!IsSet()) return password.empty();
    TAccountsFile accounts;
    return accounts.VerifyProgramPassword(password);
}

bool TProgramPassword::SetPassword(const std::string& password) const {
    // Before the first start made the accounts file there is nothing to protect.
    if (!platform::FileExists(fileName_)) return true;
    TAccountsFile accounts;
    if (accounts.SetProgramPassword(password)) return true;
    ReportUnableToWrite(accounts);
    return false;
}

}  // namespace app

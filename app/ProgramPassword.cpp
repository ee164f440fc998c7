#include "app/ProgramPassword.h"

#include "platform/FileSystem.h"
#include "records/AccountsFile.h"

TProgramPassword::TProgramPassword() : fileName_(GetAccountsFileName()) {}

bool TProgramPassword::IsSet() const {
    if (!platform::FileExists(fileName_)) return false;
    TAccountsFile accounts;
    return accounts.IsProgramPasswordSet();
}

bool TProgramPassword::Verify(const std::string& password) const {
    if (!IsSet()) return password.empty();
    TAccountsFile accounts;
    return accounts.VerifyProgramPassword(password);
}

void TProgramPassword::SetPassword(const std::string& password) const {
    if (!platform::FileExists(fileName_)) return;
    TAccountsFile accounts;
    accounts.SetProgramPassword(password);
}

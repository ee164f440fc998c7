#pragma once
// Accounts written with the record classes into the program folder the
// records point at, before the program (or its window) starts.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "records/AccountsFile.h"
#include "records/SharedProcs.h"

namespace testsupport {

// Adds an account whose server refuses at once (a check ends quickly);
// returns its id.
inline int32_t MakeAccount(const std::string& name, const std::function<void(records::TAccountRecord&)>& set = {}) {
    records::CreateDataFolders();
    records::TAccountsFile accounts;
    records::TAccountRecord record;
    record.SetNewAccountDefaults();
    record.AccountName = name;
    record.IncomingHost = "127.0.0.1";
    record.IncomingPort = 1;
    record.IncomingUserName = name;
    record.Active = true;
    if (set) set(record);
    EXPECT_TRUE(accounts.AddAccount(record));
    return record.Id;
}

}  // namespace testsupport

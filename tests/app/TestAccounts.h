#pragma once
// Accounts written with the record classes into the program folder the
// records point at, before the program (or its window) starts.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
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

// A filter that kills every message whose subject holds "spam".
inline void AddKillSpamFilter() {
    filtering::TFilterRecord filter;
    filter.Clear();
    filter.Definition.FilterType = filtering::ftSubject;
    filter.Definition.ConditionType1 = filtering::ctContains;
    filter.Definition.ConditionText1 = "spam";
    filter.Definition.FilterActionType = filtering::faKill;
    filtering::TFiltersFile filters;
    EXPECT_TRUE(filters.Append(filter));
    EXPECT_TRUE(filters.Flush());
}

}  // namespace testsupport

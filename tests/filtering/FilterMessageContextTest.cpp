// The preparation of a message for filtering: address lists of the address
// headers, the date, and the default look-in mask kept from the settings.
#include <gtest/gtest.h>

#include "FilterEngineTestSupport.h"
#include "platform/IniFile.h"
#include "records/Settings.h"

using filtering::DefaultLookInMask;
using filtering::ReloadDefaultLookInMask;
using filtering::TFilterMessageContext;
using filtering::TGeneralFilterRecord;
using filtering::TMessageRecord;
using filtering::TStringList;
using filtering::ctEquals;
using filtering::ctNoCondition;
using filtering::faNone;
using filtering::liFrom;
using filtering::liTo;

using records::SettingsFileName;

using namespace filtertest;

namespace {

class FilterMessageContextTest : public ProgramFolderTest {};

TEST_F(FilterMessageContextTest, AddressHeadersSplitIntoParallelLists) {
    TMessageRecord m = MakeMessage({"From: \"Doe, John\" <John.Doe@Example.COM>", "To: a@x.example, B@Y.example",
                                    "Message-Id: <123.abc@Host.Example>", "Date: Tue, 1 Jan 2002 10:00:00 +0000"});
    TFilterMessageContext c(m, DefaultLookInMask);
    const auto& from = c.HeaderAddresses(TFilterMessageContext::FromHeader);
    EXPECT_EQ(from.Users, TStringList{"John.Doe"});
    EXPECT_EQ(from.Domains, TStringList{"Example.COM"});
    EXPECT_EQ(from.UsersLower, TStringList{"john.doe"});
    EXPECT_EQ(from.DomainsLower, TStringList{"example.com"});
    EXPECT_EQ(c.FromAddresses(), TStringList{"john.doe@example.com"});
    EXPECT_EQ(c.ToAddresses(), (TStringList{"a@x.example", "b@y.example"}));
    EXPECT_TRUE(c.CcAddresses().empty());
    // Message-Id carries a domain only: an empty user beside it.
    EXPECT_EQ(c.HeaderAddresses(3).Users, TStringList{""});
    EXPECT_EQ(c.HeaderAddresses(3).DomainsLower, TStringList{"host.example"});
    EXPECT_TRUE(c.HeaderAddresses(3).Whole.empty());
    // Asked again, a header's lists are the same (made once).
    EXPECT_EQ(&c.HeaderAddresses(TFilterMessageContext::FromHeader), &from);
    EXPECT_EQ(c.FromAddresses(), TStringList{"john.doe@example.com"});
    EXPECT_GT(c.MessageDate(), 37000.0);
    EXPECT_EQ(c.Subject, "");
}

TEST_F(FilterMessageContextTest, DefaultLookInMaskIsReadOnceFromTheSettings) {
    TMessageRecord m = MakeMessage({"From: a@from.example", "To: b@to.example"});
    platform::TIniFile ini(SettingsFileName());
    ASSERT_TRUE(ini.WriteInteger("Filtering", "DefaultLookInConditionExtInfo", liTo));
    ReloadDefaultLookInMask();
    TFilterMessageContext first(m);
    EXPECT_EQ(first.DefaultLookInMask, liTo);
    EXPECT_EQ(first.GetAddressLists(first.DefaultLookInMask).Domains, TStringList{"to.example"});
    // A sender filter with the default mask of the settings reads To.
    TGeneralFilterRecord d = MakeSender(ctNoCondition, "", ctEquals, "to.example", liTo);
    std::string reason;
    EXPECT_NE(d.Match(m, "", reason, first), faNone);

    // The value is kept: a change of the file counts only after a reload.
    ASSERT_TRUE(ini.WriteInteger("Filtering", "DefaultLookInConditionExtInfo", liFrom));
    EXPECT_EQ(TFilterMessageContext(m).DefaultLookInMask, liTo);
    ReloadDefaultLookInMask();
    EXPECT_EQ(TFilterMessageContext(m).DefaultLookInMask, liFrom);
}

TEST_F(FilterMessageContextTest, WithoutASettingTheMaskIs164) {
    EXPECT_EQ(TFilterMessageContext(MakeMessage({"Subject: x"})).DefaultLookInMask, 164);
}

}  // namespace

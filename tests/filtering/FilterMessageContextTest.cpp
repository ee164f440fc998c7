// The preparation of a message for filtering: address lists of the address
// headers, the date, and the default look-in mask kept from the settings.
#include <gtest/gtest.h>

#include "FilterEngineTestSupport.h"
#include "filtering/HeaderAnalysis.h"
#include "filtering/LowerCaseText.h"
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

// The Received lines are split and their addresses found once per message;
// every Received header text and the date check answer what the analysis of
// the selected lines answers on its own. One context after another on the
// thread, so that each also reuses the room the last one left.
TEST_F(FilterMessageContextTest, ReceivedTextsAnswerAsTheLinesAnalysedAlone) {
    const std::vector<std::vector<std::string>> headers = {
        {"Received: from a.example (relay@a.example [10.0.0.1]) by b.example; Tue, 1 Jan 2002 10:00:00 +0000",
         "Received: from c.example by d.example with SMTP id x; Tue, 1 Jan 2002 09:59:00 +0000",
         "Received: from <first@hop.example> (HELO e.example); Tue, 1 Jan 2002 09:58:00 +0000"},
        {"Received: from folded.example", "\t(user@folded.example)", "  by g.example;", "\tTue, 1 Jan 2002 10:00:00 +0000"},
        {"Received :   from  odd.example(x@odd.example)by h.example ;   Tue,  1 Jan 2002 10:00:00 +0000   ",
         "RECEIVED: by i.example; not a date at all@late.example"},
        {"From: a@b.example", "Subject: no relays"},
        {"Received: from only.example (only@one.example)"},
        {"Received:", "Received: from j.example (k@j.example); Tue, 1 Jan 2002 10:00:00 +0000", "Received:"},
        {"Received: a@b.example;c@d.example", "X-Other: e@f.example", "Received: by x; Wed, 2 Jan 2002 10:00:00 +0000"},
    };
    const char* const names[] = {"Received", "Received(Only First)", "Received(Except First)", "received(except first)"};
    for (const auto& lines : headers) {
        TMessageRecord m = MakeMessage(lines);
        const std::string value = m.GetHeaderValue("Received");
        TFilterMessageContext c(m, DefaultLookInMask);
        for (const char* name : names) {
            uint8_t code = filtering::NotAReceivedType;
            ASSERT_TRUE(filtering::GetReceivedTypeCode(name, code));
            const std::string selected = filtering::SelectReceivedLines(code, value);
            TStringList addresses, hosts, countries;
            filtering::AnalyzeReceivedField(filtering::HeaderTypeReceived, selected, addresses, hosts, countries);
            std::string joined;
            for (const std::string& address : addresses) joined += (joined.empty() ? "" : " ") + address;
            const std::string what = lines.front() + " / " + name;
            const auto& asAddresses = c.HeaderFieldText(name, true);
            EXPECT_EQ(asAddresses.Value, joined) << what;
            EXPECT_EQ(asAddresses.Lower, filtering::LowerCaseText(joined)) << what;
            EXPECT_EQ(asAddresses.Present, !value.empty() || lines.front() == "Received:") << what;
            const auto& asText = c.HeaderFieldText(name, false);
            EXPECT_EQ(asText.Value, selected) << what;
            EXPECT_EQ(asText.Lower, filtering::LowerCaseText(selected)) << what;
        }
        bool valid = true;
        filtering::ReceivedDatesValid(filtering::HeaderTypeReceived, value, valid);
        EXPECT_EQ(c.HasInvalidReceivedField(), !valid) << lines.front();
    }
    // Two of the answers as they read.
    TMessageRecord m = MakeMessage(headers.front());
    TFilterMessageContext c(m, DefaultLookInMask);
    EXPECT_EQ(c.HeaderFieldText("Received(Except First)", true).Value, "relay@a.example");
    EXPECT_EQ(c.HeaderFieldText("Received(Only First)", true).Value, "first@hop.example");
    EXPECT_FALSE(c.HasInvalidReceivedField());
}

TEST_F(FilterMessageContextTest, WithoutASettingTheMaskIs164) {
    EXPECT_EQ(TFilterMessageContext(MakeMessage({"Subject: x"})).DefaultLookInMask, 164);
}

}  // namespace

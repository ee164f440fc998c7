// The kind table: every kind described whole, and what the engine derives
// from it for each kind, against the answers of the kinds' former switches.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "FilterEngineTestSupport.h"
#include "filtering/FilterKinds.h"
#include "filtering/FilterMessageContext.h"
#include "platform/DateTime.h"

using filtering::FindFilterKind;
using filtering::TFilterKind;
using filtering::TFilterMessageContext;
using filtering::TGeneralFilterRecord;
using filtering::TMessageRecord;
using filtering::kFilterKinds;
using namespace filtering;
using namespace filtertest;

namespace {

// Only the second probe message is addressed to this account, so code 67, "Recipient's address is
// not yours", holds for the first and third: bits 1 and 4, which make 5.
constexpr const char* kAccount = "me@e.example";

// Messages each kind's probe holds for on one and fails on another.
std::vector<TMessageRecord> ProbeMessages() {
    // The order is part of the contract with kExpected: a message's index becomes its bit, so the
    // first counts 1, the second 2 and the third 4. Moving or inserting a message changes the
    // meaning of each holds value in the table.
    std::vector<TMessageRecord> messages;
    // The Reply-To differs from the From address, which is what code 65 looks for. The subject
    // says "Cheap" while the probe text is "cheap", so the Subject row expecting bit 1 also pins
    // that matching ignores case.
    TMessageRecord spam = MakeMessage({"From: Bob <bob@a.example>", "To: list@c.example", "Reply-To: other@d.example",
                                       "Subject: Cheap offer", "X-Mailer: bulk mailer",
                                       "Date: Mon, 1 Feb 2021 10:00:00 +0000",
                                       "Received: from x (x [10.0.0.1]) by y; Mon, 1 Feb 2021 10:00:00 +0000"},
                                      {{"Content-Type: text/plain", "cheap pills here"}});
    // Lower numbers rank higher: 1 passes the "Over or equal to High" probe and the 4 of the next
    // message fails it.
    spam.priority = 1;
    spam.size = 5000;
    // One default-constructed attachment is enough, since the probe only asks whether an
    // attachment is present.
    spam.attachments.resize(1);
    messages.push_back(spam);
    // Alice is both the sender and one of two recipients, so code 66 holds here although her
    // address is not the first in To. There is no Received line, and code 69 is still expected not
    // to hold: a missing field does not count as an invalid one.
    TMessageRecord plain = MakeMessage({"From: alice@b.example", "To: me@e.example, alice@b.example", "Subject: hello",
                                        "Date: Fri, 1 Feb 2019 10:00:00 +0000"},
                                       {{"Content-Type: text/plain", "hi there"}});
    plain.priority = 4;
    plain.size = 100;
    messages.push_back(plain);
    // Each malformed field feeds one check: From for code 64, Date for 68 and the tail of Received
    // for 69. The message has no body part, so the message text rows expect no match on it.
    TMessageRecord odd = MakeMessage({"From: not an address", "To: someone@f.example", "Cc: not an address",
                                      "Subject: Re:", "Date: garbage",
                                      "Received: from c by d; not a date"});
    // Above the size probe's 1000, so Size holds for 5000 and 3000 but not for 100, giving 1 + 4 =
    // 5. The priority keeps its default, which the Priority rows expect not to pass as High.
    odd.size = 3000;
    messages.push_back(odd);
    return messages;
}

// A definition of each kind, and with the wildcard option where the kind takes a pattern.
TGeneralFilterRecord Probe(uint8_t code, bool wildcard) {
    // This text condition stays in place for codes that the switch below does not handle. It is
    // why the checks and the unknown codes still report "Contains 'cheap'" as their value text.
    TGeneralFilterRecord d = MakeFilter(code, ctContains, "cheap");
    if (wildcard) {
        d = MakeWildcard(code, ctContains, "h*e");
        d.FilterType = code;
    }
    // Sender and Header replace the whole definition, dropping whatever was built above. The other
    // cases overwrite only the fields their kind reads, so leftovers of the text condition remain
    // in them.
    switch (code) {
        case ftSender: d = MakeSender(ctEquals, "bob", ctEndsWith, "example"); break;
        case ftHeader: d = MakeHeaderFilter("X-Mailer", ctContains, "bulk"); break;
        case ftPriority:
            // "Less or equal" on the number reads as "Over or equal to" in the description,
            // because a smaller priority number is more urgent.
            d.ConditionType1 = ctLessOrEqual;
            d.Priority1From = prHigh;
            break;
        case ftDate:
            d.ConditionType1 = ctGreater;
            // Falls between the 2021 and 2019 dates of the first two messages, so only the first
            // is later. The unparsable date of the third must not count as later either.
            d.Date1From = platform::EncodeDateTime(2020, 1, 1);
            break;
        case ftSize:
            d.ConditionType1 = ctGreater;
            d.Size1From = 1000;
            break;
        case ftAttachment: d.ConditionType1 = ctIsPresent; break;
        case ftFriendAddress: d.ConditionText1 = "bob@a.example"; break;
        case ftFriendDomain: d.ConditionText1 = "b.example"; break;
        case ftMailingList: d.ConditionText1 = "list@c.example"; break;
        default: break;
    }
    // The option is stored whatever the kind: the kinds that take no pattern pass it over.
    if (wildcard) d.Options |= foWildcard;
    return d;
}

using F = TGeneralFilterRecord::TLiteralField;

// Mirrors the answer columns of TExpected, so the test can compare the two field by field.
struct TAnswers {
    int holds = 0;  // a bit per probe message
    TGeneralFilterRecord::TLiteralField field{};
    std::string literal;
    std::string description;  // with the condition's name, and the value alone
    std::string value;
};

// Runs one probe through matching, literal extraction and both descriptions. The definition and
// the messages are built anew on each call, so no row can influence the next.
TAnswers Answer(uint8_t code, bool wildcard) {
    TAnswers answers;
    const TGeneralFilterRecord d = Probe(code, wildcard);
    std::vector<TMessageRecord> messages = ProbeMessages();
    for (size_t n = 0; n < messages.size(); ++n) {
        // The context is tied to a single message, so it is created inside the loop and not shared
        // between messages.
        TFilterMessageContext context(messages[n], DefaultLookInMask);
        std::string description;
        // Any verdict other than faNone sets the bit, so the table records whether a kind holds
        // and not which verdict it gave. The description filled in by Match is discarded; the
        // texts compared later come from GetDescription and GetValueText.
        if (d.Match(messages[n], kAccount, description, context) != faNone) answers.holds |= 1 << n;
    }
    // Gives two results: the field to search is returned, and the text to find there is written to
    // answers.literal. For the pattern "h*e" on the subject these are F::Subject and "h", the
    // fixed run before the star.
    answers.field = d.RequiredLiteral(nullptr, answers.literal);
    answers.description = d.GetDescription();
    answers.value = d.GetValueText();
    return answers;
}

// The answers of the kinds' former switches for each kind's probe, plain
// and with the wildcard option, and for codes no kind has: which probe
// messages it holds for (a bit each), the literal it needs, its descriptions.
struct TExpected {
    // An int prints as a number in the failure trace, where a uint8_t would be streamed as a
    // character.
    int code;
    bool wildcard;
    int holds;
    F field;
    const char* literal;
    const char* description;
    const char* value;
};
// Two rows per code, plain and wildcard. The last four codes belong to no kind: 12 and 63 border
// the gap between 11 and 64, 70 follows the last check, and 254 is near the end of the range. They
// match nothing, need no literal, and their descriptions start with a blank because the name
// before it is empty. In the wildcard rows of Sender and Header the described text becomes ''
// while the literal and the matched messages stay as in the plain rows.
const TExpected kExpected[] = {
    {0, false, 1, F::SenderUser, "bob", "Sender's user Equals 'bob', Sender's domain Ends with 'example'", "Equals 'bob'"},
    {0, true, 1, F::SenderUser, "bob", "Sender's user (wildcard) Equals '', Sender's domain (wildcard) Ends with 'example'", "(Wildcard) Equals ''"},
    {1, false, 1, F::Subject, "cheap", "Subject Contains 'cheap'", "Contains 'cheap'"},
    {1, true, 3, F::Subject, "h", "Subject (wildcard) Contains 'h*e'", "(Wildcard) Contains 'h*e'"},
    {2, false, 1, F::MessageText, "cheap", "Message text Contains 'cheap'", "Contains 'cheap'"},
    {2, true, 3, F::MessageText, "h", "Message text (wildcard) Contains 'h*e'", "(Wildcard) Contains 'h*e'"},
    {3, false, 0, F::Always, "", "Country Contains 'cheap'", "Contains 'cheap'"},
    {3, true, 0, F::Always, "", "Country (wildcard) Contains 'h*e'", "(Wildcard) Contains 'h*e'"},
    {4, false, 1, F::HeaderField, "bulk", "Header 'X-Mailer' Contains 'bulk'", "Contains 'bulk'"},
    {4, true, 1, F::HeaderField, "bulk", "Header 'X-Mailer' (wildcard) Contains ''", "(Wildcard) Contains ''"},
    {5, false, 1, F::Always, "", "Priority Over or equal to High", "Over or equal to High"},
    {5, true, 1, F::Always, "", "Priority (wildcard) Over or equal to High", "(Wildcard) Over or equal to High"},
    {6, false, 1, F::Always, "", "Date Later than 2020-01-01", "Later than 2020-01-01"},
    {6, true, 1, F::Always, "", "Date (wildcard) Later than 2020-01-01", "(Wildcard) Later than 2020-01-01"},
    {7, false, 5, F::Always, "", "Size Greater than 1000", "Greater than 1000"},
    {7, true, 5, F::Always, "", "Size (wildcard) Greater than 1000", "(Wildcard) Greater than 1000"},
    {8, false, 1, F::Always, "", "Attachment Is present", "Is present"},
    {8, true, 1, F::Always, "", "Attachment Is present", "Is present"},
    {9, false, 1, F::EqualsFromAddress, "bob@a.example", "From user 'bob@a.example'", "User is 'bob@a.example'"},
    {9, true, 1, F::EqualsFromAddress, "bob@a.example", "From user 'bob@a.example'", "User is 'bob@a.example'"},
    {10, false, 2, F::EqualsFromDomain, "b.example", "From domain 'b.example'", "Domain is 'b.example'"},
    {10, true, 2, F::EqualsFromDomain, "b.example", "From domain 'b.example'", "Domain is 'b.example'"},
    {11, false, 1, F::EqualsToAddress, "list@c.example", "From mailing list 'list@c.example'", "Mailing list 'list@c.example'"},
    {11, true, 1, F::EqualsToAddress, "list@c.example", "From mailing list 'list@c.example'", "Mailing list 'list@c.example'"},
    {64, false, 4, F::Always, "", "Invalid sender's address", "Contains 'cheap'"},
    {64, true, 4, F::Always, "", "Invalid sender's address", "(Wildcard) Contains 'h*e'"},
    {65, false, 1, F::Always, "", "Sender's address is not the reply address", "Contains 'cheap'"},
    {65, true, 1, F::Always, "", "Sender's address is not the reply address", "(Wildcard) Contains 'h*e'"},
    {66, false, 2, F::Always, "", "Sender's address equals recipient address", "Contains 'cheap'"},
    {66, true, 2, F::Always, "", "Sender's address equals recipient address", "(Wildcard) Contains 'h*e'"},
    {67, false, 5, F::Always, "", "Recipient's address is not yours", "Contains 'cheap'"},
    {67, true, 5, F::Always, "", "Recipient's address is not yours", "(Wildcard) Contains 'h*e'"},
    {68, false, 4, F::Always, "", "Invalid date field in header", "Contains 'cheap'"},
    {68, true, 4, F::Always, "", "Invalid date field in header", "(Wildcard) Contains 'h*e'"},
    {69, false, 4, F::Always, "", "Invalid received field in header", "Contains 'cheap'"},
    {69, true, 4, F::Always, "", "Invalid received field in header", "(Wildcard) Contains 'h*e'"},
    {12, false, 0, F::Always, "", " Contains 'cheap'", "Contains 'cheap'"},
    {12, true, 0, F::Always, "", " (wildcard) Contains 'h*e'", "(Wildcard) Contains 'h*e'"},
    {63, false, 0, F::Always, "", " Contains 'cheap'", "Contains 'cheap'"},
    {63, true, 0, F::Always, "", " (wildcard) Contains 'h*e'", "(Wildcard) Contains 'h*e'"},
    {70, false, 0, F::Always, "", " Contains 'cheap'", "Contains 'cheap'"},
    {70, true, 0, F::Always, "", " (wildcard) Contains 'h*e'", "(Wildcard) Contains 'h*e'"},
    {254, false, 0, F::Always, "", " Contains 'cheap'", "Contains 'cheap'"},
    {254, true, 0, F::Always, "", " (wildcard) Contains 'h*e'", "(Wildcard) Contains 'h*e'"},
};

}  // namespace

// Checks the table against itself, without running a filter. Most expectations compare two
// conditions for equality, so they fail in both directions: a missing entry is caught, and so is
// one that should not be there.
TEST(FilterKinds, EveryKindIsDescribedWhole) {
    std::set<std::string> names;
    // Iterates by reference because the lookup below is compared by address; a copy would never be
    // equal. If two entries shared a code, the lookup could return only one of them and the other
    // would fail.
    for (const TFilterKind& kind : kFilterKinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(FindFilterKind(kind.code), &kind);
        EXPECT_TRUE(names.insert(kind.name).second) << "names key the dialogs' settings";
        EXPECT_NE(kind.nameText, 0);
        const bool country = kind.code == ftCountry;
        // Each category is listed and, the country list apart, edited in the filters dialog.
        if (kind.group == TFilterKindGroup::Category) {
            EXPECT_NE(kind.listText, 0);
            EXPECT_EQ(kind.editor == TFilterEditorKind::None, country);
        } else {
            EXPECT_EQ(kind.editor, TFilterEditorKind::None);
        }
        // Every kind but the country list (judged apart) is judged by its own code;
        // the kinds whose definitions hold texts name the literal they need.
        EXPECT_EQ(kind.holds == nullptr, country);
        EXPECT_EQ(kind.literal != nullptr, kind.values == TFilterValues::Texts);
        // One direction only: Sender and Header also name a literal, yet take no pattern, so
        // holding texts does not imply taking one.
        if (kind.takesPattern) {
            EXPECT_EQ(kind.values, TFilterValues::Texts);
        }
        // The friends describe themselves; the others by their conditions.
        EXPECT_EQ(kind.describedAs != 0, kind.group == TFilterKindGroup::Friend);
        EXPECT_EQ(kind.valueAs != 0, kind.group == TFilterKindGroup::Friend);
        // Where it looks follows from its group.
        if (kind.group == TFilterKindGroup::Friend) {
            EXPECT_EQ(kind.lookIn, TFilterLookIn::SenderAddresses);
        }
        // Categories have no such rule, as their place to look differs from kind to kind.
        if (kind.group == TFilterKindGroup::Check) {
            EXPECT_EQ(kind.lookIn, TFilterLookIn::Header);
        }
    }
}

// Compares each row with what the engine answers now. A difference means filters already defined
// would match or read differently, so a row should change only together with an intended change of
// behaviour.
TEST(FilterKinds, DerivedAnswersAreTheFormerSwitchesAnswers) {
    std::set<int> seen;
    for (const TExpected& e : kExpected) {
        SCOPED_TRACE(testing::Message() << "kind " << e.code << (e.wildcard ? " with the wildcard option" : ""));
        seen.insert(e.code);
        const TAnswers a = Answer(static_cast<uint8_t>(e.code), e.wildcard);
        EXPECT_EQ(a.holds, e.holds);
        EXPECT_EQ(a.field, e.field);
        EXPECT_EQ(a.literal, e.literal);
        EXPECT_EQ(a.description, e.description);
        EXPECT_EQ(a.value, e.value);
    }
    // Ties the expectations to the table: a kind added to kFilterKinds without a row in kExpected
    // fails here.
    for (const TFilterKind& kind : kFilterKinds) EXPECT_TRUE(seen.count(kind.code)) << kind.name;
    // The switches of the evaluation: categories 0 to 8 are switched, the
    // friends' verdict is Friend, subject and message text take a pattern;
    // complaints go to the sender but where the sender's address is invalid.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        // Eight is the last category, so 8 gives 8, while 9, 64 and unknown codes such as 200 give
        // -1.
        EXPECT_EQ(CategorySwitchOf(code), code <= ftAttachment ? code : -1);
        EXPECT_EQ(IsFilterKindGroup(code, TFilterKindGroup::Friend), code >= ftFriendAddress && code <= ftMailingList);
        EXPECT_EQ(TakesPattern(code), code == ftSubject || code == ftMessageText);
        // Built anew for each code, since setting the checks alters the menu and a hidden entry
        // could carry over to the next code.
        TComplainToMenu menu = BuildComplainToMenu();
        SetComplainToMenuChecks(menu, cmpSender, code);
        EXPECT_EQ(menu[0].Visible, code != ftInvalidSenderAddress);
        // A round trip: the mask put into the menu must come back unchanged, except for
        // ftInvalidSenderAddress, where the sender's entry is hidden and the result must differ
        // from cmpSender.
        EXPECT_EQ(GetComplainToMenuMask(menu, code) == cmpSender, code != ftInvalidSenderAddress);
    }
}

// One filter definition against one message, through the message's context.
#include <cmath>
#include <gtest/gtest.h>

#include "FilterEngineTestSupport.h"
#include "filtering/FilterMessageContext.h"
#include "filtering/FiltersDllProxy.h"
#include "platform/TextCase.h"

using filtering::DefaultLookInMask;
using filtering::TFilterMessageContext;
using filtering::TGeneralFilterRecord;
using filtering::TMessageRecord;
using filtering::TStringList;
using filtering::UnknownMessageSize;
using filtering::ctBetween;
using filtering::ctContains;
using filtering::ctContainsWord;
using filtering::ctEndsWith;
using filtering::ctEquals;
using filtering::ctGreater;
using filtering::ctGreaterOrEqual;
using filtering::ctIsBlank;
using filtering::ctIsMissing;
using filtering::ctIsNotBlank;
using filtering::ctIsPresent;
using filtering::ctLess;
using filtering::ctLessOrEqual;
using filtering::ctMostlyNumbers;
using filtering::ctNoCondition;
using filtering::ctNone;
using filtering::ctNotContains;
using filtering::ctNotEndsWith;
using filtering::ctNotEquals;
using filtering::ctNotStartsWith;
using filtering::ctNumeric;
using filtering::ctStartsWith;
using filtering::ctStartsWithNumber;
using filtering::ctUppercase;
using filtering::faAccept;
using filtering::faKill;
using filtering::faNone;
using filtering::foAddressPartOnly;
using filtering::foCaseSensitive;
using filtering::ftAttachment;
using filtering::ftCountry;
using filtering::ftDate;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftInvalidDateField;
using filtering::ftInvalidReceivedField;
using filtering::ftInvalidSenderAddress;
using filtering::ftMailingList;
using filtering::ftMessageText;
using filtering::ftNone;
using filtering::ftPriority;
using filtering::ftRecipientNotYours;
using filtering::ftSenderEqualsRecipient;
using filtering::ftSenderNotReplyAddress;
using filtering::ftSize;
using filtering::ftSubject;
using filtering::liFrom;
using filtering::liReplyTo;
using filtering::liTo;
using filtering::prLow;
using filtering::prNormal;

using namespace filtertest;

namespace {

// Runs the definition on the message; the action or 255.
uint8_t MatchAction(const TGeneralFilterRecord& d, const TMessageRecord& m, const std::string& account = "") {
    // Each call gets a context of its own, so no list or text made for an earlier definition can
    // decide this one. The mask is passed in, which keeps the result apart from the look-in mask
    // stored in the settings.
    TFilterMessageContext context(m, DefaultLookInMask);
    // A marker text: a definition that does not hold has to leave the caller's description as it
    // was. As the helper checks this itself, the negative cases that go through it test that rule
    // too.
    std::string description = "untouched";
    uint8_t result = d.Match(m, account, description, context);
    if (result == faNone) {
        EXPECT_EQ(description, "untouched");
    }
    return result;
}

// Tells whether a definition held by its action alone, so the definition must carry an action
// other than faNone; with faNone a match and a miss would look the same.
bool Holds(const TGeneralFilterRecord& d, const TMessageRecord& m, const std::string& account = "") {
    return MatchAction(d, m, account) != faNone;
}

// One row of the table below: the filter's condition and value, the subject it runs on, and
// whether it should hold. Conditions that take no value leave it empty.
struct TTextCase {
    uint8_t condition;
    std::string value;
    std::string subject;
    bool holds;
};

TEST(FilterMatch, TextTestsOnTheSubject) {
    // Some limits the rows set: an empty value is contained in nothing, so ctNotContains holds
    // with it. Word tests run on the converted text, where the comma of "Hello, World!" has become
    // a blank, so "hello," fails. ctMostlyNumbers takes nine digits in ten characters but not
    // eight in ten. ctUppercase needs a letter, so "!!!" fails, and "FREE MONEY" fails as well.
    const std::vector<TTextCase> cases = {
        {ctContains, "free", "Get FREE money", true},
        {ctContains, "", "anything", false},
        {ctNotContains, "", "anything", true},
        {ctNotContains, "free", "Get FREE money", false},
        {ctContainsWord, "world", "Hello, World!", true},
        {ctContainsWord, "hello,", "Hello, World!", false},
        {ctContainsWord, "wor", "Hello, World!", false},
        {ctContainsWord, "hello world", "Hello, World!", false},  // two blanks in the converted text
        {ctContainsWord, "hello  world", "Hello, World!", true},
        {ctEquals, "hello", "HELLO", true},
        {ctEquals, "hello", "hello!", false},
        {ctNotEquals, "hello", "hello!", true},
        {ctStartsWith, "abc", "abcdef", true},
        {ctStartsWith, "bcd", "abcdef", false},
        {ctNotStartsWith, "bcd", "abcdef", true},
        {ctNotStartsWith, "x", "", true},
        {ctEndsWith, "abc", "abcabc", true},  // the end of the text counts, not the first occurrence
        {ctEndsWith, "abc", "xxabc", true},
        {ctEndsWith, "abc", "abcx", false},
        {ctNotEndsWith, "abc", "abcabc", false},
        {ctNotEndsWith, "abc", "abcx", true},
        {ctUppercase, "", "FREE!!!", true},
        {ctUppercase, "", "FREE MONEY", false},
        {ctUppercase, "", "!!!", false},
        {ctNumeric, "", "1,234.56", true},
        {ctNumeric, "", "12 34", false},
        {ctStartsWithNumber, "", "2004: news", true},
        {ctStartsWithNumber, "", "1.", true},
        {ctStartsWithNumber, "", "3com", false},
        {ctMostlyNumbers, "", "123456789x", true},
        {ctMostlyNumbers, "", "12345678xx", false},
        {ctIsBlank, "", "", true},
        {ctIsBlank, "", "x", false},
        {ctIsNotBlank, "", "x", true},
    };
    for (const TTextCase& c : cases) {
        TMessageRecord m = MakeMessage({"Subject: " + c.subject});
        // The condition is streamed as an int because a uint8_t would be printed as a character.
        EXPECT_EQ(Holds(MakeFilter(ftSubject, c.condition, c.value), m), c.holds)
            << "condition " << int(c.condition) << " '" << c.value << "' on '" << c.subject << "'";
    }
}

TEST(FilterMatch, HoldingGivesActionAndDescription) {
    TMessageRecord m = MakeMessage({"Subject: free stuff"});
    TGeneralFilterRecord d = MakeFilter(ftSubject, ctContains, "free", faKill);
    // The context is built here, not in MatchAction, because that helper drops the description and
    // this test needs it.
    TFilterMessageContext context(m, DefaultLookInMask);
    std::string description;
    EXPECT_EQ(d.Match(m, "", description, context), faKill);
    EXPECT_EQ(description, "Subject Contains 'free'");
}

TEST(FilterMatch, CaseSensitiveSubjectComparesAsWritten) {
    TMessageRecord m = MakeMessage({"Subject: Free"});
    TGeneralFilterRecord d = MakeFilter(ftSubject, ctEquals, "Free");
    // Without the option the subject is compared in lower case but the value is taken as it
    // stands: "free" against "Free" fails although both were written alike. A definition that
    // ignores case must therefore carry its value in lower case.
    EXPECT_FALSE(Holds(d, m));
    d.Options = foCaseSensitive;
    EXPECT_TRUE(Holds(d, m));
}

TEST(FilterMatch, SenderUserAndDomain) {
    TMessageRecord net = MakeMessage({"From: \"Sales Dept\" <Sales@Example.NET>"});
    TMessageRecord com = MakeMessage({"From: sales@example.com"});
    // User and domain conditions must both hold. On the first message the user "sales" fits, but
    // the domain example.net is not example.com, so the whole definition fails.
    TGeneralFilterRecord both = MakeSender(ctEquals, "sales", ctEquals, "example.com");
    EXPECT_FALSE(Holds(both, net));
    EXPECT_TRUE(Holds(both, com));
    // ctNoCondition takes a part out of the decision, so here the user alone decides. With both
    // parts taken out, as in the last check of this group, the definition does not hold at all,
    // rather than holding for every sender.
    TGeneralFilterRecord userOnly = MakeSender(ctEquals, "sales", ctNoCondition, "");
    EXPECT_TRUE(Holds(userOnly, net));
    EXPECT_TRUE(Holds(userOnly, com));
    EXPECT_FALSE(Holds(MakeSender(ctNoCondition, "", ctNoCondition, ""), com));
    // Case sensitive: the parts as written.
    TGeneralFilterRecord exact = MakeSender(ctEquals, "Sales", ctEndsWith, ".NET");
    exact.Options = foCaseSensitive;
    EXPECT_TRUE(Holds(exact, net));
    EXPECT_FALSE(Holds(exact, com));
}

TEST(FilterMatch, SenderLookInMasks) {
    // Each header has a domain of its own, so a match shows which header the mask made the filter
    // read.
    TMessageRecord m = MakeMessage({"From: a@from.example", "Reply-To: b@reply.example", "To: c@to.example"});
    EXPECT_TRUE(Holds(MakeSender(ctNoCondition, "", ctEquals, "from.example", liFrom), m));
    EXPECT_FALSE(Holds(MakeSender(ctNoCondition, "", ctEquals, "from.example", liReplyTo), m));
    EXPECT_TRUE(Holds(MakeSender(ctNoCondition, "", ctEquals, "reply.example", liReplyTo), m));
    EXPECT_TRUE(Holds(MakeSender(ctNoCondition, "", ctEquals, "to.example", liTo), m));
    EXPECT_FALSE(Holds(MakeSender(ctNoCondition, "", ctEquals, "to.example"), m));  // the default mask
    // Mask 0 selects no header, so there is no address to test, and even ctIsNotBlank, which asks
    // for no particular text, does not hold.
    EXPECT_FALSE(Holds(MakeSender(ctNoCondition, "", ctIsNotBlank, "", 0), m));
}

TEST(FilterMatch, ContextKeepsListsPerMask) {
    TMessageRecord m = MakeMessage({"From: a@from.example", "Reply-To: b@reply.example"});
    TFilterMessageContext context(m, DefaultLookInMask);
    // Both references are read after the second call, so asking for another mask must neither move
    // nor overwrite the lists handed out before. A cache that reused one set of lists would show
    // reply.example under both names.
    const auto& from = context.GetAddressLists(liFrom);
    const auto& reply = context.GetAddressLists(liReplyTo);
    EXPECT_EQ(from.Domains, TStringList{"from.example"});
    EXPECT_EQ(reply.Domains, TStringList{"reply.example"});
    // The default mask takes in From and Reply-To together, so the users of both headers stand in
    // one list, From first.
    EXPECT_EQ(context.GetAddressLists(DefaultLookInMask).Users, (TStringList{"a", "b"}));
    EXPECT_TRUE(context.GetAddressLists(0).Users.empty());
}

TEST(FilterMatch, FriendEntries) {
    // The sender and the recipients are in different domains. Friend entries have to match the
    // sender and mailing list entries the recipients, so swapping the two sources would fail the
    // checks below. The mixed case of Ann's address shows that these entries compare in lower
    // case.
    TMessageRecord m = MakeMessage({"From: Ann <Ann@Friends.example>", "To: list@lists.example, me@home.example"});
    // The action itself is checked here, not just that something held: a friend entry must hand
    // back its own faAccept.
    EXPECT_EQ(MatchAction(MakeFilter(ftFriendAddress, ctEquals, "ann@friends.example", faAccept), m), faAccept);
    EXPECT_FALSE(Holds(MakeFilter(ftFriendAddress, ctEquals, "bob@friends.example", faAccept), m));
    EXPECT_TRUE(Holds(MakeFilter(ftFriendDomain, ctEquals, "friends.example", faAccept), m));
    EXPECT_FALSE(Holds(MakeFilter(ftFriendDomain, ctEquals, "lists.example", faAccept), m));
    EXPECT_TRUE(Holds(MakeFilter(ftMailingList, ctEquals, "list@lists.example", faAccept), m));
    EXPECT_FALSE(Holds(MakeFilter(ftMailingList, ctEquals, "ann@friends.example", faAccept), m));
    TMessageRecord noFrom = MakeMessage({"Subject: x"});
    EXPECT_FALSE(Holds(MakeFilter(ftFriendDomain, ctEquals, "friends.example", faAccept), noFrom));
}

// A row for the checks that need no value. The header list must not be empty, because the failure
// message reads its first line.
struct TCheckCase {
    uint8_t type;
    std::vector<std::string> header;
    bool holds;
};

TEST(FilterMatch, FixedHeaderChecks) {
    const std::string account = "me@home.example";
    // A field that is absent is not an invalid one: without sender fields, Date or Received the
    // matching checks stay false. One bad entry is enough, though: "Reply-To: broken@" counts
    // beside a valid From, and one undated Received line counts beside a dated one. The Sender
    // field takes part too: a Reply-To equal to Sender is accepted although From differs.
    const std::vector<TCheckCase> cases = {
        {ftInvalidSenderAddress, {"From: not an address"}, true},
        {ftInvalidSenderAddress, {"From: a@b.example", "Reply-To: broken@"}, true},
        {ftInvalidSenderAddress, {"From: a@b.example", "Sender: s@b.example"}, false},
        {ftInvalidSenderAddress, {"Subject: no sender fields"}, false},
        {ftSenderNotReplyAddress, {"From: a@b.example", "Reply-To: other@b.example"}, true},
        {ftSenderNotReplyAddress, {"From: a@b.example", "Reply-To: A@B.example"}, false},
        {ftSenderNotReplyAddress, {"From: a@b.example", "Sender: r@b.example", "Reply-To: r@b.example"}, false},
        {ftSenderNotReplyAddress, {"From: a@b.example"}, false},
        {ftSenderEqualsRecipient, {"From: a@b.example", "To: x@y.example, a@b.example"}, true},
        {ftSenderEqualsRecipient, {"From: a@b.example", "Sender: x@y.example", "To: x@y.example"}, true},
        {ftSenderEqualsRecipient, {"From: a@b.example", "To: x@y.example"}, false},
        {ftRecipientNotYours, {"To: other@home.example"}, true},
        {ftRecipientNotYours, {"To: other@home.example", "Cc: Me@Home.example"}, false},
        {ftInvalidDateField, {"Date: yesterday-ish"}, true},
        {ftInvalidDateField, {"Date: Tue, 1 Jan 2002 10:00:00 +0100"}, false},
        {ftInvalidDateField, {"Subject: no date"}, false},
        {ftInvalidReceivedField,
         {"Received: from a by b; Tue, 1 Jan 2002 10:00:00 +0100", "Received: from c by d; not a date"}, true},
        {ftInvalidReceivedField, {"Received: from a by b; Tue, 1 Jan 2002 10:00:00 +0100"}, false},
        {ftInvalidReceivedField, {"Subject: none"}, false},
    };
    for (const TCheckCase& c : cases) {
        TMessageRecord m = MakeMessage(c.header);
        // The filter type alone says what is checked, so condition and value stay empty. The
        // account is passed for every row, but it is the recipient check that needs it.
        EXPECT_EQ(Holds(MakeFilter(c.type, ctNone, "", faKill), m, account), c.holds)
            << "check " << int(c.type) << " on " << c.header.front();
    }
    // Without an account address check 67 never holds.
    EXPECT_FALSE(Holds(MakeFilter(ftRecipientNotYours, ctNone, "", faKill), MakeMessage({"To: x@y.example"}), ""));
}

TEST(FilterMatch, HeaderFilterFieldsAndPresence) {
    // "X-Empty:" is present with an empty value, while X-Absent is not there at all. The checks
    // keep these apart: ctIsBlank holds for the first and fails for the second, which ctIsMissing
    // covers.
    TMessageRecord m = MakeMessage({"X-Mailer: Bulk Sender 3.0", "X-Empty:", "Subject: hi"});
    EXPECT_TRUE(Holds(MakeHeaderFilter("X-Mailer", ctContains, "bulk"), m));
    EXPECT_TRUE(Holds(MakeHeaderFilter("x-mailer", ctStartsWith, "bulk sender"), m));
    EXPECT_FALSE(Holds(MakeHeaderFilter("X-Mailer", ctContains, "bulk", foCaseSensitive), m));
    EXPECT_TRUE(Holds(MakeHeaderFilter("X-Empty", ctIsBlank, ""), m));
    EXPECT_FALSE(Holds(MakeHeaderFilter("X-Absent", ctIsBlank, ""), m));
    EXPECT_TRUE(Holds(MakeHeaderFilter("X-Absent", ctIsMissing, ""), m));
    EXPECT_FALSE(Holds(MakeHeaderFilter("X-Mailer", ctIsMissing, ""), m));
    EXPECT_TRUE(Holds(MakeHeaderFilter("X-Mailer", ctIsPresent, ""), m));
}

TEST(FilterMatch, HeaderFilterReceivedVariantsAndAddressPart) {
    // Relays put their line on top, so the first hop is the last Received line. "Only First"
    // therefore reads the line with bottom.example, and "Except First" reads the two above it.
    // Taking "first" as the top line would turn the next four checks round.
    TMessageRecord m = MakeMessage({"Received: from top.example by mx; Tue, 1 Jan 2002 10:00:00 +0100",
                                    "Received: from middle.example (helper@relay.example) by top",
                                    "Received: from bottom.example by middle"});
    EXPECT_TRUE(Holds(MakeHeaderFilter("Received(Only First)", ctContains, "bottom"), m));
    EXPECT_FALSE(Holds(MakeHeaderFilter("Received(Only First)", ctContains, "top.example"), m));
    EXPECT_TRUE(Holds(MakeHeaderFilter("Received(Except First)", ctContains, "top.example"), m));
    EXPECT_FALSE(Holds(MakeHeaderFilter("Received(Except First)", ctContains, "bottom"), m));
    EXPECT_TRUE(Holds(MakeHeaderFilter("received", ctContains, "bottom"), m));
    // Address part only: the relay address of the middle line, for all but the first hop.
    EXPECT_TRUE(Holds(MakeHeaderFilter("Received(Except First)", ctEquals, "helper@relay.example", foAddressPartOnly), m));
    EXPECT_TRUE(Holds(MakeHeaderFilter("Received", ctIsPresent, ""), m));

    TMessageRecord to = MakeMessage({"To: Ann <ann@a.example>, bob@b.example"});
    // With the address part only, the display name is dropped and the addresses are joined by one
    // blank in header order. ctEquals compares that whole string, so an extra name, comma or
    // bracket would make it fail.
    EXPECT_TRUE(Holds(MakeHeaderFilter("To", ctEquals, "ann@a.example bob@b.example", foAddressPartOnly), to));
}

TEST(FilterMatch, MessageTextPartsAndConvertedText) {
    // Two parts, the second with markup: message text conditions look at both parts, and at each
    // part both as its raw body and as its converted text. That is why "<b>pills" and "cheap pills
    // more" can both be found in the same HTML.
    TMessageRecord m = MakeMessage({"Content-Type: multipart/alternative"},
                                   {{"Content-Type: text/plain", "Plain words only"},
                                    {"Content-Type: text/html", "<p>Cheap <b>pills</b> &amp; more</p>"}});
    EXPECT_TRUE(Holds(MakeFilter(ftMessageText, ctContains, "words"), m));
    EXPECT_TRUE(Holds(MakeFilter(ftMessageText, ctContains, "<b>pills"), m));   // the body as it is
    EXPECT_TRUE(Holds(MakeFilter(ftMessageText, ctContains, "cheap pills more"), m));  // the converted text
    EXPECT_FALSE(Holds(MakeFilter(ftMessageText, ctContains, "absent"), m));
    EXPECT_FALSE(Holds(MakeFilter(ftMessageText, ctNotStartsWith, "x"), m));  // not offered for message text
    EXPECT_FALSE(Holds(MakeFilter(ftMessageText, ctContains, "words"), MakeMessage({"Subject: no parts"})));

    TFilterMessageContext context(m, DefaultLookInMask);
    EXPECT_EQ(context.PartVariants, (std::vector<int>{2, 2}));
    EXPECT_EQ(context.BodyLower(1), "<p>cheap <b>pills</b> &amp; more</p>");
    // Tags and the entity &amp; leave no trace in the converted text, and the gaps they leave
    // shrink to one blank. The phrase can thus be found although the body never has these words
    // side by side.
    EXPECT_EQ(context.ConvertedTextLower(1), "cheap pills more");
    EXPECT_EQ(context.ConvertedTextLower(0), "plain words only");
}

// The per-part texts reuse the room a thread's last message left, bytes and
// all: a shorter message after a long one has texts of its own alone, made
// together for the plug-in or one at a time for the filters.
TEST(FilterMatch, TextsAfterALongerMessageAreTheirOwn) {
    // About 11,200 and 13,600 bytes, against bodies of a few words in the shorter message. The
    // words differ from those of the shorter one, so any bytes left over would show in the
    // comparisons.
    std::string plain, html = "<p>";
    for (int i = 0; i < 400; ++i) plain += "Leftover Words From Before, ";
    for (int i = 0; i < 400; ++i) html += "<b>Leftover</b> Markup &amp; More ";
    const TMessageRecord longer = MakeMessage({"Content-Type: multipart/alternative"},
                                              {{"Content-Type: text/plain", plain}, {"Content-Type: text/html", html}});
    const TMessageRecord shorter = MakeMessage({"Content-Type: multipart/alternative"},
                                               {{"Content-Type: text/plain", "Short, Text"},
                                                {"Content-Type: text/html", "<i>Tiny</i> &amp; Bold"}});
    // Both ways of making the texts run against the same expectations. The long message is
    // prepared again in each pass; otherwise the second pass would follow a short message and
    // prove little.
    for (bool together : {true, false}) {
        {
            // The inner block ends this context before the next one is built, so the next one can
            // take over the room it leaves.
            TFilterMessageContext context(longer, DefaultLookInMask);
            context.WantAllPartTexts = true;
            context.PrepareAllParts();
        }
        TFilterMessageContext context(shorter, DefaultLookInMask);
        // Set before the first text is asked for, since it decides whether the texts are made
        // together or one by one.
        context.WantAllPartTexts = together;
        EXPECT_EQ(context.ConvertedTextLower(1), "tiny bold") << together;
        EXPECT_EQ(context.ConvertedText(1), "Tiny Bold") << together;
        EXPECT_EQ(context.BodyLower(1), "<i>tiny</i> &amp; bold") << together;
        EXPECT_EQ(context.ConvertedTextLower(0), "short text") << together;
        EXPECT_EQ(context.BodyLower(0), "short, text") << together;
        EXPECT_EQ(context.ConvertedText(0), "Short Text") << together;
        std::string words, wordsLower;
        // These words come from the raw body, not the converted text, so tag and entity names
        // count: "<i>Tiny</i> &amp; Bold" gives "i Tiny i amp Bold", where the converted text is
        // "Tiny Bold".
        context.BodyWords(1, &words, &wordsLower);
        EXPECT_EQ(words, "i Tiny i amp Bold") << together;
        EXPECT_EQ(wordsLower, "i tiny i amp bold") << together;
        // The plug-in reads them up to their zero.
        filtering::TFilterDllMessageBuffers record;
        filtering::BuildFilterDllMessage(record, shorter, context);
        // An ASSERT, because the lines below index the parts.
        ASSERT_EQ(record.TextParts.size(), 2u);
        EXPECT_STREQ(record.TextParts[0].BodyLower, "short, text") << together;
        EXPECT_STREQ(record.TextParts[0].FormattedBody, "Short Text") << together;
        EXPECT_STREQ(record.TextParts[0].FormattedBodyLower, "short text") << together;
        EXPECT_STREQ(record.TextParts[1].BodyLower, "<i>tiny</i> &amp; bold") << together;
        EXPECT_STREQ(record.TextParts[1].FormattedBody, "Tiny Bold") << together;
        EXPECT_STREQ(record.TextParts[1].FormattedBodyLower, "tiny bold") << together;
        // Pairs with BuildFilterDllMessage in each pass and comes after the last read of the
        // record's text pointers.
        filtering::FreeFilterDllMessage(record);
    }
    EXPECT_FALSE(Holds(MakeFilter(ftMessageText, ctContains, "leftover"), shorter));
    EXPECT_TRUE(Holds(MakeFilter(ftMessageText, ctContains, "tiny bold"), shorter));
}

TEST(FilterMatch, NumbersDatesAndAttachments) {
    TMessageRecord m = MakeMessage({"Date: not a date"});
    m.priority = prLow;
    // Read as a signed 32-bit number this would be -1294967296, and the check for more than 100000
    // below would fail.
    m.size = 3000000000u;  // beyond a signed 32-bit size
    TGeneralFilterRecord priority = MakeFilter(ftPriority, ctGreater, "");
    priority.Priority1From = prNormal;  // "Under" normal: a lower priority
    EXPECT_TRUE(Holds(priority, m));
    priority.ConditionType1 = ctLess;
    EXPECT_FALSE(Holds(priority, m));

    TGeneralFilterRecord size = MakeFilter(ftSize, ctGreater, "");
    size.Size1From = 100000;
    EXPECT_TRUE(Holds(size, m));
    // The lower bound of 100000 stays from the step before, so the range is 100000 to 200000 and
    // the size lies far above it.
    size.ConditionType1 = ctBetween;
    size.Size1To = 200000;
    EXPECT_FALSE(Holds(size, m));

    TGeneralFilterRecord date = MakeFilter(ftDate, ctLess, "");
    // As 0 is less than 1.0, the filter holds: a "before this date" definition also catches
    // messages whose date cannot be read.
    date.Date1From = 1.0;  // an unparsable Date header gives 0
    EXPECT_TRUE(Holds(date, m));

    EXPECT_TRUE(Holds(MakeFilter(ftAttachment, ctIsMissing, ""), m));
    // The message is changed between two checks. This works because Holds builds a new context
    // each time and so sees the new attachment.
    m.AddAttachment({0, 0, "Content-Type: application/zip", "/tmp/a.zip"});
    EXPECT_TRUE(Holds(MakeFilter(ftAttachment, ctIsPresent, ""), m));
    EXPECT_FALSE(Holds(MakeFilter(ftCountry, ctContains, "de"), m));
}

TEST(FilterMatch, ASizeConditionNeverHoldsOnAnUnknownSize) {
    TMessageRecord m = MakeMessage({"Subject: x"});
    m.size = UnknownMessageSize;
    TGeneralFilterRecord size = MakeFilter(ftSize, ctGreater, "");
    size.Size1From = 0;
    // Together with the 0 above this is the widest range the two fields can express, 0 to
    // 2147483647, so a failing condition cannot be blamed on narrow bounds.
    size.Size1To = static_cast<int32_t>(0x7FFFFFFF);
    for (uint8_t condition : {4, 5, 18, 19, 20, 21, 22}) {
        size.ConditionType1 = condition;
        EXPECT_FALSE(Holds(size, m)) << int(condition);
    }
    // 4294967294 lies beyond the largest bound a definition can store and still counts as a size.
    // The marker for an unknown size must be recognised by its exact value, not by being large.
    m.size = 0xFFFFFFFEu;
    size.ConditionType1 = ctGreater;
    EXPECT_TRUE(Holds(size, m)) << "a known size that large still counts";
}

TEST(FilterMatch, DatesWithoutTimeOfDayHoldForTheWholeDay) {
    // 2024-01-15 23:30 UTC: whatever the local zone, the local date-time has
    // a time of day, and the day is what a date filter compares.
    TMessageRecord m = MakeMessage({"Date: Mon, 15 Jan 2024 23:30:00 +0000"});
    const double local = platform::UnixToLocalDateTime(1705361400);
    // The whole part of a date-time is the day and the fraction is the time of day, so rounding
    // down gives local midnight.
    const double day = std::floor(local);
    // If the local time were midnight itself, comparing by day and comparing exactly would give
    // the same answers and the rows below would prove nothing.
    ASSERT_GT(local, day);
    // With a whole day as the bound, the message counts as that day: "greater than day" is false
    // although 23:30 is numerically more. A bound with a fraction compares exactly. The last row
    // is computed because it depends on the zone: in UTC the fraction is about 0.98 and the filter
    // holds, but two hours east it is 01:30, about 0.06, and it does not.
    struct TCase {
        uint8_t condition;
        double from, to;
        bool holds;
    } cases[] = {
        {ctEquals, day, 0, true},          {ctEquals, day + 1, 0, false},     {ctNotEquals, day, 0, false},
        {ctGreater, day, 0, false},        {ctGreater, day - 1, 0, true},     {ctGreaterOrEqual, day, 0, true},
        {ctLess, day, 0, false},           {ctLess, day + 1, 0, true},        {ctLessOrEqual, day, 0, true},
        {ctBetween, day, day, true},       {ctBetween, day - 2, day - 1, false},
        {ctEquals, local, 0, true},        // a stored time of day still compares exactly
        {ctGreater, day + 0.5, 0, local > day + 0.5},
    };
    for (const auto& c : cases) {
        TGeneralFilterRecord date = MakeFilter(ftDate, c.condition, "");
        date.Date1From = c.from;
        date.Date1To = c.to;
        // The bounds are printed relative to the message's day, so a failure reads as -1 or 0.5
        // instead of a long day number.
        EXPECT_EQ(Holds(date, m), c.holds) << int(c.condition) << " " << c.from - day << " " << c.to - day;
    }
}

TEST(FilterMatch, WildcardFiltersAndDamagedPatterns) {
    TMessageRecord m = MakeMessage({"Subject: Get free money"});
    EXPECT_TRUE(Holds(MakeWildcard(ftSubject, ctContains, "fr*e"), m));
    // For ctEquals the pattern must cover the whole subject, and "fr*e" fits just the word "free"
    // within it.
    EXPECT_FALSE(Holds(MakeWildcard(ftSubject, ctEquals, "fr*e"), m));
    EXPECT_TRUE(Holds(MakeWildcard(ftSubject, ctContainsWord, "mon*"), m));
    EXPECT_TRUE(Holds(MakeWildcard(ftSubject, ctEndsWith, "m?ney"), m));

    // A pattern whose token count or literal positions are out of range never
    // holds, not even with a negated condition.
    TGeneralFilterRecord damaged = MakeWildcard(ftSubject, ctNotContains, "zzz");
    // The subject has no "zzz", so the intact definition would hold. That makes the two failures
    // below the work of the damage, provided the pattern was accepted in the first place, which
    // this line ensures.
    ASSERT_NE(damaged.FilterType, ftNone);
    damaged.Pattern[0] = 40;
    EXPECT_FALSE(Holds(damaged, m));
    damaged = MakeWildcard(ftSubject, ctNotContains, "zzz");
    damaged.ConditionText1 = "z";  // the literal token reaches past the literals
    EXPECT_FALSE(Holds(damaged, m));
}

TEST(FilterMatch, PathologicalPatternOnALargeBody) {
    // One run of 1,048,576 equal letters gives the wildcards a huge number of ways to divide it. A
    // matcher that tried them all would not finish, most of all on the first pattern, whose final
    // "b" never occurs.
    std::string body(1 << 20, 'a');
    TMessageRecord m = MakeMessage({"Subject: big"}, {{"Content-Type: text/plain", body}});
    EXPECT_FALSE(Holds(MakeWildcard(ftMessageText, ctContains, "a?a*a#a*a{1-3}a*a+a*b"), m));
    EXPECT_TRUE(Holds(MakeWildcard(ftMessageText, ctContains, "a?a*a#a*a{1-3}a*a+a"), m));
    EXPECT_FALSE(Holds(MakeWildcard(ftMessageText, ctContainsWord, "a*b"), m));
}

TEST(FilterMatch, LargeBodiesGiveTheSameResultsAsSmallOnes) {
    // Past the size where texts get a digest, every test must still decide as
    // a plain search does.
    std::string body;
    while (body.size() < 40 * 1024) body += "Meeting notes, Budget review; see the attached draft. ";
    // The loop stops after 759 sentences, or 40,986 bytes. These closing words occur nowhere else,
    // so a hit on "final" shows that the search reached the very end of the text.
    body += "Last words: FINAL-offer";
    TMessageRecord m = MakeMessage({"Content-Type: text/plain"}, {{"", body}});
    const std::string lower = platform::AnsiLowerCase(body);
    struct TCase {
        uint8_t condition;
        std::string value;
        bool caseSensitive;
        bool holds;
    };
    // "budget reviews" differs from the repeated text in its last letter, so a test that stops at
    // a likely candidate would wrongly accept it. "final offer" is found as words because the
    // hyphen becomes a blank in the converted text, while "final-offer" is matched at the end of
    // the body as written.
    const std::vector<TCase> cases = {
        {ctContains, "budget review", false, true},  {ctContains, "budget reviews", false, false},
        {ctContains, "zebra", false, false},         {ctContains, "Budget", true, true},
        {ctContains, "budget", true, false},         {ctNotContains, "zebra", false, true},
        {ctNotContains, "draft", false, false},      {ctContainsWord, "final", false, true},
        {ctContainsWord, "fin", false, false},       {ctContainsWord, "zebra", false, false},
        {ctContainsWord, "final offer", false, true}, {ctEndsWith, "final-offer", false, true},
        {ctEndsWith, "offer", true, true},           {ctStartsWith, "meeting", false, true},
    };
    for (const TCase& c : cases) {
        TGeneralFilterRecord d = MakeFilter(ftMessageText, c.condition, c.value);
        if (c.caseSensitive) d.Options = foCaseSensitive;
        EXPECT_EQ(Holds(d, m), c.holds) << int(c.condition) << " '" << c.value << "'";
    }
    struct TPatternCase {
        uint8_t condition;
        std::string pattern;
        bool holds;
    };
    // In "budget*zebra" the first piece occurs in every sentence and the second nowhere, so
    // finding one piece must not settle the match. "meeting*offer" under ctEquals has to stretch
    // from the first word to the last.
    const std::vector<TPatternCase> patterns = {
        {ctContains, "budget*draft", true},   {ctContains, "budget*zebra", false},
        {ctNotContains, "zebra*", true},      {ctNotContains, "final?offer", false},
        {ctEndsWith, "final?offer", true},    {ctEquals, "meeting*offer", true},
        {ctStartsWith, "zebra", false},       {ctContainsWord, "fin*", true},
    };
    for (const TPatternCase& c : patterns)
        EXPECT_EQ(Holds(MakeWildcard(ftMessageText, c.condition, c.pattern), m), c.holds)
            << int(c.condition) << " '" << c.pattern << "'";
}

}  // namespace

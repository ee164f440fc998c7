// Judging a message by the filters file: first match in the order of the
// action groups, friends, fixed header checks, category switches and the
// plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "FilterEngineTestSupport.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/TextCase.h"

using filtering::AllFilterCategoriesActive;
using filtering::DefaultLookInMask;
using filtering::GetFiltersDllProxy;
using filtering::ReleaseFiltersDllProxy;
using filtering::ReloadDefaultLookInMask;
using filtering::TFilterCategorySwitches;
using filtering::TFilterMessageContext;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TGeneralFilterRecord;
using filtering::TMessageRecord;
using filtering::cmpAbuse;
using filtering::cmpPostmaster;
using filtering::ctContains;
using filtering::ctContainsWord;
using filtering::ctEndsWith;
using filtering::ctEquals;
using filtering::ctGreater;
using filtering::ctLess;
using filtering::ctNoCondition;
using filtering::ctNone;
using filtering::ctNotContains;
using filtering::ctStartsWith;
using filtering::faAccept;
using filtering::faFriend;
using filtering::faIgnore;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faNone;
using filtering::faPossibleSpam;
using filtering::faSpam;
using filtering::ffKillByForce;
using filtering::foAddressPartOnly;
using filtering::foCaseSensitive;
using filtering::foWildcard;
using filtering::ftAttachment;
using filtering::ftDate;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftHeader;
using filtering::ftInvalidReceivedField;
using filtering::ftInvalidSenderAddress;
using filtering::ftMailingList;
using filtering::ftMessageText;
using filtering::ftRecipientNotYours;
using filtering::ftSender;
using filtering::ftSenderNotReplyAddress;
using filtering::ftSize;
using filtering::ftSubject;

using namespace filtertest;

namespace {

// Judges made-up messages against a filters file on disk and compares the action, the deciding
// filter's id, the reason and the complaint recipients. A test adds definitions, sorts the file
// where the order of the action groups matters, and then judges. The longer tests work out the
// expected verdict themselves by calling Match on each stored record in file order, so a filter
// that the engine skips by mistake shows up as a different first match. The plug-in binding and
// the default mask outlive a single file object, which is why the fixture resets both around each
// test.
class FilterEvaluationTest : public ProgramFolderTest {
protected:
    // Appends the definition; returns its id.
    static int32_t Add(TFiltersFile& file, const TGeneralFilterRecord& definition, uint8_t flags = 0) {
        // A failed append is reported with EXPECT because ASSERT works only in functions returning
        // void.
        TFilterRecord record;
        record.Clear();
        record.Definition = definition;
        // Set after the copy, which brings the definition's own Flags along. The argument wins, so
        // flags already set in the definition are lost.
        record.Definition.Flags = flags;
        EXPECT_TRUE(file.Append(record));
        return record.Id;
    }
    // The id of the live record with that description.
    static int32_t IdOf(TFiltersFile& file, const TGeneralFilterRecord& definition) {
        TFilterRecord record;
        record.Definition = definition;
        // Sorting may move records, so tests ask for the id again afterwards instead of keeping
        // the one from Add. The search passes over Flags: a filter stored with ffKillByForce is
        // found by its definition without that bit. It gives -1 when no live record is equal.
        return file.FindEqual(record);
    }

    // The answers of one FilterMessage call. Judge fills the members by position, so their order
    // here must match its initialiser.
    struct TVerdict {
        uint8_t action;
        int32_t id;
        std::string reason;
        uint16_t recipients;
    };
    // Static, with the file passed in, so that worker threads can call it on objects of their own.
    static TVerdict Judge(TFiltersFile& file, const TMessageRecord& m,
                          const TFilterCategorySwitches& switches = AllFilterCategoriesActive,
                          const std::string& account = "me@home.example") {
        // The starting values are ones the tests do not expect from a decision: an id of -7 or 77
        // recipients afterwards means that the call left that output alone.
        TVerdict v{0, -7, "old reason", 77};
        v.action = file.FilterMessage(m, account, v.id, v.reason, v.recipients, switches);
        return v;
    }
};

TEST_F(FilterEvaluationTest, ADateFilterWithADamagedDateIsPassedOver) {
    TFiltersFile file;
    // "Older than" a date past every date would kill every message.
    auto damaged = MakeFilter(ftDate, ctLess, "", faKill);
    // Changed after MakeFilter, which takes no dates. Both ends are set, so the range is damaged
    // whichever end a test reads.
    damaged.Date1From = damaged.Date1To = 1e300;
    Add(file, damaged);
    // Stands behind the damaged kill filter in an unsorted file, so faSpam can only come out if
    // the first one was passed over.
    const int32_t after = Add(file, MakeFilter(ftSubject, ctContains, "after", faSpam));
    const TVerdict v = Judge(file, MakeMessage({"Subject: after"}));
    EXPECT_EQ(v.action, faSpam);
    EXPECT_EQ(v.id, after) << "the filters behind it still count";
}

TEST_F(FilterEvaluationTest, AFilterWithTheWildcardBitIsJudgedAloneWhateverStandsBeforeIt) {
    // A sender filter whose domain area holds a pattern (the wildcard bit)
    // has an empty domain; it never takes the domain of the filter read before it.
    auto alice = MakeSender(ctEquals, "alice", ctEquals, "a.example");
    auto bob = MakeSender(ctEquals, "bob", ctEquals, "", DefaultLookInMask, faKill);
    bob.Options = foWildcard;
    for (const bool bobFirst : {false, true}) {
        SCOPED_TRACE(bobFirst ? "bob's filter first" : "alice's filter first");
        // The old folder has to be given up before the new one is made. Assigning directly would
        // construct the new folder first and then destroy the old one, whose end puts the earlier
        // program folder back over the new one.
        folder_.reset();
        folder_ = std::make_unique<testsupport::ProgramFolder>();
        // The mask belongs to the program folder, so it is read again after the change of folder.
        ReloadDefaultLookInMask();
        TFiltersFile file;
        for (const auto& definition : bobFirst ? std::vector{bob, alice} : std::vector{alice, bob})
            Add(file, definition);
        const TVerdict v = Judge(file, MakeMessage({"From: bob@a.example", "Subject: hello"}));
        EXPECT_EQ(v.action, faNone) << v.reason;
        // Alice's filter must still hold in both orders; otherwise a file in which nothing works
        // would pass the check above.
        EXPECT_EQ(Judge(file, MakeMessage({"From: alice@a.example"})).action, faSpam);
        std::vector<std::string> domains;
        // Reads the stored domains back, which shows that bob's record keeps its empty one even
        // when it is visited right after alice's. Returning true asks for the next record.
        file.VisitLiveRecords([&domains](const TFilterRecord& record) {
            domains.push_back(record.Definition.ConditionText2);
            return true;
        });
        EXPECT_EQ(domains, bobFirst ? (std::vector<std::string>{"", "a.example"})
                                    : (std::vector<std::string>{"a.example", ""}));
    }
}

TEST_F(FilterEvaluationTest, ActionGroupsDecideAfterSorting) {
    TFiltersFile file;
    const auto accept = MakeFilter(ftSubject, ctContains, "offer", faAccept);
    const auto kill = MakeFilter(ftSubject, ctContains, "special", faKill);
    const auto spam = MakeFilter(ftSubject, ctContains, "special offer", faSpam);
    // The subject "Special offer" meets all three filters, so the verdict depends on order alone.
    // They go in as spam, kill, accept, and sorting must bring accept to the front.
    Add(file, spam);
    Add(file, kill);
    Add(file, accept);
    TMessageRecord m = MakeMessage({"Subject: Special offer"});
    EXPECT_EQ(Judge(file, m).action, faSpam);  // file order before the sort
    ASSERT_EQ(file.Sort(false), filtering::TSortResult::Sorted);
    // The file object that judged before the sort is used again, so it must notice the new order.
    TVerdict v = Judge(file, m);
    EXPECT_EQ(v.action, faAccept);
    EXPECT_EQ(v.id, IdOf(file, accept));
    EXPECT_EQ(v.reason, "Subject Contains 'offer'");

    // The same kill filter with kill by force goes first.
    ASSERT_TRUE(file.DeleteAt(IdOf(file, kill)));
    // Appended behind the others, so a new sort is needed before the flag can move it ahead of the
    // accept filter.
    Add(file, kill, ffKillByForce);
    ASSERT_EQ(file.Sort(false), filtering::TSortResult::Sorted);
    v = Judge(file, m);
    EXPECT_EQ(v.action, faKill);
    EXPECT_EQ(v.id, IdOf(file, kill));
}

TEST_F(FilterEvaluationTest, FriendsGive254UnlessAKillByForceHolds) {
    TFiltersFile file;
    // Stored with faAccept, yet the verdict is faFriend: for a friend entry the kind of filter
    // sets the result, not its action.
    auto friendEntry = MakeFilter(ftFriendAddress, ctEquals, "ann@friends.example", faAccept);
    Add(file, friendEntry);
    auto kill = MakeFilter(ftSubject, ctContains, "money", faKillAfterComplaining);
    // These bits come back as the recipients once this filter decides.
    kill.ActionExtInfo = cmpAbuse | cmpPostmaster;
    Add(file, kill);
    ASSERT_EQ(file.Sort(false), filtering::TSortResult::Sorted);

    // Both filters hold here, the friend by address and the kill by "money" in the subject, so
    // each verdict shows which of them goes first.
    TVerdict v = Judge(file, MakeMessage({"From: Ann <ann@friends.example>", "Subject: lunch money"}));
    EXPECT_EQ(v.action, faFriend);
    EXPECT_EQ(v.id, IdOf(file, friendEntry));
    EXPECT_EQ(v.reason, "From user 'ann@friends.example'");

    ASSERT_TRUE(file.DeleteAt(IdOf(file, kill)));
    Add(file, kill, ffKillByForce);
    ASSERT_EQ(file.Sort(false), filtering::TSortResult::Sorted);
    v = Judge(file, MakeMessage({"From: Ann <ann@friends.example>", "Subject: lunch money"}));
    EXPECT_EQ(v.action, faKillAfterComplaining);
    // The recipients come from the filter that decided, replacing the 77 that Judge started with.
    EXPECT_EQ(v.recipients, cmpAbuse | cmpPostmaster);
}

TEST_F(FilterEvaluationTest, NothingMatchedLeavesIdAndRecipientsAndEmptiesTheReason) {
    TFiltersFile file;
    Add(file, MakeFilter(ftSubject, ctContains, "money", faSpam));
    TVerdict v = Judge(file, MakeMessage({"Subject: lunch"}));
    EXPECT_EQ(v.action, faNone);
    // Both are the values Judge put in before the call. The reason, in contrast, started as "old
    // reason" and must come back empty, so callers may use the id only when the action is not
    // faNone.
    EXPECT_EQ(v.id, -7);
    EXPECT_EQ(v.recipients, 77);
    EXPECT_EQ(v.reason, "");
}

TEST_F(FilterEvaluationTest, SwitchedOffCategoriesArePassedOver) {
    TFiltersFile file;
    Add(file, MakeFilter(ftSubject, ctContains, "money", faSpam));
    Add(file, MakeFilter(ftFriendDomain, ctEquals, "friends.example", faAccept));
    Add(file, MakeFilter(ftRecipientNotYours, ctNone, "", faPossibleSpam));
    TFilterCategorySwitches noSubject = AllFilterCategoriesActive;
    // The switches are indexed by filter type. The change is made on a copy, which leaves the
    // shared all-active set as it is.
    noSubject[ftSubject] = false;
    // Meets the subject filter and the friend domain. Its recipient is the account that Judge
    // passes by default, so the check for foreign recipients does not hold.
    TMessageRecord m = MakeMessage({"From: x@friends.example", "To: me@home.example", "Subject: money"});
    EXPECT_EQ(Judge(file, m).action, faSpam);
    EXPECT_EQ(Judge(file, m, noSubject).action, faFriend);
    TMessageRecord stranger = MakeMessage({"From: x@else.example", "To: other@home.example", "Subject: money"});
    EXPECT_EQ(Judge(file, stranger, noSubject).action, faPossibleSpam);
}

TEST_F(FilterEvaluationTest, IgnoredChecksYieldNoVerdictAndSortingDropsThem) {
    TFiltersFile file;
    Add(file, MakeFilter(ftInvalidSenderAddress, ctNone, "", faIgnore));
    Add(file, MakeFilter(ftSubject, ctContains, "hello", faPossibleSpam));
    // The sender is no valid address, so the ignored check does apply to this message. It must
    // still let the subject filter behind it decide.
    TMessageRecord m = MakeMessage({"From: not an address", "Subject: hello"});
    EXPECT_EQ(Judge(file, m).action, faPossibleSpam);
    ASSERT_EQ(file.Sort(false), filtering::TSortResult::Sorted);
    // -1 shows that the sort took the ignored entry out of the file instead of just moving it. The
    // verdict after that is unchanged.
    EXPECT_EQ(IdOf(file, MakeFilter(ftInvalidSenderAddress, ctNone, "", faIgnore)), -1);
    EXPECT_EQ(Judge(file, m).action, faPossibleSpam);
}

TEST_F(FilterEvaluationTest, DamagedFilterDoesNotStopTheOthers) {
    TFiltersFile file;
    // Left intact, this filter would hold, since "hello" does not contain "zzz", and its kill
    // would come before the spam filter. The verdict faSpam therefore shows that the damage took
    // it out.
    auto damaged = MakeWildcard(ftSubject, ctNotContains, "zzz");
    damaged.FilterActionType = faKill;
    damaged.Pattern[0] = 40;  // more tokens than a pattern holds
    Add(file, damaged);
    Add(file, MakeFilter(ftSubject, ctContains, "hello", faSpam));
    EXPECT_EQ(Judge(file, MakeMessage({"Subject: hello"})).action, faSpam);
}

TEST_F(FilterEvaluationTest, DefinitionsFollowChangesOfTheFile) {
    TFiltersFile file;
    TMessageRecord m = MakeMessage({"Subject: hello"});
    // Judged once before the filter exists. If the object kept using the definitions from this
    // call, the next verdict would wrongly stay faNone; the last check does the same for a deleted
    // filter.
    EXPECT_EQ(Judge(file, m).action, faNone);
    int32_t id = Add(file, MakeFilter(ftSubject, ctContains, "hello", faSpam));
    EXPECT_EQ(Judge(file, m).action, faSpam);
    ASSERT_TRUE(file.DeleteAt(id));
    EXPECT_EQ(Judge(file, m).action, faNone);
}

// The filters that cannot hold are skipped: the first match must still be
// the one a walk over every filter in file order finds. Random definitions
// and messages (fixed seed) drawn from one small vocabulary, so that many
// filters hold and many nearly do: words split by punctuation, case, word
// tests with blanks, wildcards, Received addresses, friends and lists.
TEST_F(FilterEvaluationTest, FirstMatchEqualsAWalkOverEveryFilter) {
    // The seed repeats a run only with the same toolchain. The standard fixes the numbers of
    // mt19937, but not how uniform_int_distribution uses them, nor the order in which function
    // arguments that draw numbers are evaluated.
    std::mt19937 random(20261214);
    auto pick = [&random](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    // Draws 0 to 99, so 70 holds for 70 of the 100 values, 0 never and 100 always.
    auto chance = [&random](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    const std::vector<std::string> words = {"free", "Free", "money", "free money", "free.money", "offer", "win",
                                            "WIN", "ann", "bob", "relay", "10.0.0.7", "example", "mx.example",
                                            "ann@friends.example", "friends.example", "list@lists.example", "",
                                            "Desk", "zq", "o", "ee m", "b free", "p"};
    const std::vector<std::string> patterns = {"free*money", "f?ee", "w+n", "{2-3}ee", "ann*example", "mon#y",
                                               "*", "o^f", "free \\*", "e*"};
    const std::vector<std::string> fields = {"X-Mailer", "x-mailer", "Received", "Received(Except First)",
                                             "Received(Only First)", "From", "To", "X-Missing", "Subject"};
    const std::vector<uint8_t> types = {ftSender, ftSubject, ftMessageText, ftHeader, ftFriendAddress,
                                        ftFriendDomain, ftMailingList, ftSize, ftAttachment,
                                        ftInvalidSenderAddress, ftSenderNotReplyAddress, ftInvalidReceivedField};
    // Mostly the tests that need their value somewhere in the text.
    auto condition = [&random, &chance] {
        static const uint8_t positive[] = {ctContains, ctContainsWord, ctEquals, ctStartsWith, ctEndsWith};
        return chance(70) ? positive[random() % 5]
                          : static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 17)(random));
    };

    auto randomDefinition = [&]() {
        // Type, test, value and action are drawn independently. Combinations that make little
        // sense are welcome, since the walk and the engine only have to agree on them.
        TGeneralFilterRecord d = MakeFilter(types[random() % types.size()], condition(), pick(words),
                                            static_cast<uint8_t>(random() % 6));
        if (chance(20)) d.Options |= foCaseSensitive;
        switch (d.FilterType) {
            case ftSender:
                d.ConditionType2 = condition();
                d.ConditionText2 = pick(words);
                // Half of the sender filters look in the default places; the others get a random
                // mask of the ten lowest bits, 0 to 1023, which includes looking nowhere.
                d.ConditionExtInfo = chance(50) ? DefaultLookInMask : static_cast<int32_t>(random() % 1024);
                break;
            case ftSubject:
            case ftMessageText:
                if (chance(30)) {
                    d.Options |= foWildcard;
                    // A pattern that does not compile takes the bit back, so the definition
                    // remains a plain text filter with the word already drawn.
                    if (!TGeneralFilterRecord::CompilePattern(d, pick(patterns))) d.Options &= ~foWildcard;
                }
                break;
            case ftHeader:
                d.ConditionText2 = pick(fields);
                if (chance(30)) d.Options |= foAddressPartOnly;
                break;
            case ftSize:
                // The bound lies in 0 to 399 like the message sizes below, so the filter holds for
                // some messages and not for others.
                d.ConditionType1 = ctGreater;
                d.Size1From = static_cast<int32_t>(random() % 400);
                break;
            default:
                break;
        }
        // Values of filters that disregard case are stored in lower case, as in the other tests
        // here. A header filter's ConditionText2 is a field name and keeps its spelling, so both
        // "X-Mailer" and "x-mailer" stay in play.
        if (!d.IsCaseSensitive() && !d.IsWildcard()) {
            d.ConditionText1 = platform::AnsiLowerCase(d.ConditionText1);
            d.ConditionText2 = d.FilterType == ftHeader ? d.ConditionText2 : platform::AnsiLowerCase(d.ConditionText2);
        }
        return d;
    };
    auto randomMessage = [&]() {
        std::vector<std::string> lines;
        lines.push_back("Received: from " + pick(words) + " (relay.example [10.0.0." + std::to_string(random() % 9) +
                        "]) by mx.example; Tue, 1 Jun 2004 10:00:00 +0200");
        // The second Received line is missing from some messages, which leaves filters on
        // "Received(Except First)" with nothing to look at.
        if (chance(60))
            lines.push_back("Received: from ann@friends.example by " + pick(words) +
                            ".example; Tue, 1 Jun 2004 09:00:00 +0200");
        lines.push_back("From: " + pick({"Ann <ann@friends.example>", "bob@mx.example", "not an address",
                                         "WIN <win@free.money>"}));
        if (chance(50)) lines.push_back("Reply-To: " + pick({"ann@friends.example", "other@example"}));
        lines.push_back("To: " + pick({"me@home.example", "list@lists.example", "me@home.example, bob@mx.example"}));
        lines.push_back("Subject: " + pick(words) + " " + pick(words) + (chance(30) ? "!" : ""));
        if (chance(50)) lines.push_back("X-Mailer: " + pick(words) + " Mail");
        std::vector<std::pair<std::string, std::string>> parts;
        if (chance(50))
            parts.push_back({"Content-Type: text/plain",
                             pick(words) + pick({" and ", ", ", ".\r\n", "  ", "-"}) + pick(words)});
        if (chance(40))
            parts.push_back({"Content-Type: text/html", "<p>" + pick(words) + "</p><b>" + pick(words) + "</b>"});
        TMessageRecord m = MakeMessage(lines, parts);
        // Set here because MakeMessage fills in just the header and the parts.
        m.size = static_cast<uint32_t>(random() % 400);
        return m;
    };

    // The last rounds with the plug-in bound: every part's texts are then
    // made before the filters read them (the plug-in recognises none of
    // these messages).
    int held = 0;
    for (int round = 0; round < 6; ++round) {
        // Rounds 0 to 2 run on the filters alone, rounds 3 to 5 with the plug-in as well.
        if (round == 3) {
            InstallPlugin();
            ReleaseFiltersDllProxy();  // bound without it so far
            // Without this check a plug-in that failed to load would go unnoticed, and the later
            // rounds would merely repeat the earlier ones.
            ASSERT_TRUE(GetFiltersDllProxy().HasFilterEntry());
        }
        // Each round starts from an empty file. Otherwise the 150 filters of the round before
        // would still be there and the count below would be wrong.
        platform::DeleteFile(TFiltersFile::GetFileName());
        TFiltersFile file;
        for (int i = 0; i < 150; ++i) Add(file, randomDefinition());
        // The walk uses the records as read back, not the definitions as drawn, so it sees the
        // stored form and the ids in file order.
        std::vector<TFilterRecord> records;
        file.VisitLiveRecords([&records](const TFilterRecord& record) {
            records.push_back(record);
            return true;
        });
        ASSERT_EQ(records.size(), 150u);
        for (int i = 0; i < 60; ++i) {
            const TMessageRecord m = randomMessage();
            int32_t expectedId = -1;
            uint8_t expected = faNone;
            // One context serves all filters for this message, and a new one is made for the next
            // message.
            TFilterMessageContext context(m);
            for (const TFilterRecord& record : records) {
                std::string description;
                uint8_t result = record.Definition.Match(m, "me@home.example", description, context);
                // Results above faKillAfterErrorMessage are no decision, so the walk goes on to
                // the next filter.
                if (result > faKillAfterErrorMessage) continue;
                const uint8_t type = record.Definition.FilterType;
                // The three friend types give faFriend whatever action they were drawn with, as
                // FilterMessage does.
                expected = type == ftFriendAddress || type == ftFriendDomain || type == ftMailingList ? faFriend : result;
                expectedId = record.Id;
                break;
            }
            TVerdict v = Judge(file, m);
            ASSERT_EQ(v.action, expected) << "round " << round << ", message " << i << "\n" << m.header;
            // With no match the id keeps Judge's -7 while the walk has -1, so ids are compared
            // only after a decision.
            if (expected != faNone) {
                EXPECT_EQ(v.id, expectedId) << "round " << round << ", message " << i << "\n" << m.header;
                ++held;
            }
        }
    }
    // Guards against a run in which both sides agree because nothing ever matches: 6 rounds of 60
    // messages make 360, and more than 150 must be decided.
    EXPECT_GT(held, 150);  // the vocabulary makes most messages meet some filter
}

// Priority, date and size filters are passed over by their tests alone
// where those do not hold: the first match is still the one a walk over
// every filter's Match finds, for every condition, bounds on and around
// the message's values, dates by the day and with a time of day, and
// messages without a size or a date.
TEST_F(FilterEvaluationTest, NumberFiltersPassedOverOnlyWhereTheyDoNotHold) {
    const double local = platform::UnixToLocalDateTime(1705361400);  // 2024-01-15 23:30 UTC
    // Midnight of the message's local day. Taking it from the local time keeps the day bounds
    // right in any time zone.
    const double day = std::floor(local);
    const uint8_t conditions[] = {filtering::ctEquals, filtering::ctNotEquals, ctGreater, filtering::ctGreaterOrEqual,
                                  ctLess, filtering::ctLessOrEqual, filtering::ctBetween};
    std::vector<TGeneralFilterRecord> definitions;
    // Seven conditions, three bounds and three kinds of filter make 63 definitions.
    for (uint8_t condition : conditions) {
        for (int bound = 0; bound < 3; ++bound) {
            TGeneralFilterRecord priority = MakeFilter(filtering::ftPriority, condition, "", faSpam);
            priority.Priority1From = static_cast<uint8_t>(bound + 1);
            priority.Priority1To = static_cast<uint8_t>(bound + 2);
            definitions.push_back(priority);
            TGeneralFilterRecord size = MakeFilter(ftSize, condition, "", faKill);
            // The ranges are 0 to 1000, 2000 to 3000 and 4000 to 5000. The message sizes 0, 1000
            // and 4000 lie on a bound and 2500 lies inside a range, so "greater" and "greater or
            // equal" give different answers.
            size.Size1From = bound * 2000;
            size.Size1To = bound * 2000 + 1000;
            definitions.push_back(size);
            TGeneralFilterRecord date = MakeFilter(ftDate, condition, "", faPossibleSpam);
            // Bound 0 covers the day before to this day and bound 1 this day to the next, both as
            // whole days. Bound 2 starts at the message's own minute and ends 0.01 day, about 14
            // minutes, later.
            date.Date1From = bound == 2 ? local : day - 1 + bound;
            date.Date1To = bound == 2 ? local + 0.01 : day + bound;
            definitions.push_back(date);
        }
    }
    std::vector<TMessageRecord> messages;
    // Four date lines with five sizes give 20 messages. Two of the lines yield no usable date: one
    // cannot be read and one is another field.
    for (const char* date : {"Date: Mon, 15 Jan 2024 23:30:00 +0000", "Date: Sun, 14 Jan 2024 08:00:00 +0000",
                             "Date: not a date", "X-No-Date: 1"}) {
        for (uint32_t size : {0u, 1000u, 2500u, 4000u, filtering::UnknownMessageSize}) {
            TMessageRecord m = MakeMessage({date, "Subject: numbers"});
            m.size = size;
            m.priority = static_cast<uint8_t>(size % 5);
            messages.push_back(m);
        }
    }
    std::mt19937 random(20261215);
    int held = 0;
    for (int round = 0; round < 4; ++round) {
        platform::DeleteFile(TFiltersFile::GetFileName());
        TFiltersFile file;
        // Shuffling and then taking the first 31 of the 63 gives each round another selection and
        // order, so a filter that holds often does not hide the same ones behind it every time.
        std::shuffle(definitions.begin(), definitions.end(), random);
        for (size_t i = 0; i < definitions.size() / 2; ++i) Add(file, definitions[i]);
        std::vector<TFilterRecord> records;
        file.VisitLiveRecords([&records](const TFilterRecord& record) {
            records.push_back(record);
            return true;
        });
        for (const TMessageRecord& m : messages) {
            int32_t expectedId = -1;
            uint8_t expected = faNone;
            TFilterMessageContext context(m);
            for (const TFilterRecord& record : records) {
                std::string description;
                const uint8_t result = record.Definition.Match(m, "me@home.example", description, context);
                if (result > faKillAfterErrorMessage) continue;
                // No friend types occur here, so the result of Match is already the expected
                // action.
                expected = result;
                expectedId = record.Id;
                break;
            }
            const TVerdict v = Judge(file, m);
            ASSERT_EQ(v.action, expected) << "round " << round << ", size " << m.size << "\n" << m.header;
            // When nothing holds, the id must still be the -7 that Judge started with.
            EXPECT_EQ(v.id, expected == faNone ? -7 : expectedId) << "round " << round << ", size " << m.size;
            held += expected != faNone;
        }
    }
    // Of the 4 times 20 judged messages more than half must meet a filter, or the comparison would
    // prove little.
    EXPECT_GT(held, 40);
}

// Filters that hold although their value does not stand as written in the
// message: each must still be matched (and decide) when indexed.
TEST_F(FilterEvaluationTest, FiltersThatHoldAreNeverSkipped) {
    auto sender = [](uint8_t userTest, const std::string& user, uint8_t domainTest, const std::string& domain) {
        return MakeSender(userTest, user, domainTest, domain);
    };
    // Works on a copy, so that a definition can be changed inside the table below.
    auto caseSensitive = [](TGeneralFilterRecord d) {
        d.Options |= foCaseSensitive;
        return d;
    };
    // Three Received lines in one string, already joined with CRLF. The address stands in the
    // second, so a filter on all but the first must reach it, in spite of its capitals.
    const std::string chain = "Received: from top.example by mx; Tue, 1 Jan 2002 10:00:00 +0100\r\n"
                              "Received: from middle.example (Helper@Relay.example) by top\r\n"
                              "Received: from bottom.example by middle";
    // Parts may be left out by rows that need only a header.
    struct TCase {
        const char* name;
        TGeneralFilterRecord definition;
        std::vector<std::string> header;
        std::vector<std::pair<std::string, std::string>> parts = {};
    };
    // In each row a plain search for the value would be misled. "free money" as words holds for
    // "Free.Money now", where a dot takes the blank's place, and for "<b>free</b> money" once the
    // tags are gone. Other rows go the opposite way, with a value that stands only inside a tag or
    // reference and is lost in the converted text.
    const TCase cases[] = {
        {"word across punctuation", MakeFilter(ftSubject, ctContainsWord, "free money"), {"Subject: Free.Money now"}},
        {"word across a line break", MakeFilter(ftMessageText, ctContainsWord, "free money"), {},
         {{"Content-Type: text/plain", "free,\r\nmoney"}}},
        {"only in the converted text", MakeFilter(ftMessageText, ctContains, "free money"), {},
         {{"Content-Type: text/html", "<b>free</b> money"}}},
        {"blanks squeezed", MakeFilter(ftMessageText, ctContains, "ee m"), {},
         {{"Content-Type: text/plain", "free   money"}}},
        {"punctuation in a plain body", MakeFilter(ftMessageText, ctContains, "free.money"), {},
         {{"Content-Type: text/plain", "Get FREE.Money"}}},
        {"blank opening the value in a plain body", MakeFilter(ftMessageText, ctContains, " money"), {},
         {{"Content-Type: text/plain", "free,\r\n Money"}}},
        {"words in a row in an HTML body", MakeFilter(ftMessageText, ctContainsWord, "b free"), {},
         {{"Content-Type: text/html", "<b>free</b> money"}}},
        {"only in a tag of an HTML body", MakeFilter(ftMessageText, ctContains, "banner"), {},
         {{"Content-Type: text/html", "<img alt=\"Banner\"> hello"}}},
        {"only in a reference of an HTML body", MakeFilter(ftMessageText, ctContains, "nbsp"), {},
         {{"Content-Type: text/html", "a&nbsp;b"}}},
        {"in a tag after a reference cut by it", MakeFilter(ftMessageText, ctContains, "yz"), {},
         {{"Content-Type: text/html", "&ab<i x;yz> text"}}},
        {"far into a long tag", MakeFilter(ftMessageText, ctContains, "sale2024"), {},
         {{"Content-Type: text/html", "hi <a href=\"http://shop.example/a/long/path?id=Sale2024\" class=b>buy</a>"}}},
        {"in a tag the body ends in", MakeFilter(ftMessageText, ctContains, "banner"), {},
         {{"Content-Type: text/html", "hello <img alt=Banner"}}},
        {"words in a row in a tag", MakeFilter(ftMessageText, ctContainsWord, "limited offer"), {},
         {{"Content-Type: text/html", "<p title=\"Limited offer\">x</p>"}}},
        {"wildcard word", MakeWildcard(ftSubject, ctContainsWord, "free*y"), {"Subject: FREE!money"}},
        {"wildcard in the text", MakeWildcard(ftMessageText, ctEquals, "f?ee*"), {},
         {{"Content-Type: text/plain", "Free offer"}}},
        {"later Received address", MakeHeaderFilter("Received(Except First)", ctEquals, "helper@relay.example", foAddressPartOnly),
         {chain}},
        {"field name in lower case", MakeHeaderFilter("x-mailer", ctContains, "desk"), {"X-Mailer: Desk Mail"}},
        {"sender by domain alone", sender(ctNoCondition, "", ctEndsWith, "friends.example"),
         {"From: ann@friends.example"}},
        {"sender by domain, user negated", sender(ctNotContains, "bob", ctContains, "friends"),
         {"From: ann@friends.example"}},
        {"case-sensitive subject", caseSensitive(MakeFilter(ftSubject, ctStartsWith, "WIN")), {"Subject: WIN big"}},
        {"friend domain", MakeFilter(ftFriendDomain, ctEquals, "friends.example", faAccept),
         {"From: Ann <Ann@Friends.example>"}},
        {"mailing list", MakeFilter(ftMailingList, ctEquals, "list@lists.example", faAccept),
         {"To: me@home.example, List <list@lists.example>"}},
    };
    for (const TCase& c : cases) {
        platform::DeleteFile(TFiltersFile::GetFileName());
        TFiltersFile file;
        // A filter that does not hold goes first, so the engine has something to pass over before
        // it reaches the row's filter.
        Add(file, MakeFilter(ftSubject, ctContains, "never in any subject", faKill));
        const int32_t id = Add(file, c.definition);
        const TMessageRecord m = MakeMessage(c.header, c.parts);
        TFilterMessageContext context(m);
        std::string description;
        // Makes sure that the row's filter really holds on its own. A failure below then means
        // that the engine skipped it, not that the row is wrong.
        ASSERT_LE(c.definition.Match(m, "me@home.example", description, context), faKillAfterErrorMessage) << c.name;
        const TVerdict v = Judge(file, m);
        EXPECT_EQ(v.id, id) << c.name;
        // The action differs between rows, since friend entries give faFriend, so only the absence
        // of a decision is ruled out.
        EXPECT_NE(v.action, faNone) << c.name;
    }
}

TEST_F(FilterEvaluationTest, HitCountsLeaveTheDefinitionsLoaded) {
    TFiltersFile file;
    const int32_t id = Add(file, MakeFilter(ftSubject, ctContains, "money", faSpam));
    TMessageRecord m = MakeMessage({"Subject: money"});
    EXPECT_EQ(Judge(file, m).id, id);
    EXPECT_EQ(file.DefinitionLoads(), 1);
    {
        TFiltersFile other;  // as the round's end adds the hits of a check
        // Added through a second object on the same file, while the first still holds its loaded
        // definitions.
        ASSERT_TRUE(other.AddHits(id, 3));
    }
    ASSERT_TRUE(file.AddHits(id, 1));
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(Judge(file, m).id, id);
    // Still one load: a change of the counts alone, by this object or another, must not make the
    // definitions be read again.
    EXPECT_EQ(file.DefinitionLoads(), 1);
    // 3 from the other object and 1 from this one. A count kept in memory and written over the
    // file's would lose the 3.
    EXPECT_EQ(file.ReadHitCountAt(id), 4);
    Add(file, MakeFilter(ftSubject, ctContains, "lunch", faSpam));
    EXPECT_EQ(Judge(file, MakeMessage({"Subject: lunch"})).action, faSpam);
    // A new filter does change the definitions, so here a second load is required.
    EXPECT_EQ(file.DefinitionLoads(), 2);
}

TEST_F(FilterEvaluationTest, PluginIsAskedUnlessAKillDecided) {
    // Copied in before the first judgement. SetUp released any earlier binding, so the library is
    // in place when the plug-in is next bound.
    InstallPlugin();
    TFiltersFile file;
    Add(file, MakeFilter(ftSubject, ctContains, "details", faAccept));
    Add(file, MakeFilter(ftSenderNotReplyAddress, ctNone, "", faKillAfterErrorMessage));

    // The accept filter holds; the plug-in's kill replaces it.
    TVerdict v = Judge(file, WormMessage());
    EXPECT_EQ(v.action, faKill);
    EXPECT_EQ(v.id, 0);
    EXPECT_EQ(v.reason, "Contains 'Sobig.F' virus");
    EXPECT_EQ(v.recipients, 0);

    // A kill decided: the plug-in is not asked.
    ASSERT_EQ(file.Sort(false), filtering::TSortResult::Sorted);
    // The new subject keeps the accept filter out, and the Reply-To line differs from the sender,
    // so the second filter decides with a kill of its own.
    v = Judge(file, WormMessage("Re: Hello", "Reply-To: elsewhere@example.net"));
    EXPECT_EQ(v.action, faKillAfterErrorMessage);
    EXPECT_EQ(v.reason, "Sender's address is not the reply address");

    // An ordinary message: the filters' accept stands.
    v = Judge(file, MakeMessage({"Subject: the details"}));
    EXPECT_EQ(v.action, faAccept);
    // An id other than 0 shows that a filter decided, not the plug-in.
    EXPECT_NE(v.id, 0);
}

TEST_F(FilterEvaluationTest, PluginJudgesWhenNoFilterHolds) {
    InstallPlugin();
    // The file has no filters, so id and recipients change from Judge's -7 and 77 to 0 by the
    // plug-in's verdict alone.
    TFiltersFile file;
    TVerdict v = Judge(file, WormMessage());
    EXPECT_EQ(v.action, faKill);
    EXPECT_EQ(v.id, 0);
    EXPECT_EQ(v.reason, "Contains 'Sobig.F' virus");
    EXPECT_EQ(v.recipients, 0);
}

TEST_F(FilterEvaluationTest, SeveralThreadsJudgeAtOnceWithTheSharedPlugin) {
    InstallPlugin();
    {
        // The block ends this object's life before any worker opens the same file.
        TFiltersFile file;
        Add(file, MakeFilter(ftSubject, ctContains, "lunch", faSpam));
        Add(file, MakeFilter(ftFriendDomain, ctEquals, "friends.example", faAccept));
    }
    ReloadDefaultLookInMask();
    // Workers only count their errors; the check is made once, on the main thread. Four workers
    // with 20 rounds of three messages give 240 judgements.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&wrong] {
            TFiltersFile file;  // every worker its own object
            for (int i = 0; i < 20; ++i) {
                // The three messages take different ways to a verdict: the plug-in, an ordinary
                // filter and a friend entry.
                if (Judge(file, WormMessage()).action != faKill) ++wrong;
                if (Judge(file, MakeMessage({"Subject: lunch"})).action != faSpam) ++wrong;
                if (Judge(file, MakeMessage({"From: x@friends.example"})).action != faFriend) ++wrong;
            }
        });
    // Joining comes before the count is read, and before the threads are destroyed, which would
    // end the program if one were still joinable.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

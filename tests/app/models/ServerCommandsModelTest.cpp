// The server message commands' requests without a window: kills on one
// account's node and on All Accounts, the plain check of Kill All Spams,
// error messages by recipient kind, the spam report and clearing the inbox,
// and when a message command may run.
#include <gtest/gtest.h>

#include "app/models/FolderKinds.h"
#include "app/models/ServerCommands.h"
#include "platform/MailAddress.h"

namespace folders = app::models::folders;
namespace servercommands = app::models::servercommands;

using checking::TCheckAccountParas;
using checking::TKillMessagePara;
using namespace servercommands;
using TKind = THandOver::TKind;

namespace {
// Lists the UIDLs in the order the request holds its kills, so a test compares content and order
// at once. Each kill must also carry action 3 and recipient mask 0; a mismatch fails the test
// through EXPECT, but the full list still comes back.
std::vector<std::string> KilledUidls(const TCheckAccountParas& request) {
    std::vector<std::string> uidls;
    for (const TKillMessagePara& kill : request.killMessages) {
        EXPECT_EQ(kill.action, 3);
        EXPECT_EQ(kill.recipientMask, 0);
        uidls.push_back(kill.uidl);
    }
    return uidls;
}

// The order is Sender, From, Reply-To. The three arguments have the same type, so a swapped pair
// would compile and only show as wrong recipients.
checking::TSpamAddresses Spam(const std::string& sender, const std::string& from, const std::string& replyTo) {
    return {platform::ParseAddressList(sender), platform::ParseAddressList(from),
            platform::ParseAddressList(replyTo)};
}

// Reads the first request only, so the tests check the kind separately. Nothing has to be handled
// before at(0), which throws on an empty list.
std::vector<std::string> Recipients(const THandOver& handOver) {
    std::vector<std::string> to;
    if (handOver.Kind == TKind::Nothing) return to;
    for (const auto& entry : handOver.Requests.at(0).complaintMessages) to.push_back(entry.recipient);
    return to;
}
}  // namespace

TEST(ServerCommandsModelTest, KillOnAllAccountsMakesOneRequestPerAccountInOrderOfTheirFirstRows) {
    // Accounts 7 and 3 alternate, and 7 comes up first, so its request leads although 3 is the
    // lower number. Of the four rows of account 7, position 41 has no UIDL and the second 40
    // repeats the first, which leaves 40 and 42.
    const std::vector<TKillRow> rows = {
        {7, 40, "u-40"}, {3, 10, "u-10"}, {7, 41, std::nullopt}, {7, 42, "u-42"}, {7, 40, "u-40"}};
    const THandOver handOver = KillRequests(-1, rows, false);
    ASSERT_EQ(handOver.Kind, TKind::Several);
    // Fatal on purpose: the lines below index both requests.
    ASSERT_EQ(handOver.Requests.size(), 2u);
    EXPECT_EQ(handOver.Requests[0].accountId, 7);
    EXPECT_EQ(handOver.Requests[1].accountId, 3);
    // An unreadable record is left out; a repeated one listed once.
    EXPECT_EQ(KilledUidls(handOver.Requests[0]), (std::vector<std::string>{"u-40", "u-42"}));
    // Index 1 holds position 42, not 41: a skipped row must not shift positions against their
    // UIDLs.
    EXPECT_EQ(handOver.Requests[0].killMessages[1].inboxPosition, 42);
    EXPECT_EQ(KilledUidls(handOver.Requests[1]), std::vector<std::string>{"u-10"});
    for (const TCheckAccountParas& request : handOver.Requests) {
        EXPECT_TRUE(request.checkMail);
        EXPECT_FALSE(request.clearInbox);
    }
}

TEST(ServerCommandsModelTest, KillOnOneAccountTakesItsRowsAndOnlyKillAllSpamsChecksWithoutAny) {
    // Account 3 is the shown node, so the row of account 5 makes no kill and no second request.
    const THandOver one = KillRequests(3, {{3, 10, "u-10"}, {5, 11, "u-11"}}, false);
    ASSERT_EQ(one.Kind, TKind::One);
    ASSERT_EQ(one.Requests.size(), 1u);
    EXPECT_EQ(one.Requests[0].accountId, 3);
    EXPECT_EQ(KilledUidls(one.Requests[0]), std::vector<std::string>{"u-10"});

    // Nothing readable: Kill hands over nothing, Kill All Spams a plain check.
    const std::vector<TKillRow> unreadable = {{3, 10, std::nullopt}};
    EXPECT_EQ(KillRequests(3, unreadable, false).Kind, TKind::Nothing);
    EXPECT_EQ(KillRequests(-1, unreadable, false).Kind, TKind::Nothing);
    const THandOver plain = KillRequests(3, {}, true);
    ASSERT_EQ(plain.Kind, TKind::One);
    EXPECT_TRUE(plain.Requests.at(0).IsPlain());
    EXPECT_EQ(plain.Requests[0].accountId, 3);
    // On All Accounts, Several with an empty list is an answer of its own, distinct from Nothing.
    // A caller has to go by the kind, not by the number of requests.
    const THandOver every = KillRequests(-1, {}, true);
    EXPECT_EQ(every.Kind, TKind::Several);
    EXPECT_TRUE(every.Requests.empty());
}

// Bit 1 picks the Sender, or From in its absence, and bit 2 each Reply-To address. Bits 4, 8 and
// 16 together add abuse, postmaster and webmaster at the domain. In the combined case that is
// spam.test, taken from From, not reply.test from Reply-To.
TEST(ServerCommandsModelTest, ErrorMessagesGoToEachRecipientKindOfTheMask) {
    const auto spam = Spam("", "Spammer <bulk@spam.test>", "one@reply.test, two@reply.test");
    struct Case {
        uint16_t mask;
        checking::TSpamAddresses spam;
        std::vector<std::string> to;
    } cases[] = {
        {2, spam, {"one@reply.test", "two@reply.test"}},
        {2, Spam("", "bulk@spam.test", ""), {}},  // no Reply-To: nothing
        {1, spam, {"bulk@spam.test"}},            // no Sender: the From address
        {1, Spam("agent@relay.test", "bulk@spam.test", ""), {"agent@relay.test"}},
        {1 | 4 | 8 | 16, spam,
         {"bulk@spam.test", "abuse@spam.test", "postmaster@spam.test", "webmaster@spam.test"}},
        {0, spam, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const THandOver handOver = ErrorMessageRequest(4, 17, c.spam, c.mask, "/data/Error.txt");
        EXPECT_EQ(Recipients(handOver), c.to);
        // An empty expected list also demands the kind Nothing; going on would make at(0) throw.
        if (c.to.empty()) {
            EXPECT_EQ(handOver.Kind, TKind::Nothing);
            continue;
        }
        ASSERT_EQ(handOver.Kind, TKind::One);
        const TCheckAccountParas& request = handOver.Requests.at(0);
        EXPECT_EQ(request.accountId, 4);
        EXPECT_FALSE(request.checkMail);
        EXPECT_FALSE(request.clearInbox);
        for (const auto& entry : request.complaintMessages) {
            EXPECT_EQ(entry.isError, 1);
            EXPECT_EQ(entry.inboxPosition, 17);
            EXPECT_EQ(entry.templatePath, "/data/Error.txt");
        }
    }
    // Mask 2 gave two recipients for this same spam above, so here the empty template path alone
    // leaves nothing to hand over.
    EXPECT_EQ(ErrorMessageRequest(4, 17, spam, 2, "").Kind, TKind::Nothing);
}

TEST(ServerCommandsModelTest, TheSpamReportAndClearingTheInbox) {
    // Both values run because the request keeps the relay choice as a number, 1 or 0, while the
    // other fields must stay the same.
    for (bool relay : {false, true}) {
        const THandOver report = ReportSpamRequest(6, 9, "report@example.test", relay);
        ASSERT_EQ(report.Kind, TKind::One);
        const TCheckAccountParas& request = report.Requests.at(0);
        EXPECT_EQ(request.accountId, 6);
        EXPECT_FALSE(request.checkMail);
        ASSERT_EQ(request.forwardMessages.size(), 1u);
        const auto& forward = request.forwardMessages[0];
        EXPECT_EQ(forward.inboxPosition, 9);
        EXPECT_EQ(forward.to, "report@example.test");
        EXPECT_EQ(forward.cc, "");
        EXPECT_EQ(forward.withAttachments, 0);
        EXPECT_EQ(forward.asReport, 1);
        EXPECT_EQ(forward.useRelay, relay ? 1 : 0);
    }
    const THandOver clear = ClearInboxRequest(6);
    ASSERT_EQ(clear.Kind, TKind::One);
    // Compares the request as one value instead of field by field.
    EXPECT_EQ(clear.Requests.at(0), TCheckAccountParas(6, true, true));
}

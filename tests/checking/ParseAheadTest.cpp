// Messages parsed on other threads come out in the order they went in, with
// what was worked out beside each, and one let go or left behind does not
// put the rest out of step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checking/ParseAhead.h"

namespace {

std::string Message(int i) {
    // Big enough that the parsing threads are still at it when the next ones come.
    return "From: a@example.org\r\nSubject: message " + std::to_string(i) +
           "\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\n" + std::string(20000 + 997 * (i % 7), '\xe9') +
           "\r\n";
}

}  // namespace

TEST(ParseAhead, GivesTheMessagesInTheirOrder) {
    checking::TParseAhead ahead;
    ahead.SetPrepare([](const platform::TMailMessage& message) {
        checking::TPreparedMessage prepared;
        prepared.headers = {"of " + message.subject};
        return prepared;
    });
    platform::TMailMessage m;
    checking::TPreparedMessage prepared;
    int next = 0;
    for (int i = 0; i < 40; ++i) {
        ahead.Submit(Message(i));
        if (i % 3 != 2) continue;
        // Taken three at a time, the middle one let go.
        ahead.TakeOldest(m, prepared);
        EXPECT_EQ(m.subject, "message " + std::to_string(next++));
        ahead.DropOldest();
        ++next;
        ahead.TakeOldest(m, prepared);
        EXPECT_EQ(m.subject, "message " + std::to_string(next++));
        EXPECT_EQ(prepared.headers, std::vector<std::string>{"of " + m.subject});
        EXPECT_EQ(m.body.size(), 2 * (20000 + 997 * ((next - 1) % 7)));  // each é is two bytes in UTF-8
    }
    EXPECT_EQ(ahead.Outstanding(), 1u);
    ahead.DropAll();
    EXPECT_EQ(ahead.Outstanding(), 0u);
    ahead.Submit(Message(99));
    ahead.TakeOldest(m, prepared);
    EXPECT_EQ(m.subject, "message 99");
    // Some left behind when it goes: its threads end after their parse.
    for (int i = 0; i < 5; ++i) ahead.Submit(Message(i));
}

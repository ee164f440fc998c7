/*
 * Tests the POP3 client in two settings: against a real dovecot server with a known mailbox, and
 * against scripted peers that send replies a real server would not. A test fills in the host, port
 * and credentials, then either connects and logs on in one call or stops after the greeting with
 * ConnectOnly, which lets a script skip the log-on. Commands follow, and Disconnect ends the
 * session with QUIT, the point at which the server carries out deletions. Server-side effects are
 * checked through dovecot's log and the mailbox on disk, with waits because the server works in
 * its own time.
 */
#include "checking/IdPOP3.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

#include "DovecotPop3.h"
#include "SampleMessages.h"
#include "ScriptedPeer.h"

using checking::TIdPOP3;
using testsupport::DovecotPop3;
using testsupport::PeerSocket;
using testsupport::ScriptedPeer;

namespace {

// The line that begins with a dot has to be sent with a second dot in front, so an exact
// comparison shows whether the client takes it off again. The three body lines give TOP something
// to cut.
const char* const kPlain =
    "From: Ann <ann@example.org>\r\n"
    "To: bob@example.net\r\n"
    "Subject: plain\r\n"
    "\r\n"
    "line 1\r\n"
    ".leading dot\r\n"
    "line 3\r\n";

// Subject and attachment travel encoded, so the same message serves for the raw comparison and for
// the decoded message model.
const std::string kMultipart = testsupport::MessageWithAttachment(
    "From: spam@example.com\r\n"
    "To: bob@example.net\r\n"
    "Subject: =?UTF-8?B?U3BhbSDigJQgb2ZmZXI=?=\r\n",
    "a.bin", "application/octet-stream", "AAECAwQFBgcICQ==");

const char* const kThird = "Subject: third\r\n\r\nx\r\n";

// Each test gets a server of its own, so deletions do not carry over. Message numbers follow the
// order of adding: kPlain is 1, kMultipart 2 and kThird 3.
class Pop3Test : public ::testing::Test {
protected:
    Pop3Test() : server(std::vector<DovecotPop3::User>{{"bob", "s3cret"}}) {
        server.AddMessage("bob", kPlain);
        server.AddMessage("bob", kMultipart);
        server.AddMessage("bob", kThird);
    }
    // Only fills in the fields; the test connects itself, and can still change them before that.
    void Prepare(TIdPOP3& pop3, const std::string& password = "s3cret", bool apop = false) {
        pop3.Host = "127.0.0.1";
        pop3.Port = server.Port();
        pop3.Username = "bob";
        pop3.Password = password;
        pop3.APOP = apop;
        pop3.ReadTimeoutMs = 5000;
    }
    DovecotPop3 server;
};

}  // namespace

TEST(Pop3LogOnTest, UserPassOrApopAndAWrongPassword) {
    // Covers the four pairs of log-on method and listings flag, since Login(true) takes another
    // path: it asks for the capabilities first and may send STAT and UIDL along with the log-on.
    for (auto [apop, listings] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(apop ? "APOP" : "USER/PASS") + (listings ? ", listings along" : ""));
        // A server of its own for each: dovecot slows down log-ons after a failure.
        DovecotPop3 server(std::vector<DovecotPop3::User>{{"bob", "s3cret"}});
        server.AddMessage("bob", kThird);
        TIdPOP3 pop3;
        pop3.Host = "127.0.0.1";
        pop3.Port = server.Port();
        pop3.Username = "bob";
        pop3.APOP = apop;
        pop3.Password = "s3cret";
        pop3.ConnectOnly(5000);
        pop3.Login(listings);
        // Without listings the client has not asked for the capabilities, so Pipelining() stays
        // false although the server offers it.
        EXPECT_EQ(pop3.Pipelining(), listings);  // dovecot offers PIPELINING before the log-on
        EXPECT_EQ(pop3.GetMessageCount(), 1);
        std::vector<std::string> uidls;
        EXPECT_TRUE(pop3.GetUidlList(uidls, 1));
        EXPECT_TRUE(pop3.Disconnect());
        EXPECT_TRUE(server.WaitForLog(apop ? "method=APOP" : "method=PLAIN", 120000)) << server.Log();

        // The same client object is used again after Disconnect, so this also covers a second
        // connection.
        pop3.Password = "wrong";
        pop3.ConnectOnly(5000);
        try {
            pop3.Login(listings);
            ADD_FAILURE() << "log-on with a wrong password succeeded";
        } catch (const platform::EProtocolError& e) {
            // The error text may reach a log or a window, so it must not contain the password that
            // was tried.
            EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos);
        }
        EXPECT_FALSE(pop3.Connected());
        EXPECT_TRUE(server.WaitForLog("auth failed", 120000)) << server.Log();
        EXPECT_EQ(server.Log().find("s3cret"), std::string::npos);
    }
}

TEST_F(Pop3Test, StatUidlAndListAgreeWithTheMailbox) {
    TIdPOP3 pop3;
    Prepare(pop3);
    pop3.ConnectAndLogin(5000);
    int count = pop3.GetMessageCount();
    ASSERT_EQ(count, 3);
    std::vector<std::string> uidls;
    ASSERT_TRUE(pop3.GetUidlList(uidls, count));
    ASSERT_EQ(uidls.size(), 3u);
    const std::string texts[] = {kPlain, kMultipart, kThird};
    for (int n = 1; n <= 3; ++n) {
        std::string uidl;
        pop3.GetMessageUidl(n, uidl);
        // A line of the listing is the number, a blank and the UIDL, and the vector counts from 0:
        // message 1 is compared with uidls[0].
        EXPECT_EQ(std::to_string(n) + " " + uidl, uidls[n - 1]);
        // Sizes are in octets with CRLF line ends, as the texts above are written, and not as the
        // files lie on disk.
        EXPECT_EQ(pop3.GetMessageSize(n), static_cast<int>(texts[n - 1].size()));
    }
    // Starts filled, so the empty string below shows that a refusal clears the caller's old value.
    std::string uidl = "stale";
    pop3.GetMessageUidl(9, uidl);  // no such message: "-ERR", no error
    EXPECT_EQ(uidl, "");
    // Unlike the UIDL query, a size asked for a missing message raises an error.
    EXPECT_THROW(pop3.GetMessageSize(9), platform::EProtocolError);
    // A listing checked against a wrong count is not trusted.
    std::vector<std::string> untouched{"keep"};
    // The mailbox lists 3 messages and the caller expects 4, so the result is false and the
    // caller's vector keeps what it had.
    EXPECT_FALSE(pop3.GetUidlList(untouched, 4));
    EXPECT_EQ(untouched, std::vector<std::string>{"keep"});
    EXPECT_TRUE(pop3.Disconnect());
}

TEST_F(Pop3Test, RetrieveWholeMessagesAndTops) {
    TIdPOP3 pop3;
    Prepare(pop3);
    pop3.ConnectAndLogin(5000);
    std::string text;
    ASSERT_TRUE(pop3.RetrieveMessage(2, text));
    EXPECT_EQ(text, kMultipart);
    // Reuses the buffer that held message 2, so equality also shows that the text is replaced and
    // not appended to.
    ASSERT_TRUE(pop3.RetrieveMessage(1, text));
    EXPECT_EQ(text, kPlain);  // dot-stuffing undone

    // Zero body lines still give the whole header and the blank line that ends it.
    ASSERT_TRUE(pop3.RetrieveTop(1, 0, text));
    EXPECT_EQ(text,
              "From: Ann <ann@example.org>\r\nTo: bob@example.net\r\nSubject: plain\r\n\r\n");
    // Two body lines: the second is the one with the leading dot, so the extra dot must come off
    // in TOP answers as well.
    ASSERT_TRUE(pop3.RetrieveTop(1, 2, text));
    EXPECT_EQ(text,
              "From: Ann <ann@example.org>\r\nTo: bob@example.net\r\nSubject: plain\r\n\r\nline 1\r\n.leading dot\r\n");

    // Into the message model: parts decoded, the header kept.
    platform::TMailMessage message;
    ASSERT_TRUE(pop3.RetrieveMessage(2, message));
    EXPECT_EQ(message.subject, "Spam \xE2\x80\x94 offer");
    ASSERT_EQ(message.parts.size(), 2u);
    EXPECT_TRUE(message.parts[0].IsText());
    EXPECT_EQ(message.parts[0].body, "Buy now.");
    EXPECT_FALSE(message.parts[1].IsText());
    EXPECT_EQ(message.parts[1].fileName, "a.bin");
    // The length is given because the data begins with a zero byte, which would otherwise end the
    // string at once.
    EXPECT_EQ(message.parts[1].body, std::string("\0\1\2\3\4\5\6\7\x08\x09", 10));
    ASSERT_TRUE(pop3.RetrieveTop(2, 0, message));
    EXPECT_EQ(message.HeaderValue("From"), "spam@example.com");
    // The message still holds the header of number 2 here; a refused retrieval must empty it, so
    // that old mail is not taken for new.
    EXPECT_FALSE(pop3.RetrieveMessage(8, message));
    EXPECT_TRUE(message.HeaderValue("From").empty());

    EXPECT_FALSE(pop3.RetrieveMessage(7, text));  // "-ERR": no lines read
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(pop3.GetMessageCount(), 3);        // and the session is still in step
    EXPECT_TRUE(pop3.Disconnect());
    // The log counts what was served: three TOPs (1 0, 1 2 and 2 0) and three RETRs (2, 1 and 2).
    // The refused RETR 8 and RETR 7 are not in it.
    EXPECT_TRUE(server.WaitForLog("top=3/329, retr=3/", 120000)) << server.Log();
}

// A server answers pipelined commands in the order they were sent, so the client has to match each
// answer to its command, keep those read early and drop those not wanted.
TEST_F(Pop3Test, RetrievalsSentAheadAreAnsweredInOrder) {
    TIdPOP3 pop3;
    Prepare(pop3);
    pop3.ConnectAndLogin(5000);
    // Pipelining() depends on the answer to CAPA, so that is read before commands are sent ahead.
    ASSERT_TRUE(pop3.ReadCapabilities());
    ASSERT_TRUE(pop3.Pipelining());
    // STAT and UIDL written at once, their answers read in turn; LIST asked for after.
    pop3.SendListingsAhead();
    EXPECT_EQ(pop3.GetMessageCount(), 3);
    std::vector<std::string> uidls;
    ASSERT_TRUE(pop3.GetUidlList(uidls, 3));
    EXPECT_EQ(uidls.size(), 3u);
    std::unordered_map<int, int> sizes;
    ASSERT_TRUE(pop3.GetSizeList(sizes));
    EXPECT_EQ(sizes, (std::unordered_map<int, int>{{1, static_cast<int>(std::string(kPlain).size())},
                                                   {2, static_cast<int>(kMultipart.size())},
                                                   {3, static_cast<int>(std::string(kThird).size())}}));
    // A window with a refused retrieval and a refused DELE in it, and a DELE
    // sent alone while answers are on their way.
    pop3.Prefetch("RETR 3");
    pop3.Prefetch("RETR 9");
    // True means that the command was sent. Whether the message was deleted is known only from
    // TakeDeleteAnswers, which reports a refusal for 9 further down.
    EXPECT_TRUE(pop3.DeleteAhead(9));
    pop3.Prefetch("TOP 1 0");
    pop3.Prefetch("RETR 2");
    // The window holds RETR 3, RETR 9, DELE 9, TOP 1 0 and RETR 2, so the DELE counts as well.
    EXPECT_EQ(pop3.PrefetchedCount(), 5u);
    std::string text;
    ASSERT_TRUE(pop3.Retrieve("RETR 3", text));
    EXPECT_EQ(text, kThird);
    // Four answers are still ahead of this DELE's own, so the client must get past them without
    // losing them: RETR 9 and RETR 2 are asked for afterwards.
    EXPECT_TRUE(pop3.DeleteMessage(3));
    EXPECT_FALSE(pop3.Retrieve("RETR 9", text));
    // One nobody asks for is passed over.
    ASSERT_TRUE(pop3.Retrieve("RETR 2", text));
    EXPECT_EQ(text, kMultipart);
    // Reaching RETR 2 has used up the answers to DELE 9 and TOP 1 0 on the way.
    EXPECT_EQ(pop3.PrefetchedCount(), 0u);
    auto answers = pop3.TakeDeleteAnswers();
    // Only the DELE sent ahead is reported here; the one for 3 gave its result directly.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].number, 9);
    EXPECT_FALSE(answers[0].deleted);
    ASSERT_TRUE(pop3.Retrieve("RETR 1", text));  // not sent ahead: asked for now
    EXPECT_EQ(text, kPlain);
    // QUIT comes after answers still on their way.
    pop3.Prefetch("RETR 1");
    EXPECT_TRUE(pop3.DeleteAhead(1));
    // Disconnect has to read the answers to RETR 1 and DELE 1 before the one to QUIT, and the
    // DELE's result can still be taken afterwards.
    EXPECT_TRUE(pop3.Disconnect());
    answers = pop3.TakeDeleteAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].number, 1);
    EXPECT_TRUE(answers[0].deleted);
    // Every DELE sent counts, the refused one too.
    EXPECT_EQ(pop3.DeletedInSession(), 3);
    EXPECT_EQ(server.Messages("bob").size(), 1u);
}

TEST_F(Pop3Test, ListingsSentAheadThatNobodyAsksForAreReadBeforeTheNextCommand) {
    TIdPOP3 pop3;
    Prepare(pop3);
    pop3.ConnectAndLogin(5000);
    ASSERT_TRUE(pop3.ReadCapabilities());
    pop3.SendListingsAhead();
    // Takes STAT's answer and leaves UIDL's unread. Were it not read before RETR's, the listing
    // would be taken for the message.
    EXPECT_EQ(pop3.GetMessageCount(), 3);
    // UIDL's answer is let go; RETR's is the one read.
    std::string text;
    ASSERT_TRUE(pop3.RetrieveMessage(1, text));
    EXPECT_EQ(text, kPlain);
    // This time neither answer is asked for, and QUIT has to come after both.
    pop3.SendListingsAhead();
    EXPECT_TRUE(pop3.Disconnect());
}

TEST_F(Pop3Test, DeletionsCountOnlyAfterAnAcknowledgedQuit) {
    {
        TIdPOP3 pop3;
        Prepare(pop3);
        pop3.ConnectAndLogin(5000);
        EXPECT_TRUE(pop3.DeleteMessage(2));
        EXPECT_EQ(pop3.DeletedInSession(), 1);
        // Close sends no QUIT, so the server drops the deletion mark and logs 0 of 3 deleted,
        // although the client counted one DELE.
        pop3.Close();  // the line drops before QUIT
    }
    EXPECT_TRUE(server.WaitForLog("del=0/3", 120000)) << server.Log();
    EXPECT_EQ(server.Messages("bob").size(), 3u);

    TIdPOP3 pop3;
    Prepare(pop3);
    pop3.ConnectAndLogin(5000);
    EXPECT_EQ(pop3.DeletedInSession(), 0);
    EXPECT_TRUE(pop3.DeleteMessage(2));
    EXPECT_THROW(pop3.DeleteMessage(2), platform::EProtocolError);  // already marked
    EXPECT_TRUE(pop3.Disconnect());
    EXPECT_FALSE(pop3.Connected());
    EXPECT_FALSE(pop3.Disconnect());  // nothing to end: sends nothing, raises nothing
    auto left = server.Messages("bob");
    ASSERT_EQ(left.size(), 2u);
    // Message 2 is gone, so kThird has moved to index 1. It reads with bare line feeds because
    // that is how the server keeps it on disk.
    EXPECT_EQ(left[1], "Subject: third\n\nx\n");
}

// Servers that do what a real one does not: a scripted peer per case.
namespace {

// A scripted server and a client set up to talk to it. The peer is declared first because the
// constructor needs its port, and so it outlives the client.
struct Peer {
    explicit Peer(ScriptedPeer::Script script) : peer(std::move(script)) {
        pop3.Host = "127.0.0.1";
        pop3.Port = peer.Port();
        pop3.Username = "u";
        pop3.Password = "p";
        pop3.ReadTimeoutMs = 2000;
    }
    ScriptedPeer peer;
    TIdPOP3 pop3;
};

// Greets and answers the given command lines with canned replies in order.
ScriptedPeer::Script Replies(std::string greeting, std::vector<std::pair<std::string, std::string>> exchange) {
    // Captures by value, since the script runs after the arguments of this call are gone.
    return [greeting, exchange](PeerSocket& s) {
        s.Send(greeting + "\r\n");
        for (const auto& [expect, answer] : exchange) {
            std::string got = s.ReadLine();
            // A command out of turn gets an error that quotes it and ends the script, so the
            // client call fails instead of waiting for an answer.
            if (got != expect) {
                s.Send("-ERR unexpected " + got + "\r\n");
                return;
            }
            if (!answer.empty()) s.Send(answer);
        }
        s.ReadLine();  // wait for the client to go
    };
}

}  // namespace

// The answer stops in the middle of a line, without the closing dot. In one case the script
// returns and the connection ends; in the other it stays open and silent, so only the read timeout
// of 300 ms can end the call. The error type tells the two apart.
TEST(Pop3PeerTest, ConnectionDroppedOrSilentMidBodyIsAFailedRetrieval) {
    for (bool silent : {false, true}) {
        Peer p([silent](PeerSocket& s) {
            s.Send("+OK ready\r\n");
            s.ReadLine();
            s.Send("+OK 100 octets\r\nSubject: cut\r\n\r\nfirst half of the bo");
            if (silent) s.ReadLine(120000);  // neither more nor an end
        });
        p.pop3.ReadTimeoutMs = 300;
        p.pop3.ConnectOnly(2000);
        std::string text = "old";
        if (silent)
            EXPECT_THROW(p.pop3.RetrieveMessage(1, text), platform::ETimeoutError);
        else
            EXPECT_THROW(p.pop3.RetrieveMessage(1, text), platform::EConnectionClosed);
        // The connection is given up, as a late rest of the body could be taken for the answer to
        // the next command.
        EXPECT_FALSE(p.pop3.Connected());
        EXPECT_TRUE(text.empty());
    }
}

// Every pause is 100 ms, well within the read timeout of 1000 ms, so a limit on the gap between
// two pieces would not catch the slow cases. Both bodies take about 2 seconds, so a limit on the
// total time would wrongly fail the fast one. What separates them is the rate.
TEST(Pop3PeerTest, AServerThatTricklesIsCutOffLikeASilentOne) {
    // Every piece 100 ms after the one before, until the client goes.
    auto trickle = [](PeerSocket& s, const std::string& piece, int count) {
        for (int i = 0; i < count && !s.Eof(); ++i) {
            s.Send(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Polls without waiting, so that Eof() can notice a client that has gone.
            s.ReadLine(0);
        }
    };
    std::string lines400;  // ten lines of 400 bytes
    for (int i = 0; i < 10; ++i) lines400 += std::string(398, 'x') + "\r\n";
    struct Case {
        const char* what;
        bool greetingTrickles;
        std::string bodyLine;  // sent every 100 ms, 20 times
        bool fails;
    };
    // With ten pieces a second, 20 bytes a piece make 200 bytes a second, and ten lines of 400
    // bytes make 40 KB.
    const Case cases[] = {
        {"a greeting of one byte at a time", true, "", true},
        {"a body at 200 bytes a second", false, std::string(18, 'x') + "\r\n", true},
        {"a body at 40 KB a second", false, lines400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer p([&](PeerSocket& s) {
            if (c.greetingTrickles) {
                // The 24 characters take about 2.4 seconds to send, more than twice the read
                // timeout.
                for (char ch : std::string("+OK hello, very slowly\r\n"))
                    if (!s.Eof()) trickle(s, std::string(1, ch), 1);
                s.ReadLine(3000);
                return;
            }
            s.Send("+OK ready\r\n");
            s.ReadLine();
            s.Send("+OK\r\nSubject: slow\r\n\r\n");
            trickle(s, c.bodyLine, 20);
            s.Send(".\r\n");
            s.ReadLine(3000);
        });
        p.pop3.ReadTimeoutMs = 1000;
        if (c.greetingTrickles) {
            EXPECT_THROW(p.pop3.ConnectOnly(2000), platform::ETimeoutError);
            continue;
        }
        p.pop3.ConnectOnly(2000);
        std::string text;
        if (c.fails) {
            EXPECT_THROW(p.pop3.RetrieveMessage(1, text), platform::ETimeoutError);
            EXPECT_FALSE(p.pop3.Connected());
        } else {
            EXPECT_TRUE(p.pop3.RetrieveMessage(1, text));
            // The header and its blank line are 17 bytes, and 20 pieces of 4000 bytes follow:
            // 80017 in all.
            EXPECT_EQ(text.size(), 17u + 20 * 4000);
        }
    }
}

TEST(Pop3PeerTest, OversizedMessageIsRefused) {
    Peer p([](PeerSocket& s) {
        s.Send("+OK ready\r\n");
        s.ReadLine();
        s.Send("+OK\r\nSubject: big\r\n\r\n");
        std::string line(1000, 'x');
        // 100 lines of 1002 bytes are 100200 bytes, far beyond the limit of 10000 set below, and
        // the limit holds for TOP as it does for RETR.
        for (int i = 0; i < 100; ++i) s.Send(line + "\r\n");
        s.Send(".\r\n");
        s.ReadLine();
    });
    p.pop3.MaxMessageSize = 10000;
    p.pop3.ConnectOnly(2000);
    std::string text;
    EXPECT_THROW(p.pop3.RetrieveTop(1, 100, text), platform::EResponseTooLong);
    // Most of the body is still unread at this point, so the connection cannot be used for another
    // command.
    EXPECT_FALSE(p.pop3.Connected());
}

TEST(Pop3PeerTest, QuitNotAcknowledgedIsReported) {
    Peer p(Replies("+OK hi", {{"DELE 1", "+OK marked\r\n"}, {"QUIT", "-ERR cannot commit\r\n"}}));
    p.pop3.ConnectOnly(2000);
    p.pop3.DeleteMessage(1);
    // The DELE was accepted, but the refused QUIT leaves it open whether it was carried out. A
    // caller must look at this result and not at DeletedInSession, which still says 1.
    EXPECT_FALSE(p.pop3.Disconnect());
    EXPECT_EQ(p.pop3.DeletedInSession(), 1);
    EXPECT_FALSE(p.pop3.Connected());
}

// A DELE whose answer cannot be read may still be carried out by a QUIT on
// the connection left open: it counts as sent, as one answered does.
TEST(Pop3PeerTest, ADeleWhoseAnswerCannotBeReadCountsAsSent) {
    Peer p(Replies("+OK hi", {{"DELE 1", "* marked, or not\r\n"}}));
    p.pop3.ConnectOnly(2000);
    EXPECT_ANY_THROW(p.pop3.DeleteMessage(1));
    EXPECT_EQ(p.pop3.DeletedInSession(), 1);
}

TEST(Pop3PeerTest, ALogOnWithListingsSendsThemAlongWhenTheServerPipelines) {
    struct Case {
        const char* what;
        std::string capa;      // the answer to CAPA before the log-on
        std::string passReply;
        bool together;         // USER, PASS, STAT and UIDL come before any answer
    };
    const Case cases[] = {
        {"pipelining, accepted", "+OK\r\nUIDL\r\nPIPELINING\r\n.\r\n", "+OK in\r\n", true},
        {"pipelining, refused", "+OK\r\nPIPELINING\r\n.\r\n", "-ERR [AUTH] no\r\n", true},
        {"no CAPA", "-ERR unknown\r\n", "+OK in\r\n", false},
        {"an unreadable CAPA", "what?\r\n", "+OK in\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled on the peer's thread and read by the test only after done is set; the atomic flag
        // orders the two.
        std::vector<std::string> seen;  // the lines in the order read, "|" where the peer answered
        std::atomic<bool> done{false};
        Peer p([&](PeerSocket& s) {
            s.Send("+OK ready\r\n");
            seen.push_back(s.ReadLine());
            s.Send(c.capa);
            seen.push_back("|");
            if (c.together) {
                // Reads four lines before answering any. A client that waited for the answer to
                // USER would not send the other three.
                for (int i = 0; i < 4; ++i) seen.push_back(s.ReadLine());
                // Four answers at once: for USER, PASS, STAT and UIDL. When PASS is refused the
                // last two still arrive, and the client has to read past them before QUIT.
                s.Send("+OK\r\n" + c.passReply + "+OK 2 20\r\n+OK\r\n1 a\r\n2 b\r\n.\r\n");
            } else {
                seen.push_back(s.ReadLine());
                s.Send("+OK\r\n");
                seen.push_back(s.ReadLine());
                s.Send(c.passReply);
            }
            seen.push_back("|");
            for (std::string line = s.ReadLine(); !s.Eof(); line = s.ReadLine()) {
                seen.push_back(line);
                if (line == "QUIT") s.Send("+OK bye\r\n");
                // Needed when nothing was sent along: STAT then comes only with GetMessageCount.
                if (line == "STAT") s.Send("+OK 2 20\r\n");
            }
            done = true;
        });
        p.pop3.ConnectOnly(2000);
        const bool refused = c.passReply[0] == '-';
        if (refused) {
            try {
                p.pop3.Login(true);
                ADD_FAILURE() << "a refused log-on went through";
            } catch (const platform::EProtocolError& e) {
                // The server's own words must be in the error, so the user can see why the log-on
                // failed.
                EXPECT_NE(std::string(e.what()).find("[AUTH] no"), std::string::npos) << e.what();
            }
            EXPECT_FALSE(p.pop3.Connected());
        } else {
            p.pop3.Login(true);
            EXPECT_EQ(p.pop3.Pipelining(), c.together);
            EXPECT_EQ(p.pop3.GetMessageCount(), 2);
            if (c.together) {
                std::vector<std::string> uidls;
                EXPECT_TRUE(p.pop3.GetUidlList(uidls, 2));
                EXPECT_EQ(uidls, (std::vector<std::string>{"1 a", "2 b"}));
            }
            EXPECT_TRUE(p.pop3.Disconnect());
        }
        // Waits at most 12000 times 10 ms, two minutes, for the script to end.
        for (int i = 0; i < 12000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(done);
        std::vector<std::string> expected{"CAPA", "|"};
        if (c.together)
            expected.insert(expected.end(), {"USER u", "PASS p", "STAT", "UIDL", "|", "QUIT"});
        else
            expected.insert(expected.end(), {"USER u", "PASS p", "|", "STAT", "QUIT"});
        // A refused log-on still ends with QUIT, after the answers sent along were read.
        EXPECT_EQ(seen, expected);
    }
}

// Log-ons that fail before or during the exchange, and one APOP log-on that works.
TEST(Pop3PeerTest, GreetingAndApopFailures) {
    {
        Peer p(Replies("-ERR go away", {{"QUIT", "+OK\r\n"}}));
        EXPECT_THROW(p.pop3.ConnectOnly(2000), platform::EProtocolError);
        EXPECT_FALSE(p.pop3.Connected());
    }
    {
        Peer p(Replies("+OK no stamp here", {{"QUIT", "+OK bye\r\n"}}));
        p.pop3.APOP = true;
        // The greeting is good in itself, so connecting works; the missing stamp matters only once
        // Login needs it for APOP.
        p.pop3.ConnectOnly(2000);
        try {
            p.pop3.Login();
            ADD_FAILURE();
        } catch (const platform::EProtocolError& e) {
            EXPECT_STREQ(e.what(), "Server do not support APOP (no timestamp)");
        }
        EXPECT_FALSE(p.pop3.Connected());
        // One connection accepted: the client did not connect again to try another way of logging
        // on.
        EXPECT_EQ(p.peer.Accepted(), 1);
    }
    {
        // The RFC 1939 example: the digest covers the stamp, brackets included.
        std::string digest = checking::ApopDigest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf");
        EXPECT_EQ(digest, "c4c9334bac560ecc979e58001b3e22fb");
        // Words stand before and after the stamp, so the client has to cut it out of the line to
        // arrive at the same digest.
        Peer p(Replies("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us> more words",
                       {{"APOP mrose " + digest, "+OK maildrop has 1 message (369 octets)\r\n"}}));
        p.pop3.APOP = true;
        p.pop3.Username = "mrose";
        p.pop3.Password = "tanstaaf";
        p.pop3.ConnectAndLogin(2000);
        EXPECT_TRUE(p.pop3.Connected());
    }
    {
        Peer p(Replies("+OK hi", {}));
        // Sent as it stands, the line break would end USER early and make DELE 1 a command of its
        // own. Login raises an error instead.
        p.pop3.Username = "u\r\nDELE 1";
        p.pop3.ConnectOnly(2000);
        EXPECT_THROW(p.pop3.Login(), platform::EProtocolError);
        EXPECT_FALSE(p.pop3.Connected());
    }
}

TEST(Pop3PeerTest, ReplyParsing) {
    // The replies are used up in this order, so the calls below must send exactly these commands,
    // one each. A call added, dropped or moved puts the later ones out of step.
    Peer p(Replies("+ok lower case greeting",
                   {{"STAT", "+OK 12 3400\r\n"},
                    {"STAT", "+OK\r\n"},
                    {"STAT", "+OK 12\r\n"},
                    {"STAT", "+OK x 1\r\n"},
                    {"LIST 1", "+OK 1 250\r\n"},
                    {"LIST 2", "+OK 2 big\r\n"},
                    {"LIST 3", "+OK 77\r\n"},
                    {"UIDL 4", "-ERR no such message\r\n"},
                    {"UIDL 5", "+OK 5 abc\r\n"},
                    {"UIDL", "+OK\r\n1 aa\r\n2 ..dot\r\n.\r\n"},
                    {"UIDL", "+OK\r\n1 aa\r\n1 bb\r\n.\r\n"},
                    {"UIDL", "+OK\r\n1 aa\r\n2 \r\n.\r\n"},
                    {"UIDL", "-ERR not supported\r\n"},
                    {"NOOP", "OK fine\r\n"}}));
    auto& pop3 = p.pop3;
    pop3.ConnectOnly(2000);
    // The four STAT replies in turn: "12 3400" gives 12, a bare "+OK" gives 0, and a count without
    // a size or one that is not a number raises EConvertError.
    EXPECT_EQ(pop3.GetMessageCount(), 12);
    EXPECT_EQ(pop3.GetMessageCount(), 0);
    EXPECT_THROW(pop3.GetMessageCount(), checking::EConvertError);
    EXPECT_THROW(pop3.GetMessageCount(), checking::EConvertError);
    // The size is the second number when there are two, 250 from "1 250", and the only one when it
    // stands alone, 77. A word in its place gives -1 and no error.
    EXPECT_EQ(pop3.GetMessageSize(1), 250);
    EXPECT_EQ(pop3.GetMessageSize(2), -1);
    EXPECT_EQ(pop3.GetMessageSize(3), 77);
    std::string uidl = "x";
    pop3.GetMessageUidl(4, uidl);
    EXPECT_EQ(uidl, "");
    pop3.GetMessageUidl(5, uidl);
    EXPECT_EQ(uidl, "abc");
    std::vector<std::string> list;
    EXPECT_TRUE(pop3.GetUidlList(list, 2));
    // Both dots stay: only a dot at the very start of a line is stuffing, and this line starts
    // with its number.
    EXPECT_EQ(list, (std::vector<std::string>{"1 aa", "2 ..dot"}));
    std::vector<std::string> other;
    EXPECT_FALSE(pop3.GetUidlList(other, 2));  // number twice
    EXPECT_FALSE(pop3.GetUidlList(other, 2));  // empty UIDL
    // The server refuses the command itself. None of the three failed listings may leave entries
    // behind, as the check below shows.
    EXPECT_FALSE(pop3.GetUidlList(other));
    EXPECT_TRUE(other.empty());
    try {
        // The reply lacks the plus sign, so it counts neither as success nor as refusal, and the
        // error quotes the line.
        pop3.SendCmd("NOOP");
        ADD_FAILURE();
    } catch (const platform::EProtocolError& e) {
        EXPECT_STREQ(e.what(), "Unrecognized POP3 Response Header:\n\"OK fine\"");
    }
}

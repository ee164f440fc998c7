/*
 * Runs the client side of line-based mail protocols over real loopback sockets. Each scripted peer
 * plays a server from a lambda: it sends fixed bytes and reads what the client writes, so both
 * sides must follow the same order of sends and reads or one waits for the other. The tests cover
 * line and dot-stuffed text transfer, time-outs, shutdown from another thread, size caps, reply
 * codes and the SOCKS handshakes. Bytes a lambda records go to variables of the test, which are
 * compared once the exchange that fills them is over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ScriptedPeer.h"
#include "ServerProcess.h"
#include "SocksProxy.h"
#include "platform/Connection.h"

using namespace platform;
using testsupport::PeerSocket;
using testsupport::ScriptedPeer;

namespace {

// A POP3-style peer: greeting, then for "LIST" a dot-stuffed multi-line answer.
void Pop3StylePeer(PeerSocket& s) {
    // Any command but LIST makes the peer leave early, so a client out of step sees its connection
    // end instead of an answer.
    s.Send("+OK ready\r\n");
    if (s.ReadLine() != "LIST") return;
    s.Send("+OK 3 messages\r\n1 120\r\n..hidden dot\r\n\r\nlast\r\n.\r\n");
    s.ReadLine();  // wait for the client to finish
}

// Plays the client half of Pop3StylePeer, so it needs a fresh connection whose greeting is still
// unread. It uses EXPECT because the ASSERT macros work only in functions returning void.
std::vector<std::string> ListThrough(TConnection& c) {
    EXPECT_EQ(c.ReadLn(), "+OK ready");
    c.WriteLn("LIST");
    EXPECT_EQ(c.ReadLn(), "+OK 3 messages");
    std::vector<std::string> lines;
    c.Capture(lines);
    return lines;
}

// The answer as Capture must give it: "..hidden dot" loses one dot, the empty line stays, and the
// lone dot that ends the answer is left out.
const std::vector<std::string> kListLines = {"1 120", ".hidden dot", "", "last"};

// Milliseconds on the steady clock, which a change of the system time does not disturb.
double MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(Connection, LineAndMultiLineIo) {
    // Declared outside the block because the peer's lambda writes to it; it is compared only after
    // the block has ended and the peer is gone.
    std::string received;
    {
        ScriptedPeer peer([&](PeerSocket& s) {
            s.Send("+OK ready\r\n");
            s.ReadLine();
            // "line one" ends in a bare LF, yet CaptureText must return it with CRLF like the
            // other lines.
            s.Send("+OK\r\nline one\n..dotted\r\n.\r\n");
            received = s.ReadUntilDotLine();
            s.Send("bare LF line\nno end");
        });
        TConnection c;
        c.Connect("127.0.0.1", peer.Port(), 2000);
        ASSERT_TRUE(c.Connected());
        EXPECT_EQ(c.ReadLn(), "+OK ready");
        c.WriteLn("RETR 1");
        EXPECT_EQ(c.ReadLn(), "+OK");
        std::string text;
        c.CaptureText(text);
        EXPECT_EQ(text, "line one\r\n.dotted\r\n");
        // The text covers each case of the writer: a leading dot is doubled, a bare LF becomes
        // CRLF, a line of one dot becomes ".." so that it cannot end the text early, and the
        // unfinished "..two" goes out as "...two" with a CRLF before the closing dot line.
        c.WriteDotStuffed(std::string(".starts with dot\r\nplain\n.\n..two"));
        EXPECT_EQ(c.ReadLn(), "bare LF line");
        // The peer closes without ending its last line.
        EXPECT_THROW(c.ReadLn(), EConnectionClosed);
        EXPECT_FALSE(c.Connected());
    }
    EXPECT_EQ(received, "..starts with dot\r\nplain\r\n..\r\n...two\r\n.\r\n");
}

TEST(Connection, RefusedConnectRaisesSocketError) {
    int port = testsupport::FreeLoopbackPort();
    TConnection c;
    EXPECT_THROW(c.Connect("127.0.0.1", port, 2000), ESocketError);
    EXPECT_FALSE(c.Connected());
    // The top-level name "invalid" is reserved and never resolves, so this connect fails at the
    // name look-up rather than at a socket.
    EXPECT_THROW(c.Connect("no-such-host.invalid", 25, 2000), ENetError);
}

TEST(Connection, ReadTimesOut) {
    // The peer sends nothing and waits far longer than the client, so only the client's own 300 ms
    // limit can end the read.
    ScriptedPeer peer([](PeerSocket& s) { s.ReadLine(120000); });
    TConnection c;
    c.ReadTimeoutMs = 300;
    c.Connect("127.0.0.1", peer.Port(), 2000);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(c.ReadLn(), ETimeoutError);
    // The floor lies a little under 300 ms to leave room for timer rounding; it still shows that
    // the read waited.
    EXPECT_GE(MsSince(t0), 250);
    c.Close();
}

TEST(Connection, ShutdownFromAnotherThreadEndsBlockedRead) {
    ScriptedPeer peer([](PeerSocket& s) { s.ReadLine(120000); });
    TConnection c;
    c.ReadTimeoutMs = 10000;
    c.Connect("127.0.0.1", peer.Port(), 2000);
    auto t0 = std::chrono::steady_clock::now();
    // The 100 ms pause gives the main thread time to block in ReadLn before Shutdown is called.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.Shutdown();
    });
    EXPECT_THROW(c.ReadLn(), EConnectionShutdown);
    // The thread uses c by reference and must be joined before c goes; destroying a joinable
    // std::thread would also terminate the process.
    stopper.join();
    EXPECT_LT(MsSince(t0), c.ReadTimeoutMs) << "the read ended before its own time-out";
    // The shutdown stays in force for a new connect until it is reset.
    EXPECT_THROW(c.Connect("127.0.0.1", peer.Port(), 2000), EConnectionShutdown);
}

TEST(Connection, GroupShutdownReachesEveryConnectionOfTheGroup) {
    // The 2 matches the two connections completed here: a's, and b's after the group is cleared.
    ScriptedPeer peer([](PeerSocket& s) { s.ReadLine(120000); }, 2);
    TConnection a, b;
    a.SetShutdownGroup(77);
    b.SetShutdownGroup(77);
    a.Connect("127.0.0.1", peer.Port(), 2000);
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ShutdownConnectionGroup(77);
    });
    EXPECT_THROW(a.ReadLn(), EConnectionShutdown);
    stopper.join();
    // b was not connected when the group was shut down, yet its connect is refused: the shutdown
    // belongs to the group number, not just to the sockets open at that moment.
    EXPECT_THROW(b.Connect("127.0.0.1", peer.Port(), 2000), EConnectionShutdown);
    // Needed before the number 77 can be used again; without it the next connect would throw like
    // the one above.
    ClearShutdownGroup(77);
    b.Connect("127.0.0.1", peer.Port(), 2000);
    EXPECT_TRUE(b.Connected());
}

TEST(Connection, CaptureCapAndLineCapCloseTheConnection) {
    ScriptedPeer peer([](PeerSocket& s) {
        // With a cap of 150 the first line of 100 bytes fits, and the second takes the total past
        // 200.
        s.Send("+OK\r\n" + std::string(100, 'x') + "\r\n" + std::string(100, 'y') + "\r\n.\r\n");
        // Waiting here keeps the socket open, so the client fails on its cap and not on a closed
        // connection.
        s.ReadLine(2000);
    });
    TConnection c;
    c.MaxCaptureBytes = 150;
    c.Connect("127.0.0.1", peer.Port(), 2000);
    c.ReadLn();
    std::vector<std::string> lines;
    EXPECT_THROW(c.Capture(lines), EResponseTooLong);
    EXPECT_FALSE(c.Connected());

    ScriptedPeer longLine([](PeerSocket& s) {
        // No line end is ever sent, so ReadLn has to give up on the length alone once 1000 bytes
        // are passed.
        s.Send(std::string(5000, 'z'));
        s.ReadLine(2000);
    });
    TConnection d;
    d.MaxLineLength = 1000;
    d.Connect("127.0.0.1", longLine.Port(), 2000);
    EXPECT_THROW(d.ReadLn(), EResponseTooLong);
}

// A message's lines are no protocol lines: a text read without a bound on
// each line takes lines past MaxLineLength, up to what is left of the cap.
TEST(Connection, AMessageLineIsBoundByTheResponseCapOnly) {
    // The text needs 5002 bytes, 5000 and its CRLF. A cap of 5004 lets it through, while 5001 has
    // room for the letters but not for the whole line end.
    const std::string line(5000, 'z');
    for (const size_t cap : {size_t{5004}, size_t{5001}}) {
        SCOPED_TRACE(cap);
        ScriptedPeer peer([&](PeerSocket& s) {
            s.Send("." + line + "\r\n.\r\n");
            s.ReadLine(2000);
        });
        TConnection c;
        c.MaxLineLength = 1000;
        c.MaxCaptureBytes = cap;
        c.Connect("127.0.0.1", peer.Port(), 2000);
        std::string text;
        if (cap >= line.size() + 2) {
            // The false lifts the bound on each line; MaxLineLength is 1000 here and would
            // otherwise refuse this line. The dot the peer put in front is removed.
            c.CaptureText(text, false);
            EXPECT_EQ(text, line + "\r\n");
            continue;
        }
        // Caught by hand rather than with EXPECT_THROW because the message must name the cap that
        // was set.
        try {
            c.CaptureText(text, false);
            FAIL() << "no error past the cap";
        } catch (const EResponseTooLong& e) {
            EXPECT_STREQ(e.what(), "The response is longer than 5001 bytes.");
        }
        EXPECT_FALSE(c.Connected());
    }
}

// A message text arrives in pieces that end anywhere: lines as they came,
// dot-stuffed and bare-LF ones among them, are all taken over, and reading
// stops right after the ending dot; a cap met on an ordinary line holds.
TEST(Connection, AMessageTextIsTakenWholeAcrossReads) {
    // The breaks fall inside "second" and between the CR and LF after "third". The last piece also
    // carries a line that comes after the ending dot.
    const std::vector<std::string> pieces = {"first\r\nsec", "ond\r\n..dot\r\nbare\nthird\r", "\n\r\n",
                                             "last\r\n.\r\nnext\r\n"};
    // 0 means no cap. With 14, "first" and its CRLF take 7 bytes, and "second" with its CRLF would
    // make 15, one too many.
    for (const size_t cap : {size_t{0}, size_t{14}}) {
        SCOPED_TRACE(cap);
        ScriptedPeer peer([&](PeerSocket& s) {
            for (const auto& piece : pieces) {
                s.Send(piece);
                // The pause makes it likely that the pieces reach the client in separate reads
                // instead of one.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            s.ReadLine(2000);
        });
        TConnection c;
        c.MaxCaptureBytes = cap;
        c.Connect("127.0.0.1", peer.Port(), 2000);
        std::string text;
        if (cap == 0) {
            c.CaptureText(text, false);
            EXPECT_EQ(text, "first\r\nsecond\r\n.dot\r\nbare\r\nthird\r\n\r\nlast\r\n");
            // "next" may arrive together with the ending dot, so it must be kept for the following
            // read and not dropped or added to the text.
            EXPECT_EQ(c.ReadLn(), "next");
            continue;
        }
        EXPECT_THROW(c.CaptureText(text, false), EResponseTooLong);
        // Lines taken before the cap was met stay in the caller's string.
        EXPECT_EQ(text, "first\r\n");
        EXPECT_FALSE(c.Connected());
    }
}

TEST(MessageClient, ReadsMultiLineSmtpRepliesAndChecksCodes) {
    ScriptedPeer peer([](PeerSocket& s) {
        s.Send("220 hello\r\n");
        s.ReadLine();
        s.Send("250-first\r\n250-SIZE 100\r\n250 AUTH LOGIN\r\n");
        s.ReadLine();
        s.Send("550 no such user\r\n");
        s.ReadLine();
    });
    TMessageClient c;
    c.Connect("127.0.0.1", peer.Port(), 2000);
    // An empty command sends nothing and only reads a reply, which is how the greeting is taken.
    EXPECT_EQ(c.SendCmd("", {220}), 220);
    EXPECT_EQ(c.SendCmd("EHLO me", {250}), 250);
    // A hyphen after the code announces another line and a space marks the last; both are cut from
    // the stored text together with the code.
    EXPECT_EQ(c.LastReply().Text, (std::vector<std::string>{"first", "SIZE 100", "AUTH LOGIN"}));
    try {
        c.SendCmd("RCPT TO:<x@y>", {250, 251});
        FAIL() << "no error for 550";
    } catch (const EProtocolError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
        EXPECT_STREQ(e.what(), "no such user");
    }
}

TEST(MessageClient, RefusesACommandLineThatWouldBeMoreThanOneCommand) {
    std::vector<std::string> received;
    {
        ScriptedPeer peer([&](PeerSocket& s) {
            s.Send("220 hello\r\n");
            received.push_back(s.ReadLine());
            s.Send("250 ok\r\n");
            received.push_back(s.ReadLine());
        });
        TMessageClient c;
        c.Connect("127.0.0.1", peer.Port(), 2000);
        c.SendCmd("", {220});
        // CRLF, bare LF, bare CR and NUL are each refused inside a line, and so is a line end at
        // the very end. The length 15 is given because the string would otherwise stop at its NUL.
        const std::string bad[] = {"USER ann\r\nDELE 1", "USER ann\nDELE 1", "USER ann\rDELE 1",
                                   std::string("USER ann\0DELE 1", 15), "NOOP\r\n"};
        for (const std::string& line : bad) EXPECT_THROW(c.SendCmd(line, {250}), EInvalidCommand) << line;
        // Had any part of a refused line gone out, the peer would have answered that, and its list
        // would not begin with NOOP.
        EXPECT_EQ(c.SendCmd("NOOP", {250}), 250) << "the session is still in step";
        c.WriteLn("QUIT");
    }
    EXPECT_EQ(received, (std::vector<std::string>{"NOOP", "QUIT"})) << "nothing of a refused line was sent";
}

// --- SOCKS -----------------------------------------------------------------

class SocksThroughDante : public ::testing::TestWithParam<TSocksVersion> {};

// Runs once for each SOCKS version listed below, through a real proxy process, to show that
// dot-stuffed answers pass the tunnel unchanged.
TEST_P(SocksThroughDante, Pop3StyleMultiLineRead) {
    testsupport::SocksProxy proxy;
    ASSERT_TRUE(proxy.Ok()) << proxy.Error();
    ScriptedPeer peer(Pop3StylePeer);
    TConnection c;
    c.Socks.Version = GetParam();
    c.Socks.Host = "127.0.0.1";
    c.Socks.Port = proxy.Port();
    c.Connect("127.0.0.1", peer.Port(), 5000);
    EXPECT_EQ(ListThrough(c), kListLines);
    c.WriteLn("QUIT");
}

INSTANTIATE_TEST_SUITE_P(Versions, SocksThroughDante,
                         ::testing::Values(TSocksVersion::Socks4, TSocksVersion::Socks5));

// danted reads a 4A request's 0.0.0.x address literally, so the 4A request
// is checked against a peer that plays the proxy.
TEST(Socks, Socks4ASendsTheHostName) {
    std::string seenRequest;
    ScriptedPeer proxy([&](PeerSocket& s) {
        // Eight fixed bytes come first, then the user name and the host name, each closed by a
        // zero byte, so the loop reads on until it has met two zeros.
        seenRequest = s.ReadBytes(8);
        std::string rest;
        for (int zeros = 0; zeros < 2;) {
            std::string b = s.ReadBytes(1);
            if (b.empty()) return;
            rest += b;
            if (b[0] == '\0') ++zeros;
        }
        seenRequest += rest;
        // 0x5a is the SOCKS4 code for a granted request. The explicit length keeps the zero bytes
        // in the string.
        s.Send(std::string("\x00\x5a\x00\x00\x00\x00\x00\x00", 8));
        Pop3StylePeer(s);
    });
    TConnection c;
    c.Socks = {TSocksVersion::Socks4A, "127.0.0.1", proxy.Port(), "bob", ""};
    c.Connect("pop.example", 110, 3000);
    EXPECT_EQ(seenRequest, std::string("\x04\x01\x00\x6e\x00\x00\x00\x01", 8) + "bob" + std::string(1, '\0') +
                               "pop.example" + std::string(1, '\0'));
    EXPECT_EQ(ListThrough(c), kListLines);
    c.WriteLn("QUIT");
}

TEST(Socks, RefusedTargetRaisesSocksError) {
    testsupport::SocksProxy proxy;
    ASSERT_TRUE(proxy.Ok()) << proxy.Error();
    TConnection c;
    c.Socks = {TSocksVersion::Socks5, "127.0.0.1", proxy.Port(), "", ""};
    // The proxy itself is reachable and the target port is not, so the failure must come as a
    // SOCKS error and not as a plain socket error.
    EXPECT_THROW(c.Connect("127.0.0.1", testsupport::FreeLoopbackPort(), 5000), ESocksError);
    EXPECT_FALSE(c.Connected());
}

// Proxies with user name and password need accounts of the proxy's system;
// the RFC 1929 exchange is checked against a peer that plays the proxy.
TEST(Socks, Socks5UserPasswordExchangeAndRefusal) {
    ScriptedPeer target(Pop3StylePeer);
    std::string seenGreeting, seenAuth, seenRequest;
    int targetPort = target.Port();
    ScriptedPeer proxy(
        [&](PeerSocket& s) {
            seenGreeting = s.ReadBytes(4);
            // Of the two methods offered, 0 for none and 2 for user and password, the proxy picks
            // 2.
            s.Send(std::string("\x05\x02", 2));
            std::string head = s.ReadBytes(2);
            // Lengths go through uint8_t because char may be signed, and a length above 127 would
            // turn negative.
            std::string user = s.ReadBytes(static_cast<uint8_t>(head[1]));
            std::string plen = s.ReadBytes(1);
            std::string pass = s.ReadBytes(static_cast<uint8_t>(plen[0]));
            seenAuth = user + ":" + pass;
            if (pass != "s3cret") {
                s.Send(std::string("\x01\x01", 2));
                return;
            }
            s.Send(std::string("\x01\x00", 2));
            // Four fixed bytes and the length of the host name; the name and a two-byte port
            // follow.
            std::string req = s.ReadBytes(5);
            std::string host = s.ReadBytes(static_cast<uint8_t>(req[4]));
            std::string port = s.ReadBytes(2);
            // The port arrives high byte first: 31 and 144 would give 31 * 256 + 144 = 8080.
            seenRequest = host + ":" + std::to_string(static_cast<uint8_t>(port[0]) * 256 + static_cast<uint8_t>(port[1]));
            s.Send(std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x19", 10));
            // Relay the target's bytes for the one exchange of the test.
            s.Send("+OK ready\r\n");
            if (s.ReadLine() == "LIST") s.Send("+OK 3 messages\r\n1 120\r\n..hidden dot\r\n\r\nlast\r\n.\r\n");
            s.ReadLine();
        },
        2);
    TConnection c;
    c.Socks = {TSocksVersion::Socks5, "127.0.0.1", proxy.Port(), "alice", "s3cret"};
    c.Connect("mail.example", targetPort, 3000);
    // These checks must stay above the second connect, which runs the same lambda and overwrites
    // the recorded strings.
    EXPECT_EQ(seenGreeting, std::string("\x05\x02\x00\x02", 4));
    EXPECT_EQ(seenAuth, "alice:s3cret");
    EXPECT_EQ(seenRequest, "mail.example:" + std::to_string(targetPort));
    EXPECT_EQ(ListThrough(c), kListLines);
    c.WriteLn("QUIT");
    c.Close();

    TConnection d;
    d.Socks = {TSocksVersion::Socks5, "127.0.0.1", proxy.Port(), "alice", "wrong"};
    try {
        d.Connect("mail.example", targetPort, 3000);
        FAIL() << "refused credentials accepted";
    } catch (const ESocksError& e) {
        // The error text may reach a log or the screen, so it must not contain the password.
        EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos);
    }
    EXPECT_FALSE(d.Connected());
}

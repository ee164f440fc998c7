/*
 * Runs the SMTP client against test servers: a sink that keeps the mails it accepts, and a
 * scripted peer whose replies are dictated line by line. A client gets its host and port first,
 * then greets, sends and disconnects. The envelope and the mail text are compared separately,
 * because a blind recipient belongs in the first only. The last test parses and formats addresses
 * without a server.
 */
#include <gtest/gtest.h>

#include "ScriptedPeer.h"
#include "SmtpSink.h"
#include "platform/MailAddress.h"
#include "platform/SmtpClient.h"

using namespace platform;
using testsupport::SmtpSink;
using testsupport::SmtpSinkOptions;

namespace {

TSmtpMessage SampleMessage() {
    TSmtpMessage m;
    m.From = "Mail Keeper <keeper@example.test>";
    // One entry holds two addresses, so the client has to split it: the envelope is expected to
    // carry one RCPT TO for Ann and one for Bob.
    m.To = {"Ann <ann@example.test>, bob@example.test"};
    m.Bcc = {"hidden@example.test"};
    m.Subject = "Report";
    // In SMTP a line with a single dot ends the mail, so a sender doubles a leading dot and the
    // receiver takes one away. The second and third lines exercise that rule, and the plain line
    // feeds must arrive as CRLF.
    m.Body = "first line\n.starts with a dot\n.\nlast line\n";
    return m;
}

}  // namespace

TEST(SmtpClient, DeliversWithDotStuffingAndKeepsBccOutOfTheHeader) {
    SmtpSink sink;
    ASSERT_TRUE(sink.Ok()) << sink.Error();
    TSmtpClient c;
    c.Host = sink.Host();
    c.SmtpPort = sink.Port();
    c.ConnectAndGreet();
    c.Send(SampleMessage());
    c.Disconnect();
    EXPECT_FALSE(c.Connected());

    auto mails = sink.Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].envelope,
              "MAIL FROM:<keeper@example.test>\nRCPT TO:<ann@example.test>\nRCPT TO:<bob@example.test>\n"
              "RCPT TO:<hidden@example.test>\n");
    const std::string& d = mails[0].data;
    EXPECT_NE(d.find("Subject: Report"), std::string::npos);
    EXPECT_NE(d.find("From: Mail Keeper <keeper@example.test>"), std::string::npos);
    // The dots are back to their own number, and the text after the lone dot shows that the mail
    // was not cut off there.
    EXPECT_NE(d.find("\r\n.starts with a dot\r\n.\r\nlast line"), std::string::npos) << d;
    EXPECT_EQ(d.find("hidden@"), std::string::npos);
}

TEST(SmtpClient, AuthLoginAcceptedAndRefused) {
    SmtpSinkOptions o;
    o.authUser = "sender";
    o.authPassword = "pa55word";
    SmtpSink sink(o);
    ASSERT_TRUE(sink.Ok()) << sink.Error();

    TSmtpClient c;
    c.Host = sink.Host();
    c.SmtpPort = sink.Port();
    c.UseAuthLogin = true;
    c.Username = "sender";
    c.Password = "pa55word";
    c.ConnectAndGreet();
    c.Send(SampleMessage());
    c.Disconnect();
    EXPECT_EQ(sink.Messages().size(), 1u);

    TSmtpClient bad;
    bad.Host = sink.Host();
    bad.SmtpPort = sink.Port();
    bad.UseAuthLogin = true;
    bad.Username = "sender";
    bad.Password = "guess-me";
    try {
        bad.ConnectAndGreet();
        FAIL() << "wrong password accepted";
    } catch (const EProtocolError& e) {
        EXPECT_EQ(e.ReplyCode(), 535);
        // The error text may end up in front of a user or in a log, so it must not repeat the
        // password.
        EXPECT_EQ(std::string(e.what()).find("guess-me"), std::string::npos);
    }
    EXPECT_FALSE(bad.Connected());

    // Without logging on, the server refuses the mail.
    TSmtpClient anon;
    anon.Host = sink.Host();
    anon.SmtpPort = sink.Port();
    anon.ConnectAndGreet();
    EXPECT_THROW(anon.Send(SampleMessage()), EProtocolError);
    // Still the one mail of the first client: neither the failed logon nor the refused sending
    // added another.
    EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST(SmtpClient, RefusedRecipientRaises) {
    SmtpSinkOptions o;
    o.refuseRecipients = true;
    SmtpSink sink(o);
    ASSERT_TRUE(sink.Ok()) << sink.Error();
    TSmtpClient c;
    c.Host = sink.Host();
    c.SmtpPort = sink.Port();
    c.ConnectAndGreet();
    try {
        c.Send(SampleMessage());
        FAIL();
    } catch (const EProtocolError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
    }
    c.Disconnect();
    EXPECT_TRUE(sink.Messages().empty());
}

// A server without the extended greeting: a peer that refuses EHLO.
TEST(SmtpClient, FallsBackToHelo) {
    std::string helo;
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) {
        s.Send("220 old server\r\n");
        // Takes the EHLO off the connection; the 502 that answers it is what makes the client try
        // the older greeting read next.
        s.ReadLine();
        s.Send("502 command not implemented\r\n");
        helo = s.ReadLine();
        s.Send("250 hello\r\n");
        if (s.ReadLine() == "QUIT") s.Send("221 bye\r\n");
    });
    TSmtpClient c;
    c.Host = "127.0.0.1";
    c.SmtpPort = peer.Port();
    c.HeloName = "client.example";
    c.ConnectAndGreet();
    c.Disconnect();
    EXPECT_EQ(helo, "HELO client.example");
}

TEST(MailAddress, ParsesListsAndFormats) {
    // The comma inside the quotes does not separate addresses, and the group's label and semicolon
    // are not part of one, so three entries come out.
    auto list = ParseAddressList("\"Doe, Jane\" <jane@x.test>, plain@y.test, Group: a@z.test;");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Doe, Jane");
    EXPECT_EQ(list[0].address, "jane@x.test");
    EXPECT_EQ(list[1].address, "plain@y.test");
    EXPECT_EQ(list[2].address, "a@z.test");
    TMailAddress a;
    EXPECT_FALSE(ParseAddress("", a));
    EXPECT_EQ((TMailAddress{"", "x@y.test"}.Text()), "x@y.test");
    EXPECT_EQ((TMailAddress{"Ann", "ann@y.test"}.Text()), "Ann <ann@y.test>");
}

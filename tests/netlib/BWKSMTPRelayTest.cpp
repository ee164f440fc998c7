/*
 * Runs the mail relay against DNS and SMTP servers that the tests start themselves, and checks
 * server list building, exchanger choice, delivery and error reporting. Where mail is to arrive,
 * the SMTP sinks start first, because their addresses go into the A records of the DNS server
 * started next. A relay is then configured and prepared, which fixes the DNS servers it asks, and
 * only after that does it send. What was delivered is read back from the sinks as envelope and
 * data.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "DnsServer.h"
#include "RelayPorts.h"
#include "SmtpSink.h"
#include "TempFolder.h"
#include "netlib/BWKSMTPRelay.h"
#include "netlib/DnsDiscovery.h"

using namespace netlib;
using testsupport::DnsServer;
using testsupport::SmtpSink;
using testsupport::SmtpSinkOptions;

namespace {

// The body holds a line with a single dot because that line would end an SMTP message early if it
// were sent as it stands. The delivery test looks for it unchanged at the other end.
platform::TSmtpMessage Mail(std::vector<std::string> to, std::vector<std::string> cc = {}) {
    platform::TSmtpMessage m;
    m.From = "keeper@home.test";
    m.To = std::move(to);
    m.Cc = std::move(cc);
    m.Subject = "Complaint";
    m.Body = "Spam received.\n.\n";
    return m;
}

// The discovery points at a resolv.conf of the test's own while it lives.
class DiscoveryFiles {
public:
    // The file must be written before the discovery is pointed at it. The second path names a file
    // that is not created here, so the servers come from the given text alone.
    explicit DiscoveryFiles(const std::string& text) {
        testsupport::WriteWholeFile(dir_ / "resolv.conf", text);
        SetDnsDiscoveryFiles(dir_ / "resolv.conf", dir_ / "stub.conf");
    }
    // The destructor body runs before dir_ is destroyed, so the discovery lets go of the folder
    // while it still exists.
    ~DiscoveryFiles() { SetDnsDiscoveryFiles("", ""); }

private:
    testsupport::TempFolder dir_;
};

// Leaves the given servers as the only source, so the machine's own DNS settings can't influence a
// test. The timeouts are short to keep failing lookups from holding up the run. Returns the same
// relay, so that Prepare can be chained.
TBWKSMTPRelay& UserDns(TBWKSMTPRelay& relay, std::vector<std::string> servers) {
    relay.UseAutoDetectedDnsIp = false;
    relay.UseUserDefinedDnsIp = true;
    relay.SetUserDefinedDnsIp(servers);
    relay.Timeout = 2000;
    relay.ConnectTimeout = 2000;
    return relay;
}

}  // namespace

// Every server on ports of the test's own, shared as the relay expects.
class BWKSMTPRelay : public ::testing::Test {
protected:
    // A sink made with refuse set turns recipients away with a 550 reply, as the fallback test
    // shows.
    std::unique_ptr<SmtpSink> Exchanger(bool refuse = false) const { return ports.Exchanger(refuse); }
    // Belongs to the fixture and so outlives the servers and relays, which are locals of the test
    // bodies. Servers of one kind share a port and differ by loopback address, since MX and A
    // records have no room for a port.
    testsupport::RelayPorts ports;
};

TEST_F(BWKSMTPRelay, PrepareBuildsTheServerListOrRaises) {
    DiscoveryFiles files("nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    TBWKSMTPRelay relay;
    relay.UseUserDefinedDnsIp = true;
    relay.SetUserDefinedDnsIp({"10.0.0.9", "10.0.0.2", " 10.0.0.1 "});
    relay.Prepare();
    EXPECT_TRUE(relay.Prepared());
    EXPECT_EQ(relay.PreparedDnsIp(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.9"}));

    // With detection off and no server given by hand, the list stays empty. Prepare must then
    // raise, and the relay must not count as prepared.
    TBWKSMTPRelay none;
    none.UseAutoDetectedDnsIp = false;
    try {
        none.Prepare();
        FAIL();
    } catch (const ENoDnsIp& e) {
        EXPECT_STREQ(e.what(), "Checking DNS server settings failed.");
    }
    EXPECT_FALSE(none.Prepared());

    // Takes over from the first DiscoveryFiles object, which is still alive. Neither object
    // restores the other's paths: both destructors reset them, so the order of destruction doesn't
    // matter.
    DiscoveryFiles empty("# no servers\n");
    TBWKSMTPRelay autoOnly;
    EXPECT_THROW(autoOnly.Prepare(), ENoDnsIp);
}

TEST_F(BWKSMTPRelay, ResolveFailures) {
    // The records for one.test are complete, so the first two failures below come from the relay's
    // state and the message, not from the DNS data.
    DnsServer dns({DnsServer::Mx("one.test", "mx.one.test", 10), DnsServer::A("mx.one.test", "127.0.0.1")}, ports.Dns());
    ASSERT_TRUE(dns.Ok()) << dns.Error();
    TBWKSMTPRelay relay;
    // Without Prepare there is no server to ask.
    EXPECT_THROW(relay.Send(Mail({"a@one.test"})), ECannotResolveDNS);
    // The same relay is used again: a send that failed for lack of Prepare doesn't keep it from
    // being prepared afterwards.
    UserDns(relay, {dns.Host()}).Prepare();
    // No To recipient (a copy recipient alone is not enough).
    EXPECT_THROW(relay.Send(Mail({}, {"a@one.test"})), ECannotResolveDNS);
    // A domain that does not exist.
    try {
        relay.Send(Mail({"a@missing.test"}));
        FAIL();
    } catch (const ECannotResolveDNS& e) {
        EXPECT_STREQ(e.what(), "Parsing email address through DNS servers failed.");
    }
}

TEST_F(BWKSMTPRelay, DeliversToThePreferredExchanger) {
    auto low = Exchanger();   // preference 10
    auto high = Exchanger();  // preference 20, listed first
    ASSERT_TRUE(low->Ok()) << low->Error();
    ASSERT_TRUE(high->Ok()) << high->Error();
    // The exchanger with the higher number is listed first on purpose. Lower preference numbers go
    // first, so the relay has to sort: 10 before 20, whatever the order of the records.
    DnsServer dns({DnsServer::Mx("pref.test", "mx-high.pref.test", 20), DnsServer::Mx("pref.test", "mx-low.pref.test", 10),
                   DnsServer::A("mx-high.pref.test", high->Host()), DnsServer::A("mx-low.pref.test", low->Host())},
                  ports.Dns());
    ASSERT_TRUE(dns.Ok()) << dns.Error();

    TBWKSMTPRelay relay;
    UserDns(relay, {dns.Host()}).Prepare();
    ASSERT_TRUE(relay.GetMailServers("someone@pref.test"));
    EXPECT_EQ(relay.HostList(), (std::vector<std::string>{"mx-low.pref.test", "mx-high.pref.test"}));
    relay.Send(Mail({"Someone <someone@pref.test>"}));
    ASSERT_EQ(low->Messages().size(), 1u);
    // One successful delivery ends the attempts; trying the second exchanger too would deliver the
    // mail twice.
    EXPECT_TRUE(high->Messages().empty());
    EXPECT_EQ(low->Messages()[0].envelope, "MAIL FROM:<keeper@home.test>\nRCPT TO:<someone@pref.test>\n");
    // Line ends arrive as CRLF although the body was given with plain \n, and the dot line arrives
    // as a single dot.
    EXPECT_NE(low->Messages()[0].data.find("Spam received.\r\n.\r\n"), std::string::npos);
}

TEST_F(BWKSMTPRelay, FallsBackToTheNextExchangerWhenOneRefusesOrIsDown) {
    auto refusing = Exchanger(true);
    auto accepting = Exchanger();
    ASSERT_TRUE(refusing->Ok()) << refusing->Error();
    ASSERT_TRUE(accepting->Ok()) << accepting->Error();
    std::string down = testsupport::FreeLoopbackAddressForPort(ports.Smtp());  // nothing listens there
    // The preferences 5, 10 and 15 force the order: first a refused connection, then a refused
    // recipient, then success. Both kinds of failure must lead on to the next exchanger.
    DnsServer dns({DnsServer::Mx("fall.test", "mx1.fall.test", 5), DnsServer::Mx("fall.test", "mx2.fall.test", 10),
                   DnsServer::Mx("fall.test", "mx3.fall.test", 15), DnsServer::A("mx1.fall.test", down),
                   DnsServer::A("mx2.fall.test", refusing->Host()), DnsServer::A("mx3.fall.test", accepting->Host())},
                  ports.Dns());
    ASSERT_TRUE(dns.Ok()) << dns.Error();
    TBWKSMTPRelay relay;
    UserDns(relay, {dns.Host()}).Prepare();
    relay.Send(Mail({"x@fall.test"}));
    EXPECT_TRUE(refusing->Messages().empty());
    EXPECT_EQ(accepting->Messages().size(), 1u);

    // When every exchanger fails, the send fails; why the last one failed
    // comes with it, apart from our own text.
    DnsServer deadDns({DnsServer::Mx("dead.test", "mx.dead.test", 5), DnsServer::A("mx.dead.test", down),
                       DnsServer::Mx("shut.test", "mx.shut.test", 5), DnsServer::A("mx.shut.test", refusing->Host())},
                      ports.Dns());
    ASSERT_TRUE(deadDns.Ok()) << deadDns.Error();
    // Each domain has a single exchanger, so its failure is also the last one and must turn up as
    // the cause.
    const struct {
        const char* to;
        int replyCode;  // -1: the connection's own error
        const char* cause;
    } cases[] = {
        {"x@dead.test", -1, "refused"},
        {"x@shut.test", 550, "5.7.1 Recipient refused by this test server"},
    };
    for (const auto& c : cases) {
        TBWKSMTPRelay dead;
        UserDns(dead, {deadDns.Host()}).Prepare();
        try {
            dead.Send(Mail({c.to}));
            ADD_FAILURE() << c.to;
        } catch (const ECannotSendMessage& e) {
            EXPECT_STREQ(e.what(), "Sending mails failed.");
            // Has to be checked before the rethrow, because rethrowing an empty exception pointer
            // is undefined behaviour.
            ASSERT_TRUE(e.Cause()) << c.to;
            try {
                std::rethrow_exception(e.Cause());
            } catch (const platform::EProtocolError& cause) {
                EXPECT_EQ(cause.ReplyCode(), c.replyCode) << c.to;
                EXPECT_NE(std::string(cause.what()).find(c.cause), std::string::npos) << cause.what();
            } catch (const platform::ENetError& cause) {
                // A connection that was never made has no reply code, so only the row marked -1
                // may end up here.
                EXPECT_EQ(c.replyCode, -1) << cause.what();
                EXPECT_NE(std::string(cause.what()).find(c.cause), std::string::npos) << cause.what();
            }
        }
    }
}

TEST_F(BWKSMTPRelay, DeliversEachDomainThroughItsOwnExchangers) {
    auto one = Exchanger();
    auto two = Exchanger();
    auto bare = Exchanger();
    ASSERT_TRUE(one->Ok() && two->Ok() && bare->Ok());
    DnsServer dns({DnsServer::Mx("one.test", "mx.one.test", 10), DnsServer::A("mx.one.test", one->Host()),
                   DnsServer::Mx("two.test", "mx.two.test", 10), DnsServer::A("mx.two.test", two->Host()),
                   // A domain without an exchanger takes mail at its own address.
                   DnsServer::A("bare.test", bare->Host())},
                  ports.Dns());
    ASSERT_TRUE(dns.Ok()) << dns.Error();
    TBWKSMTPRelay relay;
    UserDns(relay, {dns.Host()}).Prepare();
    relay.Send(Mail({"a@one.test, b@two.test", "c@ONE.test"}, {"d@bare.test"}));
    ASSERT_EQ(one->Messages().size(), 1u);
    ASSERT_EQ(two->Messages().size(), 1u);
    ASSERT_EQ(bare->Messages().size(), 1u);
    EXPECT_EQ(one->Messages()[0].envelope, "MAIL FROM:<keeper@home.test>\nRCPT TO:<a@one.test>\nRCPT TO:<c@ONE.test>\n");
    EXPECT_EQ(two->Messages()[0].envelope, "MAIL FROM:<keeper@home.test>\nRCPT TO:<b@two.test>\n");
    EXPECT_EQ(bare->Messages()[0].envelope, "MAIL FROM:<keeper@home.test>\nRCPT TO:<d@bare.test>\n");
    // The header still names every recipient.
    EXPECT_NE(two->Messages()[0].data.find("a@one.test"), std::string::npos);
}

TEST_F(BWKSMTPRelay, SilentAndFailingDnsServersAreSkipped) {
    auto mx = Exchanger();
    ASSERT_TRUE(mx->Ok()) << mx->Error();
    DnsServer dns({DnsServer::Mx("skip.test", "mx.skip.test", 10), DnsServer::A("mx.skip.test", mx->Host())}, ports.Dns());
    ASSERT_TRUE(dns.Ok()) << dns.Error();
    // One server that never answers, one where nothing listens, one that
    // answers with an error (dnsmasq refuses names outside its domain).
    DnsServer refusing({}, ports.Dns());
    ASSERT_TRUE(refusing.Ok()) << refusing.Error();
    std::string silent = testsupport::FreeLoopbackAddressForPort(ports.Dns());
    // Bound before the next free address is looked up, so the two can't be the same. Nothing reads
    // from this socket, so a query sent there gets neither an answer nor an error and the relay
    // has to wait for its timeout.
    int fd = testsupport::BindUdp(silent, ports.Dns());
    std::string nothing = testsupport::FreeLoopbackAddressForPort(ports.Dns());

    TBWKSMTPRelay relay;
    // The working server comes last, so the send succeeds only if the relay gets past both others.
    UserDns(relay, {silent, nothing, dns.Host()}).Prepare();
    relay.Timeout = 1000;
    auto t0 = std::chrono::steady_clock::now();
    relay.Send(Mail({"who@skip.test"}));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 8.0);
    EXPECT_EQ(mx->Messages().size(), 1u);
    // The socket stays open until the send is over; closed earlier, the address would refuse
    // queries instead of staying silent.
    testsupport::CloseFd(fd);

    TBWKSMTPRelay other;
    UserDns(other, {refusing.Host()}).Prepare();
    // With a refusing server as the only one, the lookup reports false instead of raising.
    EXPECT_FALSE(other.GetMailServers("who@example.com"));
}

TEST_F(BWKSMTPRelay, QuickSendUsesTheMachinesDnsServers) {
    auto mx = Exchanger();
    ASSERT_TRUE(mx->Ok()) << mx->Error();
    DnsServer dns({DnsServer::Mx("quick.test", "mx.quick.test", 10), DnsServer::A("mx.quick.test", mx->Host())}, ports.Dns());
    ASSERT_TRUE(dns.Ok()) << dns.Error();
    // QuickSend gives the test no relay to configure, so the DNS server can reach it only through
    // the discovery.
    DiscoveryFiles files("nameserver " + dns.Host() + "\n");
    // The host argument plays no part in the delivery: the mail arrives at the exchanger found for
    // quick.test. The single recipient string is split at the comma, which gives two RCPT lines in
    // one message.
    TBWKSMTPRelay::QuickSend("ignored.host", "Hello", "Ann <ann@quick.test>, bob@quick.test", "me@home.test",
                             "Body text\n");
    ASSERT_EQ(mx->Messages().size(), 1u);
    EXPECT_EQ(mx->Messages()[0].envelope, "MAIL FROM:<me@home.test>\nRCPT TO:<ann@quick.test>\nRCPT TO:<bob@quick.test>\n");
    EXPECT_NE(mx->Messages()[0].data.find("Subject: Hello"), std::string::npos);
}

/*
 * Checks how name servers are found in a resolv.conf file and how single DNS queries are answered.
 * The first test feeds written files to the reader, the second asks a local dnsmasq that holds a
 * few records, and the third uses servers that cannot answer. A query's failure shows in the
 * fields of its reply: Answered tells whether a server replied at all, and ResponseCode what it
 * said.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DnsServer.h"
#include "TempFolder.h"
#include "platform/DnsResolver.h"

using namespace platform;
using testsupport::DnsServer;

TEST(ResolvConf, NameServersAndTheStubRule) {
    testsupport::TempFolder dir;
    std::string stub = dir / "stub.conf";
    testsupport::WriteWholeFile(stub, "nameserver 10.1.1.1\nnameserver 127.0.0.53\nnameserver 10.1.1.2\n");
    struct Case {
        std::string text;
        std::string stubFile;
        std::vector<std::string> expected;
    } cases[] = {
        {"# comment\nsearch lan\nnameserver 192.168.1.1\n  nameserver\t8.8.8.8 \noptions edns0\n", stub,
         {"192.168.1.1", "8.8.8.8"}},
        {"nameserver 127.0.0.53\noptions edns0 trust-ad\n", stub, {"10.1.1.1", "10.1.1.2"}},
        {"nameserver 127.0.0.53\n", dir / "missing.conf", {"127.0.0.53"}},
        {"nameserver 127.0.0.53\nnameserver 1.1.1.1\n", stub, {"127.0.0.53", "1.1.1.1"}},
        {"", stub, {}},
    };
    for (const auto& c : cases) {
        testsupport::WriteWholeFile(dir / "resolv.conf", c.text);
        EXPECT_EQ(ReadResolvConfNameServers(dir / "resolv.conf", c.stubFile), c.expected) << c.text;
    }
    EXPECT_TRUE(ReadResolvConfNameServers(dir / "none.conf", stub).empty());
}

TEST(DnsQuery, MxAndARecordsFromDnsmasq) {
    DnsServer dns({DnsServer::Mx("multi.test", "mx-b.multi.test", 20), DnsServer::Mx("multi.test", "mx-a.multi.test", 10),
                   DnsServer::A("mx-a.multi.test", "127.0.0.2"), DnsServer::A("mx-b.multi.test", "127.0.0.3"),
                   DnsServer::A("nomx.test", "127.0.0.4")});
    ASSERT_TRUE(dns.Ok()) << dns.Error();

    TDnsReply r = DnsQuery("127.0.0.1", dns.Port(), "multi.test", TDnsType::MX, 2000);
    ASSERT_TRUE(r.Answered) << r.Error;
    EXPECT_EQ(r.ResponseCode, 0);
    ASSERT_EQ(r.Mx.size(), 2u);
    // Keyed by host name because the order of records in a reply is not fixed.
    std::map<std::string, int> prefs;
    for (auto& mx : r.Mx) prefs[mx.Exchange] = mx.Preference;
    EXPECT_EQ(prefs["mx-a.multi.test"], 10);
    EXPECT_EQ(prefs["mx-b.multi.test"], 20);

    TDnsReply a = DnsQuery("127.0.0.1", dns.Port(), "nomx.test", TDnsType::A, 2000);
    EXPECT_EQ(a.A, std::vector<std::string>{"127.0.0.4"});
    TDnsReply noMx = DnsQuery("127.0.0.1", dns.Port(), "nomx.test", TDnsType::MX, 2000);
    // The name exists but has no MX record: an answered query with an empty list, unlike the
    // unknown name below, which gives code 3.
    EXPECT_TRUE(noMx.Answered);
    EXPECT_TRUE(noMx.Mx.empty());

    TDnsReply nx = DnsQuery("127.0.0.1", dns.Port(), "nothing.test", TDnsType::MX, 2000);
    EXPECT_TRUE(nx.Answered);
    EXPECT_EQ(nx.ResponseCode, 3);
}

TEST(DnsQuery, SilentServerTimesOutAndBadServerIsRejected) {
    // The socket is bound but never read, so a query vanishes without a reply or a
    // port-unreachable error. Port 0 lets the system choose a free port, which getsockname then
    // reports.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    auto t0 = std::chrono::steady_clock::now();
    TDnsReply r = DnsQuery("127.0.0.1", ntohs(addr.sin_port), "multi.test", TDnsType::MX, 1000);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    close(fd);
    EXPECT_FALSE(r.Answered);
    // A loose bound on a 1000 ms time-out, so that a busy machine does not fail the test.
    EXPECT_LT(ms, 4000);

    EXPECT_FALSE(DnsQuery("not-an-address", 53, "multi.test", TDnsType::MX, 1000).Answered);
}

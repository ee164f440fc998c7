/*
 * Checks the network helper's conversions and report texts against made-up kernel files, so the
 * results don't depend on the machine's own network. A test builds a FakeNetRoot, which points the
 * helper at a temporary folder, writes the files it needs there, calls the report functions and
 * compares their lines, padding included. Net and KernelHex turn dotted addresses into the forms
 * the helper and the kernel files use, which lets the same expectations hold on either byte order.
 * The root and the DNS file names are settings of the helper that outlast a call, so they are set
 * before the reports run and put back afterwards.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "TempFolder.h"
#include "netlib/BWKIPHelper.h"

using namespace netlib;
using testsupport::WriteWholeFile;

namespace {

// A /proc and /sys of the test's own making.
class FakeNetRoot {
public:
    // Creates the folders up front, so a test only has to write the files it cares about.
    FakeNetRoot() {
        std::filesystem::create_directories(dir_ / "proc/net");
        std::filesystem::create_directories(dir_ / "sys/class/net/eth0");
        std::filesystem::create_directories(dir_ / "sys/class/net/lo");
        // The path loses its last character, the closing slash, before it becomes the root.
        SetNetInfoRoot(dir_.Path().substr(0, dir_.Path().size() - 1));
    }
    // Runs before dir_ is destroyed, so the helper lets go of the folder before it is removed. The
    // root is one setting for the whole helper, so two of these objects must not be alive at once.
    ~FakeNetRoot() { SetNetInfoRoot(""); }
    void Write(const std::string& rel, const std::string& text) { WriteWholeFile(dir_ / rel, text); }

private:
    testsupport::TempFolder dir_;
};

// An address held in network order (as in in_addr).
uint32_t Net(const char* dotted) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    return a.s_addr;
}

// An address as /proc/net/tcp, udp and route write it: the kernel prints
// the network-order word as its own machine reads it, so 127.0.0.1 is
// "0100007F" on a little-endian machine and "7F000001" on a big-endian one.
std::string KernelHex(const char* dotted) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", Net(dotted));
    return text;
}

}  // namespace

// The same texts on a machine of either byte order (the cross check runs
// this on a big-endian one).
TEST(BWKIPHelper, AddressAndPortTexts) {
    // Each part is filled with blanks to three places, so the text always has 15 characters and
    // the reports' columns line up.
    const struct {
        const char* dotted;
        const char* text;
    } addresses[] = {
        {"10.0.0.1", " 10.  0.  0.  1"},        {"127.0.0.1", "127.  0.  0.  1"},
        {"192.168.1.254", "192.168.  1.254"},   {"172.16.0.99", "172. 16.  0. 99"},
        {"255.255.255.0", "255.255.255.  0"},   {"0.0.0.0", "  0.  0.  0.  0"},
    };
    for (const auto& a : addresses) {
        EXPECT_EQ(IpAddr2Str(Net(a.dotted)), a.text) << a.dotted;
        EXPECT_EQ(Str2IpAddr(a.dotted), Net(a.dotted)) << a.dotted;
    }
    // Port2Svc fills its result to at least four places, giving "DNS " and "   1", while Port2Str
    // gives the bare number. 65535 is the largest port.
    const struct {
        uint16_t port;
        const char* text;
        const char* service;
    } ports[] = {{110, "110", "POP3"}, {25, "25", "SMTP"},     {53, "53", "DNS "},
                 {1, "1", "   1"},     {8080, "8080", "8080"}, {50000, "50000", "50000"},
                 {65535, "65535", "65535"}};
    for (const auto& p : ports) {
        // Port2Wrd and Port2Str take the port in network order, hence htons; Port2Svc takes the
        // plain number. On a little-endian machine 110, 0x006E, is passed to the first two as
        // 0x6E00.
        EXPECT_EQ(Port2Wrd(htons(p.port)), p.port) << p.port;
        EXPECT_EQ(Port2Str(htons(p.port)), p.text) << p.port;
        EXPECT_EQ(Port2Svc(p.port), p.service) << p.port;
    }
}

// The reports read the kernel's files as this machine's kernel writes them
// and give the same lines on either byte order.
TEST(BWKIPHelper, ReportsShowAddressesAndPortsInTheirOrder) {
    FakeNetRoot root;
    const struct {
        const char* dotted;
        uint16_t port;
        const char* tcp;    // the TCP table's line, a listening socket
        const char* udp;    // the UDP table's line
        const char* column; // the address in 15 places, as the route and ARP tables show it
    } rows[] = {
        {"10.0.0.1", 110, " 10.  0.  0.  1 : POP3   |  0.  0.  0.  0 :    0   | listening       ",
         " 10.  0.  0.  1 : POP3  ", " 10.  0.  0.  1"},
        {"172.16.0.99", 50000, "172. 16.  0. 99 : 50000  |  0.  0.  0.  0 :    0   | listening       ",
         "172. 16.  0. 99 : 50000 ", "172. 16.  0. 99"},
        {"192.168.1.254", 8080, "192.168.  1.254 : 8080   |  0.  0.  0.  0 :    0   | listening       ",
         "192.168.  1.254 : 8080  ", "192.168.  1.254"},
    };
    // The route and ARP files name the device, but their reports show its index. This file is what
    // turns eth0 into 2.
    root.Write("sys/class/net/eth0/ifindex", "2\n");
    std::string tcp = "header\n", udp = "header\n", route = "header\n", arp = "header\n";
    for (const auto& r : rows) {
        char port[5];
        // Four hex digits and the terminator: 110 becomes "006E". Unlike the address beside it,
        // the port is not written in the machine's byte order.
        std::snprintf(port, sizeof port, "%04X", r.port);  // the kernel writes the port's number
        // State 0A is a listening socket. The lines stop soon after the state, so the reports have
        // to manage without the later columns.
        tcp += "   0: " + KernelHex(r.dotted) + ":" + port + " 00000000:0000 0A 0\n";
        udp += "   0: " + KernelHex(r.dotted) + ":" + port + " 00000000:0000 07 0\n";
        // Flags 0003 mean that the route is up and goes through a gateway, which the report shows
        // as "remote".
        route += "eth0\t" + KernelHex(r.dotted) + "\t" + KernelHex("192.168.1.1") + "\t0003\t0\t0\t100\t" +
                 KernelHex("255.255.255.0") + "\t0\t0\t0\n";
        arp += std::string(r.dotted) + "  0x1  0x2  00:a0:c9:14:c8:29  *  eth0\n";
    }
    root.Write("proc/net/tcp", tcp);
    root.Write("proc/net/udp", udp);
    root.Write("proc/net/route", route);
    root.Write("proc/net/arp", arp);
    std::vector<std::string> tcpLines, udpLines, routeLines, arpLines;
    Get_TCPTable(&tcpLines);
    Get_UDPTable(&udpLines);
    Get_IPForwardTable(&routeLines);  // sorted by destination: the rows' order
    Get_ARPTable(&arpLines);
    // These must stop the test on a mismatch, because the loop below indexes all four lists by the
    // number of rows.
    ASSERT_EQ(tcpLines.size(), std::size(rows));
    ASSERT_EQ(udpLines.size(), std::size(rows));
    ASSERT_EQ(routeLines.size(), std::size(rows));
    ASSERT_EQ(arpLines.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string column = rows[i].column;
        EXPECT_EQ(tcpLines[i], rows[i].tcp);
        EXPECT_EQ(udpLines[i], rows[i].udp);
        EXPECT_EQ(routeLines[i],
                  column + "|255.255.255.  0|192.168.  1.  1|00000002| remote|   00000|      OTHER|        100");
        // Flag 0x2 marks a resolved entry, shown as Dynamic. The hardware address turns from lower
        // case with colons into upper case with hyphens.
        EXPECT_EQ(arpLines[i], "       2 | 00-A0-C9-14-C8-29 |  " + column + "|    Dynamic");
    }
}

TEST(BWKIPHelper, Conversions) {
    const uint8_t mac[] = {0x00, 0xA0, 0xC9, 0x14, 0xC8, 0x29};
    EXPECT_EQ(MacAddr2Str(mac, 6), "00-A0-C9-14-C8-29");
    // A length of 0 gives six zero pairs, so the column keeps its width when a device has no
    // hardware address.
    EXPECT_EQ(MacAddr2Str(mac, 0), "00-00-00-00-00-00");

    // A part that is no number also discards the parts before it: of 1.2.x.4 only the 4 remains.
    // Too few parts give 0, and a fifth part is ignored.
    EXPECT_EQ(IpAddr2Str(Str2IpAddr("1.2.x.4")), "  0.  0.  0.  4");
    EXPECT_EQ(Str2IpAddr("1.2.3"), 0u);
    EXPECT_EQ(Str2IpAddr("1.2.3.4.5"), Str2IpAddr("1.2.3.4"));

    EXPECT_EQ(Port2Svc(21), "FTPC");
    // An unknown port is shown as its number, set to the right in four places.
    EXPECT_EQ(Port2Svc(99), "  99");
    EXPECT_EQ(ICMPErr2Str(11010), "IP_REQUEST_TIMED_OUT");
    // An unknown code keeps its number in the text, so the report still says what came back.
    EXPECT_EQ(ICMPErr2Str(11023), "UnknownError : 11023");

    int32_t rtt = 0, hops = 0;
    // Both outputs start at 0, so finding -1 in them proves that the failing call wrote them and
    // did not just leave them alone.
    EXPECT_NE(Get_RTTAndHopCount(Net("10.0.0.1"), 30, rtt, hops), 0u);
    EXPECT_EQ(rtt, -1);
    EXPECT_EQ(hops, -1);
}

TEST(BWKIPHelper, TcpTableReportAndRecentDestinations) {
    FakeNetRoot root;
    const std::string local = KernelHex("10.0.2.15"), remote = KernelHex("192.168.1.1");
    // The ports are hex: 0019 is 25, C350 is 50000, 006E is 110, C351 is 50001 and 1F90 is 8080.
    // The states are 0A listening, 01 established and 06 time-wait.
    root.Write("proc/net/tcp",
               "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
               "   0: " + KernelHex("127.0.0.1") + ":0019 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1\n"
               "   1: " + local + ":C350 " + remote + ":006E 01 00000000:00000000 00:00000000 00000000     0        0 2\n"
               "   2: " + local + ":C351 " + remote + ":1F90 06 00000000:00000000 00:00000000 00000000     0        0 3\n");
    std::vector<std::string> lines;
    Get_TCPTable(&lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "127.  0.  0.  1 : SMTP   |  0.  0.  0.  0 :    0   | listening       ");
    EXPECT_EQ(lines[1], " 10.  0.  2. 15 : 50000  |192.168.  1.  1 : POP3   | established     ");
    // Compares the last 17 characters only, the state column with its padding.
    EXPECT_EQ(lines[2].substr(lines[2].size() - 17), " time_wait       ");
    std::vector<std::string> recent;
    Get_RecentDestIPs(&recent);
    EXPECT_EQ(recent, std::vector<std::string>{"192.168.  1.  1"});
    Get_TCPTable(nullptr);  // no list: nothing happens
}

TEST(BWKIPHelper, StatisticsReportsFromSnmp) {
    FakeNetRoot root;
    // Each protocol has a line of names followed by a line of values in the same order. Nearly all
    // the values within a line that are checked below differ from their neighbours, so a value
    // taken from the wrong column shows up.
    root.Write("proc/net/snmp",
               "Ip: Forwarding DefaultTTL InReceives InHdrErrors InAddrErrors ForwDatagrams InUnknownProtos InDiscards "
               "InDelivers OutRequests OutDiscards OutNoRoutes ReasmTimeout ReasmReqds ReasmOKs ReasmFails FragOKs "
               "FragFails FragCreates\n"
               "Ip: 1 64 100 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
               "Icmp: InMsgs InErrors InCsumErrors InDestUnreachs InTimeExcds InParmProbs InSrcQuenchs InRedirects "
               "InEchos InEchoReps InTimestamps InTimestampReps InAddrMasks InAddrMaskReps OutMsgs OutErrors "
               "OutDestUnreachs OutTimeExcds OutParmProbs OutSrcQuenchs OutRedirects OutEchos OutEchoReps "
               "OutTimestamps OutTimestampReps OutAddrMasks OutAddrMaskReps\n"
               "Icmp: 40 1 0 2 3 4 5 6 7 8 9 10 11 12 50 0 1 0 0 0 0 2 3 0 0 0 0\n"
               "Tcp: RtoAlgorithm RtoMin RtoMax MaxConn ActiveOpens PassiveOpens AttemptFails EstabResets CurrEstab "
               "InSegs OutSegs RetransSegs InErrs OutRsts InCsumErrors\n"
               "Tcp: 1 200 120000 -1 10 20 3 4 5 600 700 8 9 10 0\n"
               "Udp: InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors SndbufErrors InCsumErrors IgnoredMulti\n"
               "Udp: 11 12 13 14 0 0 0 0\n");
    const std::string loopback = KernelHex("127.0.0.1");
    root.Write("proc/net/tcp", "header\n   0: " + loopback + ":0019 00000000:0000 0A 0\n");
    root.Write("proc/net/udp",
               "header\n   0: 00000000:0044 00000000:0000 07 0\n   1: " + loopback + ":0035 00000000:0000 07 0\n");

    std::vector<std::string> tcp;
    Get_TCPStatistics(&tcp);
    ASSERT_EQ(tcp.size(), 15u);
    EXPECT_EQ(tcp[0], "Retransmission algorithm :Other");
    EXPECT_EQ(tcp[1], "Minimum Time-Out         :200 ms");
    // The kernel writes -1 for no fixed limit. The report shows it as an unsigned 32-bit number,
    // 4294967295.
    EXPECT_EQ(tcp[3], "Maximum Pend.Connections :4294967295");
    EXPECT_EQ(tcp[14], "Cumulative Connections   :1");

    // The old line must be gone after a successful report: the first entry is then the report's
    // own first line.
    std::vector<std::string> ip = {"kept until success"};
    Get_IPStatistics(&ip);
    EXPECT_EQ(ip[0], "Forwarding Enabled      : Yes");
    EXPECT_EQ(ip[1], "Default TTL             : 64");
    EXPECT_EQ(ip[14], "Succesfull Reassemblies : 12");

    std::vector<std::string> udp;
    Get_UDPStatistics(&udp);
    // Outgoing datagrams, the fourth value in the file, come second in the report. The 2 listening
    // ports are the two rows of proc/net/udp, since the statistics line holds no such count.
    EXPECT_EQ(udp, (std::vector<std::string>{"Datagrams (In)    : 11", "Datagrams (Out)   : 14", "No Ports          : 12",
                                             "Errors    (In)    : 13", "UDP Listen Ports  : 2"}));
    std::vector<std::string> udpTable;
    Get_UDPTable(&udpTable);
    // 0044 is port 68, shown as BOOTPC, and 0035 is port 53, shown as DNS with its blank.
    EXPECT_EQ(udpTable, (std::vector<std::string>{"  0.  0.  0.  0 : BOOTPC", "127.  0.  0.  1 : DNS   "}));

    std::vector<std::string> in, out;
    Get_ICMPStats(&in, &out);
    ASSERT_EQ(in.size(), 13u);
    EXPECT_EQ(in[0], "Messages received    : 40");
    // The third report line shows the fourth value, 2: InCsumErrors stands before it in the file
    // and must be stepped over.
    EXPECT_EQ(in[2], "Dest. Unreachable    : 2");
    EXPECT_EQ(out[0], "Messages sent        : 50");
    EXPECT_EQ(out[7], "Echo Requests        : 2");

    // Without the statistics file the report appends the error to what it held.
    root.Write("proc/net/snmp", "");
    // On failure the list is not cleared, so the old line stays first and the error follows as the
    // second.
    std::vector<std::string> failed = {"old"};
    Get_UDPStatistics(&failed);
    EXPECT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0], "old");
}

TEST(BWKIPHelper, InterfaceArpAndRouteReports) {
    FakeNetRoot root;
    // Writes one small file per attribute, as the kernel's class folder has them. The loopback
    // device below gets no speed file, so a missing attribute must not fail the table.
    for (auto [file, value] : std::vector<std::pair<std::string, std::string>>{
             {"ifindex", "2"}, {"type", "1"}, {"mtu", "1500"}, {"address", "00:a0:c9:14:c8:29"}, {"speed", "100"},
             {"flags", "0x1003"}, {"operstate", "up"}})
        root.Write("sys/class/net/eth0/" + file, value + "\n");
    for (auto [file, value] : std::vector<std::pair<std::string, std::string>>{
             {"ifindex", "1"}, {"type", "772"}, {"mtu", "65536"}, {"address", "00:00:00:00:00:00"}, {"flags", "0x9"},
             {"operstate", "unknown"}})
        root.Write("sys/class/net/lo/" + file, value + "\n");
    root.Write("proc/net/dev",
               "Inter-|   Receive                                                |  Transmit\n"
               " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
               "carrier compressed\n"
               "    lo:  1000      10    0    0    0     0          0         0     1000      10    0    0    0     0 "
               "      0          0\n"
               "  eth0: 5000      50    1    2    0     0          0         5     7000      70    3    4    0     0 "
               "      0          0\n");
    int32_t count = 0;
    TIfRows rows;
    ASSERT_EQ(IpHlpIfTable(count, rows), 0u);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(rows[0].Name, "lo");
    // The kernel's hardware types are translated to the standard interface types: 772, loopback,
    // becomes 24 and 1, Ethernet, becomes 6.
    EXPECT_EQ(rows[0].Type, 24u);
    EXPECT_EQ(rows[1].Type, 6u);
    // The speed file counts megabits per second, so 100 becomes 100000000 bits per second.
    EXPECT_EQ(rows[1].Speed, 100000000u);
    EXPECT_EQ(rows[1].InOctets, 5000u);
    // Comes from the multicast column of the receive half, the 5 after the 5000 bytes and 50
    // packets of eth0.
    EXPECT_EQ(rows[1].InNUcastPkts, 5u);
    EXPECT_EQ(rows[1].OperStatus, 5u);
    std::vector<std::string> ifs;
    Get_IfTable(&ifs);
    ASSERT_EQ(ifs.size(), 2u);
    EXPECT_EQ(ifs[1], "00000002 |  6 |00-A0-C9-14-C8-29 |    1500 |   100000000 | 1 | 5 |      5000 |      7000 | eth0| eth0");
    TMibIfRow one;
    EXPECT_EQ(IpHlpIfEntry(2, one), 0u);
    EXPECT_EQ(one.Name, "eth0");
    // An index that no device has gives an error code.
    EXPECT_NE(IpHlpIfEntry(99, one), 0u);

    root.Write("proc/net/arp",
               "IP address       HW type     Flags       HW address            Mask     Device\n"
               "192.168.1.1      0x1         0x2         00:a0:c9:14:c8:29     *        eth0\n"
               "192.168.1.9      0x1         0x0         00:00:00:00:00:00     *        eth0\n");
    std::vector<std::string> arp;
    Get_ARPTable(&arp);
    ASSERT_EQ(arp.size(), 2u);
    EXPECT_EQ(arp[0], "       2 | 00-A0-C9-14-C8-29 |  192.168.  1.  1|    Dynamic");
    // Flags 0x0 mean the address was never resolved. The entry is still listed, marked Invalid.
    EXPECT_EQ(arp[1].substr(arp[1].size() - 7), "Invalid");
    root.Write("proc/net/arp", "IP address       HW type     Flags       HW address            Mask     Device\n");
    Get_ARPTable(&arp);
    // The list still held the two lines of the last call, so this also shows that they are
    // replaced. A file with just its heading gives this one message.
    EXPECT_EQ(arp, std::vector<std::string>{" ARP-cache empty."});

    root.Write("proc/net/route",
               "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
               "eth0\t" + KernelHex("192.168.1.0") + "\t00000000\t0001\t0\t0\t100\t" + KernelHex("255.255.255.0") +
               "\t0\t0\t0\n"
               "eth0\t00000000\t" + KernelHex("192.168.1.1") + "\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    std::vector<std::string> routes;
    Get_IPForwardTable(&routes);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0], "  0.  0.  0.  0|  0.  0.  0.  0|192.168.  1.  1|00000002| remote|   00000|      OTHER|        100");
    // Sixteen characters are the 15 of the address and the bar after it.
    EXPECT_EQ(routes[1].substr(0, 16), "192.168.  1.  0|");
}

TEST(DnsDiscovery, IsDottedQuadAndGetDnsIp) {
    // The first part may be 254 but not 0, and 255 is refused in the last part. An empty part, a
    // wrong number of parts and a trailing blank are refused as well.
    struct {
        const char* text;
        bool ok;
    } cases[] = {{"1.2.3.4", true},    {"254.0.0.0", true}, {"0.1.2.3", false}, {"1.2.3.255", false},
                 {"1.2.3", false},     {"1.2.3.4.5", false}, {"1..3.4", false}, {"a.b.c.d", false},
                 {"10.0.0.1 ", false}};
    for (const auto& c : cases) EXPECT_EQ(IsDottedQuad(c.text), c.ok) << c.text;

    testsupport::TempFolder dir;
    WriteWholeFile(dir / "resolv.conf", "nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    // The second file is never written; the servers in the first are enough.
    SetDnsDiscoveryFiles(dir / "resolv.conf", dir / "stub.conf");
    // Several servers are joined by "\r\n", with none after the last.
    EXPECT_EQ(GetDnsIp(), "10.0.0.1\r\n10.0.0.2");
    std::string many;
    for (int i = 1; i <= 12; ++i) many += "nameserver 10.0.0." + std::to_string(i) + "\n";
    WriteWholeFile(dir / "resolv.conf", many);
    TNetworkParams p;
    EXPECT_EQ(IpHlpNetworkParams(p), 0u);
    EXPECT_EQ(p.DnsServerCount, 10);
    EXPECT_EQ(p.DnsServers[9], "10.0.0.10");
    std::vector<std::string> report;
    Get_NetworkParams(&report);
    EXPECT_EQ(report[3], "NETBIOS NODE TYPE : UNKNOWN");
    // The report ends with the last server kept, one more check that the list was cut at ten.
    EXPECT_EQ(report.back(), "DNS SERVER ADDR   : 10.0.0.10");
    SetDnsDiscoveryFiles(dir / "missing.conf", "");
    // With no file to read, the result is an empty text.
    EXPECT_EQ(GetDnsIp(), "");
    // The file names stay set after the test, and its folder is about to go, so they are cleared
    // here.
    SetDnsDiscoveryFiles("", "");
}

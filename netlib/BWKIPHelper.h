#pragma once
// Typed queries of the machine's network state (interfaces, adapters,
// protocol statistics), conversions of addresses and ports to text, and text
// reports in fixed-width columns for a fixed-pitch font.
//
// Sources on this platform: /sys/class/net, /proc/net/{dev,route,arp,tcp,udp,
// snmp}, getifaddrs and the resolver configuration. Fields that no source
// supplies keep their "unknown" value (0 or an empty text); see each record.
// Queries return 0 or an error code; reports add the error's text.
#include <cstdint>
#include <string>
#include <vector>

#include "netlib/DnsDiscovery.h"

namespace netlib {

// One interface row.
struct TMibIfRow {
    std::string Name;            // interface name
    uint32_t Index = 0;
    uint32_t Type = 0;           // 6 ethernet, 23 PPP, 24 loopback, 1 other
    uint32_t Mtu = 0;
    uint32_t Speed = 0;          // bits per second; 0 unknown
    uint32_t PhysAddrLen = 0;
    uint8_t PhysAddr[8] = {};
    uint32_t AdminStatus = 0;    // 1 up, 2 down
    uint32_t OperStatus = 0;     // 0 non-operational, 2 disconnected, 3 connecting, 5 operational
    uint32_t LastChange = 0;     // unknown
    uint32_t InOctets = 0, InUcastPkts = 0, InNUcastPkts = 0, InDiscards = 0, InErrors = 0, InUnknownProtos = 0;
    uint32_t OutOctets = 0, OutUcastPkts = 0, OutNUcastPkts = 0, OutDiscards = 0, OutErrors = 0, OutQLen = 0;
    std::string Descr;           // the interface name again (no other description exists)
};
using TIfRows = std::vector<TMibIfRow>;

struct TMibTCPStats {
    uint32_t RtoAlgorithm = 0, RtoMin = 0, RtoMax = 0, MaxConn = 0, ActiveOpens = 0, PassiveOpens = 0,
             AttemptFails = 0, EstabResets = 0, CurrEstab = 0, InSegs = 0, OutSegs = 0, RetransSegs = 0, InErrs = 0,
             OutRsts = 0, NumConns = 0;
};

struct TMibIPStats {
    uint32_t Forwarding = 0, DefaultTTL = 0, InReceives = 0, InHdrErrors = 0, InAddrErrors = 0, ForwDatagrams = 0,
             InUnknownProtos = 0, InDiscards = 0, InDelivers = 0, OutRequests = 0, RoutingDiscards = 0,
             OutDiscards = 0, OutNoRoutes = 0, ReasmTimeout = 0, ReasmReqds = 0, ReasmOks = 0, ReasmFails = 0,
             FragOks = 0, FragFails = 0, FragCreates = 0, NumIf = 0, NumAddr = 0, NumRoutes = 0;
};

struct TMIBUdpStats {
    uint32_t InDatagrams = 0, NoPorts = 0, InErrors = 0, OutDatagrams = 0, NumAddrs = 0;
};

struct TMibIcmpStats {
    uint32_t Msgs = 0, Errors = 0, DestUnreachs = 0, TimeExcds = 0, ParmProbs = 0, SrcQuenchs = 0, Redirects = 0,
             Echos = 0, EchoReps = 0, Timestamps = 0, TimestampReps = 0, AddrMasks = 0, AddrMaskReps = 0;
};

struct TAdaptorInfo {
    std::string AdapterName;
    std::string Description;
    std::string HardwareAddress;
    uint32_t Index = 0;
    uint32_t Type = 0;
    uint32_t DhcpEnabled = 0;  // unknown: 0
    std::string CurrentAddress = "  0.  0.  0.  0";
    std::string CurrentMask = "  0.  0.  0.  0";
    int32_t AddressCount = 0;
    std::vector<std::string> Addresses, Masks;
    int32_t GatewayCount = 0;
    std::vector<std::string> Gateways;
    int32_t DhcpServerCount = 0;  // unknown: none
    std::vector<std::string> DhcpServers;
    int32_t PrimaryWinsCount = 0;  // no WINS on this platform
    std::vector<std::string> PrimaryWinsServers;
    int32_t SecondaryWinsCount = 0;
    std::vector<std::string> SecondaryWinsServers;
    uint32_t LeaseObtained = 0;  // unknown
    uint32_t LeaseExpires = 0;
    uint32_t AutoConfigEnabled = 0;
    uint32_t AutoConfigActive = 0;
    std::string CurrentDnsServer;
    int32_t DnsServerCount = 0;
    std::vector<std::string> DnsServers;
};
using TAdaptorRows = std::vector<TAdaptorInfo>;

// Name tables.
extern const char* const NETBIOSTypes[9];
std::string AdaptTypeName(uint32_t type);
extern const char* const ARPEntryType[4];
extern const char* const TCPConnState[12];
extern const char* const TCPToAlgo[4];
extern const char* const IPForwTypes[4];
extern const char* const IPForwProtos[18];
extern const char* const IcmpErr[22];
struct TWellKnownPort {
    uint16_t Port;
    const char* Name;
};
extern const TWellKnownPort WellKnownPorts[27];

// Queries.
uint32_t IpHlpIfTable(int32_t& count, TIfRows& rows);
uint32_t IpHlpIfEntry(uint32_t index, TMibIfRow& row);
uint32_t IpHlpAdaptersInfo(int32_t& count, TAdaptorRows& rows);
uint32_t IpHlpTCPStatistics(TMibTCPStats& stats);
uint32_t IpHlpIPStatistics(TMibIPStats& stats);
uint32_t IpHlpUdpStatistics(TMIBUdpStats& stats);
// Needs ICMP echo, which this platform gives only to privileged programs: the
// outputs become -1 and the result is 50 (not supported).
uint32_t Get_RTTAndHopCount(uint32_t destination, uint32_t maxHops, int32_t& rtt, int32_t& hopCount);

// Conversions. An IPv4 address is held in network order, as in in_addr: the
// byte first in memory is the first part of the dotted text, whatever the
// machine's byte order. A port held in network order sits in the low 16 bits.
std::string MacAddr2Str(const uint8_t* bytes, int length);
std::string IpAddr2Str(uint32_t address);       // each part right-aligned in 3 places: " 10.  0.  0.  1"
uint32_t Str2IpAddr(const std::string& text);   // the address in network order; 0 for fewer than 4 parts
uint16_t Port2Wrd(uint32_t port);               // a port in network order to its number
std::string Port2Str(uint32_t port);            // a port in network order to its number's text
std::string Port2Svc(uint32_t port);            // a port number to its service's name, else its text
std::string ICMPErr2Str(int status);
// The text of an error code of the queries.
std::string SysErrorMessage(uint32_t code);

// Reports.
void Get_NetworkParams(std::vector<std::string>* list);
void Get_IfTable(std::vector<std::string>* list);
void Get_AdaptersInfo(std::vector<std::string>* list);
void Get_ARPTable(std::vector<std::string>* list);
void Get_TCPTable(std::vector<std::string>* list);
void Get_UDPTable(std::vector<std::string>* list);
void Get_IPAddrTable(std::vector<std::string>* list);
void Get_IPForwardTable(std::vector<std::string>* list);
void Get_TCPStatistics(std::vector<std::string>* list);
void Get_IPStatistics(std::vector<std::string>* list);
void Get_UDPStatistics(std::vector<std::string>* list);
void Get_ICMPStats(std::vector<std::string>* received, std::vector<std::string>* sent);
void Get_RecentDestIPs(std::vector<std::string>* list);

// The folder that stands for "/" when the /proc and /sys files are read
// (tests give their own); "" restores the real one.
void SetNetInfoRoot(const std::string& root);

}  // namespace netlib

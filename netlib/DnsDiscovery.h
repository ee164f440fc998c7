#pragma once
// The DNS servers and network parameters of this machine.
//
// The servers come from the "nameserver" lines of the resolver's
// configuration (by default /etc/resolv.conf; when it names only a local stub
// resolver, the list of the servers behind it in
// /run/systemd/resolve/resolv.conf).
#include <cstdint>
#include <string>
#include <vector>

namespace netlib {

// The system's network information is always at hand on this platform; kept
// for the callers that ask before they query.
bool LoadIpHlp();

struct TNetworkParams {
    std::string HostName;
    std::string DomainName;
    int32_t DnsServerCount = 0;    // 0 to 10
    std::string DnsServers[10];
    uint32_t NodeType = 0;         // NetBIOS node type: unknown here
    std::string DhcpScope;         // NetBIOS scope: none here
    uint32_t RoutingEnabled = 0;   // IPv4 forwarding on
    uint32_t ProxyEnabled = 0;     // ARP proxy on
    uint32_t DnsEnabled = 0;       // DNS for NetBIOS names: unknown here
};

// Fills the record; 0 on success (always, on this platform).
uint32_t IpHlpNetworkParams(TNetworkParams& params);

// The DNS server addresses separated by CR LF ("" when none is known); or
// the list's lines replaced by them. A resolver file that cannot be read
// names no server.
std::string GetDnsIp();
void GetDnsIp(std::vector<std::string>& list);

// Four dot-separated whole numbers, the first in 1..254, the others 0..254.
bool IsDottedQuad(const std::string& text);
// Appends a line to a text, CR LF between lines.
void AppendLine(std::string& text, const std::string& line);

// Where the discovery reads (tests point it at their own files). Empty texts
// restore the system's files.
void SetDnsDiscoveryFiles(const std::string& resolvConf, const std::string& stubResolvConf);

}  // namespace netlib

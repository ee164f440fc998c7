#pragma once
// DNS: the machine's name servers and single queries to one chosen server.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The addresses of the "nameserver" lines of a resolv.conf file, in file
// order. When the file names only local stub resolvers (127.0.0.53,
// 127.0.0.54), the servers behind the stub are read from stubFile instead
// (systemd-resolved's list), when that file names any.
std::vector<std::string> ReadResolvConfNameServers(const std::string& path = "/etc/resolv.conf",
                                                   const std::string& stubFile = "/run/systemd/resolve/resolv.conf");

enum class TDnsType : uint16_t { A = 1, MX = 15 };

struct TMxRecord {
    uint16_t Preference = 0;
    std::string Exchange;
};

// The outcome of one query. Answered: a reply arrived (whatever its code).
struct TDnsReply {
    bool Answered = false;
    int ResponseCode = -1;  // 0 NOERROR, 2 SERVFAIL, 3 NXDOMAIN, ...
    int RecordCount = 0;    // records in all sections
    std::vector<TMxRecord> Mx;  // MX records of the answer section, reply order
    std::vector<std::string> A; // addresses of the answer section's A records
    // A records of the additional section: host name (lower case) and address.
    std::vector<std::pair<std::string, std::string>> Additional;
    std::string Error;      // why there is no usable reply
};

// One query over UDP (TCP when the reply is truncated) to the server (an
// IPv4 address) on the port, waiting about timeoutMs (whole seconds, at
// least one). Thread-safe: each call has a resolver state of its own.
TDnsReply DnsQuery(const std::string& server, int port, const std::string& name, TDnsType type, int timeoutMs);

}  // namespace platform

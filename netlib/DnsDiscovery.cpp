/*
 * Gathers this machine's DNS servers and network parameters from the resolver's configuration and
 * from /proc. The two resolver paths are shared, replaceable state: they are copied under a lock,
 * and the files are read after it is released. Each query reads the files again, so a change to
 * them shows at the next call. Files that cannot be read lead to empty or zero values, not to
 * errors.
 */
#include "netlib/DnsDiscovery.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/DnsResolver.h"
#include "platform/IntParse.h"
#include "platform/NetInterfaces.h"
#include "platform/Locks.h"

namespace netlib {

namespace {

platform::TMutex& FilesLock() {
    static platform::TMutex m;
    return m;
}
// Returns a reference to shared state, so hold FilesLock() while reading or assigning through it;
// the same goes for StubPath().
std::string& ResolvConfPath() {
    static std::string p = "/etc/resolv.conf";
    return p;
}
std::string& StubPath() {
    static std::string p = "/run/systemd/resolve/resolv.conf";
    return p;
}

std::vector<std::string> DiscoverServers() {
    std::string conf, stub;
    {
        std::lock_guard<platform::TMutex> lock(FilesLock());
        conf = ResolvConfPath();
        stub = StubPath();
    }
    return platform::ReadResolvConfNameServers(conf, stub);
}

// A missing file or one that does not start with a number counts as 0, the same as a flag that is
// off.
uint32_t ReadFlagFile(const std::string& path) {
    std::ifstream in(path);
    uint32_t v = 0;
    in >> v;
    return in ? v : 0;
}

// The resolver's "domain" line, else the first word of its "search" line.
std::string ResolverDomain() {
    std::string conf;
    {
        std::lock_guard<platform::TMutex> lock(FilesLock());
        conf = ResolvConfPath();
    }
    std::ifstream in(conf);
    std::string line, search;
    // A "domain" line ends the search at once, even after a "search" line; the first "search" word
    // is only returned once the whole file has been read.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key == "domain" && !value.empty()) return value;
        if (key == "search" && search.empty()) search = value;
    }
    return search;
}

}  // namespace

void SetDnsDiscoveryFiles(const std::string& resolvConf, const std::string& stubResolvConf) {
    std::lock_guard<platform::TMutex> lock(FilesLock());
    // Both paths change under one lock, so DiscoverServers never pairs a new path with an old one.
    ResolvConfPath() = resolvConf.empty() ? "/etc/resolv.conf" : resolvConf;
    StubPath() = stubResolvConf.empty() ? "/run/systemd/resolve/resolv.conf" : stubResolvConf;
}

bool LoadIpHlp() { return true; }

uint32_t IpHlpNetworkParams(TNetworkParams& params) {
    params = TNetworkParams{};
    std::string host = platform::HostName();
    // "pc.example.org" splits into "pc" and "example.org". Without a dot, substr with npos keeps
    // the whole name and the domain comes from the resolver file.
    size_t dot = host.find('.');
    params.HostName = host.substr(0, dot);
    params.DomainName = dot != std::string::npos ? host.substr(dot + 1) : ResolverDomain();
    for (const auto& s : DiscoverServers()) {
        // DnsServers has ten slots; further servers are dropped.
        if (params.DnsServerCount >= 10) break;
        params.DnsServers[params.DnsServerCount++] = s;
    }
    params.RoutingEnabled = ReadFlagFile("/proc/sys/net/ipv4/ip_forward") != 0;
    params.ProxyEnabled = ReadFlagFile("/proc/sys/net/ipv4/conf/all/proxy_arp") != 0;
    return 0;
}

std::string GetDnsIp() {
    std::string text;
    // Servers are joined without a trailing line break, so no server gives an empty text.
    for (const auto& s : DiscoverServers()) AppendLine(text, s);
    return text;
}

void GetDnsIp(std::vector<std::string>& list) { list = DiscoverServers(); }

bool IsDottedQuad(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) return false;
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(text.substr(start));  // the fourth part is the whole rest
    for (size_t i = 0; i < 4; ++i) {
        const std::string& p = parts[i];
        // In "1.2.3.4.55" the fourth part is "4.55", which is too long and fails here.
        if (p.empty() || p.size() > 3) return false;
        const auto v = platform::ParseIntStrict<int>(p, i == 0 ? 1 : 0, 254);
        if (!v) return false;
    }
    return true;
}

void AppendLine(std::string& text, const std::string& line) {
    if (!text.empty()) text += "\r\n";
    text += line;
}

}  // namespace netlib

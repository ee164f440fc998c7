#pragma once
// A real DNS server (dnsmasq) that answers only from
// the records given: everything under the domain "test" that it does not
// know gets NXDOMAIN, other names are refused.
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "TempFolder.h"

namespace testsupport {

class DnsServer {
public:
    // Lines of dnsmasq configuration, best made with the helpers below.
    // sharedPort: listen on that port of a loopback address 127.a.b.c of its
    // own (so that several servers share one port, as the relay expects of
    // DNS servers; below 1024 that needs root); 0: on a free port of 127.0.0.1.
    explicit DnsServer(const std::vector<std::string>& records, int sharedPort = 0);
    static std::string Mx(const std::string& domain, const std::string& host, int preference);
    static std::string A(const std::string& host, const std::string& address);

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    const std::string& Host() const { return host_; }
    int Port() const { return port_; }

private:
    TempFolder folder_;
    ServerProcess process_;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    bool ok_ = false;
    std::string error_;
};

}  // namespace testsupport

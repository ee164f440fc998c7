#include "DnsServer.h"

#include "SmtpSink.h"

namespace testsupport {

std::string DnsServer::Mx(const std::string& domain, const std::string& host, int preference) {
    return "mx-host=" + domain + "," + host + "," + std::to_string(preference);
}

std::string DnsServer::A(const std::string& host, const std::string& address) {
    return "host-record=" + host + "," + address;
}

DnsServer::DnsServer(const std::vector<std::string>& records, bool standardPort) {
    std::string dnsmasq = FindProgram("dnsmasq");
    if (dnsmasq.empty()) {
        error_ = "dnsmasq is not installed (package dnsmasq-base)";
        return;
    }
    if (standardPort) {
        host_ = FreeLoopbackAddressForPort(53);
        port_ = 53;
        if (host_.empty()) {
            error_ = "cannot bind port 53 on a loopback address (needs root)";
            return;
        }
    } else {
        port_ = FreeLoopbackPort();
    }
    std::string conf = "port=" + std::to_string(port_) +
                       "\nlisten-address=" + host_ + "\nbind-interfaces\nno-resolv\nno-hosts\nno-poll\n"
                       "keep-in-foreground\nuser=root\nlocal=/test/\npid-file=" + (folder_ / "dnsmasq.pid") + "\n";
    for (const auto& r : records) conf += r + "\n";
    WriteWholeFile(folder_ / "dnsmasq.conf", conf);
    process_.Start({dnsmasq, "-C", folder_ / "dnsmasq.conf"}, folder_ / "dnsmasq.log");
    ok_ = WaitForTcpPort(host_, port_, 10000);
    if (!ok_) error_ = "dnsmasq did not start: " + ReadWholeFile(folder_ / "dnsmasq.log");
}

}  // namespace testsupport

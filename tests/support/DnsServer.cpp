/*
 * Turns record lines into a dnsmasq configuration and runs dnsmasq on it. With a shared port the
 * server gets its own loopback address, otherwise a free port is sought on the default one. A
 * failed start is not thrown here but leaves Ok() false and the reason in Error(), so check Ok()
 * before using Host() and Port().
 */
#include "DnsServer.h"

#include "SmtpSink.h"

namespace testsupport {

std::string DnsServer::Mx(const std::string& domain, const std::string& host, int preference) {
    return "mx-host=" + domain + "," + host + "," + std::to_string(preference);
}

std::string DnsServer::A(const std::string& host, const std::string& address) {
    return "host-record=" + host + "," + address;
}

DnsServer::DnsServer(const std::vector<std::string>& records, int sharedPort) {
    std::string dnsmasq = FindProgram("dnsmasq");
    if (dnsmasq.empty()) {
        error_ = "dnsmasq is not installed (package dnsmasq-base)";
        return;
    }
    // Captures by reference, so host_ is read at the call: the shared-port branch has to set it
    // first. Each call rewrites the configuration for its port.
    auto start = [&](int port) {
        std::string conf = "port=" + std::to_string(port) + "\nlisten-address=" + host_ +
                           "\nbind-interfaces\nno-resolv\nno-hosts\nno-poll\n"
                           "keep-in-foreground\nuser=root\nlocal=/test/\npid-file=" + (folder_ / "dnsmasq.pid") + "\n";
        for (const auto& r : records) conf += r + "\n";
        WriteWholeFile(folder_ / "dnsmasq.conf", conf);
        process_.Start({dnsmasq, "-C", folder_ / "dnsmasq.conf"}, folder_ / "dnsmasq.log");
    };
    if (sharedPort) {
        host_ = FreeLoopbackAddressForPort(sharedPort);
        port_ = sharedPort;
        if (host_.empty()) {
            error_ = "cannot bind port " + std::to_string(sharedPort) + " on a loopback address";
            return;
        }
        start(port_);
        ok_ = WaitForTcpPort(host_, port_, 120000);
    } else {
        port_ = StartOnFreePort(process_, host_, start);
        ok_ = port_ != 0;
    }
    if (!ok_) error_ = "dnsmasq did not start: " + ReadWholeFile(folder_ / "dnsmasq.log");
}

}  // namespace testsupport

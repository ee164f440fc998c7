#pragma once
// The direct relay's ports while the object lives: ports that a user without
// privileges may open, in place of 25 and 53. Every exchanger listens on the
// SMTP port and every DNS server on the DNS port, each on a loopback address
// of its own (127.a.b.c), as the relay expects of the servers it finds.
#include <memory>

#include "DnsServer.h"
#include "ServerProcess.h"
#include "SmtpSink.h"
#include "netlib/BWKSMTPRelay.h"

namespace testsupport {

class RelayPorts {
public:
    RelayPorts() : smtp_(FreeLoopbackPort()), dns_(FreeLoopbackPort()) { netlib::SetRelayPorts(smtp_, dns_); }
    ~RelayPorts() { netlib::SetRelayPorts(0, 0); }
    RelayPorts(const RelayPorts&) = delete;
    RelayPorts& operator=(const RelayPorts&) = delete;

    int Smtp() const { return smtp_; }
    int Dns() const { return dns_; }

    // An exchanger: an SMTP sink on the SMTP port of an address of its own.
    std::unique_ptr<SmtpSink> Exchanger(bool refuseRecipients = false) const {
        SmtpSinkOptions o;
        o.host = FreeLoopbackAddressForPort(smtp_);
        o.port = smtp_;
        o.refuseRecipients = refuseRecipients;
        return std::make_unique<SmtpSink>(o);
    }

private:
    int smtp_;
    int dns_;
};

}  // namespace testsupport

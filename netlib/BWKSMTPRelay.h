#pragma once
// Direct delivery of a mail message without an outgoing server of the user's:
// the mail exchangers of each recipient domain are looked up through DNS and
// the message is handed by SMTP (port 25) to the first exchanger that takes it.
// The ports are the relay's defaults (SetRelayPorts): tests put their servers
// on ports that a user without privileges may open.
//
// One relay belongs to the thread that made it. Calling order: construct, set
// Timeout (and the SOCKS proxy through SetIOHandler), Prepare, any number of
// Send, destroy.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/SmtpClient.h"
#include "platform/SmtpMessage.h"
#include "platform/Socks.h"

namespace netlib {

class EBWKSMTPRelayException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// No DNS server is known (Prepare).
class ENoDnsIp : public EBWKSMTPRelayException {
public:
    ENoDnsIp();
};
// No recipient, or no DNS server answered for a recipient domain (Send).
class ECannotResolveDNS : public EBWKSMTPRelayException {
public:
    ECannotResolveDNS();
};
// No exchanger of a recipient domain took the message (Send). The cause is
// why the last one tried did not (the connection's or the server's error),
// kept apart from our own text; null when none could be tried.
class ECannotSendMessage : public EBWKSMTPRelayException {
public:
    explicit ECannotSendMessage(std::exception_ptr cause = nullptr);
    std::exception_ptr Cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};

// The SMTP port of the exchangers and the DNS port of the servers that relays
// made from now on use; 0 puts the standard one (25, 53) back.
void SetRelayPorts(int smtpPort, int dnsPort);

class TBWKSMTPRelay {
public:
    TBWKSMTPRelay();
    TBWKSMTPRelay(const TBWKSMTPRelay&) = delete;
    TBWKSMTPRelay& operator=(const TBWKSMTPRelay&) = delete;

    // Each DNS query's wait and each SMTP read's time-out, in milliseconds.
    int Timeout = 5000;
    bool UseAutoDetectedDnsIp = true;
    bool UseUserDefinedDnsIp = false;
    // The bound of each connect to an exchanger, in milliseconds.
    int ConnectTimeout = 30000;

    const std::vector<std::string>& UserDefinedDnsIp() const { return userDefinedDnsIp_; }
    void SetUserDefinedDnsIp(const std::vector<std::string>& lines) { userDefinedDnsIp_ = lines; }
    bool Prepared() const { return prepared_; }
    // The SOCKS proxy that the SMTP connections go through (none by default).
    const platform::TSocksInfo& GetIOHandler() const { return smtp_.Socks; }
    void SetIOHandler(const platform::TSocksInfo& socks) { smtp_.Socks = socks; }
    // Lets a check's stop reach the relay's connection (see the connection layer).
    void SetShutdownGroup(int group) { smtp_.SetShutdownGroup(group); }

    // Builds the list of DNS servers to ask; raises ENoDnsIp when it stays empty.
    void Prepare();
    // Delivers the message to every recipient (To, Cc, Bcc), one delivery per
    // recipient domain. Raises ECannotResolveDNS or ECannotSendMessage; the
    // domains that could be served are served first.
    void Send(const platform::TSmtpMessage& message);
    // One delivery attempt of the message to all its recipients through one
    // host; true when it was sent, else LastFailure() says why. Never raises.
    bool Send(const platform::TSmtpMessage& message, const std::string& host);
    // Why the last exchanger that failed did not take the message (of the
    // last recipient domain, for the Send above); null when none failed.
    std::exception_ptr LastFailure() const { return lastFailure_; }
    // Looks up the exchangers of the domain of an address (the text after its
    // first at sign, or the whole text) into HostList(); true when a DNS
    // server answered.
    bool GetMailServers(const std::string& address);
    const std::vector<std::string>& HostList() const { return hostList_; }
    const std::vector<std::string>& PreparedDnsIp() const { return preparedList_; }
    // This machine's DNS servers, discovered on first need.
    const std::vector<std::string>& GetAutoDetectedDnsIp();

    // Sends one plain message through a relay of its own. The host argument
    // is not used. Lets the relay's exceptions through.
    static void QuickSend(const std::string& host, const std::string& subject, const std::string& to,
                          const std::string& from, const std::string& body);

private:
    struct THost {
        std::string name;
        std::vector<std::string> addresses;  // from DNS; empty: resolve the name on connect
    };
    bool SendToHost(const platform::TSmtpMessage& message, const THost& host,
                    const std::vector<std::string>& recipients);
    std::vector<std::string> LookUpAddresses(const std::string& name);

    std::vector<std::string> userDefinedDnsIp_;
    std::vector<std::string> autoDetected_;
    std::vector<std::string> preparedList_;
    platform::TSmtpClient smtp_;
    std::vector<std::string> hostList_;
    std::vector<THost> hosts_;  // hostList_ with what DNS said of each
    std::exception_ptr lastFailure_;
    int dnsPort_;
    bool prepared_ = false;
};

}  // namespace netlib

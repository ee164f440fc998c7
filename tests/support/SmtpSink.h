#pragma once
// A real SMTP server (aiosmtpd) on a loopback address that stores every
// message it accepts in a folder. It can refuse every recipient, or demand
// AUTH LOGIN with given credentials.
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "TempFolder.h"

namespace testsupport {

struct SmtpSinkOptions {
    std::string host = "127.0.0.1";
    int port = 0;                // 0: a free port (another one when it is taken first)
    bool refuseRecipients = false;
    std::string authUser;        // not empty: AUTH required with these
    std::string authPassword;
};

struct ReceivedMail {
    std::string envelope;  // "MAIL FROM:<..>\nRCPT TO:<..>\n..."
    std::string data;      // the message as received (dot-stuffing undone)
};

class SmtpSink {
public:
    explicit SmtpSink(const SmtpSinkOptions& options = {});
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    // The messages stored so far, in order of arrival.
    std::vector<ReceivedMail> Messages() const;

private:
    TempFolder folder_;
    ServerProcess process_;
    std::string host_;
    int port_ = 0;
    bool ok_ = false;
    std::string error_;
};

// A loopback address 127.a.b.c (never 127.0.0.1) on which nothing listens on
// the port, so that tests can bind well-known ports such as 25 without
// meeting each other. Empty when binding there is not allowed.
std::string FreeLoopbackAddressForPort(int port);

// A UDP socket bound to host:port (-1 on failure), and closing it.
int BindUdp(const std::string& host, int port);
void CloseFd(int fd);

}  // namespace testsupport

#pragma once
// A real SOCKS 4/5 proxy (dante's danted) on a free 127.0.0.1 port, allowing
// connections from and to loopback without authentication.
#include <string>

#include "ServerProcess.h"
#include "TempFolder.h"

namespace testsupport {

class SocksProxy {
public:
    SocksProxy();
    ~SocksProxy() = default;
    // False when danted is not installed or did not come up; Error() says why.
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }

private:
    TempFolder folder_;
    ServerProcess process_;
    int port_ = 0;
    bool ok_ = false;
    std::string error_;
};

}  // namespace testsupport

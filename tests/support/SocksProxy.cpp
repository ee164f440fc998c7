/*
 * Writes a danted configuration into a temporary folder and runs the daemon on it, leaving the
 * result in Ok(), Port() and Error(). The folder is declared before the process, so destruction
 * stops the daemon before its files are removed.
 */
#include "SocksProxy.h"

namespace testsupport {

SocksProxy::SocksProxy() {
    std::string danted = FindProgram("danted");
    if (danted.empty()) {
        error_ = "danted is not installed (package dante-server)";
        return;
    }
    std::string conf = folder_ / "danted.conf";
    // The port stands inside the configuration, so each attempt rewrites the file before starting
    // danted; 0 means that no attempt came up.
    port_ = StartOnFreePort(process_, "127.0.0.1", [&](int port) {
        WriteWholeFile(conf,
                       "logoutput: " + (folder_ / "danted.log") + "\n"
                       "internal: 127.0.0.1 port = " + std::to_string(port) + "\n"
                       "external: 127.0.0.1\n"
                       "clientmethod: none\n"
                       "socksmethod: none\n"
                       "user.privileged: root\n"
                       "user.unprivileged: nobody\n"
                       "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                       "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }\n");
        process_.Start({danted, "-f", conf, "-p", folder_ / "danted.pid", "-N", "1"}, folder_ / "danted.out");
    });
    ok_ = port_ != 0;
    if (!ok_) error_ = "danted did not start: " + ReadWholeFile(folder_ / "danted.out") + ReadWholeFile(folder_ / "danted.log");
}

}  // namespace testsupport

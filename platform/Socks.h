#pragma once
// The SOCKS proxy that a connection goes through: version 4 (the target
// resolved here, IPv4 only), 4A (the proxy resolves the host name) and 5
// (RFC 1928, with user name and password by RFC 1929 when a user is given).
#include <string>

namespace platform {

enum class TSocksVersion { None, Socks4, Socks4A, Socks5 };

struct TSocksInfo {
    TSocksVersion Version = TSocksVersion::None;
    std::string Host;
    int Port = 1080;
    // Version 4/4A: the user id sent with the request. Version 5: user name
    // and password offered when the user name is not empty.
    std::string Username;
    std::string Password;
};

class TConnection;

// Asks the proxy that conn is connected to for a connection to host:port.
// Raises ESocksError (refused, failed, not SOCKS) or the connection's errors.
// Credentials never appear in an error text.
void SocksHandshake(TConnection& conn, const TSocksInfo& info, const std::string& host, int port);

}  // namespace platform

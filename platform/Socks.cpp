/*
 * Asks a SOCKS proxy, over a connection already open to it, to connect on to the target host and
 * port. SocksHandshake checks the port and picks the dialogue for the version; each dialogue
 * writes its request in binary form and reads the answer by exact byte counts. On success the
 * whole answer has been consumed, so the next byte on the connection belongs to the target. A
 * refusal or a malformed answer raises ESocksError, after which the dialogue cannot be resumed.
 */
#include "platform/Socks.h"

#include <arpa/inet.h>
#include <cstdint>

#include "platform/Connection.h"

namespace platform {

namespace {

// High byte first, as the protocol wants: 1080 is 4 * 256 + 56 and goes out as the bytes 4 and 56.
void PutPort(std::string& out, int port) {
    out += static_cast<char>((port >> 8) & 0xFF);
    out += static_cast<char>(port & 0xFF);
}

// char may be signed; without the cast a reply byte of 0xFF could read as -1 and miss the
// comparisons with 255.
uint8_t Byte(const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); }

// sendHostName makes the difference between 4A and 4. An IPv4 literal is sent as an address in
// both; a name is resolved here for version 4 and left to the proxy for 4A.
void Socks4(TConnection& conn, const TSocksInfo& info, const std::string& host, int port, bool sendHostName) {
    in_addr ip{};
    bool literal = inet_pton(AF_INET, host.c_str(), &ip) == 1;
    if (!literal && !sendHostName) {
        auto addrs = ResolveIPv4(host, conn.ConnectTimeoutMs);
        if (addrs.empty() || inet_pton(AF_INET, addrs.front().c_str(), &ip) != 1)
            throw ESocksError("SOCKS 4 needs an IPv4 address for '" + host + "'.");
        literal = true;
    }
    // The user id and the host name each end at a zero byte in the request, so a zero inside one
    // would cut it short and shift what follows.
    if (info.Username.find('\0') != std::string::npos || host.find('\0') != std::string::npos)
        throw ESocksError("Invalid SOCKS request.");
    std::string req;
    req += '\x04';
    req += '\x01';
    PutPort(req, port);
    if (literal) {
        // inet_pton leaves the address in network byte order, so its four bytes are copied as they
        // stand.
        req.append(reinterpret_cast<const char*>(&ip), 4);
    } else {
        req += std::string("\0\0\0\x01", 4);  // 0.0.0.1: the proxy resolves the name
    }
    req += info.Username;
    req += '\0';
    if (!literal) {
        req += host;
        req += '\0';
    }
    conn.Write(req);
    // The answer has a fixed length of eight bytes. Only the first two are looked at, but the port
    // and address behind them must be read too, or they would pass for data from the target.
    std::string rep = conn.ReadBytes(8);
    if (Byte(rep, 0) != 0) throw ESocksError("The proxy does not speak SOCKS 4.");
    switch (Byte(rep, 1)) {
    case 90:
        return;
    case 91:
        throw ESocksError("The SOCKS proxy rejected the request or it failed.");
    case 92:
        throw ESocksError("The SOCKS proxy rejected the request: it cannot reach the client's identd.");
    case 93:
        throw ESocksError("The SOCKS proxy rejected the request: identd reported another user id.");
    default:
        throw ESocksError("The SOCKS proxy gave an unknown answer.");
    }
}

std::string Socks5ReplyText(uint8_t code) {
    switch (code) {
    case 1: return "general SOCKS server failure";
    case 2: return "connection not allowed by ruleset";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "TTL expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return "unknown error " + std::to_string(code);
    }
}

void Socks5(TConnection& conn, const TSocksInfo& info, const std::string& host, int port) {
    bool withUser = !info.Username.empty();
    // Version, number of methods, then the methods: 0 is no login, 2 is user name and password.
    // The explicit lengths are needed because the zero byte would otherwise end the string.
    std::string greet = withUser ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
    conn.Write(greet);
    std::string choice = conn.ReadBytes(2);
    if (Byte(choice, 0) != 5) throw ESocksError("The proxy does not speak SOCKS 5.");
    uint8_t method = Byte(choice, 1);
    // The proxy may pick method 0 even when a user name was offered; the login is then skipped.
    // Method 2 without a user name falls through to the error below.
    if (method == 0x02 && withUser) {
        // Each length travels in a single byte, so 256 would be sent as 0.
        if (info.Username.size() > 255 || info.Password.size() > 255)
            throw ESocksError("SOCKS user name or password longer than 255 characters.");
        std::string auth;
        auth += '\x01';
        auth += static_cast<char>(info.Username.size());
        auth += info.Username;
        auth += static_cast<char>(info.Password.size());
        auth += info.Password;
        conn.Write(auth);
        std::string st = conn.ReadBytes(2);
        if (Byte(st, 1) != 0) throw ESocksError("The SOCKS proxy refused the user name or password.");
    } else if (method != 0x00) {
        throw ESocksError(method == 0xFF ? "The SOCKS proxy accepts none of the offered authentication methods."
                                         : "The SOCKS proxy chose an authentication method that was not offered.");
    }

    std::string req("\x05\x01\x00", 3);
    in_addr ip4{};
    in6_addr ip6{};
    // Literals are tried before names, so that an address goes out in binary form. Any other text
    // is sent as a name for the proxy to resolve.
    if (inet_pton(AF_INET, host.c_str(), &ip4) == 1) {
        req += '\x01';
        req.append(reinterpret_cast<const char*>(&ip4), 4);
    } else if (inet_pton(AF_INET6, host.c_str(), &ip6) == 1) {
        req += '\x04';
        req.append(reinterpret_cast<const char*>(&ip6), 16);
    } else {
        if (host.empty() || host.size() > 255) throw ESocksError("Invalid host name for SOCKS 5.");
        req += '\x03';
        // One length byte precedes the name: "mail" is sent as 3, 4 and its four letters.
        req += static_cast<char>(host.size());
        req += host;
    }
    PutPort(req, port);
    conn.Write(req);

    // Only the fixed start is read here, because the length of the rest depends on the address
    // type in its last byte.
    std::string rep = conn.ReadBytes(4);
    if (Byte(rep, 0) != 5) throw ESocksError("The proxy does not speak SOCKS 5.");
    if (Byte(rep, 1) != 0) throw ESocksError("SOCKS proxy: " + Socks5ReplyText(Byte(rep, 1)) + ".");
    size_t addrLen = 0;
    switch (Byte(rep, 3)) {
    case 1: addrLen = 4; break;
    case 4: addrLen = 16; break;
    case 3: addrLen = Byte(conn.ReadBytes(1), 0); break;
    default: throw ESocksError("The SOCKS proxy gave an unknown address type.");
    }
    // The two extra bytes are the port: an IPv4 answer leaves 6 bytes to read, an IPv6 one 18.
    // They are read only to clear them from the connection.
    conn.ReadBytes(addrLen + 2);  // bound address and port: not needed
}

}  // namespace

void SocksHandshake(TConnection& conn, const TSocksInfo& info, const std::string& host, int port) {
    // Checked before the version, so a port outside 1 to 65535 raises even when no proxy is set.
    if (port <= 0 || port > 65535) throw ESocksError("Invalid port for the SOCKS request.");
    switch (info.Version) {
    case TSocksVersion::None: return;
    case TSocksVersion::Socks4: Socks4(conn, info, host, port, false); return;
    case TSocksVersion::Socks4A: Socks4(conn, info, host, port, true); return;
    case TSocksVersion::Socks5: Socks5(conn, info, host, port); return;
    }
}

}  // namespace platform

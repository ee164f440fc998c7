/*
 * Reads name server addresses out of resolver configuration files, and puts one DNS question to
 * one given server. DnsQuery checks its arguments, sets up a resolver state, builds the packet,
 * sends it and sorts the records of the reply into a TDnsReply. A step that fails returns at once
 * with Error filled in, and the resolver state is closed on each path that follows its setup.
 */
#include "platform/DnsResolver.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/AsciiText.h"

namespace platform {

namespace {

std::vector<std::string> NameServersOf(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        // A line with fewer than two words leaves value empty and is skipped; words after the
        // address are ignored.
        words >> key >> value;
        if (key == "nameserver" && !value.empty()) out.push_back(value);
    }
    return out;
}

bool IsStub(const std::string& addr) { return addr == "127.0.0.53" || addr == "127.0.0.54"; }

}  // namespace

std::vector<std::string> ReadResolvConfNameServers(const std::string& path, const std::string& stubFile) {
    std::vector<std::string> servers = NameServersOf(path);
    // all_of also holds for an empty list, hence the separate test. A single address that is not a
    // stub keeps the list as it was read.
    if (!servers.empty() && std::all_of(servers.begin(), servers.end(), IsStub) && !stubFile.empty()) {
        std::vector<std::string> behind = NameServersOf(stubFile);
        // Stub addresses are dropped here too; if nothing remains, the first list is returned,
        // stubs included.
        behind.erase(std::remove_if(behind.begin(), behind.end(), IsStub), behind.end());
        if (!behind.empty()) return behind;
    }
    return servers;
}

TDnsReply DnsQuery(const std::string& server, int port, const std::string& name, TDnsType type, int timeoutMs) {
    TDnsReply reply;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // The port is checked before addr is used, because the cast above wraps: 65616 would become
    // port 80.
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, server.c_str(), &addr.sin_addr) != 1) {
        reply.Error = "Not an IPv4 DNS server: " + server;
        return reply;
    }
    if (name.empty() || name.size() > 253) {
        reply.Error = "Invalid domain name.";
        return reply;
    }

    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0) {
        reply.Error = "Cannot set up the resolver.";
        return reply;
    }
    // Replaces the servers res_ninit took from the system's configuration, so that the query goes
    // to the given one.
    state.nscount = 1;
    state.nsaddr_list[0] = addr;
    // Rounded up to whole seconds: 1500 gives 2, and 0 is raised to 1.
    state.retrans = std::max(1, (timeoutMs + 999) / 1000);
    state.retry = 1;
    state.options &= ~(RES_DNSRCH | RES_DEFNAMES);

    unsigned char query[NS_PACKETSZ];
    int qlen = res_nmkquery(&state, ns_o_query, name.c_str(), ns_c_in, static_cast<int>(type), nullptr, 0, nullptr,
                            query, sizeof query);
    if (qlen < 0) {
        res_nclose(&state);
        reply.Error = "Cannot build the query.";
        return reply;
    }
    // res_nsend (unlike res_nquery) hands back error and empty replies too,
    // which the callers tell apart from no reply at all.
    std::vector<unsigned char> answer(65536);
    int alen = res_nsend(&state, query, qlen, answer.data(), static_cast<int>(answer.size()));
    res_nclose(&state);
    if (alen < 0) {
        reply.Error = "No reply from the DNS server " + server + ".";
        return reply;
    }

    ns_msg msg;
    if (ns_initparse(answer.data(), alen, &msg) != 0) {
        reply.Error = "Malformed reply from the DNS server " + server + ".";
        return reply;
    }
    reply.Answered = true;
    // An error code still counts as answered, so callers must look at ResponseCode as well.
    reply.ResponseCode = ns_msg_getflag(msg, ns_f_rcode);
    for (ns_sect sect : {ns_s_an, ns_s_ns, ns_s_ar}) {
        int count = ns_msg_count(msg, sect);
        for (int i = 0; i < count; ++i) {
            ns_rr rr;
            if (ns_parserr(&msg, sect, i, &rr) != 0) {
                // Records gathered before the malformed one stay in the reply, so Answered has to
                // be tested before they are used.
                reply.Answered = false;
                reply.Error = "Malformed record in the reply of " + server + ".";
                return reply;
            }
            ++reply.RecordCount;
            const unsigned char* rd = ns_rr_rdata(rr);
            int rdlen = ns_rr_rdlen(rr);
            // inet_ntop reads four bytes from rd, so a record of another length is passed over.
            if (ns_rr_type(rr) == ns_t_a && ns_rr_class(rr) == ns_c_in && rdlen == 4) {
                char buf[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, rd, buf, sizeof buf);
                if (sect == ns_s_an) reply.A.push_back(buf);
                if (sect == ns_s_ar) reply.Additional.emplace_back(LowerCase(ns_rr_name(rr)), buf);
            } else if (ns_rr_type(rr) == ns_t_mx && sect == ns_s_an && rdlen >= 3) {
                TMxRecord mx;
                mx.Preference = ns_get16(rd);
                char host[NS_MAXDNAME] = {};
                // The data is a two-byte preference and then a host name, which may be compressed
                // by pointing back into the message; that is why the whole message is passed. A
                // name that cannot be expanded drops this record only, though RecordCount already
                // includes it.
                if (ns_name_uncompress(ns_msg_base(msg), ns_msg_end(msg), rd + 2, host, sizeof host) < 0) continue;
                mx.Exchange = host;
                reply.Mx.push_back(std::move(mx));
            }
        }
    }
    return reply;
}

}  // namespace platform

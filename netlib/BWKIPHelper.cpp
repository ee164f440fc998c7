/*
 * Reads the network state of a Linux machine, largely from text files under /proc/net and
 * /sys/class/net, and turns it into numeric rows and printable reports. ReadLines fetches a file
 * below a configurable root, Words cuts its lines into columns, and the parsers fill rows or
 * counters. The IpHlp queries return these with 0 or an error code, and the Get_ reports format
 * them, or an error text, into a list of strings. Addresses and socket ports stay in network byte
 * order until they are printed. Get_RecentDestIPs depends on an earlier Get_TCPTable, which
 * collects its list.
 */
#include "netlib/BWKIPHelper.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/AsciiText.h"
#include "platform/Format.h"
#include "platform/IntParse.h"
#include "platform/NetInterfaces.h"
#include "platform/Locks.h"

namespace netlib {

using platform::Format;
using platform::ParseIntLenient;

// Indexed by the node type itself, 0 to 8; types without a name hold an empty string.
const char* const NETBIOSTypes[9] = {"UNKNOWN", "BROADCAST", "PEER_TO_PEER", "", "MIXED", "", "", "", "HYBRID"};
// This table and the TCP state, algorithm and route type tables below start at code 1, so a lookup
// subtracts one: entry type 4 is ARPEntryType[3], "Static".
const char* const ARPEntryType[4] = {"Other", "Invalid", "Dynamic", "Static"};
const char* const TCPConnState[12] = {"closed",    "listening", "syn_sent",   "syn_rcvd", "established", "fin_wait1",
                                      "fin_wait2", "close_wait", "closing",   "last_ack", "time_wait",   "delete_tcb"};
const char* const TCPToAlgo[4] = {"Other", "Const.Timeout", "MIL-STD-1778", "Van Jacobson"};
const char* const IPForwTypes[4] = {"other", "invalid", "local", "remote"};
const char* const IPForwProtos[18] = {"OTHER", "LOCAL", "NETMGMT", "ICMP", "EGP",  "GGP",   "HELO",      "RIP",    "IS_IS",
                                      "ES_IS", "CISCO", "BBN",     "OSPF", "BGP",  "BOOTP", "AUTO_STAT", "STATIC", "NOT_DOD"};
const char* const IcmpErr[22] = {
    "IP_BUFFER_TOO_SMALL",   "IP_DEST_NET_UNREACHABLE", "IP_DEST_HOST_UNREACHABLE", "IP_PROTOCOL_UNREACHABLE",
    "IP_DEST_PORT_UNREACHABLE", "IP_NO_RESOURCES",     "IP_BAD_OPTION",            "IP_HARDWARE_ERROR",
    "IP_PACKET_TOO_BIG",     "IP_REQUEST_TIMED_OUT",    "IP_BAD_REQUEST",           "IP_BAD_ROUTE",
    "IP_TTL_EXPIRED_TRANSIT", "IP_TTL_EXPIRED_REASSEM", "IP_PARAMETER_PROBLEM",     "IP_SOURCE_QUENCH",
    "IP_OPTION_TOO_BIG",     "IP_BAD_DESTINATION",      "IP_ADDRESS_DELETED",       "IP_SPEC_MTU_CHANGE",
    "IP_MTU_CHANGE",         "IP_UNLOAD"};
const TWellKnownPort WellKnownPorts[27] = {
    {7, "ECHO"},    {9, "DISCRD"},  {13, "DAYTIM"}, {17, "QOTD"},   {19, "CHARGEN"}, {20, "FTP "},  {21, "FTPC"},
    {23, "TELNET"}, {25, "SMTP"},   {37, "TIME"},   {53, "DNS "},   {67, "BOOTPS"},  {68, "BOOTPC"}, {69, "TFTP"},
    {70, "GOPHER"}, {79, "FING"},   {80, "HTTP"},   {88, "KERB"},   {109, "POP2"},   {110, "POP3"}, {119, "NNTP"},
    {123, "NTP "},  {135, "LOCSVC"}, {137, "NBNAME"}, {138, "NBDGRAM"}, {139, "NBSESS"}, {161, "SNMP"}};

namespace {

// Failure codes of the queries, where 0 means success. SysErrorMessage turns them into the text a
// report shows.
constexpr uint32_t kNotSupported = 50;
constexpr uint32_t kFileNotFound = 2;

// A function-local static is built on first use, so the lock is ready even when another static's
// constructor calls in here during startup.
platform::TMutex& RootLock() {
    static platform::TMutex m;
    return m;
}
// The caller must hold RootLock while using this reference.
std::string& RootRef() {
    static std::string r;
    return r;
}
// Returns a copy made under the lock, so the caller can build paths from it after the lock is
// released.
std::string Root() {
    std::lock_guard<platform::TMutex> lock(RootLock());
    return RootRef();
}

// Filled by Get_TCPTable and handed out by Get_RecentDestIPs. No lock guards it, so these two must
// not run at the same time on different threads.
std::vector<std::string>& RecentDestinations() {
    static std::vector<std::string> list;
    return list;
}

// Appends to the list without clearing it. False means the file could not be opened; an empty file
// gives true and adds no lines.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(Root() + path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return true;
}

// A missing file, an empty one and one that opens but cannot be read all give "". The last happens
// in sysfs, for instance with the speed of an interface that has none.
std::string ReadFirstLine(const std::string& path) {
    std::vector<std::string> lines;
    if (!ReadLines(path, lines) || lines.empty()) return "";
    return lines.front();
}

// Splits at runs of white space and yields no empty words, so the padding the kernel uses to align
// columns does not shift the column numbers used by the parsers.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// /proc/net/snmp: pairs of lines "Proto: names..." and "Proto: values...".
std::map<std::string, std::map<std::string, int64_t>> ReadSnmp(bool& ok) {
    std::map<std::string, std::map<std::string, int64_t>> out;
    std::vector<std::string> lines;
    ok = ReadLines("/proc/net/snmp", lines);
    // Takes two lines at a time, and stops when a last line has no partner.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        auto names = Words(lines[i]);
        auto values = Words(lines[i + 1]);
        if (names.empty() || values.size() != names.size() || names[0] != values[0]) {
            // With the step of 2 this moves on by one line. At i = 0 the unsigned value wraps to
            // its maximum and the step brings it to 1, which is well defined for size_t.
            --i;  // out of step: resynchronise on the next line
            continue;
        }
        // Drops the colon, so "Tcp:" is stored under "Tcp", the name ReadSnmpGroup is asked for.
        std::string proto = names[0].substr(0, names[0].size() - 1);
        for (size_t k = 1; k < names.size(); ++k) out[proto][names[k]] = ParseIntLenient<int64_t>(values[k], 0);
    }
    return out;
}

// Keeps the low 32 bits, as a 32-bit counter that wraps would: 4294967301 becomes 5, and -1
// becomes 4294967295.
uint32_t U32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

using TSnmpGroup = std::map<std::string, int64_t>;

// The counters of one protocol in /proc/net/snmp; false when the file or
// the protocol's lines are missing.
bool ReadSnmpGroup(const std::string& proto, TSnmpGroup& group) {
    bool ok = false;
    auto snmp = ReadSnmp(ok);
    auto it = snmp.find(proto);
    if (!ok || it == snmp.end()) return false;
    group = std::move(it->second);
    return true;
}

// A statistics field and the name of the kernel's counter it takes.
template <class TStats>
struct TCounterField {
    const char* name;
    // A pointer to member names the target without an object, so one table of fields can be
    // written down before the statistics it fills exist.
    uint32_t TStats::*field;
};

// Fills the fields from their counters (each name read after the prefix); a
// counter the kernel does not give is 0.
template <class TStats>
void TakeCounters(const TSnmpGroup& group, TStats& stats, std::initializer_list<TCounterField<TStats>> fields,
                  const std::string& prefix = "") {
    for (const auto& f : fields) {
        // The prefix selects one direction where the kernel has two: "In" with "Msgs" looks up
        // "InMsgs".
        auto it = group.find(prefix + f.name);
        stats.*f.field = it == group.end() ? 0 : U32(it->second);
    }
}

// Statistics from one protocol's counters; false when they cannot be read.
template <class TStats>
bool ReadCounters(const std::string& proto, TStats& stats, std::initializer_list<TCounterField<TStats>> fields) {
    // Reset before reading, so a failure leaves no old values behind and members outside the field
    // list start from their defaults.
    stats = TStats{};
    TSnmpGroup group;
    if (!ReadSnmpGroup(proto, group)) return false;
    TakeCounters(group, stats, fields);
    return true;
}

struct TSysInterface {
    std::string name;
    uint32_t index = 0;
};

// Lists the interfaces in order of index. When the directory cannot be opened, the error code
// overload gives an empty range instead of throwing, and so an empty list.
std::vector<TSysInterface> SysInterfaces() {
    std::vector<TSysInterface> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Root() + "/sys/class/net", ec)) {
        TSysInterface i;
        i.name = e.path().filename().string();
        // ReadFirstLine puts the root in front itself, so the path is given without it, unlike in
        // the directory iterator above.
        i.index = U32(ParseIntLenient<int64_t>(ReadFirstLine("/sys/class/net/" + i.name + "/ifindex"), 0));
        out.push_back(i);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    return out;
}

// Asks the platform layer when sysfs has no index file for the name, or an empty one.
uint32_t IndexOf(const std::string& ifname) {
    std::string idx = ReadFirstLine("/sys/class/net/" + ifname + "/ifindex");
    return idx.empty() ? platform::InterfaceIndex(ifname) : U32(ParseIntLenient<int64_t>(idx, 0));
}

// Maps the kernel's ARPHRD hardware type to the interface type numbers that AdaptTypeName prints:
// 772 becomes 24, "loopback". A type not listed becomes 1, "other".
uint32_t MibType(int64_t arphrd) {
    switch (arphrd) {
    case 1: return 6;     // ethernet (wired and wireless)
    case 772: return 24;  // loopback
    case 512: return 23;  // PPP
    case 256: return 28;  // SLIP
    case 800: return 9;   // token ring
    case 774: return 15;  // FDDI
    default: return 1;
    }
}

// Reads colon-separated hex bytes and returns how many were stored, at most max. An empty text
// gives 0, which MacAddr2Str prints as zeros.
int ParseMac(const std::string& text, uint8_t* out, int max) {
    int n = 0;
    std::istringstream in(text);
    std::string part;
    while (n < max && std::getline(in, part, ':')) {
        if (part.empty()) break;
        out[n++] = static_cast<uint8_t>(ParseIntLenient<int64_t>(part, 0, 16));
    }
    return n;
}

// /proc/net/dev counters by interface name.
std::map<std::string, std::vector<int64_t>> DevCounters() {
    std::map<std::string, std::vector<int64_t>> out;
    std::vector<std::string> lines;
    ReadLines("/proc/net/dev", lines);
    for (const auto& l : lines) {
        size_t colon = l.find(':');
        // The two heading lines of the file are recognised by their '|', which the interface lines
        // do not have.
        if (colon == std::string::npos || l.find('|') != std::string::npos) continue;
        std::string name = Words(l.substr(0, colon)).empty() ? "" : Words(l.substr(0, colon))[0];
        std::vector<int64_t> v;
        for (const auto& w : Words(l.substr(colon + 1))) v.push_back(ParseIntLenient<int64_t>(w, 0));
        // RowOf reads columns up to index 11 without a check, so a shorter line must not get into
        // the map.
        if (v.size() >= 16) out[name] = v;
    }
    return out;
}

// Combines the sysfs attributes of an interface with its counters from DevCounters. An attribute
// that cannot be read counts as 0 or as an unknown state, and an interface without counters keeps
// the defaults of the row.
TMibIfRow RowOf(const TSysInterface& i, const std::map<std::string, std::vector<int64_t>>& counters) {
    TMibIfRow r;
    std::string base = "/sys/class/net/" + i.name + "/";
    r.Name = i.name;
    r.Descr = i.name;
    r.Index = i.index;
    r.Type = MibType(ParseIntLenient<int64_t>(ReadFirstLine(base + "type"), 0));
    r.Mtu = U32(ParseIntLenient<int64_t>(ReadFirstLine(base + "mtu"), 0));
    int64_t mbit = ParseIntLenient<int64_t>(ReadFirstLine(base + "speed"), 0);
    // The kernel gives megabits per second, and -1 when the speed is unknown, which becomes 0. The
    // cap matters from 4295 Mbit/s on: 10000 would be 10000000000 bits per second and is stored as
    // 4294967295.
    r.Speed = mbit > 0 ? static_cast<uint32_t>(std::min<int64_t>(mbit * 1000000, 0xFFFFFFFFLL)) : 0;
    r.PhysAddrLen = static_cast<uint32_t>(ParseMac(ReadFirstLine(base + "address"), r.PhysAddr, 8));
    int64_t flags = ParseIntLenient<int64_t>(ReadFirstLine(base + "flags"), 0, 16);
    // Bit 0x1 is IFF_UP, the administrative switch; whether the link really works is decided
    // separately from operstate.
    r.AdminStatus = (flags & 0x1) ? 1 : 2;
    std::string oper = ReadFirstLine(base + "operstate");
    if (oper == "up") r.OperStatus = 5;
    else if (oper == "dormant") r.OperStatus = 3;
    else if (oper == "down" || oper == "lowerlayerdown" || oper == "notpresent") r.OperStatus = 2;
    else r.OperStatus = (flags & 0x40) ? 5 : 0;  // "unknown": running counts as operational
    auto it = counters.find(i.name);
    if (it != counters.end()) {
        const auto& v = it->second;
        // Columns 0 to 7 are the receive side (bytes, packets, errors, drops, and multicast at 7);
        // the transmit side starts at 8 in the same order.
        r.InOctets = U32(v[0]);
        // The packet count includes multicast, so it is taken off here and reported on its own:
        // 100 packets with 8 multicast give 92 and 8.
        r.InUcastPkts = U32(v[1] - v[7]);
        r.InNUcastPkts = U32(v[7]);
        r.InDiscards = U32(v[3]);
        r.InErrors = U32(v[2]);
        r.OutOctets = U32(v[8]);
        r.OutUcastPkts = U32(v[9]);
        r.OutDiscards = U32(v[11]);
        r.OutErrors = U32(v[10]);
    }
    return r;
}

// The array is longer than its used part: it grows to 2, 4, 8 and so on, and the unused tail holds
// empty strings. Readers must go by count, not by the size of the array.
void PushGrow(std::vector<std::string>& array, int32_t& count, const std::string& value) {
    if (static_cast<size_t>(count) >= array.size()) array.resize(std::max<size_t>(2, array.size() * 2));
    array[static_cast<size_t>(count++)] = value;
}

struct TRoute {
    std::string iface;
    // The addresses and the mask are in network byte order, as IpAddr2Str expects them.
    uint32_t dest = 0, gateway = 0, mask = 0, metric = 0, flags = 0;
};

std::vector<TRoute> Routes(bool& ok) {
    std::vector<TRoute> out;
    std::vector<std::string> lines;
    ok = ReadLines("/proc/net/route", lines);
    for (size_t i = 1; i < lines.size(); ++i) {
        auto w = Words(lines[i]);
        // The mask, column 7, is the last one needed; a shorter line is skipped.
        if (w.size() < 8) continue;
        TRoute r;
        r.iface = w[0];
        r.dest = U32(ParseIntLenient<int64_t>(w[1], 0, 16));
        r.gateway = U32(ParseIntLenient<int64_t>(w[2], 0, 16));
        r.flags = U32(ParseIntLenient<int64_t>(w[3], 0, 16));
        r.metric = U32(ParseIntLenient<int64_t>(w[6], 0));
        r.mask = U32(ParseIntLenient<int64_t>(w[7], 0, 16));
        out.push_back(r);
    }
    return out;
}

struct TSocketEntry {
    uint32_t localAddr = 0, localPort = 0, remoteAddr = 0, remotePort = 0, state = 0;
};

// "0100007F:0019" -> address as stored (network order) and port in network order.
void ParseEndpoint(const std::string& text, uint32_t& addr, uint32_t& port) {
    size_t colon = text.find(':');
    // The kernel prints the stored 32-bit value as a native number, so parsing it gives back the
    // network-order address with no swap. Without a colon, substr takes the whole text and the
    // port becomes 0.
    addr = U32(ParseIntLenient<int64_t>(text.substr(0, colon), 0, 16));
    uint32_t hostPort =
        colon == std::string::npos ? 0 : U32(ParseIntLenient<int64_t>(text.substr(colon + 1), 0, 16));
    // The port is printed in host order, unlike the address, so it is swapped to match: 0019 is
    // 25, and Port2Wrd turns the stored value back into 25.
    port = htons(static_cast<uint16_t>(hostPort));
}

// Translates the kernel's state numbers into the one-based codes of TCPConnState: 1 becomes 5,
// "established", and 10 becomes 2, "listening". A number outside 1 to 12 becomes 0, which NameOr
// prints as a number.
uint32_t MibTcpState(int64_t linux) {
    static const uint32_t map[] = {0, 5, 3, 4, 6, 7, 11, 1, 8, 10, 2, 9, 4};
    return linux >= 1 && linux <= 12 ? map[linux] : 0;
}

// Serves both the tcp and the udp file, which share their first four columns: slot, local end,
// remote end and state. The title line and lines with fewer columns are skipped.
std::vector<TSocketEntry> SocketTable(const std::string& path, bool& ok) {
    std::vector<TSocketEntry> out;
    std::vector<std::string> lines;
    ok = ReadLines(path, lines);
    for (size_t i = 1; i < lines.size(); ++i) {
        auto w = Words(lines[i]);
        if (w.size() < 4) continue;
        TSocketEntry e;
        ParseEndpoint(w[1], e.localAddr, e.localPort);
        ParseEndpoint(w[2], e.remoteAddr, e.remotePort);
        e.state = MibTcpState(ParseIntLenient<int64_t>(w[3], 0, 16));
        out.push_back(e);
    }
    return out;
}

// Prints the bare number when the code is outside the table, so an unexpected code from the kernel
// stays visible and never reads past the end.
std::string NameOr(const char* const* table, size_t size, int64_t oneBasedIndex) {
    if (oneBasedIndex >= 1 && static_cast<size_t>(oneBasedIndex) <= size) return table[oneBasedIndex - 1];
    return std::to_string(oneBasedIndex);
}

// Makes addresses comparable as numbers. On a little-endian machine the raw value would sort by
// the last part of the address first.
uint32_t NetOrderValue(uint32_t a) { return ntohl(a); }

const char kNoEntries[] = "no entries.";

// The description of a failed query as the report's line.
void AddError(std::vector<std::string>& list, uint32_t code) { list.push_back(SysErrorMessage(code)); }

// False, with the failure described in the report, when the query failed.
bool QuerySucceeded(std::vector<std::string>& list, uint32_t code) {
    if (code != 0) AddError(list, code);
    return code == 0;
}

// Clears the list and queries the rows of a table; false, with the error or
// "no entries." in the list, when there is no row to report.
template <class TRows>
bool QueryRows(std::vector<std::string>& list, uint32_t (*query)(int32_t&, TRows&), TRows& rows) {
    // Clearing comes first so that the error line or "no entries." stands alone in the list.
    list.clear();
    int32_t count = 0;
    if (!QuerySucceeded(list, query(count, rows))) return false;
    if (count == 0) list.push_back(kNoEntries);
    return count != 0;
}

// A line per counter: its label, then its value.
void AddCounterLines(std::vector<std::string>& list, std::initializer_list<std::pair<const char*, uint32_t>> lines) {
    for (const auto& [label, value] : lines) list.push_back(label + std::to_string(value));
}

}  // namespace

// The root is put before the absolute paths as it is, with no separator added: "/tmp/x" leads to
// "/tmp/x/proc/net/tcp". It applies to the files read here, so interface data from the platform
// layer does not follow it through this function.
void SetNetInfoRoot(const std::string& root) {
    std::lock_guard<platform::TMutex> lock(RootLock());
    RootRef() = root;
}

std::string AdaptTypeName(uint32_t type) {
    switch (type) {
    case 1: return "other";
    case 6: return "ethernet";
    case 9: return "tokenring";
    case 15: return "FDDI";
    case 23: return "PPP";
    case 24: return "loopback";
    case 28: return "SLIP";
    default: return std::to_string(type);
    }
}

std::string SysErrorMessage(uint32_t code) {
    // Has to be caught before strerror: 50 is not the Linux error number for an unsupported
    // request, and its text would mislead. kFileNotFound is 2, the same as ENOENT, and can go
    // through.
    if (code == kNotSupported) return "The request is not supported.";
    return std::strerror(static_cast<int>(code));
}

// --- queries ----------------------------------------------------------------

uint32_t IpHlpIfTable(int32_t& count, TIfRows& rows) {
    rows.clear();
    count = 0;
    auto ifs = SysInterfaces();
    // No interface at all counts as a failure, since even an idle Linux system normally has its
    // loopback interface.
    if (ifs.empty()) return kFileNotFound;
    auto counters = DevCounters();
    for (const auto& i : ifs) rows.push_back(RowOf(i, counters));
    count = static_cast<int32_t>(rows.size());
    return 0;
}

uint32_t IpHlpIfEntry(uint32_t index, TMibIfRow& row) {
    row = TMibIfRow{};
    // Set before the search, so a row that is not found still carries the index that was asked
    // for, with the other members at their defaults.
    row.Index = index;
    for (const auto& i : SysInterfaces())
        if (i.index == index) {
            row = RowOf(i, DevCounters());
            return 0;
        }
    return kFileNotFound;
}

// Fills one row for each interface except loopback, joining the platform's address list with the
// sysfs attributes, the routes and the DNS servers. An unreadable route table only leaves the
// gateways out, and the result is 0 even without adapters, so the caller has to look at count.
uint32_t IpHlpAdaptersInfo(int32_t& count, TAdaptorRows& rows) {
    rows.assign(4, TAdaptorInfo{});
    count = 0;
    bool routesOk = false;
    auto routes = Routes(routesOk);
    std::vector<std::string> dns;
    GetDnsIp(dns);
    auto counters = DevCounters();
    for (const auto& ni : platform::ListNetInterfaces()) {
        if (ni.Loopback) continue;
        TAdaptorInfo a;
        // Two empty slots to begin with in each array, the size PushGrow starts from as well; the
        // counts stay at 0 until something is stored.
        for (auto* arr : {&a.Addresses, &a.Masks, &a.Gateways, &a.DhcpServers, &a.PrimaryWinsServers,
                          &a.SecondaryWinsServers, &a.DnsServers})
            arr->assign(2, std::string());
        TMibIfRow row = RowOf({ni.Name, ni.Index ? ni.Index : IndexOf(ni.Name)}, counters);
        a.AdapterName = ni.Name;
        a.Description = ni.Name;
        a.HardwareAddress = MacAddr2Str(row.PhysAddr, static_cast<int>(row.PhysAddrLen));
        a.Index = row.Index;
        a.Type = row.Type;
        if (!ni.IPv4.empty()) {
            a.CurrentAddress = ni.IPv4.front().Address;
            a.CurrentMask = ni.IPv4.front().Netmask;
        }
        // Counts in step with AddressCount, so Masks[i] belongs to Addresses[i]; Get_AdaptersInfo
        // prints them as pairs.
        int32_t masks = 0;
        for (const auto& addr : ni.IPv4) {
            PushGrow(a.Addresses, a.AddressCount, addr.Address);
            PushGrow(a.Masks, masks, addr.Netmask);
        }
        for (const auto& r : routes)
            if (r.iface == ni.Name && r.gateway != 0) {
                std::string g = IpAddr2Str(r.gateway);
                g.erase(0, g.find_first_not_of(' '));
                std::string plain;
                for (char c : g)
                    if (c != ' ') plain += c;
                // An interface often has several routes through one gateway; it is listed once.
                // The search ends at GatewayCount because the slots behind it are empty filler.
                if (std::find(a.Gateways.begin(), a.Gateways.begin() + a.GatewayCount, plain) ==
                    a.Gateways.begin() + a.GatewayCount)
                    PushGrow(a.Gateways, a.GatewayCount, plain);
            }
        // The DNS servers belong to the whole system, so each adapter gets the same list.
        for (const auto& s : dns) PushGrow(a.DnsServers, a.DnsServerCount, s);
        if (!dns.empty()) a.CurrentDnsServer = dns.front();
        if (static_cast<size_t>(count) >= rows.size()) rows.resize(rows.size() * 2);
        rows[static_cast<size_t>(count++)] = std::move(a);
    }
    // Cuts off the spare rows: three adapters leave three rows of the four set up at the start,
    // and QueryRows callers can loop over the whole vector.
    rows.resize(static_cast<size_t>(count));
    return 0;
}

uint32_t IpHlpTCPStatistics(TMibTCPStats& s) {
    using S = TMibTCPStats;
    if (!ReadCounters<S>("Tcp", s,
                         {{"RtoAlgorithm", &S::RtoAlgorithm}, {"RtoMin", &S::RtoMin}, {"RtoMax", &S::RtoMax},
                          {"MaxConn", &S::MaxConn}, {"ActiveOpens", &S::ActiveOpens},
                          {"PassiveOpens", &S::PassiveOpens}, {"AttemptFails", &S::AttemptFails},
                          {"EstabResets", &S::EstabResets}, {"CurrEstab", &S::CurrEstab}, {"InSegs", &S::InSegs},
                          {"OutSegs", &S::OutSegs}, {"RetransSegs", &S::RetransSegs}, {"InErrs", &S::InErrs},
                          {"OutRsts", &S::OutRsts}}))
        return kNotSupported;
    bool tcpOk = false;
    // Counts the rows of the socket table, listening sockets included. If that file cannot be read
    // the count is 0 and the query still succeeds.
    s.NumConns = static_cast<uint32_t>(SocketTable("/proc/net/tcp", tcpOk).size());
    return 0;
}

uint32_t IpHlpIPStatistics(TMibIPStats& s) {
    using S = TMibIPStats;
    if (!ReadCounters<S>("Ip", s,
                         {{"Forwarding", &S::Forwarding}, {"DefaultTTL", &S::DefaultTTL},
                          {"InReceives", &S::InReceives}, {"InHdrErrors", &S::InHdrErrors},
                          {"InAddrErrors", &S::InAddrErrors}, {"ForwDatagrams", &S::ForwDatagrams},
                          {"InUnknownProtos", &S::InUnknownProtos}, {"InDiscards", &S::InDiscards},
                          {"InDelivers", &S::InDelivers}, {"OutRequests", &S::OutRequests},
                          {"OutDiscards", &S::OutDiscards}, {"OutNoRoutes", &S::OutNoRoutes},
                          {"ReasmTimeout", &S::ReasmTimeout}, {"ReasmReqds", &S::ReasmReqds},
                          {"ReasmOKs", &S::ReasmOks}, {"ReasmFails", &S::ReasmFails}, {"FragOKs", &S::FragOks},
                          {"FragFails", &S::FragFails}, {"FragCreates", &S::FragCreates}}))
        return kNotSupported;
    s.NumIf = static_cast<uint32_t>(SysInterfaces().size());
    // Adds up over the interfaces, which relies on ReadCounters having reset the structure first.
    for (const auto& ni : platform::ListNetInterfaces()) s.NumAddr += static_cast<uint32_t>(ni.IPv4.size());
    bool routesOk = false;
    s.NumRoutes = static_cast<uint32_t>(Routes(routesOk).size());
    return 0;
}

uint32_t IpHlpUdpStatistics(TMIBUdpStats& s) {
    using S = TMIBUdpStats;
    if (!ReadCounters<S>("Udp", s,
                         {{"InDatagrams", &S::InDatagrams}, {"NoPorts", &S::NoPorts}, {"InErrors", &S::InErrors},
                          {"OutDatagrams", &S::OutDatagrams}}))
        return kNotSupported;
    bool udpOk = false;
    s.NumAddrs = static_cast<uint32_t>(SocketTable("/proc/net/udp", udpOk).size());
    return 0;
}

// Not provided on this platform: both results are set to -1 and the caller gets the code for an
// unsupported request.
uint32_t Get_RTTAndHopCount(uint32_t, uint32_t, int32_t& rtt, int32_t& hopCount) {
    rtt = -1;
    hopCount = -1;
    return kNotSupported;
}

// --- conversions ------------------------------------------------------------

std::string MacAddr2Str(const uint8_t* bytes, int length) {
    if (length <= 0 || !bytes) return "00-00-00-00-00-00";
    std::string out;
    char buf[4];
    // Prints at most eight bytes, the size of the address buffers used here, whatever length is
    // passed in.
    for (int i = 0; i < std::min(length, 8); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) out += "-";
        out += buf;
    }
    return out;
}

// Pads each part to three places so that report columns line up: the loopback address gives "127.
// 0.  0.  1", always 15 characters. Code that needs the plain form has to remove the blanks.
std::string IpAddr2Str(uint32_t address) {
    const uint32_t host = ntohl(address);  // the first part in the top byte
    std::string out;
    char buf[8];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(buf, sizeof buf, "%3u", (host >> (24 - 8 * i)) & 0xFF);
        if (i) out += ".";
        out += buf;
    }
    return out;
}

uint32_t Str2IpAddr(const std::string& text) {
    uint32_t value = 0;  // in host order: the first part in the top byte
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = text.find('.', start);
        bool last = dot == std::string::npos;
        std::string part = start <= text.size() ? text.substr(start, last ? std::string::npos : dot - start) : "";
        const auto number = part.size() <= 10 ? platform::ParseIntStrict<uint64_t>(part) : std::nullopt;
        if (number && start <= text.size()) {
            value |= (static_cast<uint32_t>(*number) & 0xFF) << (24 - 8 * i);
        } else {
            value = 0;
        }
        // After the last part, start is put past the end of the text, which marks the remaining
        // parts as missing. "1.2.3" therefore fails at its fourth part and gives 0; text after a
        // fourth dot is not looked at.
        start = last ? text.size() + 1 : dot + 1;
    }
    return htonl(value);
}

// Takes a port in network order, as the socket tables hold it, and keeps its low 16 bits.
uint16_t Port2Wrd(uint32_t port) { return ntohs(static_cast<uint16_t>(port & 0xFFFF)); }

std::string Port2Str(uint32_t port) { return std::to_string(Port2Wrd(port)); }

// Expects the port in host order, so table values go through Port2Wrd first: 25 gives "SMTP". A
// port without a name is printed at least four places wide, 5 as "   5".
std::string Port2Svc(uint32_t port) {
    for (const auto& w : WellKnownPorts)
        if (w.Port == port) return w.Name;
    return Format("%4d", {port});
}

std::string ICMPErr2Str(int status) {
    // The codes start at 11001, so 11010 picks entry 9, "IP_REQUEST_TIMED_OUT", and 11022 the last
    // of the 22 names.
    if (status >= 11001 && status <= 11022) return IcmpErr[status - 11001];
    return "UnknownError : " + std::to_string(status);
}

// --- reports ----------------------------------------------------------------

void Get_NetworkParams(std::vector<std::string>* list) {
    if (!list) return;
    list->clear();
    TNetworkParams p;
    if (!QuerySucceeded(*list, IpHlpNetworkParams(p))) return;
    // The table ends at type 8; a higher one is printed as its number.
    std::string node = p.NodeType <= 8 ? NETBIOSTypes[p.NodeType] : std::to_string(p.NodeType);
    list->push_back("HOSTNAME          : " + p.HostName);
    list->push_back("DOMAIN            : " + p.DomainName);
    list->push_back("DHCP SCOPE        : " + p.DhcpScope);
    list->push_back("NETBIOS NODE TYPE : " + node);
    list->push_back("ROUTING ENABLED   : " + std::to_string(p.RoutingEnabled));
    list->push_back("PROXY   ENABLED   : " + std::to_string(p.ProxyEnabled));
    list->push_back("DNS     ENABLED   : " + std::to_string(p.DnsEnabled));
    for (int i = 0; i < p.DnsServerCount; ++i) list->push_back("DNS SERVER ADDR   : " + p.DnsServers[i]);
}

void Get_IfTable(std::vector<std::string>* list) {
    TIfRows rows;
    if (!list || !QueryRows(*list, IpHlpIfTable, rows)) return;
    for (const auto& r : rows)
        list->push_back(Format("%0.8x |%3d |%16s |%8d |%12d |%2d |%2d |%10d |%10d | %-s| %-s",
                               {r.Index, r.Type, MacAddr2Str(r.PhysAddr, static_cast<int>(r.PhysAddrLen)), r.Mtu,
                                r.Speed, r.AdminStatus, r.OperStatus, r.InOctets, r.OutOctets, r.Name, r.Descr}));
}

void Get_AdaptersInfo(std::vector<std::string>* list) {
    TAdaptorRows rows;
    if (!list || !QueryRows(*list, IpHlpAdaptersInfo, rows)) return;
    // Tests the count rather than the array, whose unused slots are empty strings, and gives an
    // empty column when nothing was stored.
    auto first = [](const std::vector<std::string>& a, int32_t n) { return n > 0 ? a[0] : std::string(); };
    for (const auto& a : rows) {
        list->push_back(a.AdapterName + "|" + a.Description);
        list->push_back(Format("%8.8x|%6s|%16s|%2d|%16s|%16s|%16s|%16s",
                               {a.Index, AdaptTypeName(a.Type), a.HardwareAddress, a.DhcpEnabled,
                                first(a.Gateways, a.GatewayCount), first(a.DhcpServers, a.DhcpServerCount),
                                first(a.PrimaryWinsServers, a.PrimaryWinsCount), first(a.DnsServers, a.DnsServerCount)}));
        if (a.AddressCount != 0) {
            std::string line = std::to_string(a.AddressCount) + " IP Addresse(s): ";
            for (int32_t i = 0; i < a.AddressCount; ++i) line += a.Addresses[i] + "/" + a.Masks[i] + " | ";
            list->push_back(line);
        }
        list->push_back("  ");
    }
}

void Get_ARPTable(std::vector<std::string>* list) {
    if (!list) return;
    list->clear();
    std::vector<std::string> lines;
    if (!ReadLines("/proc/net/arp", lines)) return AddError(*list, kNotSupported);
    size_t before = list->size();
    for (size_t i = 1; i < lines.size(); ++i) {
        auto w = Words(lines[i]);
        // The device name in column 5 is needed for the index, so shorter lines are skipped.
        if (w.size() < 6) continue;
        in_addr ip{};
        inet_pton(AF_INET, w[0].c_str(), &ip);
        uint8_t mac[8] = {};
        int macLen = ParseMac(w[3], mac, 8);
        int64_t flags = ParseIntLenient<int64_t>(w[2], 0, 16);
        // Bit 0x4 marks a permanent entry and 0x2 a completed one. Permanent is tested first
        // because such an entry normally has both bits: flags 6 give type 4, "Static", flags 2
        // give "Dynamic" and flags 0 "Invalid".
        int type = (flags & 0x4) ? 4 : (flags & 0x2) ? 3 : 2;
        list->push_back(Format("%8x | %12s | %16s| %10s",
                               {IndexOf(w[5]), MacAddr2Str(mac, macLen), IpAddr2Str(ip.s_addr), ARPEntryType[type - 1]}));
    }
    if (list->size() == before) list->push_back(" ARP-cache empty.");
}

void Get_TCPTable(std::vector<std::string>* list) {
    if (!list) return;
    list->clear();
    auto& recent = RecentDestinations();
    // Emptied before the file is read, so after a failed read the recent destinations are empty
    // too and not those of an earlier call.
    recent.clear();
    bool ok = false;
    auto table = SocketTable("/proc/net/tcp", ok);
    if (!ok) return AddError(*list, kNotSupported);
    for (const auto& e : table) {
        // A socket without a remote address, such as a listening one, shows 0 as its remote port.
        uint32_t remotePort = e.remoteAddr == 0 ? 0 : Port2Wrd(e.remotePort);
        list->push_back(Format("%15s : %-7s|%15s : %-7s| %-16s",
                               {IpAddr2Str(e.localAddr), Port2Svc(Port2Wrd(e.localPort)), IpAddr2Str(e.remoteAddr),
                                Port2Svc(remotePort), NameOr(TCPConnState, 12, e.state)}));
        if (e.remoteAddr != 0) {
            std::string text = IpAddr2Str(e.remoteAddr);
            // Keeps each remote address once, in the order of the table. The stored text is the
            // padded form of IpAddr2Str, and so is what Get_RecentDestIPs returns.
            bool seen = std::any_of(recent.begin(), recent.end(), [&](const std::string& r) {
                return platform::SameText(r, text);
            });
            if (!seen) recent.push_back(text);
        }
    }
}

void Get_UDPTable(std::vector<std::string>* list) {
    if (!list) return;
    list->clear();
    bool ok = false;
    auto table = SocketTable("/proc/net/udp", ok);
    if (!ok) return AddError(*list, kNotSupported);
    for (const auto& e : table)
        list->push_back(Format("%15s : %-6s", {IpAddr2Str(e.localAddr), Port2Svc(Port2Wrd(e.localPort))}));
    if (table.empty()) list->push_back(kNoEntries);
}

void Get_IPAddrTable(std::vector<std::string>* list) {
    if (!list) return;
    list->clear();
    struct TRow {
        uint32_t index, addr, mask, bcast;
    };
    std::vector<TRow> rows;
    for (const auto& ni : platform::ListNetInterfaces())
        for (const auto& a : ni.IPv4) {
            // Zeroed first, so an interface without a broadcast address prints zeros in that
            // column.
            in_addr ip{}, mask{}, bc{};
            inet_pton(AF_INET, a.Address.c_str(), &ip);
            inet_pton(AF_INET, a.Netmask.c_str(), &mask);
            if (!a.Broadcast.empty()) inet_pton(AF_INET, a.Broadcast.c_str(), &bc);
            rows.push_back({ni.Index, ip.s_addr, mask.s_addr, bc.s_addr});
        }
    // The platform list is grouped by interface; the report is ordered by address, where one
    // starting with 10 comes before one starting with 192.
    std::sort(rows.begin(), rows.end(),
              [](const TRow& a, const TRow& b) { return NetOrderValue(a.addr) < NetOrderValue(b.addr); });
    // IPv4 reassembles datagrams up to their largest size.
    constexpr uint32_t kReasmSize = 65535;
    for (const auto& r : rows)
        list->push_back(Format("%8.8x|%15s|%15s|%15s|%8.8d",
                               {r.index, IpAddr2Str(r.addr), IpAddr2Str(r.mask), IpAddr2Str(r.bcast), kReasmSize}));
    if (rows.empty()) list->push_back(kNoEntries);
}

void Get_IPForwardTable(std::vector<std::string>* list) {
    if (!list) return;
    list->clear();
    bool ok = false;
    auto routes = Routes(ok);
    if (!ok) return AddError(*list, kNotSupported);
    // Stable, so routes to the same destination stay in the kernel's order.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const TRoute& a, const TRoute& b) { return NetOrderValue(a.dest) < NetOrderValue(b.dest); });
    for (const auto& r : routes) {
        // A route through a gateway is type 4, "remote"; one without is type 3, "local".
        int type = r.gateway != 0 ? 4 : 3;
        // The routing protocol is not in the kernel's table: the first name.
        list->push_back(Format("%15s|%15s|%15s|%8.8x|%7s|   %5.5d|    %7s|        %2.2d",
                               {IpAddr2Str(r.dest), IpAddr2Str(r.mask), IpAddr2Str(r.gateway), IndexOf(r.iface),
                                IPForwTypes[type - 1], 0, IPForwProtos[0], r.metric}));
    }
    if (routes.empty()) list->push_back(kNoEntries);
}

void Get_TCPStatistics(std::vector<std::string>* list) {
    if (!list) return;
    list->clear();
    TMibTCPStats s;
    if (!QuerySucceeded(*list, IpHlpTCPStatistics(s))) return;
    // The kernel's algorithm number counts from 1, which is why it goes through NameOr.
    list->push_back("Retransmission algorithm :" + NameOr(TCPToAlgo, 4, s.RtoAlgorithm));
    list->push_back("Minimum Time-Out         :" + std::to_string(s.RtoMin) + " ms");
    list->push_back("Maximum Time-Out         :" + std::to_string(s.RtoMax) + " ms");
    AddCounterLines(*list, {{"Maximum Pend.Connections :", s.MaxConn},
                            {"Active Opens             :", s.ActiveOpens},
                            {"Passive Opens            :", s.PassiveOpens},
                            {"Failed Open Attempts     :", s.AttemptFails},
                            {"Established conn. Reset  :", s.EstabResets},
                            {"Current Established Conn.:", s.CurrEstab},
                            {"Segments Received        :", s.InSegs},
                            {"Segments Sent            :", s.OutSegs},
                            {"Segments Retransmitted   :", s.RetransSegs},
                            {"Incoming Errors          :", s.InErrs},
                            {"Outgoing Resets          :", s.OutRsts},
                            {"Cumulative Connections   :", s.NumConns}});
}

void Get_IPStatistics(std::vector<std::string>* list) {
    if (!list) return;
    TMibIPStats s;
    if (!QuerySucceeded(*list, IpHlpIPStatistics(s))) return;
    list->clear();
    // Compared with 1 because the kernel reports 1 for forwarding and 2 for not forwarding; a test
    // for nonzero would say Yes to both.
    list->push_back(s.Forwarding == 1 ? "Forwarding Enabled      : Yes" : "Forwarding Enabled      : No");
    AddCounterLines(*list, {
        {"Default TTL             : ", s.DefaultTTL},      {"Datagrams Received      : ", s.InReceives},
        {"Header Errors     (In)  : ", s.InHdrErrors},     {"Address Errors    (In)  : ", s.InAddrErrors},
        {"Datagrams Forwarded     : ", s.ForwDatagrams},   {"Unknown Protocols (In)  : ", s.InUnknownProtos},
        {"Datagrams Discarded     : ", s.InDiscards},      {"Datagrams Delivered     : ", s.InDelivers},
        {"Requests Out            : ", s.OutRequests},     {"Routings Discarded      : ", s.RoutingDiscards},
        {"No Routes          (Out): ", s.OutNoRoutes},     {"Reassemble TimeOuts     : ", s.ReasmTimeout},
        {"Reassemble Requests     : ", s.ReasmReqds},      {"Succesfull Reassemblies : ", s.ReasmOks},
        {"Failed Reassemblies     : ", s.ReasmFails},      {"Succesful Fragmentations: ", s.FragOks},
        {"Failed Fragmentations   : ", s.FragFails},       {"Datagrams Fragmented    : ", s.FragCreates},
        {"Number of Interfaces    : ", s.NumIf},           {"Number of IP-addresses  : ", s.NumAddr},
        {"Routes in RoutingTable  : ", s.NumRoutes}});
}

void Get_UDPStatistics(std::vector<std::string>* list) {
    if (!list) return;
    TMIBUdpStats s;
    if (!QuerySucceeded(*list, IpHlpUdpStatistics(s))) return;
    list->clear();
    AddCounterLines(*list, {{"Datagrams (In)    : ", s.InDatagrams}, {"Datagrams (Out)   : ", s.OutDatagrams},
                            {"No Ports          : ", s.NoPorts},     {"Errors    (In)    : ", s.InErrors},
                            {"UDP Listen Ports  : ", s.NumAddrs}});
}

void Get_ICMPStats(std::vector<std::string>* received, std::vector<std::string>* sent) {
    if (!received || !sent) return;
    received->clear();
    sent->clear();
    TSnmpGroup t;
    // On failure the error text goes to the received list, and the sent list stays empty.
    if (!ReadSnmpGroup("Icmp", t)) return AddError(*received, kNotSupported);
    // Both directions have the same counters apart from the prefix, so one field table serves for
    // "In" and "Out".
    auto half = [&](const std::string& dir) {
        TMibIcmpStats s;
        using S = TMibIcmpStats;
        TakeCounters<S>(t, s,
                        {{"Msgs", &S::Msgs}, {"Errors", &S::Errors}, {"DestUnreachs", &S::DestUnreachs},
                         {"TimeExcds", &S::TimeExcds}, {"ParmProbs", &S::ParmProbs}, {"SrcQuenchs", &S::SrcQuenchs},
                         {"Redirects", &S::Redirects}, {"Echos", &S::Echos}, {"EchoReps", &S::EchoReps},
                         {"Timestamps", &S::Timestamps}, {"TimestampReps", &S::TimestampReps},
                         {"AddrMasks", &S::AddrMasks}, {"AddrMaskReps", &S::AddrMaskReps}},
                        dir);
        return s;
    };
    auto fill = [](std::vector<std::string>* l, const TMibIcmpStats& s) {
        AddCounterLines(*l, {{"Errors               : ", s.Errors},     {"Dest. Unreachable    : ", s.DestUnreachs},
                             {"Time Exceeded        : ", s.TimeExcds},  {"Param. Problems      : ", s.ParmProbs},
                             {"Source Quench        : ", s.SrcQuenchs}, {"Redirects            : ", s.Redirects},
                             {"Echo Requests        : ", s.Echos},      {"Echo Replies         : ", s.EchoReps},
                             {"Timestamp Requests   : ", s.Timestamps}, {"Timestamp Replies    : ", s.TimestampReps},
                             {"Addr. Masks Requests : ", s.AddrMasks},  {"Addr. Mask Replies   : ", s.AddrMaskReps}});
    };
    TMibIcmpStats in = half("In"), out = half("Out");
    received->push_back("Messages received    : " + std::to_string(in.Msgs));
    sent->push_back("Messages sent        : " + std::to_string(out.Msgs));
    fill(received, in);
    fill(sent, out);
}

void Get_RecentDestIPs(std::vector<std::string>* list) {
    // Hands out a copy of what the last Get_TCPTable collected, and an empty list before its first
    // call.
    if (!list) return;
    *list = RecentDestinations();
}

}  // namespace netlib

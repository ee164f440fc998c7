#pragma once
// The machine's network interfaces and connected state.
#include <string>
#include <vector>

namespace platform {

struct TInterfaceAddress {
    std::string Address;    // dotted IPv4
    std::string Netmask;
    std::string Broadcast;  // empty when the interface has none
};

struct TNetInterface {
    std::string Name;
    unsigned Index = 0;
    bool Up = false;
    bool Running = false;
    bool Loopback = false;
    std::vector<TInterfaceAddress> IPv4;
};

// Every interface that has an entry in getifaddrs, in its order.
std::vector<TNetInterface> ListNetInterfaces();
// The interface index of a name, 0 when unknown.
unsigned InterfaceIndex(const std::string& name);
// The machine's host name ("" when it cannot be read).
std::string HostName();

// Whether the machine is online: NetworkManager's connectivity ("nmcli
// networking connectivity" answering "full") when nmcli is on PATH and
// answers; otherwise true when an interface that is not loopback is up and
// running with an address.
bool NetworkConnected();

// Runs a program found on PATH with the arguments (no shell) and returns what
// it writes to standard output; false when it cannot start, does not end in
// timeoutMs (then it is killed) or ends with a non-zero status.
bool RunProgramOutput(const std::vector<std::string>& argv, int timeoutMs, std::string& output);

}  // namespace platform

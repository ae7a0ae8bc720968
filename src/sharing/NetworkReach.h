#pragma once
// Who can reach a server that listens on every IPv4 address, said in one plain line.

#include <string>
#include <vector>

namespace orvane {

enum class NetworkReach { thisComputer, localNetwork, publicNetwork };

// From the IPv4 addresses the server is reachable on (dotted strings, as
// ReachableIPv4Addresses() in src/platform/LocalAddresses.h returns them). The widest reach
// wins: one public address makes the server public. Text that is no IPv4 address is ignored.
NetworkReach ClassifyReach(const std::vector<std::string>& addresses);

// "Only this computer can reach these addresses." /
// "Devices on your local network can reach these addresses." /
// "Warning: a public address: anyone on the internet may reach this server."
std::string ReachLine(NetworkReach reach);

}  // namespace orvane

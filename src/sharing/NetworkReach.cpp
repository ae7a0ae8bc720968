/*
 * Rates how far a list of address strings reaches. Loopback is this computer, the blocks in
 * kLocalBlocks are the local network, and any other IPv4 address is public. ClassifyReach keeps
 * the widest reach found, and ReachLine puts it in words.
 */
#include "sharing/NetworkReach.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace orvane {

namespace {

struct AddressBlock {
    uint32_t first;
    int prefixLength;
    bool Holds(uint32_t address) const {
        uint32_t mask = prefixLength == 0 ? 0 : ~uint32_t{0} << (32 - prefixLength);
        return (address & mask) == first;
    }
};

constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

constexpr AddressBlock kLoopback{Ipv4(127, 0, 0, 0), 8};

// Blocks that routers do not carry to the internet: the private ranges (RFC 1918), link-local
// addresses and the carrier-grade NAT range (RFC 6598), which only the provider's own network
// reaches.
constexpr AddressBlock kLocalBlocks[] = {
    {Ipv4(10, 0, 0, 0), 8},     {Ipv4(172, 16, 0, 0), 12}, {Ipv4(192, 168, 0, 0), 16},
    {Ipv4(169, 254, 0, 0), 16}, {Ipv4(100, 64, 0, 0), 10},
};

std::optional<uint32_t> ParseIpv4(const std::string& text) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    // inet_pton gives network byte order; ntohl turns it into the host order that Ipv4 builds
    // blocks in. IPv6 text and host names fail here and are skipped.
    return ntohl(parsed.s_addr);
}

NetworkReach ReachOf(uint32_t address) {
    if (kLoopback.Holds(address)) return NetworkReach::thisComputer;
    for (const AddressBlock& block : kLocalBlocks) {
        if (block.Holds(address)) return NetworkReach::localNetwork;
    }
    return NetworkReach::publicNetwork;
}

}  // namespace

NetworkReach ClassifyReach(const std::vector<std::string>& addresses) {
    // std::max compares enumerators by value. An empty list, or one with no IPv4 address, gives
    // thisComputer.
    NetworkReach widest = NetworkReach::thisComputer;
    for (const std::string& text : addresses) {
        std::optional<uint32_t> address = ParseIpv4(text);
        if (address) widest = std::max(widest, ReachOf(*address));
    }
    return widest;
}

std::string ReachLine(NetworkReach reach) {
    switch (reach) {
        case NetworkReach::thisComputer:
            return "Only this computer can reach these addresses.";
        case NetworkReach::localNetwork:
            return "Devices on your local network can reach these addresses.";
        case NetworkReach::publicNetwork:
            return "Warning: a public address: anyone on the internet may reach this server.";
    }
    return {};
}

}  // namespace orvane

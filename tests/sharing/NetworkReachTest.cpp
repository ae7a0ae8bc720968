// Who can reach the server, from the addresses the interfaces have.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sharing/NetworkReach.h"

namespace orvane {
namespace {

TEST(NetworkReach, TheWidestAddressDecides) {
    struct Row {
        const char* name;
        std::vector<std::string> addresses;
        NetworkReach expected;
    };
    const Row rows[] = {
        {"loopback only", {"127.0.0.1"}, NetworkReach::thisComputer},
        {"no address at all", {}, NetworkReach::thisComputer},
        {"elsewhere in 127/8", {"127.0.1.1", "127.255.255.254"}, NetworkReach::thisComputer},
        {"home router", {"192.168.1.20", "127.0.0.1"}, NetworkReach::localNetwork},
        {"192.168/16 top", {"192.168.255.255"}, NetworkReach::localNetwork},
        {"10/8", {"10.0.0.2", "127.0.0.1"}, NetworkReach::localNetwork},
        {"10/8 top", {"10.255.255.254"}, NetworkReach::localNetwork},
        {"172.16/12 bottom", {"172.16.0.1"}, NetworkReach::localNetwork},
        {"172.16/12 top", {"172.31.255.254"}, NetworkReach::localNetwork},
        {"link-local", {"169.254.10.3"}, NetworkReach::localNetwork},
        {"carrier-grade NAT bottom", {"100.64.0.1"}, NetworkReach::localNetwork},
        {"carrier-grade NAT top", {"100.127.255.254"}, NetworkReach::localNetwork},
        {"documentation range", {"203.0.113.5", "127.0.0.1"}, NetworkReach::publicNetwork},
        {"public before private", {"203.0.113.5", "192.168.1.20"}, NetworkReach::publicNetwork},
        {"public after private", {"10.0.0.2", "8.8.4.4", "127.0.0.1"}, NetworkReach::publicNetwork},
        {"just below 172.16/12", {"172.15.255.255"}, NetworkReach::publicNetwork},
        {"just above 172.16/12", {"172.32.0.1"}, NetworkReach::publicNetwork},
        {"just below 100.64/10", {"100.63.255.255"}, NetworkReach::publicNetwork},
        {"just above 100.64/10", {"100.128.0.1"}, NetworkReach::publicNetwork},
        {"just above 169.254/16", {"169.255.0.1"}, NetworkReach::publicNetwork},
        {"192.169 is public", {"192.169.0.1"}, NetworkReach::publicNetwork},
        {"11/8 is public", {"11.0.0.1"}, NetworkReach::publicNetwork},
        {"not an address", {"localhost", "", "192.168.1", "fe80::1"}, NetworkReach::thisComputer},
        {"not an address beside a private one", {"bogus", "10.1.2.3"}, NetworkReach::localNetwork},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ClassifyReach(row.addresses), row.expected) << row.name;
    }
}

TEST(NetworkReach, OneLineEach) {
    EXPECT_EQ(ReachLine(NetworkReach::thisComputer),
              "Only this computer can reach these addresses.");
    EXPECT_EQ(ReachLine(NetworkReach::localNetwork),
              "Devices on your local network can reach these addresses.");
    EXPECT_EQ(ReachLine(NetworkReach::publicNetwork),
              "Warning: a public address: anyone on the internet may reach this server.");
}

}  // namespace
}  // namespace orvane

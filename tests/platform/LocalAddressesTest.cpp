// The addresses the console and the window name when the server starts.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/LocalAddresses.h"

namespace orvane {
namespace {

// Every returned address must parse as dotted IPv4 and appear only once, and the loopback address
// must come last.
TEST(LocalAddresses, EveryOtherInterfaceFirstThenLoopbackOnce) {
    std::vector<std::string> addresses = ReachableIPv4Addresses();
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.back(), "127.0.0.1");
    std::set<std::string> seen;
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1);
        EXPECT_TRUE(seen.insert(address).second);
        // Comparing element addresses rather than values picks out the final slot, so a 127.x
        // address anywhere before it fails.
        if (&address != &addresses.back()) {
            EXPECT_FALSE(address.starts_with("127."));
        }
    }
}

TEST(LocalAddresses, UrlsKeepTheOrderAndNameThePort) {
    EXPECT_EQ(ServerUrls({"192.168.1.5", "127.0.0.1"}, 8080),
              (std::vector<std::string>{"http://192.168.1.5:8080/", "http://127.0.0.1:8080/"}));
    EXPECT_EQ(ServerUrls({"127.0.0.1"}, 80), std::vector<std::string>{"http://127.0.0.1:80/"});
    // An empty address list gives an empty URL list.
    EXPECT_TRUE(ServerUrls({}, 80).empty());
}

}  // namespace
}  // namespace orvane

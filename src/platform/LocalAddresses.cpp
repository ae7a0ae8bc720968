/*
 * Lists the machine's IPv4 addresses from getifaddrs, skipping entries without an address,
 * interfaces that are down and loopbacks, then appends loopback. ServerUrls turns each address
 * into an http URL with the port.
 */
#include "platform/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace orvane {

std::vector<std::string> ReachableIPv4Addresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
            if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
            // A linear search keeps the system's order, and an address shared by two interfaces
            // appears once.
            if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
                addresses.emplace_back(text);
            }
        }
        freeifaddrs(list);
    }
    // Added even when getifaddrs fails, so the list is never empty.
    addresses.emplace_back("127.0.0.1");
    return addresses;
}

std::vector<std::string> ServerUrls(const std::vector<std::string>& addresses, uint16_t port) {
    std::vector<std::string> urls;
    for (const std::string& address : addresses) {
        urls.push_back("http://" + address + ":" + std::to_string(port) + "/");
    }
    return urls;
}

}  // namespace orvane

#pragma once
// Where a server listening on every IPv4 address can be reached: the addresses a person
// types on another device, then the machine's own loopback.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// Each IPv4 address of an interface that is up and not a loopback, in the order the system
// lists them and without repeats, then "127.0.0.1".
std::vector<std::string> ReachableIPv4Addresses();

// "http://ADDRESS:PORT/" for each address, in the same order.
std::vector<std::string> ServerUrls(const std::vector<std::string>& addresses, uint16_t port);

}  // namespace orvane

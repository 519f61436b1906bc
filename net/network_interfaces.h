#pragma once
// The computer's network interfaces a limited broadcast can leave through. Implemented by the
// socket layer of each platform, but plain data, so that what the user reads about a search can
// name them without seeing a socket.

#include <string>
#include <vector>

namespace nimbrel::os {

// Up, broadcast-capable, not loopback, with an IPv4 address. An interface with two such
// addresses is listed once per address.
struct BroadcastInterface {
    int index = 0;
    std::string name;      // as the system names it, in its 8-bit encoding
    std::string address;   // dotted quad
    int prefix_length = 0; // of the address's own network: 24 for 255.255.255.0
};
std::vector<BroadcastInterface> broadcastInterfaces();

// The system's name of any interface, loopback included; empty when there is none.
std::string interfaceName(int index);

} // namespace nimbrel::os

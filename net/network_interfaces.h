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
    std::string name;    // as the system names it, in its 8-bit encoding
    std::string address; // dotted quad
};
std::vector<BroadcastInterface> broadcastInterfaces();

} // namespace nimbrel::os

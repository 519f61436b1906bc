#pragma once
// A failure the platform reported while sending or binding, with its text.

#include <stdexcept>

namespace nimbrel {

class NetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The port is bound already, by another copy of the program or another program: a front end
// tells this apart from other failures to bind.
class PortInUse : public NetworkError {
public:
    using NetworkError::NetworkError;
};

} // namespace nimbrel

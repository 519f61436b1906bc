#pragma once
// A failure the platform reported while sending or binding, with its text.

#include <stdexcept>

namespace nimbrel {

class NetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace nimbrel

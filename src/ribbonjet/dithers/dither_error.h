#pragma once

#include <stdexcept>

namespace rj::dithers {

// A failure of print imaging: an unknown algorithm, a setting out of its range, an image
// that cannot be processed.
class DitherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace rj::dithers

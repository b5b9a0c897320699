#pragma once
// The failure of a record parser: an answer of the wrong JSON shape.
// Parsers throw it; the calling repository's error path handles it like any
// other error that is not an ApiError.

#include <stdexcept>
#include <string>

namespace talvero {

class TypeError : public std::runtime_error {
 public:
  explicit TypeError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace talvero

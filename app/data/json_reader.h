#pragma once
// A strict JSON reader (RFC 8259) into Json for the stored lists: the same values
// as nlohmann's parser at about twice its speed, which a ten-year history needs.
// Encoding stays with nlohmann.

#include <stdexcept>
#include <string_view>

#include "core/records.h"

namespace tallowick {

class JsonReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws JsonReadError, naming the byte offset, when text is not one JSON value
// in UTF-8 (a leading byte order mark is skipped). Nesting deeper than 512 is refused.
Json readJson(std::string_view text);

} // namespace tallowick

#pragma once
// A strict JSON reader (RFC 8259) into Json, for the stored lists. It gives the
// same values as nlohmann's parser, whose lexer is too slow for a ten-year
// history on every first load; encoding stays with nlohmann.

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

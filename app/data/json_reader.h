#pragma once
// A strict JSON reader (RFC 8259) into Json for the stored lists: the same values
// as nlohmann's parser at about twice its speed, which a ten-year history needs.
// Encoding stays with nlohmann.

#include <functional>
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

// The same reading of a text that holds an array, handing over each element as
// soon as it is read, so that the whole array never exists at once; an element
// handed over before a later syntax error stays handed over. Returns false, having
// handed over nothing, when the text holds a value that is not an array (which
// readJson then reads or refuses).
bool readJsonArray(std::string_view text, const std::function<void(Json&&)>& onElement);

} // namespace tallowick

#pragma once
// UTF-8 checks shared by paths, field names and texts.

#include <string_view>

namespace tallowick::cloud {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// True when text holds a C0 or C1 control character or DEL (text must be valid UTF-8).
bool hasControlCharacter(std::string_view text);
// Number of code points of valid UTF-8 text.
std::size_t codePointCount(std::string_view text);

} // namespace tallowick::cloud

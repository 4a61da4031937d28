/*
 * Validates UTF-8 by decoding one code point at a time with decode, which isValidUtf8 and
 * hasControlCharacter share. codePointCount only counts lead bytes, so it relies on the text
 * already being valid.
 */
#include "utf8.h"

#include <cstdint>

namespace tallowick::cloud {

namespace {

// Decodes the code point at text[i]; returns its length, 0 when malformed.
std::size_t decode(std::string_view text, std::size_t i, std::uint32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len;
    std::uint32_t min;
    // The lead byte picks the length, the payload bits and the smallest code point that needs that
    // length. For example, 0xC3 0xA9 gives len 2 and cp 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (0xC0 0x80 decodes to 0, below 0x80), values past U+10FFFF and UTF-16
    // surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = decode(text, i, cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

bool hasControlCharacter(std::string_view text) {
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = decode(text, i, cp);
        if (len == 0) {
            // Malformed bytes are reported as holding a control character.
            return true;
        }
        // C0 is U+0000..U+001F, DEL is U+007F and C1 is U+0080..U+009F.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            return true;
        }
        i += len;
    }
    return false;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes have the form 10xxxxxx and every other byte starts a code point, so
        // the two bytes of "é" count as 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

} // namespace tallowick::cloud

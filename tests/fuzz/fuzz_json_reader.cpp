// The stored-list reader must read every text as nlohmann's parser does: the
// same value in the same form, or both refuse. Two differences are meant: the
// reader's nesting limit, which nlohmann lacks, and a NUL byte, where nlohmann
// stops reading as if the text ended there (no JSON text holds a raw NUL).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "data/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> ours;
    try {
        ours = tallowick::readJson(text).dump();
    } catch (const tallowick::JsonReadError& e) {
        if (std::strstr(e.what(), "nested too deeply") != nullptr)
            return 0;
    }
    if (text.find('\0') != std::string_view::npos) {
        if (ours)
            std::abort();
        return 0;
    }
    std::optional<std::string> theirs;
    try {
        theirs = tallowick::Json::parse(text.begin(), text.end()).dump();
    } catch (const tallowick::Json::exception&) {
    }
    if (ours != theirs)
        std::abort();
    return 0;
}

// libFuzzer harness of the cloud frame decoder and the argument readers that
// follow it on the server. Built outside the normal test run: see
// tests/fuzz/CMakeLists.txt.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/error_codes.h"
#include "protocol/frames.h"

using namespace tallowick::cloud;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    auto decoded = decodeRequest(text);
    if (auto* request = std::get_if<Request>(&decoded)) {
        const Json& body = request->body;
        try {
            QuerySpec::fromJson(body);
        } catch (const CloudError&) {
        }
        try {
            requireDocumentPath(body);
        } catch (const CloudError&) {
        }
        if (const auto it = body.find("data"); it != body.end()) {
            try {
                Map m = mapFromJson(*it, true);
                resolveServerTimestamps(m, Timestamp{1});
                // What is decoded encodes and decodes to the same value.
                const Map again = mapFromJson(Json::parse(mapToJson(m).dump()), false);
                if (!(again == m)) {
                    __builtin_trap();
                }
            } catch (const CloudError&) {
            }
        }
    }
    try {
        decodeServerMessage(text);
    } catch (const CloudError&) {
    }
    return 0;
}

/*
 * Tells whether a text is one of the wire error codes by comparing it against a fixed table of the
 * code constants, one by one, and returning false when none matches.
 */
#include "error_codes.h"

#include <array>

namespace tallowick::cloud {

bool isKnownCode(std::string_view code) {
    static constexpr std::array all = {
        codes::permissionDenied,    codes::notFound,
        codes::invalidArgument,     codes::unauthenticated,
        codes::resourceExhausted,   codes::unavailable,
        codes::invalidEmail,        codes::missingPassword,
        codes::weakPassword,        codes::emailAlreadyInUse,
        codes::invalidCredential,   codes::tooManyRequests,
        codes::userDisabled,        codes::unsupportedPlatform,
        codes::operationNotAllowed,
    };
    for (const auto c : all) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

} // namespace tallowick::cloud

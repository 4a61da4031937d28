#pragma once
// The text codes that errors carry on the wire, and the error type both ends use.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tallowick::cloud {

namespace codes {
// Documents and sockets.
inline constexpr std::string_view permissionDenied = "permission-denied";
inline constexpr std::string_view notFound = "not-found";
inline constexpr std::string_view invalidArgument = "invalid-argument";
inline constexpr std::string_view unauthenticated = "unauthenticated";
inline constexpr std::string_view resourceExhausted = "resource-exhausted";
inline constexpr std::string_view unavailable = "unavailable";
// Accounts: the texts that the sign-in screen maps to its own messages.
inline constexpr std::string_view invalidEmail = "invalid-email";
inline constexpr std::string_view missingPassword = "missing-password";
inline constexpr std::string_view weakPassword = "weak-password";
inline constexpr std::string_view emailAlreadyInUse = "email-already-in-use";
inline constexpr std::string_view invalidCredential = "invalid-credential";
inline constexpr std::string_view tooManyRequests = "too-many-requests";
inline constexpr std::string_view userDisabled = "user-disabled";
inline constexpr std::string_view unsupportedPlatform = "unsupported-platform";
inline constexpr std::string_view operationNotAllowed = "operation-not-allowed";
} // namespace codes

// True for every code above.
bool isKnownCode(std::string_view code);

// A refusal with its wire code and a message for people. The message never holds
// a password or a token.
class CloudError : public std::runtime_error {
  public:
    CloudError(std::string_view code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    const std::string& code() const { return code_; }

  private:
    std::string code_;
};

} // namespace tallowick::cloud

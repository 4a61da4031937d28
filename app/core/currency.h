#pragma once
// The fixed table of the 57 currencies in which amounts are shown.

#include <array>
#include <string_view>

namespace tallowick {

struct Currency {
    std::string_view code;
    std::string_view symbol;
    std::string_view name;
    int decimals;
};

extern const std::array<Currency, 57> currencies;

// The entry of a code; USD (the first entry) for any code not in the table.
const Currency& currencyOf(std::string_view code);

} // namespace tallowick

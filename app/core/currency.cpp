/*
 * Holds the fixed currency table, where each entry has its code, display symbol, English name and
 * the number of decimals shown, and looks entries up by code. The order of the table matters in
 * two places: currencyOf falls back to its first entry, and money.cpp builds a symbol-to-decimals
 * map from it in which a later entry with the same symbol overwrites an earlier one. The symbols
 * are UTF-8 text, so some of them are several bytes long.
 */
#include "core/currency.h"

namespace tallowick {

// Entries with 0 decimals are the ones that money() shows with no fraction when it is asked for at
// most two digits. XOF and XAF share the symbol FCFA, which money() puts after the number instead
// of before it.
const std::array<Currency, 57> currencies = {{
    {"USD", "$", "US Dollar", 2},
    {"EUR", "\u20AC", "Euro", 2},
    {"XOF", "FCFA", "Franc CFA (UEMOA)", 0},
    {"XAF", "FCFA", "Franc CFA (CEMAC)", 0},
    {"JPY", "\u00A5", "Japanese Yen", 0},
    {"KRW", "\u20A9", "South Korean Won", 0},
    {"GBP", "\u00A3", "British Pound", 2},
    {"CNY", "CN\u00A5", "Chinese Yuan", 2},
    {"INR", "\u20B9", "Indian Rupee", 2},
    {"NGN", "\u20A6", "Nigerian Naira", 2},
    {"GHS", "GH\u20B5", "Ghanaian Cedi", 2},
    {"KES", "KSh", "Kenyan Shilling", 2},
    {"ZAR", "R", "South African Rand", 2},
    {"EGP", "E\u00A3", "Egyptian Pound", 2},
    {"MAD", "MAD", "Moroccan Dirham", 2},
    {"TND", "DT", "Tunisian Dinar", 2},
    {"DZD", "DA", "Algerian Dinar", 2},
    {"CDF", "FC", "Congolese Franc", 2},
    {"RWF", "RF", "Rwandan Franc", 0},
    {"UGX", "USh", "Ugandan Shilling", 0},
    {"TZS", "TSh", "Tanzanian Shilling", 0},
    {"ETB", "Br", "Ethiopian Birr", 2},
    {"GNF", "FG", "Guinean Franc", 0},
    {"CAD", "CA$", "Canadian Dollar", 2},
    {"MXN", "MX$", "Mexican Peso", 2},
    {"BRL", "R$", "Brazilian Real", 2},
    {"ARS", "AR$", "Argentine Peso", 2},
    {"CLP", "CL$", "Chilean Peso", 0},
    {"COP", "COL$", "Colombian Peso", 0},
    {"PEN", "S/", "Peruvian Sol", 2},
    {"CHF", "CHF", "Swiss Franc", 2},
    {"SEK", "SEK", "Swedish Krona", 2},
    {"NOK", "NOK", "Norwegian Krone", 2},
    {"DKK", "DKK", "Danish Krone", 2},
    {"PLN", "z\u0142", "Polish Zloty", 2},
    {"CZK", "K\u010D", "Czech Koruna", 2},
    {"HUF", "Ft", "Hungarian Forint", 0},
    {"RON", "lei", "Romanian Leu", 2},
    {"TRY", "\u20BA", "Turkish Lira", 2},
    {"UAH", "\u20B4", "Ukrainian Hryvnia", 2},
    {"RUB", "\u20BD", "Russian Ruble", 2},
    {"AED", "AED", "UAE Dirham", 2},
    {"SAR", "SAR", "Saudi Riyal", 2},
    {"QAR", "QAR", "Qatari Riyal", 2},
    {"ILS", "\u20AA", "Israeli Shekel", 2},
    {"AUD", "A$", "Australian Dollar", 2},
    {"NZD", "NZ$", "New Zealand Dollar", 2},
    {"HKD", "HK$", "Hong Kong Dollar", 2},
    {"TWD", "NT$", "New Taiwan Dollar", 0},
    {"SGD", "S$", "Singapore Dollar", 2},
    {"MYR", "RM", "Malaysian Ringgit", 2},
    {"IDR", "Rp", "Indonesian Rupiah", 0},
    {"THB", "\u0E3F", "Thai Baht", 2},
    {"PHP", "\u20B1", "Philippine Peso", 2},
    {"VND", "\u20AB", "Vietnamese Dong", 0},
    {"PKR", "PKR", "Pakistani Rupee", 2},
    {"BDT", "\u09F3", "Bangladeshi Taka", 2},
}};

// A linear scan with an exact, case-sensitive match on the code, so "usd" does not find USD.
const Currency& currencyOf(std::string_view code) {
    for (const Currency& c : currencies) {
        if (c.code == code) {
            return c;
        }
    }
    // An empty or unknown code gets the first entry, USD, and is never reported as missing.
    return currencies.front();
}

} // namespace tallowick

/*
 * Checks money formatting. money joins a currency symbol with an amount rounded and grouped by
 * grouped. It uses English style (comma groups, dot decimals) or French style (groups split by
 * nnbsp, comma decimals), depending on the process-wide current language. noDecimals, month names
 * and month-year titles are also covered. LangGuard scopes every language change, because all
 * tests share that one setting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "core/currency.h"
#include "core/money.h"

using namespace tallowick;
using namespace std::chrono;

namespace {

// currentLang is process-wide: every test that switches it puts it back.
class LangGuard {
  public:
    // The language active at construction is saved, and the destructor restores it even when the
    // test returns early.
    explicit LangGuard(std::string lang) : saved_(currentLang()) { setCurrentLang(std::move(lang)); }
    ~LangGuard() { setCurrentLang(saved_); }

  private:
    std::string saved_;
};

// The bytes placed between digit groups in French style.
const std::string nnbsp = "\xE2\x80\xAF";

// digits is the number of decimals requested. english and french hold the expected text in each
// style.
struct MoneyCase {
    std::string symbol;
    double amount;
    int digits;
    std::string english;
    std::string french;
};

void expectBothStyles(const MoneyCase& c) {
    {
        // The inner block destroys the English guard before the French one is made. Both therefore
        // save and restore the same original language.
        LangGuard en("en");
        EXPECT_EQ(money(c.symbol, c.amount, c.digits), c.english) << c.symbol << " " << c.amount;
    }
    LangGuard fr("fr");
    EXPECT_EQ(money(c.symbol, c.amount, c.digits), c.french) << c.symbol << " " << c.amount;
}

TEST(Money, ExampleTableInBothStyles) {
    // "$" is put before the number with no space, and "CHF" with a space. "FCFA" follows the
    // number after a space. The minus sign comes after the symbol. Symbols for which noDecimals
    // holds print no decimals for a request of 2, rounding 1234.5 to 1,235. A request of 4 still
    // prints four digits.
    const MoneyCase cases[] = {
        {"$", 1234.5, 2, "$1,234.50", "$1" + nnbsp + "234,50"},
        {"$", 1234567.891, 2, "$1,234,567.89", "$1" + nnbsp + "234" + nnbsp + "567,89"},
        {"$", -5, 2, "$-5.00", "$-5,00"},
        {"CHF", 12, 2, "CHF 12.00", "CHF 12,00"},
        {"z\xC5\x82", 12, 2,
         "z\xC5\x82"
         "12.00",
         "z\xC5\x82"
         "12,00"},
        {"\xC2\xA5", 1234.4, 2,
         "\xC2\xA5"
         "1,234",
         "\xC2\xA5"
         "1" +
             nnbsp + "234"},
        {"\xC2\xA5", 0.5, 4,
         "\xC2\xA5"
         "0.5000",
         "\xC2\xA5"
         "0,5000"},
        {"FCFA", 1234.5, 2, "1,235 FCFA", "1" + nnbsp + "235 FCFA"},
        {"\xE2\x82\xAC", 0.125, 2,
         "\xE2\x82\xAC"
         "0.13",
         "\xE2\x82\xAC"
         "0,13"},
    };
    for (const MoneyCase& c : cases) {
        expectBothStyles(c);
    }
}

TEST(Money, SignsZerosAndDigits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // -0.0 prints with no sign, but -0.004 keeps its minus sign although it rounds to zero. NaN
    // prints as "NaN" without a sign, and the infinities print as "Infinity" with their sign,
    // identically in both styles. Symbols for which noDecimals holds print no decimals for a
    // request of 1, yet print 3 or 4 decimals as asked. An empty symbol leaves the bare number.
    const MoneyCase cases[] = {
        {"$", 0.0, 2, "$0.00", "$0,00"},
        {"\xC2\xA5", 0.0, 2,
         "\xC2\xA5"
         "0",
         "\xC2\xA5"
         "0"},
        {"$", -0.0, 2, "$0.00", "$0,00"},
        {"$", -0.004, 2, "$-0.00", "$-0,00"},
        {"\xC2\xA5", 1234.5678, 1,
         "\xC2\xA5"
         "1,235",
         "\xC2\xA5"
         "1" +
             nnbsp + "235"},
        {"\xC2\xA5", 1234.5678, 3,
         "\xC2\xA5"
         "1,234.568",
         "\xC2\xA5"
         "1" +
             nnbsp + "234,568"},
        {"FCFA", 99.5, 4, "99.5000 FCFA", "99,5000 FCFA"},
        {"$", 1234.5678, 0, "$1,235", "$1" + nnbsp + "235"},
        {"XYZ", 1, 2, "XYZ 1.00", "XYZ 1,00"},
        {"", 1, 2, "1.00", "1,00"},
        {"$", nan, 2, "$NaN", "$NaN"},
        {"$", -nan, 2, "$NaN", "$NaN"},
        {"$", inf, 2, "$Infinity", "$Infinity"},
        {"$", -inf, 2, "$-Infinity", "$-Infinity"},
        {"FCFA", -inf, 2, "-Infinity FCFA", "-Infinity FCFA"},
    };
    for (const MoneyCase& c : cases) {
        expectBothStyles(c);
        // Two calls with the same arguments must give the same text.
        EXPECT_EQ(money(c.symbol, c.amount, c.digits), money(c.symbol, c.amount, c.digits));
    }
}

TEST(Money, SpaceOnlyAfterSymbolsEndingInAsciiLetter) {
    const std::set<std::string_view> spaced = {"KSh", "R",   "MAD", "DT",  "DA",  "FC",  "RF",  "USh",
                                               "TSh", "Br",  "FG",  "CHF", "SEK", "NOK", "DKK", "Ft",
                                               "lei", "AED", "SAR", "QAR", "RM",  "Rp",  "PKR"};
    LangGuard en("en");
    // Walks the whole currency table in English style. The expected text follows each entry's
    // decimals, while money is given only the symbol, so the symbol rules must agree with the
    // table for every entry.
    for (const Currency& c : currencies) {
        if (c.symbol == "FCFA") {
            EXPECT_EQ(money(c.symbol, 7), "7 FCFA");
            continue;
        }
        std::string number = c.decimals == 0 ? "7" : "7.00";
        std::string expected = std::string(c.symbol) + (spaced.contains(c.symbol) ? " " : "") + number;
        EXPECT_EQ(money(c.symbol, 7), expected) << c.code;
    }
}

// Rounding works from the exact binary value of the double, with ties away from zero. 0.125 is
// exact, so it gives 0.13, and the next double below it gives 0.12. Large values print every digit
// with grouping instead of an exponent: 1e21 gives 1,000,000,000,000,000,000,000. A negative digit
// count acts as zero: 12.5 gives 13.
TEST(Money, RoundsFromTheExactValueWithTiesAwayFromZero) {
    struct Case {
        int digits;
        double amount;
        std::string text;
    };
    const Case cases[] = {
        {2, 0.125, "0.13"},
        {2, -0.125, "-0.13"},
        {0, 1234.5, "1,235"},
        {0, 2.5, "3"},
        {0, 0.5, "1"},
        {0, 999.5, "1,000"},
        {0, 999999.5, "1,000,000"},
        {2, 0.375, "0.38"},
        {3, 1.0625, "1.063"},
        {2, std::nextafter(0.125, 0.0), "0.12"},
        {2, 1.005, "1.00"},   // the double lies below 1.005
        {2, 2.675, "2.67"},   // likewise
        {3, 0.0005, "0.001"}, // the double lies above 0.0005
        {2, 5e-324, "0.00"},
        {15, std::nextafter(1.0, 2.0), "1.000000000000000"},
        {0, 1e21, "1,000,000,000,000,000,000,000"},
        {0, 123, "123"},
        {0, 1234, "1,234"},
        {0, 123456, "123,456"},
        {2, 1234567.5, "1,234,567.50"},
        {-1, 12.5, "13"},
    };
    LangGuard en("en");
    for (const Case& c : cases) {
        EXPECT_EQ(grouped(c.digits, c.amount), c.text) << c.digits << " " << c.amount;
    }
}

TEST(Money, FrenchStyleUsesNarrowNoBreakSpaceAndComma) {
    LangGuard fr("fr");
    // Besides the expected text, no plain space, dot or other space bytes may appear.
    std::string text = money("$", 1234567.891);
    EXPECT_EQ(text, "$1\xE2\x80\xAF"
                    "234\xE2\x80\xAF"
                    "567,89");
    EXPECT_EQ(text.find("\xC2\xA0"), std::string::npos);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find('.'), std::string::npos);
}

TEST(Money, LanguageSwitchChangesLaterAmounts) {
    // The guard saves the language in force now, so the setCurrentLang calls in the loop are
    // undone at the end. Only the exact "fr" selects French style; "de" and "FR" fall back to
    // English, while currentLang returns exactly what was set.
    LangGuard guard(currentLang());
    const std::pair<const char*, const char*> cases[] = {{"en", "$1,234.50"},
                                                         {"fr", "$1\xE2\x80\xAF"
                                                                "234,50"},
                                                         {"de", "$1,234.50"},
                                                         {"FR", "$1,234.50"}};
    for (auto [lang, text] : cases) {
        setCurrentLang(lang);
        EXPECT_EQ(currentLang(), lang);
        EXPECT_EQ(money("$", 1234.5), text) << lang;
    }
}

TEST(Money, NoDecimalsBySymbol) {
    // The match is on the exact symbol text: a trailing space, a currency code given in place of a
    // symbol, or an empty string all give false.
    const std::pair<const char*, bool> cases[] = {
        {"\xC2\xA5", true}, {"FCFA", true}, {"\xE2\x82\xAB", true},
        {"COL$", true},     {"$", false},   {"\xE2\x82\xAC", false},
        {"XOF", false},     {"", false},    {"Ft ", false},
    };
    for (auto [symbol, expected] : cases) {
        EXPECT_EQ(noDecimals(symbol), expected) << symbol;
    }
}

TEST(MonthTexts, NamesAndShortNamesInBothLanguages) {
    struct Case {
        const char* frName;
        const char* enName;
        const char* frShort;
        const char* enShort;
    };
    const Case cases[12] = {
        {"janvier", "January", "janv.", "Jan"},
        {"f\xC3\xA9vrier", "February", "f\xC3\xA9vr.", "Feb"},
        {"mars", "March", "mars", "Mar"},
        {"avril", "April", "avr.", "Apr"},
        {"mai", "May", "mai", "May"},
        {"juin", "June", "juin", "Jun"},
        {"juillet", "July", "juil.", "Jul"},
        {"ao\xC3\xBBt", "August", "ao\xC3\xBBt", "Aug"},
        {"septembre", "September", "sept.", "Sep"},
        {"octobre", "October", "oct.", "Oct"},
        {"novembre", "November", "nov.", "Nov"},
        {"d\xC3\xA9"
         "cembre",
         "December",
         "d\xC3\xA9"
         "c.",
         "Dec"},
    };
    // The day of the month plays no part, so the 15th is used throughout. Any language other than
    // "fr", including "de" and the empty string, gives the English names.
    for (unsigned m = 1; m <= 12; ++m) {
        Date date = 2026y / month{m} / 15d;
        const Case& c = cases[m - 1];
        EXPECT_EQ(monthName(date, "fr"), c.frName);
        EXPECT_EQ(monthName(date, "en"), c.enName);
        EXPECT_EQ(monthName(date, "de"), c.enName);
        EXPECT_EQ(monthShort(date, "fr"), c.frShort);
        EXPECT_EQ(monthShort(date, "en"), c.enShort);
        EXPECT_EQ(monthShort(date, ""), c.enShort);
    }
}

TEST(MonthTexts, MonthYear) {
    // The month name comes first, with its first letter in capitals, then a space and the year.
    // The day of the month is ignored.
    const std::tuple<Date, const char*, const char*> cases[] = {
        {2026y / 8 / 1d, "fr", "Ao\xC3\xBBt 2026"},
        {2026y / 8 / 31d, "en", "August 2026"},
        {2026y / 8 / 1d, "de", "August 2026"},
        {2026y / 2 / 10d, "fr", "F\xC3\xA9vrier 2026"},
        {1999y / 12 / 1d, "fr",
         "D\xC3\xA9"
         "cembre 1999"},
        {2030y / 1 / 1d, "fr", "Janvier 2030"},
    };
    for (auto [date, lang, text] : cases) {
        EXPECT_EQ(monthYear(date, lang), text);
    }
}

} // namespace

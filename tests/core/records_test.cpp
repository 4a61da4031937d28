/*
 * Checks the record types held as JSON maps. Expense, SavingsGoal and BurnRecord each read a map
 * with fromMap: missing or null keys take defaults, any number kind converts, and a wrongly typed
 * value throws MapTypeError. toMap writes each record back in a fixed key order. The id is passed
 * beside the map and never written into it. copyWith and the currency table behind currencyOf are
 * covered too.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "core/currency.h"
#include "core/records.h"

using namespace tallowick;

namespace {

TEST(Expense, EmptyMapGivesDefaultsAndAllSixKeys) {
    // An empty object and a null Json both read as all defaults. toMap still writes all six keys,
    // with renewal_day as null and amount as 0.0 because it is a double.
    for (const Json& map : {Json::object(), Json()}) {
        Expense e = Expense::fromMap("a1", map);
        EXPECT_EQ(e.id, "a1");
        EXPECT_EQ(e.name, "");
        EXPECT_EQ(e.amount, 0.0);
        EXPECT_EQ(e.category, "Other");
        EXPECT_EQ(e.currency, "USD");
        EXPECT_EQ(e.createdDate, "");
        EXPECT_FALSE(e.renewalDay.has_value());
        EXPECT_EQ(e.toMap().dump(), R"({"name":"","amount":0.0,"category":"Other","currency":"USD",)"
                                    R"("created_date":"","renewal_day":null})");
    }
}

TEST(Expense, NullValuesReadAsMissing) {
    // Null values fall back to defaults instead of raising a type error.
    Json map = {{"name", nullptr}, {"amount", nullptr}, {"category", nullptr}, {"renewal_day", nullptr}};
    Expense e = Expense::fromMap("x", map);
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.amount, 0.0);
    EXPECT_EQ(e.category, "Other");
    EXPECT_FALSE(e.renewalDay.has_value());
}

TEST(Expense, MapRoundTripKeepsEveryFieldAndOrder) {
    Expense e{"id9", "Rent", 750.25, "Housing", "EUR", "2026-03-01T09:05:07.123", 31};
    Json map = e.toMap();
    // The dump keeps toMap's order (name before amount), so Json preserves insertion order rather
    // than sorting keys.
    EXPECT_EQ(map.dump(), R"({"name":"Rent","amount":750.25,"category":"Housing","currency":"EUR",)"
                          R"("created_date":"2026-03-01T09:05:07.123","renewal_day":31})");
    Expense back = Expense::fromMap("id9", map);
    EXPECT_EQ(back.name, "Rent");
    EXPECT_EQ(back.amount, 750.25);
    EXPECT_EQ(back.category, "Housing");
    EXPECT_EQ(back.currency, "EUR");
    EXPECT_EQ(back.createdDate, "2026-03-01T09:05:07.123");
    EXPECT_EQ(back.renewalDay, 31);
}

TEST(Expense, AmountTakesAnyNumberKind) {
    struct Case {
        Json value;
        double expected;
    };
    // Signed, unsigned and floating JSON numbers all become double. UINT64_MAX becomes
    // 18446744073709551615.0, the double nearest to it.
    const Case cases[] = {
        {12, 12.0},
        {Json(std::uint64_t{18446744073709551615u}), 18446744073709551615.0},
        {Json(std::int64_t{-7}), -7.0},
        {12.5, 12.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Expense::fromMap("", {{"amount", c.value}}).amount, c.expected) << c.value.dump();
    }
    Expense negativeZero = Expense::fromMap("", {{"amount", -0.0}});
    EXPECT_EQ(negativeZero.amount, 0.0);
    // Text JSON cannot hold NaN, but a map built in memory can: it reads as NaN, not as an error.
    EXPECT_TRUE(std::isnan(Expense::fromMap("", {{"amount", std::nan("")}}).amount));
}

TEST(Expense, RenewalDayTruncatesTowardZeroWithinIntRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Json value;
        std::optional<int> expected;
    };
    // Values are truncated toward zero (15.7 gives 15, -3.9 gives -3) and clamped into int.
    // Magnitudes beyond the range, infinities, and 64-bit or parsed integers that do not fit all
    // go to INT_MAX or INT_MIN. 2147483647.9 truncates to INT_MAX exactly. Only NaN gives no day.
    const Case cases[] = {
        {15, 15},
        {15.0, 15},
        {15.7, 15},
        {-3.9, -3},
        {-0.0, 0},
        {0.4, 0},
        {1e300, INT_MAX},
        {-1e300, INT_MIN},
        {inf, INT_MAX},
        {-inf, INT_MIN},
        {2147483647.9, INT_MAX},
        {-2147483648.9, INT_MIN},
        {Json(std::int64_t{INT64_MAX}), INT_MAX},
        {Json(std::int64_t{INT64_MIN}), INT_MIN},
        {Json(std::uint64_t{UINT64_MAX}), INT_MAX},
        {Json::parse("2147483648"), INT_MAX},
        {Json::parse("-2147483649"), INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Expense::fromMap("", {{"renewal_day", c.value}}).renewalDay, c.expected) << c.value.dump();
    }
}

TEST(Records, WronglyTypedValueThrowsNamingKeyAndKind) {
    struct Case {
        const char* record;
        Json map;
        const char* key;
        const char* found;
    };
    // The key names the offending entry, and found is the JSON kind of its value: string, number,
    // boolean, array or object. When the map itself is not an object, the key is empty and found
    // names the map's own kind. Correct keys read earlier do not stop the throw.
    const Case cases[] = {
        {"expense", {{"amount", "12"}}, "amount", "string"},
        {"expense", {{"name", 5}}, "name", "number"},
        {"expense", {{"renewal_day", "15"}}, "renewal_day", "string"},
        {"expense", {{"renewal_day", true}}, "renewal_day", "boolean"},
        {"expense", {{"category", true}}, "category", "boolean"},
        {"expense", {{"currency", Json::array()}}, "currency", "array"},
        {"expense", {{"name", "ok"}, {"created_date", Json::object()}}, "created_date", "object"},
        {"expense", {{"amount", false}}, "amount", "boolean"},
        {"goal", {{"target_amount", "x"}}, "target_amount", "string"},
        {"goal", {{"monthly_contribution", Json::array({1})}}, "monthly_contribution", "array"},
        {"goal", {{"currency", 978}}, "currency", "number"},
        {"burn", {{"date", 20260301}}, "date", "number"},
        {"burn", {{"daily_amount", "1"}}, "daily_amount", "string"},
        {"burn", {{"monthly_total", true}}, "monthly_total", "boolean"},
        {"expense", Json::array({1, 2}), "", "array"},
        {"goal", Json("text"), "", "string"},
        {"burn", Json(3), "", "number"},
    };
    for (const Case& c : cases) {
        std::string record = c.record;
        // No throw reaches ADD_FAILURE, and any other exception type escapes the catch and fails
        // the test.
        try {
            if (record == "expense") {
                Expense::fromMap("id", c.map);
            } else if (record == "goal") {
                SavingsGoal::fromMap("id", c.map);
            } else {
                BurnRecord::fromMap(c.map);
            }
            ADD_FAILURE() << record << " " << c.map.dump() << " did not throw";
        } catch (const MapTypeError& e) {
            EXPECT_EQ(e.key(), c.key);
            EXPECT_EQ(e.found(), c.found);
            EXPECT_NE(std::string(e.what()).find(c.found), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
    }
}

TEST(SavingsGoal, MapFormHoldsEmptyTargetDateThatIsNeverRead) {
    SavingsGoal g{"g1", "Trip", 2000, 150.5, 100, "JPY"};
    // target_date is always written as an empty string.
    EXPECT_EQ(g.toMap().dump(), R"({"name":"Trip","target_amount":2000.0,"current_amount":150.5,)"
                                R"("monthly_contribution":100.0,"target_date":"","currency":"JPY"})");
    EXPECT_EQ(SavingsGoal::fromMap("", Json::object()).toMap()["target_date"], "");

    // A target_date holding the number 7 does not throw, because the value is never read. Missing
    // current_amount and currency default to 0 and "USD".
    SavingsGoal back =
        SavingsGoal::fromMap("g1", {{"name", "Trip"}, {"target_amount", 2000}, {"target_date", 7}});
    EXPECT_EQ(back.id, "g1");
    EXPECT_EQ(back.targetAmount, 2000.0);
    EXPECT_EQ(back.currentAmount, 0.0);
    EXPECT_EQ(back.currency, "USD");
}

TEST(BurnRecord, MapFormAndDefaults) {
    // BurnRecord has no id field, so the "id" key is ignored. toMap writes exactly four keys, and
    // monthly_total and currency default to 0 and "USD".
    BurnRecord r = BurnRecord::fromMap({{"id", "ignored"}, {"date", "2026-03-01"}, {"daily_amount", 100}});
    EXPECT_EQ(r.date, "2026-03-01");
    EXPECT_EQ(r.dailyAmount, 100.0);
    EXPECT_EQ(r.monthlyTotal, 0.0);
    EXPECT_EQ(r.currency, "USD");
    EXPECT_EQ(r.toMap().dump(),
              R"({"date":"2026-03-01","daily_amount":100.0,"monthly_total":0.0,"currency":"USD"})");
}

TEST(Expense, CopyWithKeepsIdentityAndSetsOrClearsTheDay) {
    Expense e{"e7", "Gym", 30, "Health", "USD", "2026-01-02T03:04:05.006", 5};
    // name, amount, category and currency are replaced, while id and createdDate are kept. The
    // renewal day comes from the callable: a value sets it, an empty optional clears it, and
    // nullptr keeps the old day. The original record is left unchanged.
    Expense changed = e.copyWith("Pool", 45.5, "Sport", "EUR", [] { return std::optional<int>(20); });
    EXPECT_EQ(changed.id, "e7");
    EXPECT_EQ(changed.createdDate, "2026-01-02T03:04:05.006");
    EXPECT_EQ(changed.name, "Pool");
    EXPECT_EQ(changed.amount, 45.5);
    EXPECT_EQ(changed.category, "Sport");
    EXPECT_EQ(changed.currency, "EUR");
    EXPECT_EQ(changed.renewalDay, 20);

    Expense cleared = e.copyWith("Gym", 30, "Health", "USD", [] { return std::optional<int>(); });
    EXPECT_FALSE(cleared.renewalDay.has_value());
    EXPECT_EQ(e.renewalDay, 5);

    EXPECT_EQ(e.copyWith("Gym", 30, "Health", "USD", nullptr).renewalDay, 5);
}

TEST(Currencies, LookupIsExactWithUsdFallback) {
    // Lookup is exact, case-sensitive and untrimmed. Any code that does not match returns the USD
    // entry.
    const std::pair<const char*, const char*> cases[] = {
        {"EUR", "EUR"}, {"BDT", "BDT"}, {"XAF", "XAF"},  {"eur", "USD"},
        {"", "USD"},    {"XYZ", "USD"}, {"EUR ", "USD"},
    };
    for (auto [code, expected] : cases) {
        EXPECT_EQ(currencyOf(code).code, expected) << code;
    }
}

TEST(Currencies, TableInvariants) {
    // The table starts with USD and ends with BDT, and every code appears once. Symbols are unique
    // except FCFA, decimals are only 0 or 2, and the set of zero-decimal codes is fixed exactly.
    EXPECT_EQ(currencies.front().code, "USD");
    EXPECT_EQ(currencies.back().code, "BDT");

    std::set<std::string_view> codes;
    std::set<std::string_view> symbols;
    std::set<std::string_view> zeroDecimals;
    for (const Currency& c : currencies) {
        EXPECT_TRUE(codes.insert(c.code).second) << c.code;
        EXPECT_TRUE(symbols.insert(c.symbol).second || c.symbol == "FCFA") << c.code;
        EXPECT_TRUE(c.decimals == 0 || c.decimals == 2) << c.code;
        if (c.decimals == 0) {
            zeroDecimals.insert(c.code);
        }
    }
    EXPECT_EQ(zeroDecimals, (std::set<std::string_view>{"XOF", "XAF", "JPY", "KRW", "RWF", "UGX", "TZS",
                                                        "GNF", "CLP", "COP", "HUF", "TWD", "IDR", "VND"}));
    EXPECT_EQ(currencyOf("XOF").symbol, currencyOf("XAF").symbol);
}

TEST(Currencies, SymbolsOutsideAsciiHaveExactBytes) {
    // These cases fix the exact UTF-8 bytes of each non-ASCII symbol, so any change to the stored
    // bytes fails here.
    const std::pair<const char*, const char*> cases[] = {
        {"EUR", "\xE2\x82\xAC"}, {"JPY", "\xC2\xA5"},     {"KRW", "\xE2\x82\xA9"}, {"GBP", "\xC2\xA3"},
        {"CNY", "CN\xC2\xA5"},   {"INR", "\xE2\x82\xB9"}, {"NGN", "\xE2\x82\xA6"}, {"GHS", "GH\xE2\x82\xB5"},
        {"EGP", "E\xC2\xA3"},    {"PLN", "z\xC5\x82"},    {"CZK", "K\xC4\x8D"},    {"TRY", "\xE2\x82\xBA"},
        {"UAH", "\xE2\x82\xB4"}, {"RUB", "\xE2\x82\xBD"}, {"ILS", "\xE2\x82\xAA"}, {"THB", "\xE0\xB8\xBF"},
        {"PHP", "\xE2\x82\xB1"}, {"VND", "\xE2\x82\xAB"}, {"BDT", "\xE0\xA7\xB3"}, {"PEN", "S/"},
        {"COP", "COL$"},         {"TWD", "NT$"},
    };
    for (auto [code, symbol] : cases) {
        EXPECT_EQ(currencyOf(code).symbol, symbol) << code;
    }
}

} // namespace

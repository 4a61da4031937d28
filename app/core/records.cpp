/*
 * Reads and writes the three record kinds as JSON maps. Each fromMap first checks that the map is
 * an object or null. It then pulls every field through present, which turns a missing or null
 * member into a default, and through textOf, number or dayOf, which throw MapTypeError on a value
 * of the wrong kind. Each toMap writes every stored field except an id, which fromMap takes as a
 * separate argument, so a record read back from a map it wrote keeps its values.
 */
#include "core/records.h"

#include <climits>
#include <cmath>
#include <utility>

namespace tallowick {

// The message quotes the key, or says record when the key is empty as requireMap passes it: a
// string under amount gives "amount": expected number, found string.
MapTypeError::MapTypeError(std::string key, std::string expected, std::string found)
    : std::runtime_error((key.empty() ? std::string("record") : "\"" + key + "\"") + ": expected " +
                         expected + ", found " + found),
      key_(std::move(key)), found_(std::move(found)) {}

namespace {

// The value under key, or nullptr when the key is missing or holds null.
const Json* present(const Json& map, const char* key) {
    // For a null map, which requireMap lets through, find returns end(), so every field falls back
    // to its default.
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

void requireMap(const Json& map) {
    // A null map reads as an empty one: every field takes its default.
    if (!map.is_object() && !map.is_null()) {
        throw MapTypeError("", "object", map.type_name());
    }
}

std::string textOf(const Json& map, const char* key, std::string fallback) {
    const Json* v = present(map, key);
    if (v == nullptr) {
        return fallback;
    }
    if (!v->is_string()) {
        throw MapTypeError(key, "string", v->type_name());
    }
    return v->get<std::string>();
}

// A missing or null amount reads as 0.0; integers of either sign convert to double.
double number(const Json& map, const char* key) {
    const Json* v = present(map, key);
    if (v == nullptr) {
        return 0.0;
    }
    if (!v->is_number()) {
        throw MapTypeError(key, "number", v->type_name());
    }
    return v->get<double>();
}

// Truncated toward zero and held to the int range; NaN has no day.
std::optional<int> dayOf(const Json& map, const char* key) {
    const Json* v = present(map, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    // Unsigned values above INT_MAX clamp, so 5000000000 gives INT_MAX.
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
    }
    // Signed integers clamp at both ends of the int range.
    if (v->is_number_integer()) {
        auto i = v->get<std::int64_t>();
        if (i > INT_MAX) {
            return INT_MAX;
        }
        if (i < INT_MIN) {
            return INT_MIN;
        }
        return static_cast<int>(i);
    }
    // The fraction is dropped toward zero, so 31.9 gives 31 and -2.5 gives -2; infinities pass
    // trunc unchanged and clamp below.
    if (v->is_number_float()) {
        double d = std::trunc(v->get<double>());
        if (std::isnan(d)) {
            return std::nullopt;
        }
        if (d >= static_cast<double>(INT_MAX)) {
            return INT_MAX;
        }
        if (d <= static_cast<double>(INT_MIN)) {
            return INT_MIN;
        }
        return static_cast<int>(d);
    }
    // Text, booleans, arrays and objects are not days.
    throw MapTypeError(key, "number", v->type_name());
}

} // namespace

Expense Expense::fromMap(std::string id, const Json& map) {
    requireMap(map);
    Expense e;
    // Defaults: empty name and creation text, category Other, currency USD, amount 0.0 and no
    // renewal day.
    e.name = textOf(map, "name", "");
    e.amount = number(map, "amount");
    e.category = textOf(map, "category", "Other");
    e.currency = textOf(map, "currency", "USD");
    e.createdDate = textOf(map, "created_date", "");
    e.renewalDay = dayOf(map, "renewal_day");
    e.id = std::move(id);
    return e;
}

Json Expense::toMap() const {
    Json m = Json::object();
    m["name"] = name;
    m["amount"] = amount;
    m["category"] = category;
    m["currency"] = currency;
    m["created_date"] = createdDate;
    // An unset day is written as null, which dayOf reads back as no day, so the round trip keeps
    // it unset.
    m["renewal_day"] = renewalDay ? Json(*renewalDay) : Json(nullptr);
    return m;
}

Expense Expense::copyWith(std::string newName, double newAmount, std::string newCategory,
                          std::string newCurrency,
                          const std::function<std::optional<int>()>& newRenewalDay) const {
    // The id and creation text carry over unchanged; only the other five fields take the
    // arguments.
    Expense e;
    e.id = id;
    e.name = std::move(newName);
    e.amount = newAmount;
    e.category = std::move(newCategory);
    e.currency = std::move(newCurrency);
    e.createdDate = createdDate;
    // An empty function keeps the day rather than throwing bad_function_call.
    e.renewalDay = newRenewalDay ? newRenewalDay() : renewalDay;
    return e;
}

SavingsGoal SavingsGoal::fromMap(std::string id, const Json& map) {
    requireMap(map);
    SavingsGoal g;
    g.name = textOf(map, "name", "");
    // The three amounts each default to 0.0 when missing or null.
    g.targetAmount = number(map, "target_amount");
    g.currentAmount = number(map, "current_amount");
    g.monthlyContribution = number(map, "monthly_contribution");
    g.currency = textOf(map, "currency", "USD");
    g.id = std::move(id);
    return g;
}

Json SavingsGoal::toMap() const {
    Json m = Json::object();
    m["name"] = name;
    m["target_amount"] = targetAmount;
    m["current_amount"] = currentAmount;
    m["monthly_contribution"] = monthlyContribution;
    m["target_date"] = "";
    m["currency"] = currency;
    return m;
}

BurnRecord BurnRecord::fromMap(const Json& map) {
    requireMap(map);
    BurnRecord r;
    // The date doubles as the record's identity; an absent date reads as empty text.
    r.date = textOf(map, "date", "");
    r.dailyAmount = number(map, "daily_amount");
    r.monthlyTotal = number(map, "monthly_total");
    r.currency = textOf(map, "currency", "USD");
    return r;
}

Json BurnRecord::toMap() const {
    Json m = Json::object();
    m["date"] = date;
    m["daily_amount"] = dailyAmount;
    m["monthly_total"] = monthlyTotal;
    m["currency"] = currency;
    return m;
}

} // namespace tallowick

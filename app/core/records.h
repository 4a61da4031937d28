#pragma once
// The three stored records and their map forms.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace tallowick {

// Member order matters in stored forms, so maps keep insertion order.
using Json = nlohmann::ordered_json;

// A map value of the wrong kind. Names the key and the kind that was found.
class MapTypeError : public std::runtime_error {
  public:
    MapTypeError(std::string key, std::string expected, std::string found);
    const std::string& key() const { return key_; }
    const std::string& found() const { return found_; }

  private:
    std::string key_;
    std::string found_;
};

struct Expense {
    std::string id;
    std::string name;
    double amount = 0.0; // per month
    std::string category = "Other";
    std::string currency = "USD";
    std::string createdDate;
    std::optional<int> renewalDay;

    // Throws MapTypeError; never returns a half-built record.
    static Expense fromMap(std::string id, const Json& map);
    Json toMap() const;
    // renewalDay is a function so that a caller can clear the day as well as set it.
    Expense copyWith(std::string name, double amount, std::string category, std::string currency,
                     const std::function<std::optional<int>()>& renewalDay) const;
};

struct SavingsGoal {
    std::string id;
    std::string name;
    double targetAmount = 0.0;
    double currentAmount = 0.0;
    double monthlyContribution = 0.0;
    std::string currency = "USD";

    static SavingsGoal fromMap(std::string id, const Json& map);
    Json toMap() const;
};

struct BurnRecord {
    std::string date; // YYYY-MM-DD, also the record's identity
    double dailyAmount = 0.0;
    double monthlyTotal = 0.0;
    std::string currency = "USD";

    static BurnRecord fromMap(const Json& map);
    Json toMap() const;
};

} // namespace tallowick

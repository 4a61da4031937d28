#pragma once
// The one routine that turns amounts into text, and the month texts.

#include <string>
#include <string_view>

#include "core/dates.h"

namespace tallowick {

// The process-wide language of number formatting ("en" at start).
const std::string& currentLang();
void setCurrentLang(std::string lang);

std::string money(std::string_view symbol, double amount, int digits = 2);
bool noDecimals(std::string_view symbol);
// The number part of money: grouped digits in the style of currentLang.
std::string grouped(int digits, double amount);

// "fr" gives French, any other code English.
std::string monthName(Date date, std::string_view lang);
std::string monthYear(Date date, std::string_view lang);
std::string monthShort(Date date, std::string_view lang);

} // namespace tallowick

#pragma once
// The one reading of an amount typed by the user, shared by every dialog that
// asks for one.

#include <optional>

#include <QString>

namespace tallowick::ui {

// Every "," becomes "." and every space character goes (so "1 234,56" reads
// 1234.56); what remains must be a decimal number: an optional sign, digits
// with at most one point (first or last allowed, at least one digit), and an
// optional exponent (e or E, optional sign, digits). White space around it is
// ignored. A value that is not finite ("inf", "nan", an exponent beyond the
// range of a double) or larger than kMaxAmount (core/amounts.h) is no amount,
// since nothing downstream can carry it.
std::optional<double> readAmount(const QString& text);

} // namespace tallowick::ui

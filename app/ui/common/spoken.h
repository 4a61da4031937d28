#pragma once
// What a screen reader says for a row that shows several texts: one name made
// of them, with the user's own texts cut so that a pasted novel stays a row.

#include <initializer_list>

#include <QString>

namespace tallowick::ui {

// The most characters of one user text (an expense's or a goal's name) in a row's name.
inline constexpr qsizetype spokenTextLimit = 300;

// The text whole up to the limit, else its start and an ellipsis.
QString spokenText(const QString& text);

// The non-empty texts, in order, joined by commas.
QString spokenRow(std::initializer_list<QString> texts);

} // namespace tallowick::ui

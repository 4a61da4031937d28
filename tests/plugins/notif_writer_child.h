#pragma once
// The writer process of the notification plan's kill test (see notif_writer_child.cpp).

#include <QString>

namespace notiftest {

inline constexpr char planWriterFileVariable[] = "TALLOWICK_PLAN_WRITER_FILE";
// Notes in each plan the writer stores.
inline constexpr int planSize = 20;

// The title of note `index` of plan `round`.
QString planTitle(qint64 round, int index);

} // namespace notiftest

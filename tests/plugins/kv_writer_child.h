#pragma once
// The writer process of the kill test (see kv_writer_child.cpp).

#include <QString>

namespace kvtest {

inline constexpr char writerDirVariable[] = "TALLOWICK_KV_WRITER_DIR";

// The "blob" value the writer stores in a round.
QString writerBlob(qint64 round);

} // namespace kvtest

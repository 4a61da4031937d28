#pragma once
// Documents of the cloud database, addressed by slash-separated paths ("users/abc").

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/records.h"

namespace tallowick::platform {

class CloudDocuments {
  public:
    virtual ~CloudDocuments() = default;

    // Merges the fields into the document: fields not named stay as they are, a missing document
    // is created with just these fields, a null field is stored as null. A failure reaches the task.
    virtual QCoro::Task<void> setMerge(QString path, Json fields) = 0;
};

} // namespace tallowick::platform

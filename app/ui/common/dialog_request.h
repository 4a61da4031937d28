#pragma once
// One open dialog or sheet as its flow sees it: the flow hands the request to
// the view that shows it, then awaits the answer the view gives on closing.

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace tallowick::ui {

class DialogRequest : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool done READ done NOTIFY finished)

  public:
    using QObject::QObject;

    bool done() const { return done_; }
    const std::optional<QString>& answer() const { return answer_; }

    // Closed with an answer ("save", "yes", ...), or without one (an empty
    // text). Only the first call counts.
    Q_INVOKABLE void finish(const QString& answer);

    // A dialog whose page goes away closes without an answer.
    void closeWithout(QObject* page);

    // The answer, once the dialog has closed.
    [[nodiscard]] QCoro::Task<std::optional<QString>> closed();

  signals:
    void finished();

  private:
    bool done_ = false;
    std::optional<QString> answer_;
};

} // namespace tallowick::ui

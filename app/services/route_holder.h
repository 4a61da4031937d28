#pragma once
// An observable holder of the route of the last tap that reached a service.

#include <optional>
#include <utility>

#include <QObject>
#include <QString>

namespace tallowick {

class RouteHolder : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    const std::optional<QString>& value() const { return value_; }

    // Listeners hear of a change only; setting the held value again tells nobody.
    void set(std::optional<QString> route) {
        if (route == value_) {
            return;
        }
        value_ = std::move(route);
        emit changed();
    }

  signals:
    void changed();

  private:
    std::optional<QString> value_;
};

} // namespace tallowick

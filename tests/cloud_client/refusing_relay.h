#pragma once
// A loopback WebSocket relay in front of the real service that answers some
// requests itself with the refusal the service gives past its request rate,
// and records the writes it lets through, in the order it passed them on.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QWebSocketServer>

#include "protocol/frames.h"

namespace tallowick::test {

class RefusingRelay : public QObject {
    Q_OBJECT

  public:
    struct Passed {
        std::string path;
        cloud::Json data;
    };

    // `refuse` sees every request before it is passed on.
    RefusingRelay(QString serviceUrl, std::function<bool(const cloud::Request&)> refuse);
    ~RefusingRelay() override;

    QString url() const;
    const std::vector<Passed>& passedWrites() const { return passed_; }
    int refusals() const { return refusals_; }

  private:
    struct Pair;
    void onClient();

    QString serviceUrl_;
    std::function<bool(const cloud::Request&)> refuse_;
    QWebSocketServer server_;
    std::vector<std::unique_ptr<Pair>> pairs_;
    std::vector<Passed> passed_;
    int refusals_ = 0;
};

} // namespace tallowick::test

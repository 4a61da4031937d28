#pragma once
// A loopback WebSocket relay in front of the real service that answers some
// requests itself with the refusal the service gives past its request rate,
// and records the writes it lets through, in the order it passed them on.
// It can also hold a document listener's first snapshot back until the client
// has read the document (see snapshotAfterRead).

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
    // For documents `hold` answers true for: a listener's snapshots of one wait until the answer to
    // a get of it has gone to the client. The client's listener then learns of the document from its
    // own read first, and of the service's snapshot after.
    void snapshotAfterRead(std::function<bool(const std::string& path)> hold) { hold_ = std::move(hold); }
    const std::vector<Passed>& passedWrites() const { return passed_; }
    int refusals() const { return refusals_; }
    // Documents whose snapshots were held back until the read.
    int held() const { return held_; }

  private:
    struct Pair;
    void onClient();
    void fromClient(Pair& p, const QString& text);
    void fromService(Pair& p, const QString& text);

    QString serviceUrl_;
    std::function<bool(const cloud::Request&)> refuse_;
    std::function<bool(const std::string&)> hold_;
    QWebSocketServer server_;
    std::vector<std::unique_ptr<Pair>> pairs_;
    std::vector<Passed> passed_;
    int refusals_ = 0;
    int held_ = 0;
};

} // namespace tallowick::test

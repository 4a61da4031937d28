#include "refusing_relay.h"

#include <QWebSocket>

#include "protocol/error_codes.h"

namespace tallowick::test {

struct RefusingRelay::Pair {
    std::unique_ptr<QWebSocket> client;
    QWebSocket service;
    std::vector<QString> waiting; // sent before the service's socket opened
};

RefusingRelay::RefusingRelay(QString serviceUrl, std::function<bool(const cloud::Request&)> refuse)
    : serviceUrl_(std::move(serviceUrl)), refuse_(std::move(refuse)),
      server_(QStringLiteral("relay"), QWebSocketServer::NonSecureMode) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QWebSocketServer::newConnection, this, &RefusingRelay::onClient);
}

RefusingRelay::~RefusingRelay() {
    for (auto& pair : pairs_) {
        pair->client->disconnect();
        pair->service.disconnect();
    }
}

QString RefusingRelay::url() const {
    return QStringLiteral("ws://127.0.0.1:%1/v1/ws").arg(server_.serverPort());
}

void RefusingRelay::onClient() {
    while (QWebSocket* socket = server_.nextPendingConnection()) {
        auto pair = std::make_unique<Pair>();
        pair->client.reset(socket);
        Pair* p = pair.get();
        connect(&p->service, &QWebSocket::connected, this, [p] {
            for (const QString& text : std::exchange(p->waiting, {})) {
                p->service.sendTextMessage(text);
            }
        });
        connect(&p->service, &QWebSocket::textMessageReceived, this,
                [p](const QString& text) { p->client->sendTextMessage(text); });
        connect(&p->service, &QWebSocket::disconnected, this, [p] { p->client->close(); });
        connect(p->client.get(), &QWebSocket::disconnected, this, [p] { p->service.close(); });
        connect(p->client.get(), &QWebSocket::textMessageReceived, this, [this, p](const QString& text) {
            const QByteArray utf8 = text.toUtf8();
            auto decoded = cloud::decodeRequest(std::string_view(utf8.constData(), utf8.size()));
            if (const auto* request = std::get_if<cloud::Request>(&decoded)) {
                if (refuse_(*request)) {
                    ++refusals_;
                    p->client->sendTextMessage(QString::fromStdString(cloud::encodeError(
                        request->id, cloud::codes::resourceExhausted, "too many requests on this socket")));
                    return;
                }
                if (request->op == "set" && request->body.contains("path")) {
                    passed_.push_back({request->body["path"].get<std::string>(),
                                       request->body.value("data", cloud::Json())});
                }
            }
            if (p->service.state() == QAbstractSocket::ConnectedState) {
                p->service.sendTextMessage(text);
            } else {
                p->waiting.push_back(text);
            }
        });
        p->service.open(QUrl(serviceUrl_));
        pairs_.push_back(std::move(pair));
    }
}

} // namespace tallowick::test

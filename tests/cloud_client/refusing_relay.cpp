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
    : m_serviceUrl(std::move(serviceUrl)), m_refuse(std::move(refuse)),
      m_server(QStringLiteral("relay"), QWebSocketServer::NonSecureMode) {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QWebSocketServer::newConnection, this, &RefusingRelay::onClient);
}

RefusingRelay::~RefusingRelay() {
    for (auto& pair : m_pairs) {
        pair->client->disconnect();
        pair->service.disconnect();
    }
}

QString RefusingRelay::url() const {
    return QStringLiteral("ws://127.0.0.1:%1/v1/ws").arg(m_server.serverPort());
}

void RefusingRelay::onClient() {
    while (QWebSocket* socket = m_server.nextPendingConnection()) {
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
                if (m_refuse(*request)) {
                    ++m_refusals;
                    p->client->sendTextMessage(QString::fromStdString(cloud::encodeError(
                        request->id, cloud::codes::resourceExhausted, "too many requests on this socket")));
                    return;
                }
                if (request->op == "set" && request->body.contains("path")) {
                    m_passed.push_back({request->body["path"].get<std::string>(),
                                        request->body.value("data", cloud::Json())});
                }
            }
            if (p->service.state() == QAbstractSocket::ConnectedState) {
                p->service.sendTextMessage(text);
            } else {
                p->waiting.push_back(text);
            }
        });
        p->service.open(QUrl(m_serviceUrl));
        m_pairs.push_back(std::move(pair));
    }
}

} // namespace tallowick::test

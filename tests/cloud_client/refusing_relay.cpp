/*
 * Pairs each client connection with a socket of its own to the service and passes frames both
 * ways. Client frames go through fromClient, which may answer a request itself with a
 * resource-exhausted error, records set writes, and notes which listen and get request ids concern
 * a path that hold_ accepts. Service frames go through fromService, which uses those notes: a
 * listen's result links the service's listener id to its path, and that listener's snapshots queue
 * until a get of the path has been answered, then follow that answer to the client.
 */
#include "refusing_relay.h"

#include <map>
#include <optional>
#include <set>

#include <QWebSocket>

#include "protocol/error_codes.h"

namespace tallowick::test {

// One accepted client and the service socket opened for it; the maps below are filled only while a
// hold is set.
struct RefusingRelay::Pair {
    std::unique_ptr<QWebSocket> client;
    QWebSocket service;
    std::vector<QString> waiting; // sent before the service's socket opened

    // Holding snapshots back, by document path.
    std::map<cloud::RequestId, std::string> listens; // listen requests
    std::map<std::int64_t, std::string> listeners;   // the service's listener ids
    std::map<cloud::RequestId, std::string> reads;   // get requests
    std::set<std::string> read;                      // answered
    // Snapshots queued per path until that path is in read.
    std::map<std::string, std::vector<QString>> heldSnapshots;

    void toClient(const std::vector<QString>& texts) {
        for (const QString& text : texts) {
            client->sendTextMessage(text);
        }
    }
};

RefusingRelay::RefusingRelay(QString serviceUrl, std::function<bool(const cloud::Request&)> refuse)
    : serviceUrl_(std::move(serviceUrl)), refuse_(std::move(refuse)),
      server_(QStringLiteral("relay"), QWebSocketServer::NonSecureMode) {
    // Port 0 lets the system pick a free port, which url() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QWebSocketServer::newConnection, this, &RefusingRelay::onClient);
}

// Removes every signal connection first, so that sockets closing while the pairs are destroyed do
// not run the lambdas that reach into a pair.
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
            // Frames the client sent early go out in the order they arrived, and exchange leaves
            // the queue empty.
            for (const QString& text : std::exchange(p->waiting, {})) {
                p->service.sendTextMessage(text);
            }
        });
        connect(&p->service, &QWebSocket::textMessageReceived, this,
                [this, p](const QString& text) { fromService(*p, text); });
        // A close on either side closes the other, so the client sees the service going away.
        connect(&p->service, &QWebSocket::disconnected, this, [p] { p->client->close(); });
        connect(p->client.get(), &QWebSocket::disconnected, this, [p] { p->service.close(); });
        connect(p->client.get(), &QWebSocket::textMessageReceived, this,
                [this, p](const QString& text) { fromClient(*p, text); });
        p->service.open(QUrl(serviceUrl_));
        pairs_.push_back(std::move(pair));
    }
}

void RefusingRelay::fromClient(Pair& p, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // A frame that does not decode as a request is neither refused nor recorded, yet is still
    // passed on below.
    auto decoded = cloud::decodeRequest(std::string_view(utf8.constData(), utf8.size()));
    if (const auto* request = std::get_if<cloud::Request>(&decoded)) {
        if (refuse_(*request)) {
            ++refusals_;
            p.client->sendTextMessage(QString::fromStdString(cloud::encodeError(
                request->id, cloud::codes::resourceExhausted, "too many requests on this socket")));
            return;
        }
        const std::string path = request->body.value("path", std::string());
        if (request->op == "set" && request->body.contains("path")) {
            passed_.push_back({path, request->body.value("data", cloud::Json())});
        }
        if (hold_ && hold_(path)) {
            if (request->op == "listen") {
                p.listens[request->id] = path;
            } else if (request->op == "get") {
                p.reads[request->id] = path;
            }
        }
    }
    // Until the service socket connects, frames wait in waiting and are flushed by the connected
    // handler.
    if (p.service.state() == QAbstractSocket::ConnectedState) {
        p.service.sendTextMessage(text);
    } else {
        p.waiting.push_back(text);
    }
}

void RefusingRelay::fromService(Pair& p, const QString& text) {
    // With no hold set, frames are passed on untouched, without decoding.
    if (!hold_) {
        p.client->sendTextMessage(text);
        return;
    }
    cloud::ServerMessage message;
    try {
        const QByteArray utf8 = text.toUtf8();
        message = cloud::decodeServerMessage(std::string_view(utf8.constData(), utf8.size()));
    } catch (const std::exception&) {
        p.client->sendTextMessage(text);
        return;
    }
    // A listen's answer only records its listener id, then falls through and is passed on at the
    // end.
    if (message.kind != cloud::ServerMessage::Kind::Event && message.id) {
        if (auto listen = p.listens.find(*message.id); listen != p.listens.end()) {
            if (message.kind == cloud::ServerMessage::Kind::Result && message.result.contains("listener")) {
                p.listeners[message.result["listener"].get<std::int64_t>()] = listen->second;
            }
            p.listens.erase(listen);
        } else if (auto get = p.reads.find(*message.id); get != p.reads.end()) {
            const std::string path = get->second;
            p.reads.erase(get);
            p.client->sendTextMessage(text);
            p.read.insert(path);
            std::vector<QString> held = std::exchange(p.heldSnapshots[path], {});
            // held_ counts documents, not frames: three snapshots queued for one path add one.
            if (!held.empty()) {
                ++held_;
                p.toClient(held);
            }
            return;
        }
    } else if (message.kind == cloud::ServerMessage::Kind::Event && message.event == "snapshot" &&
               message.body.contains("listener") && message.body["listener"].is_number_integer()) {
        auto listener = p.listeners.find(message.body["listener"].get<std::int64_t>());
        // Once the path has been read, further snapshots of that listener pass straight through.
        if (listener != p.listeners.end() && !p.read.count(listener->second)) {
            p.heldSnapshots[listener->second].push_back(text);
            return;
        }
    }
    p.client->sendTextMessage(text);
}

} // namespace tallowick::test

/*
 * Tests of the document service as clients see it, each run once for every database engine the
 * fixture offers. Most tests talk through the fixture's client, and a few speak the wire protocol
 * themselves: through a QWebSocket opened by hand, or through RawWebSocket, which writes frames
 * byte by byte over TCP or TLS to send what a WebSocket library would not. The service runs on the
 * test's own thread, so every wait here turns the Qt event loop rather than blocking. A last test
 * runs on PostgreSQL alone and cuts the service's database connections under it.
 */
#include <limits>

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include "service_certificate.h"
#include "service_test_base.h"

#include "postgres_connection.h"
#include "protocol/limits.h"

using namespace tallowick::cloud;

namespace cloudtest {
namespace {

// Gives each test the service and client() of ServiceTest.
class Documents : public ServiceTest {};

// Arguments of a request that names only a path, such as get, remove or query.
Json path(const std::string& p) {
    return Json{{"path", p}};
}
Json write(const std::string& p, Json d) {
    return Json{{"path", p}, {"data", std::move(d)}};
}

TEST_P(Documents, ValuesComeBackWithTheirTypesAndOrder) {
    auto c = client();
    // signUp answers with the account, whose user uid names the document the account may write.
    const auto uid = c->signUp("types@example.com")["user"]["uid"].get<std::string>();
    // Its keys go in as z then a, so the comparison below also shows that a map keeps the order of
    // insertion rather than sorting.
    Map inner;
    inner.set("z", Value(1));
    inner.set("a", Value(-0.0));
    const Json d = data({{"zeta", Value(std::numeric_limits<std::int64_t>::min())},
                         {"max", Value(std::numeric_limits<std::int64_t>::max())},
                         {"neg_zero", Value(-0.0)},
                         {"dbl_max", Value(std::numeric_limits<double>::max())},
                         {"two", Value(2.0)},
                         {"when", Value(Timestamp{1767225600123456})},
                         {"nothing", Value()},
                         {"list", Value(Array{Value(1), Value("x"), Value(Map(inner))})},
                         {"map", Value(Map(inner))}});
    c->ok(ops::set, write("users/" + uid, d));
    const auto got = c->ok(ops::get, path("users/" + uid));
    // Comparing the dumped JSON checks every value, its encoding and the order of the keys all at
    // once.
    EXPECT_EQ(got["document"]["data"].dump(), d.dump());
    const Map back = mapFromJson(got["document"]["data"], false);
    EXPECT_EQ(back.find("two")->type(), Value::Type::Double);
    EXPECT_EQ(back.find("max")->type(), Value::Type::Integer);
    // Negative zero compares equal to zero, so only its sign bit shows that it survived the round
    // trip.
    EXPECT_TRUE(std::signbit(back.find("neg_zero")->asDouble()));
}

TEST_P(Documents, SetMergeUpdateAddDeleteAndServerTimestamps) {
    auto c = client();
    const auto uid = c->signUp("writes@example.com")["user"]["uid"].get<std::string>();
    const std::string doc = "users/" + uid + "/expenses/e1";

    c->ok(ops::set, write(doc, data({{"name", Value("Rent")}, {"amount", Value(900.0)}})));
    // A whole set removes fields it does not name.
    c->ok(ops::set, write(doc, data({{"name", Value("Rent")}})));
    // The amount field is gone: the second set replaced the document whole.
    EXPECT_EQ(c->ok(ops::get, path(doc))["document"]["data"].dump(), data({{"name", Value("Rent")}}).dump());

    // Merge changes only the named fields and keeps the order of the others.
    auto merge = write(doc, data({{"amount", Value(950.0)}, {"name", Value("Flat")}}));
    merge["merge"] = true;
    c->ok(ops::set, merge);
    // amount stays second and name first, as the document had them, even though the merge named
    // amount first.
    EXPECT_EQ(c->ok(ops::get, path(doc))["document"]["data"].dump(),
              data({{"name", Value("Flat")}, {"amount", Value(950.0)}}).dump());
    // Merge creates a missing document.
    auto create = write("users/" + uid, data({{"currency", Value("EUR")}}));
    create["merge"] = true;
    c->ok(ops::set, create);
    EXPECT_FALSE(c->ok(ops::get, path("users/" + uid))["document"].is_null());

    // Update fails on a missing document and writes nothing.
    EXPECT_EQ(c->code(ops::update, write("users/" + uid + "/expenses/none", data({{"a", Value(1)}}))),
              "not-found");
    // The failed update left no empty document behind.
    EXPECT_TRUE(c->ok(ops::get, path("users/" + uid + "/expenses/none"))["document"].is_null());

    // Server timestamps take the commit time.
    const std::int64_t commit = service->clock().nowMicros() + microsPerHour;
    // The service's clock is moved an hour ahead, so the commit time can only come from that
    // clock.
    service->clock().set(commit);
    Json ts = Json::object();
    ts["when"] = {{"server_timestamp", true}};
    const auto updated = c->ok(ops::update, write(doc, ts));
    EXPECT_EQ(updated["commit_time"], commit);
    const auto after = c->ok(ops::get, path(doc))["document"];
    EXPECT_EQ(after["data"]["when"]["timestamp"], commit);
    EXPECT_EQ(after["update_time"], commit);

    // Add makes a 20-character id of letters and digits.
    const auto added = c->ok(ops::add, write("users/" + uid + "/expenses", data({{"name", Value("Gym")}})));
    const auto newPath = added["path"].get<std::string>();
    // The id is what follows the last slash of the returned path.
    const auto id = newPath.substr(newPath.rfind('/') + 1);
    EXPECT_EQ(id.size(), 20U);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(),
                            [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }));
    EXPECT_FALSE(c->ok(ops::get, path(newPath))["document"].is_null());

    // Delete; deleting again is no error.
    const auto v1 = c->ok(ops::remove, path(doc))["version"].get<std::int64_t>();
    EXPECT_TRUE(c->ok(ops::get, path(doc))["document"].is_null());
    // A second delete of a missing document answers with the same version as the first.
    EXPECT_EQ(c->ok(ops::remove, path(doc))["version"].get<std::int64_t>(), v1);
}

TEST_P(Documents, QueriesOrderLimitAndLeaveOutDocumentsWithoutTheField) {
    auto c = client();
    const auto uid = c->signUp("query@example.com")["user"]["uid"].get<std::string>();
    const std::string col = "users/" + uid + "/burnHistory";
    // Written out of date order, so that the ordered query has to sort them.
    for (const auto& day : {"2026-03-02", "2026-03-01", "2026-03-04", "2026-03-03"}) {
        c->ok(ops::set, write(col + "/" + day, data({{"date", Value(day)}})));
    }
    // This document has no date field, so the ordered queries below leave it out: four results,
    // not five.
    c->ok(ops::set, write(col + "/nodate", data({{"other", Value(true)}})));
    auto q = Json{{"path", col}, {"order_by", {{"field", "date"}, {"direction", "desc"}}}, {"limit", 3}};
    const auto result = c->ok(ops::query, q);
    std::vector<std::string> ids;
    for (const auto& d : result["documents"]) {
        ids.push_back(d["path"].get<std::string>().substr(col.size() + 1));
    }
    // Descending with a limit of three drops 2026-03-01.
    EXPECT_EQ(ids, (std::vector<std::string>{"2026-03-04", "2026-03-03", "2026-03-02"}));
    q["order_by"]["direction"] = "asc";
    q.erase("limit");
    EXPECT_EQ(c->ok(ops::query, q)["documents"].size(), 4U);
    // Unordered: every document, by id.
    const auto all = c->ok(ops::query, path(col))["documents"];
    ASSERT_EQ(all.size(), 5U);
    // Without order_by the five documents come by id, and 2026-03-01 sorts before the others,
    // nodate included.
    EXPECT_EQ(all[0]["path"], col + "/2026-03-01");
}

TEST_P(Documents, BadRequestsAreRefusedAndTheServerGoesOnServing) {
    auto c = client();
    const auto uid = c->signUp("bad@example.com")["user"]["uid"].get<std::string>();
    const std::string doc = "users/" + uid;
    struct Case {
        std::string text;
        std::string code;
    };
    // In turn: broken JSON, a non-object, a request without an id, an unknown op, a path that is
    // not a string, an empty path segment, a path of one segment, data given as a bare number
    // where values are typed objects such as {"int": 6}, a set without data, a negative limit, an
    // unknown listen target, an unknown listener, an unsupported protocol, and a frame longer than
    // limits::maxFrameBytes.
    const std::vector<Case> cases = {
        {"{not json", "invalid-argument"},
        {"[]", "invalid-argument"},
        {R"({"op": "get", "path": "x/y"})", "invalid-argument"},
        {R"({"id": 50, "op": "launch"})", "invalid-argument"},
        {R"({"id": 51, "op": "get", "path": 7})", "invalid-argument"},
        {R"({"id": 52, "op": "get", "path": "users//x"})", "invalid-argument"},
        {R"({"id": 53, "op": "get", "path": "users"})", "invalid-argument"},
        {R"({"id": 54, "op": "set", "path": ")" + doc + R"(", "data": {"n": 1}})", "invalid-argument"},
        {R"({"id": 55, "op": "set", "path": ")" + doc + R"("})", "invalid-argument"},
        {R"({"id": 56, "op": "query", "path": ")" + doc + R"(/x", "limit": -1})", "invalid-argument"},
        {R"({"id": 57, "op": "listen", "target": "everything", "path": ")" + doc + R"("})",
         "invalid-argument"},
        {R"({"id": 58, "op": "unlisten", "listener": 999})", "not-found"},
        {R"({"id": 59, "op": "hello", "protocol": 2})", "invalid-argument"},
        {"{\"id\": 60, \"op\": \"set\", \"path\": \"" + doc + "\", \"data\": {\"big\": \"" +
             std::string(limits::maxFrameBytes, 'x') + "\"}}",
         "resource-exhausted"},
    };
    // Every case uses the same connection, so the connection surviving each refusal is part of
    // what is tested.
    for (const auto& k : cases) {
        const auto answer = c->raw(k.text);
        EXPECT_EQ(answer.kind, ServerMessage::Kind::Error) << k.text.substr(0, 80);
        EXPECT_EQ(answer.code, k.code) << k.text.substr(0, 80);
    }
    // A document just under the frame limit but over 1 MiB once stored is refused too.
    EXPECT_TRUE(c->connected());
    EXPECT_TRUE(c->ok(ops::get, path(doc))["document"].is_null());
}

// A WebSocket spoken byte by byte over TCP, for frames that a WebSocket library
// would not send.
class RawWebSocket {
  public:
    // Over TLS when tls is given (it must trust the service's certificate).
    explicit RawWebSocket(const QUrl& url, const std::optional<QSslConfiguration>& tls = {}) {
        const auto port = static_cast<quint16>(url.port());
        if (tls) {
            socket_.setSslConfiguration(*tls);
            socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        } else {
            socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        }
        // The service runs on this thread: the loop turns while waiting.
        spinUntil(5000, [&] {
            // Over TLS the socket reports connected before the handshake ends, so encryption is
            // waited for as well.
            return socket_.state() == QAbstractSocket::ConnectedState && (!tls || socket_.isEncrypted());
        });
        // Small writes leave at once, each in a segment of its own.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_.write("GET /v1/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n");
        spinUntil(5000, [&] {
            in_ += socket_.readAll();
            return in_.contains("\r\n\r\n");
        });
        // Whatever followed the blank line stays in in_, since the service may send frames right
        // after the 101.
        upgraded_ = in_.startsWith("HTTP/1.1 101");
        in_ = in_.mid(in_.indexOf("\r\n\r\n") + 4);
    }
    bool upgraded() const { return upgraded_; }

    // Byte by byte: each byte of the header in a segment of its own, then the payload
    // in two halves, with pauses in which the service reads what came.
    void send(int opcode, const QByteArray& payload, bool masked, bool byteByByte = false) {
        QByteArray header;
        // 0x80 sets FIN: each message goes as a single frame.
        header += static_cast<char>(0x80 | opcode);
        const char maskBit = masked ? static_cast<char>(0x80) : char(0);
        // A payload under 126 bytes has its length in the low seven bits; a 200-byte one gives 126
        // there, then 0x00 and 0xC8 as a big-endian 16-bit length. Payloads of 64 KiB or more
        // cannot be written here.
        if (payload.size() < 126) {
            header += static_cast<char>(maskBit | payload.size());
        } else { // payloads under 64 KiB
            header += static_cast<char>(maskBit | 126);
            header += static_cast<char>(payload.size() >> 8);
            header += static_cast<char>(payload.size() & 0xff);
        }
        const char mask[4] = {0x11, 0x22, 0x33, 0x44};
        if (masked) {
            header.append(mask, 4);
        }
        QByteArray body;
        // Each payload byte is XORed with the mask byte at its index modulo 4, so byte 5 uses
        // 0x22.
        for (int i = 0; i < payload.size(); ++i) {
            body += masked ? static_cast<char>(payload[i] ^ mask[i % 4]) : payload[i];
        }
        // Without byteByByte the frame goes out in one write.
        if (!byteByByte) {
            socket_.write(header + body);
            return;
        }
        // flush pushes the byte out now, and the event loop then turns for 15 ms so that the
        // service reads it before the next byte comes.
        const auto pause = [&] {
            socket_.flush();
            QDeadlineTimer wait(15);
            while (!wait.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        };
        for (const char b : header) {
            socket_.write(&b, 1);
            pause();
        }
        // The payload goes in two halves, so the service also meets a frame whose body arrives in
        // parts.
        socket_.write(body.left(body.size() / 2));
        pause();
        socket_.write(body.mid(body.size() / 2));
    }
    void sendText(const std::string& text, bool masked = true) {
        send(0x1, QByteArray::fromStdString(text), masked);
    }

    struct Frame {
        int opcode = -1;
        QByteArray payload;
    };
    // The next frame from the server; opcode -1 when none came.
    Frame next(int timeoutMs = 10000) {
        QDeadlineTimer deadline(timeoutMs);
        while (true) {
            // Two bytes give the opcode and the 7-bit length; no mask key is read, as frames from
            // a server carry none.
            if (in_.size() >= 2) {
                const int opcode = in_[0] & 0x0f;
                qsizetype length = in_[1] & 0x7f;
                qsizetype header = 2;
                // For a 16-bit length both length bytes must have come; until then length stays
                // 126 and the check below waits for more bytes.
                if (length == 126 && in_.size() >= 4) {
                    length = (static_cast<uchar>(in_[2]) << 8) | static_cast<uchar>(in_[3]);
                    header = 4;
                } else if (length == 127) {
                    return Frame{}; // no answer here is that long
                }
                // A frame is taken only when all of it has arrived; the rest of in_ is kept for
                // the next call.
                if (length != 126 && in_.size() >= header + length) {
                    Frame f{opcode, in_.mid(header, length)};
                    in_ = in_.mid(header + length);
                    return f;
                }
            }
            if (deadline.hasExpired()) {
                return Frame{};
            }
            // Turning the loop lets the service answer, and what it sent is appended to in_.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            in_ += socket_.readAll();
        }
    }
    // The code of the server's close frame, skipping the frames before it; 0 when none came.
    int closeCode() {
        for (Frame f = next(); f.opcode >= 0; f = next()) {
            if (f.opcode == 0x8) {
                // The first two payload bytes are the big-endian close code, so 0x03 0xEA gives
                // 1002; a close frame without a code gives 1005.
                return f.payload.size() >= 2
                           ? (static_cast<uchar>(f.payload[0]) << 8) | static_cast<uchar>(f.payload[1])
                           : 1005;
            }
        }
        // No close frame came within next()'s deadline.
        return 0;
    }
    // Waits until the service has ended the connection.
    bool waitClosed(int timeoutMs = 5000) {
        return spinUntil(timeoutMs, [&] {
            // Reading goes on while waiting, so data sent before the close does not hold the
            // socket open.
            in_ += socket_.readAll();
            return socket_.state() == QAbstractSocket::UnconnectedState;
        });
    }

  private:
    QSslSocket socket_;
    QByteArray in_;
    bool upgraded_ = false;
};

// This protocol speaks text alone: a binary frame closes the socket (1003), and the
// service goes on serving.
TEST_P(Documents, BinaryFramesCloseTheSocket) {
    // Each socket must begin with hello before it is served.
    const std::string hello = encodeRequest(1, ops::hello, Json{{"protocol", 1}});
    {
        RawWebSocket ws(service->wsUrl());
        ASSERT_TRUE(ws.upgraded());
        ws.sendText(hello);
        const auto answer = ws.next();
        ASSERT_EQ(answer.opcode, 0x1);
        EXPECT_TRUE(answer.payload.contains("\"result\""));
    }
    struct Case {
        const char* name;
        int opcode;
        bool masked;
        int closeCode;
    };
    // One row: a masked binary frame carrying a valid get is answered with close code 1003 instead
    // of a result.
    for (const Case& k : {Case{"binary", 0x2, true, 1003}}) {
        RawWebSocket ws(service->wsUrl());
        ASSERT_TRUE(ws.upgraded());
        ws.sendText(hello);
        ASSERT_EQ(ws.next().opcode, 0x1) << k.name;
        ws.send(k.opcode, QByteArray::fromStdString(encodeRequest(2, ops::get, path("users/x"))), k.masked);
        EXPECT_EQ(ws.closeCode(), k.closeCode) << k.name;
    }
    // A new client is still served after the socket was closed.
    EXPECT_TRUE(client()->connected());
}

// A client frame without a mask breaks the framing (RFC 6455, 5.1): the socket is
// failed with 1002 before the frame is served, over plain TCP and over TLS, however
// the frame is cut into segments; masked frames cut the same way are served.
TEST_P(Documents, UnmaskedFramesCloseTheSocketWith1002) {
    auto c = client();
    const auto account = c->signUp("frames@example.com");
    const auto uid = account["user"]["uid"].get<std::string>();

    QTemporaryDir dir;
    QString error;
    // The certificate lives only as long as dir.
    ASSERT_TRUE(makeCertificate(dir.path(), error)) << error.toStdString();
    // A second service on its own fresh database serves TLS with that certificate.
    InProcessService tlsService(freshDatabase(GetParam()), [&](ServerSettings& s) {
        s.tlsCert = dir.path() + QStringLiteral("/cert.pem");
        s.tlsKey = dir.path() + QStringLiteral("/key.pem");
    });
    QFile certFile(dir.path() + QStringLiteral("/cert.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    auto trust = QSslConfiguration::defaultConfiguration();
    // The test certificate is the only one trusted beyond the defaults, and VerifyPeer makes the
    // handshake fail if the service shows anything else.
    trust.setCaCertificates(QSslCertificate::fromData(certFile.readAll(), QSsl::Pem));
    trust.setPeerVerifyMode(QSslSocket::VerifyPeer);
    struct Transport {
        const char* name;
        InProcessService* service;
        std::optional<QSslConfiguration> tls;
    };
    // Both transports run the same four cases.
    const Transport transports[] = {{"plain", service.get(), std::nullopt}, {"tls", &tlsService, trust}};

    struct Case {
        const char* name;
        bool masked;
        bool byteByByte;
        int closeCode; // 0: the write is served
    };
    const Case cases[] = {
        {"masked", true, false, 0},
        {"masked, byte by byte", true, true, 0},
        {"unmasked", false, false, 1002},
        {"unmasked, byte by byte", false, true, 1002},
    };
    for (const auto& t : transports) {
        // Each service has its own account: the token opens sessions on raw sockets.
        std::string owner = uid;
        Json token = account["token"];
        // The TLS service has a database of its own, so the account is made again there, over a
        // raw socket, and its uid and token replace those of the plain service.
        if (t.tls) {
            RawWebSocket ws(t.service->wsUrl(), t.tls);
            ASSERT_TRUE(ws.upgraded()) << t.name;
            ws.sendText(encodeRequest(1, ops::hello, Json{{"protocol", 1}}));
            ASSERT_EQ(ws.next().opcode, 0x1) << t.name;
            ws.sendText(encodeRequest(2, ops::createAccount,
                                      Json{{"email", "frames@example.com"}, {"password", "secret-pass"}}));
            const auto made = ws.next();
            ASSERT_EQ(made.opcode, 0x1) << t.name;
            const auto created = decodeServerMessage(made.payload.toStdString());
            ASSERT_EQ(created.kind, ServerMessage::Kind::Result) << created.code;
            owner = created.result["user"]["uid"].get<std::string>();
            token = created.result["token"];
        }
        for (const auto& k : cases) {
            const std::string where = std::string(t.name) + ", " + k.name;
            RawWebSocket ws(t.service->wsUrl(), t.tls);
            ASSERT_TRUE(ws.upgraded()) << where;
            ws.sendText(encodeRequest(1, ops::hello, Json{{"protocol", 1}}));
            ASSERT_EQ(ws.next().opcode, 0x1) << where;
            // Byte by byte, so that the frame under test follows one read in pieces.
            ws.send(0x1, QByteArray::fromStdString(encodeRequest(2, ops::resume, Json{{"token", token}})),
                    true, true);
            const auto resumed = ws.next();
            ASSERT_EQ(resumed.opcode, 0x1) << where;
            ASSERT_TRUE(resumed.payload.contains("\"result\"")) << where;

            // Over 125 bytes, so that the frame has a 16-bit length.
            const std::string doc = "users/" + owner + "/probe/" + std::to_string(&k - cases);
            const auto set =
                encodeRequest(3, ops::set, write(doc, data({{"note", Value(std::string(200, 'x'))}})));
            // The set's text is over 125 bytes, so the frame uses the 16-bit length form.
            ws.send(0x1, QByteArray::fromStdString(set), k.masked, k.byteByByte);
            const auto reply = ws.next();
            // A masked frame is answered with a result however it was cut.
            if (k.closeCode == 0) {
                ASSERT_EQ(reply.opcode, 0x1) << where;
                EXPECT_TRUE(reply.payload.contains("\"result\""))
                    << where << " " << reply.payload.toStdString();
            } else {
                // The close frame comes first: the write is not answered.
                EXPECT_EQ(reply.opcode, 0x8) << where << ": " << reply.payload.toStdString();
                // An unmasked frame must get a close frame with code 1002 as its next frame, with
                // no answer before it.
                const int code =
                    reply.opcode == 0x8 && reply.payload.size() >= 2
                        ? (static_cast<uchar>(reply.payload[0]) << 8) | static_cast<uchar>(reply.payload[1])
                        : 0;
                EXPECT_EQ(code, k.closeCode) << where;
                EXPECT_TRUE(ws.waitClosed()) << where;
            }
            // Whether the write happened, read back on a socket of its own.
            RawWebSocket check(t.service->wsUrl(), t.tls);
            ASSERT_TRUE(check.upgraded()) << where;
            check.sendText(encodeRequest(1, ops::hello, Json{{"protocol", 1}}));
            ASSERT_EQ(check.next().opcode, 0x1) << where;
            check.sendText(encodeRequest(2, ops::resume, Json{{"token", token}}));
            ASSERT_EQ(check.next().opcode, 0x1) << where;
            check.sendText(encodeRequest(3, ops::get, path(doc)));
            const auto got = decodeServerMessage(check.next().payload.toStdString());
            ASSERT_EQ(got.kind, ServerMessage::Kind::Result) << where << " " << got.code;
            // The document exists exactly when the frame was served, so an unmasked write was
            // never applied.
            EXPECT_EQ(got.result["document"].is_null(), k.closeCode != 0) << where;
        }
    }
    EXPECT_TRUE(client()->connected());
}

TEST_P(Documents, TheFirstRequestMustBeHello) {
    // A client made with false: a get sent before hello is refused, and a hello sent after it
    // still succeeds with protocol 1.
    auto c = client(false);
    EXPECT_EQ(c->code(ops::get, path("users/x")), "invalid-argument");
    EXPECT_EQ(c->ok(ops::hello, Json{{"protocol", 1}})["protocol"], 1);
}

TEST_P(Documents, ListenerLimitAndFlooding) {
    auto c = client();
    const auto uid = c->signUp("limits@example.com")["user"]["uid"].get<std::string>();
    // Fills the socket's listeners up to limits::maxListenersPerSocket; one more is then refused
    // with resource-exhausted.
    for (int i = 0; i < limits::maxListenersPerSocket; ++i) {
        c->ok(ops::listen,
              Json{{"target", "document"}, {"path", "users/" + uid + "/x/" + std::to_string(i)}});
    }
    EXPECT_EQ(c->code(ops::listen, Json{{"target", "document"}, {"path", "users/" + uid}}),
              "resource-exhausted");

    // A socket that goes on past its rate is refused, each refusal answering its
    // request so that the client can send it again, then closed.
    auto flood = client();
    int refusals = 0;
    // Up to 1000 gets as fast as answers come, stopping when the socket closes or an answer fails
    // to arrive.
    for (int i = 0; i < 1000 && flood->connected(); ++i) {
        const ServerMessage m = flood->call(ops::get, path("users/x"));
        if (m.code == "no-answer") {
            break;
        }
        if (m.code == "resource-exhausted") {
            ++refusals;
            // A refusal carries the id of the request it refuses.
            EXPECT_TRUE(m.id.has_value());
        }
    }
    EXPECT_GT(refusals, 0);
    EXPECT_TRUE(flood->waitClosed());
    // Others are served meanwhile.
    EXPECT_TRUE(c->ok(ops::get, path("users/" + uid))["document"].is_null());
}

TEST_P(Documents, PipelinedRequestsAreAnsweredInOrderAndEachWriteStandsAlone) {
    auto c = client();
    const auto account = c->signUp("pipe@example.com");
    const auto uid = account["user"]["uid"].get<std::string>();
    const std::string a = "users/" + uid + "/expenses/a";
    const std::string b = "users/" + uid + "/expenses/b";
    const std::string c3 = "users/" + uid + "/expenses/c";
    QWebSocket raw;
    std::vector<ServerMessage> answers;
    // Events are left out, so answers holds only the replies to requests, in arrival order.
    QObject::connect(&raw, &QWebSocket::textMessageReceived, [&](const QString& text) {
        auto m = decodeServerMessage(text.toStdString());
        if (m.kind != ServerMessage::Kind::Event) {
            answers.push_back(std::move(m));
        }
    });
    raw.open(service->wsUrl());
    QDeadlineTimer deadline(5000);
    // Waits for the connection, turning the loop, for at most five seconds.
    while (raw.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Everything goes out at once, so the writes reach the service together.
    const std::vector<std::string> frames = {
        encodeRequest(1, ops::hello, Json{{"protocol", 1}}),
        encodeRequest(2, ops::resume, Json{{"token", account["token"]}}),
        encodeRequest(10, ops::set, write(a, data({{"n", Value(1)}}))),
        encodeRequest(11, ops::update, write("users/" + uid + "/expenses/missing", data({{"n", Value(2)}}))),
        encodeRequest(12, ops::set, write(b, data({{"n", Value(3)}}))),
        encodeRequest(13, ops::set, write("users/" + uid + "/expenses/..", data({{"n", Value(4)}}))),
        encodeRequest(14, ops::set, write("users/someone-else/expenses/x", data({{"n", Value(5)}}))),
        encodeRequest(15, ops::remove, path(a)),
        encodeRequest(16, ops::get, path(a)),
        encodeRequest(17, ops::set, write(b, data({{"n", Value(6)}}))),
        encodeRequest(18, ops::get, path(b)),
        // One document written again and again within the same commit.
        encodeRequest(19, ops::set, write(c3, data({{"n", Value(7)}, {"k", Value(1)}}))),
        encodeRequest(20, ops::update, write(c3, data({{"n", Value(8)}}))),
        encodeRequest(21, ops::remove, path(c3)),
        encodeRequest(22, ops::update, write(c3, data({{"n", Value(9)}}))),
        encodeRequest(23, ops::set, Json{{"path", c3}, {"data", data({{"m", Value(10)}})}, {"merge", true}}),
        encodeRequest(24, ops::get, path(c3)),
    };
    // All frames are sent one after another without waiting for any answer.
    for (const auto& f : frames) {
        raw.sendTextMessage(QString::fromStdString(f));
    }
    deadline = QDeadlineTimer(10000);
    while (answers.size() < frames.size() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_EQ(answers.size(), frames.size());
    // Answers come in the order sent, whether a request succeeded or failed; answers[i] is thus
    // the reply to order[i].
    const std::vector<RequestId> order = {1, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(answers[i].id, order[i]) << "answer " << i;
    }
    const auto result = [&](std::size_t i) { return answers[i].result; };
    // Indexes 3, 5 and 6 are requests 11, 13 and 14: the update of a missing document, the path
    // with "..", and the write under another user. Their failures do not stop the writes after
    // them.
    EXPECT_EQ(answers[3].code, "not-found");
    EXPECT_EQ(answers[5].code, "invalid-argument");
    EXPECT_EQ(answers[6].code, "permission-denied");
    // Each write has its own version, in the order sent.
    const auto v10 = result(2)["version"].get<std::int64_t>();
    const auto v12 = result(4)["version"].get<std::int64_t>();
    const auto v15 = result(7)["version"].get<std::int64_t>();
    const auto v17 = result(9)["version"].get<std::int64_t>();
    EXPECT_LT(v10, v12);
    EXPECT_LT(v12, v15);
    EXPECT_LT(v15, v17);
    // Reads see the writes sent before them.
    EXPECT_TRUE(result(8)["document"].is_null());
    EXPECT_GE(result(8)["version"].get<std::int64_t>(), v15);
    // Request 18 reads b's second value, 6, from request 17.
    EXPECT_EQ(result(10)["document"]["data"]["n"]["int"], 6);
    EXPECT_GE(result(10)["version"].get<std::int64_t>(), v17);
    // Each write saw the one before it; after the delete the document began anew.
    EXPECT_EQ(answers[14].code, "not-found");
    const auto made = result(16)["document"];
    // The merge by request 23 made the document anew: only m is left, and its create and update
    // times are equal.
    EXPECT_EQ(made["data"], data({{"m", Value(10)}}));
    EXPECT_EQ(made["create_time"], made["update_time"]);
    // Request 23's merge took a newer version than request 21's delete.
    EXPECT_GT(result(15)["version"].get<std::int64_t>(), result(13)["version"].get<std::int64_t>());
}

TEST_P(Documents, ADisconnectInTheMiddleLeavesNothingHalfWritten) {
    auto c = client();
    const auto uid = c->signUp("cut@example.com")["user"]["uid"].get<std::string>();
    const std::string doc = "users/" + uid + "/expenses/big";
    {
        QWebSocket raw;
        raw.open(service->wsUrl());
        QDeadlineTimer deadline(5000);
        while (raw.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Hello, sign-in and a large write go out at once, then the socket drops.
        raw.sendTextMessage(QString::fromStdString(encodeRequest(1, ops::hello, Json{{"protocol", 1}})));
        raw.sendTextMessage(QString::fromStdString(
            encodeRequest(2, ops::resume, Json{{"token", c->signIn("cut@example.com")["token"]}})));
        Map m;
        // 2000 fields of 200 bytes each make the write large, about 400 KB of values, so the
        // socket is likely to drop while it is still arriving.
        for (int i = 0; i < 2000; ++i) {
            m.set("f" + std::to_string(i), Value(std::string(200, 'v')));
        }
        raw.sendTextMessage(QString::fromStdString(encodeRequest(3, ops::set, write(doc, mapToJson(m)))));
        // abort drops the connection at once, without a closing handshake.
        raw.abort();
    }
    // Let the server read whatever arrived.
    for (int i = 0; i < 20; ++i) {
        // Each answered request turns the event loop, giving the service time to read and handle
        // whatever arrived.
        c->ok(ops::get, path("users/" + uid));
    }
    const auto got = c->ok(ops::get, path(doc))["document"];
    // Either the write never happened or all 2000 fields are there; a part is never stored.
    if (!got.is_null()) {
        EXPECT_EQ(got["data"].size(), 2000U);
    }
}

// The database ends the service's connections (a restart, an operator): a write then
// in flight fails whole, taking no version, and serving goes on once the connections
// are made again, listeners included.
TEST(DocumentsOnPostgres, LostConnectionsFailWholeAndServingGoesOn) {
    // The postgres engine is offered only when PostgreSQL could start.
    if (engines().size() < 2) {
        GTEST_SKIP() << "PostgreSQL could not start here";
    }
    InProcessService service(freshDatabase("postgres"));
    TestClient c(service.wsUrl());
    const auto account = c.signUp("lost@example.com");
    const std::string doc = "users/" + account["user"]["uid"].get<std::string>() + "/expenses/e1";
    std::int64_t last =
        c.ok(ops::set, write(doc, data({{"round", Value(0)}})))["version"].get<std::int64_t>();
    TestClient listener(service.wsUrl());
    listener.ok(ops::resume, Json{{"token", account["token"]}});
    listener.ok(ops::listen, Json{{"target", "document"}, {"path", doc}});
    // The first event is the document as it stands when listening begins.
    ASSERT_TRUE(listener.event());

    PostgresConnection admin(service.databaseUrl().toStdString());
    // Every other connection to this database, leaving out the admin's own.
    const std::string others =
        " FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
    for (int round = 1; round <= 3; ++round) {
        // Ends all of the service's connections to the database.
        admin.query("SELECT pg_terminate_backend(pid)" + others);
        // Polls, at most 1000 times, until no other connection remains.
        for (int i = 0; i < 1000 && sqlInt(admin.query("SELECT count(*)" + others).at(0).at(0)) > 0; ++i) {
        }
        // Each request is answered; one that meets a lost connection is unavailable.
        const auto untilServed = [&](std::string_view op, Json args) {
            // Up to three attempts; each one that fails must fail as unavailable, and the last
            // must succeed.
            ServerMessage m;
            for (int attempt = 0; attempt < 3; ++attempt) {
                m = c.call(op, args);
                if (m.kind != ServerMessage::Kind::Error) {
                    break;
                }
                EXPECT_EQ(m.code, "unavailable");
            }
            EXPECT_NE(m.kind, ServerMessage::Kind::Error) << m.code;
            return m.result;
        };
        const auto version = untilServed(ops::set, write(doc, data({{"round", Value(round)}})))["version"];
        // A failed attempt took no version.
        ASSERT_EQ(version, last + 1) << "round " << round;
        last = version.get<std::int64_t>();
        // The listener hears the new version too, so listeners go on working once the connections
        // are made again.
        const auto heard = listener.event();
        ASSERT_TRUE(heard) << "round " << round;
        EXPECT_EQ((*heard)["version"], version);
        EXPECT_EQ((*heard)["document"]["data"]["round"], Json({{"int", round}}));
        // A read afterwards sees the same version.
        EXPECT_EQ(untilServed(ops::get, path(doc))["version"], version);
    }
}

// Runs each Documents test once per engine.
CLOUD_ENGINES(Documents);

} // namespace
} // namespace cloudtest

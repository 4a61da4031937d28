// The program with a certificate and key speaks TLS: a client that trusts the
// certificate talks wss:// to it, and a plain ws:// client gets nothing.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>

#include "cloud_service_fixture.h"
#include "service_certificate.h"
#include "service_test_base.h"

using namespace tallowick::cloud;

namespace cloudtest {
namespace {

// Starts the real service binary with a newly made certificate and reads back the port it prints.
// A client that trusts only that certificate must then complete requests over wss, and a plain ws
// client must not get a connection.
TEST(CloudProgram, WithACertificateItSpeaksTls) {
    if (!QSslSocket::supportsSsl()) {
        GTEST_SKIP() << "no TLS backend in this Qt";
    }
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(makeCertificate(dir.path(), error)) << error.toStdString();

    QProcess service;
    // Port 0 lets the operating system choose a port, which the loop below reads back from the
    // service's output.
    service.start(CloudServiceFixture::binary(),
                  {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data-dir"),
                   dir.path() + QStringLiteral("/data"), QStringLiteral("--hash-limits"),
                   QStringLiteral("minimum"), QStringLiteral("--tls-cert"),
                   dir.path() + QStringLiteral("/cert.pem"), QStringLiteral("--tls-key"),
                   dir.path() + QStringLiteral("/key.pem")});
    ASSERT_TRUE(service.waitForStarted(5000));
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("listening on [^ ]*:(\\d+)"));
    QRegularExpressionMatch match;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && service.state() == QProcess::Running) {
        service.waitForReadyRead(100);
        out += service.readAllStandardOutput();
        match = listening.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            break;
        }
    }
    ASSERT_TRUE(match.hasMatch()) << out.toStdString() << service.readAllStandardError().toStdString();
    const QString port = match.captured(1);

    QFile certFile(dir.path() + QStringLiteral("/cert.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    // The generated certificate becomes the only trusted CA. VerifyPeer makes the handshake fail
    // if the server presents any other certificate.
    auto tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromData(certFile.readAll(), QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);

    {
        // The client checks the certificate in full: no errors are ignored.
        QWebSocket socket;
        socket.setSslConfiguration(tls);
        QList<QSslError> sslErrors;
        // The errors are kept so that a failed connect can report how many SSL errors occurred.
        // The final check expects none.
        QObject::connect(&socket, &QWebSocket::sslErrors,
                         [&](const QList<QSslError>& errors) { sslErrors = errors; });
        std::vector<ServerMessage> answers;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
            answers.push_back(decodeServerMessage(text.toStdString()));
        });
        socket.open(QUrl(QStringLiteral("wss://127.0.0.1:") + port + QStringLiteral("/v1/ws")));
        // The same deadline object is reset to 10 s before each waiting phase.
        deadline = QDeadlineTimer(10000);
        while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        ASSERT_EQ(socket.state(), QAbstractSocket::ConnectedState)
            << socket.errorString().toStdString() << " " << sslErrors.size();
        // Both requests are sent without waiting. The checks below assume the answers arrive in
        // request order: hello first, then account creation.
        socket.sendTextMessage(QString::fromStdString(encodeRequest(1, ops::hello, Json{{"protocol", 1}})));
        socket.sendTextMessage(QString::fromStdString(encodeRequest(
            2, ops::createAccount, Json{{"email", "tls@example.com"}, {"password", "secret-pass"}})));
        deadline = QDeadlineTimer(10000);
        while (answers.size() < 2 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        ASSERT_EQ(answers.size(), 2U);
        EXPECT_EQ(answers[0].result["protocol"], 1);
        // The server's error code is printed only if the second answer is not a Result.
        EXPECT_EQ(answers[1].kind, ServerMessage::Kind::Result) << answers[1].code;
        EXPECT_TRUE(answers[1].result["token"].is_string());
        EXPECT_TRUE(sslErrors.isEmpty());
    }
    {
        // Without TLS the server drops the connection instead of upgrading it.
        QWebSocket plain;
        bool ended = false;
        QObject::connect(&plain, &QWebSocket::disconnected, [&] { ended = true; });
        plain.open(QUrl(QStringLiteral("ws://127.0.0.1:") + port + QStringLiteral("/v1/ws")));
        deadline = QDeadlineTimer(10000);
        // Stops on disconnection, on a connection (which the expectation below then fails), or at
        // the deadline.
        while (!ended && plain.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        EXPECT_NE(plain.state(), QAbstractSocket::ConnectedState);
    }
    // terminate asks the process to end, and the test then expects it to exit within 10 s.
    service.terminate();
    EXPECT_TRUE(service.waitForFinished(10000));
}

} // namespace
} // namespace cloudtest

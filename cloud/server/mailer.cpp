#include "mailer.h"

#include <QProcess>
#include <QTextStream>

namespace tallowick::cloud {

void Mailer::send(const QString& to, const QString& subject, const QString& body) {
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    ++running_;
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        --running_;
        const bool ok = status == QProcess::NormalExit && code == 0;
        if (!ok) {
            // The message holds a token: only the outcome is told.
            QTextStream(stderr) << "tallowick-cloud: the mail command failed (exit " << code << ")\n";
        }
        process->deleteLater();
        emit finished(ok);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            --running_;
            QTextStream(stderr) << "tallowick-cloud: the mail command could not start\n";
            process->deleteLater();
            emit finished(false);
        }
    });
    const QString message =
        QStringLiteral("To: ") + to + QStringLiteral("\nSubject: ") + subject +
        QStringLiteral("\nContent-Type: text/plain; charset=utf-8\nMIME-Version: 1.0\n\n") + body;
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command_});
    process->write(message.toUtf8());
    process->closeWriteChannel();
}

} // namespace tallowick::cloud

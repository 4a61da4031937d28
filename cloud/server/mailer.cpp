/*
 * Runs the operator's mail command through /bin/sh -c as a child process, writes a plain-text
 * message with its headers to the command's standard input, and reports the outcome later through
 * finished(ok). running_ counts commands started and not yet ended: it rises once per send and
 * falls once, when the process finishes or when it fails to start.
 */
#include "mailer.h"

#include <algorithm>

#include <QProcess>
#include <QTextStream>

namespace tallowick::cloud {

void Mailer::send(const QString& to, const QString& subject, const QString& body) {
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // Counted before the process starts, so running() already includes a send whose handlers have
    // not fired yet.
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
    // A header holds ASCII alone; other text goes as an encoded word (RFC 2047).
    const bool ascii =
        std::all_of(subject.begin(), subject.end(), [](QChar c) { return c.unicode() < 0x80; });
    // An ASCII subject goes through unchanged; one with any non-ASCII letter becomes =?UTF-8?B?,
    // then the Base64 of its UTF-8 bytes, then ?=.
    const QString encodedSubject = ascii ? subject
                                         : QStringLiteral("=?UTF-8?B?") +
                                               QString::fromLatin1(subject.toUtf8().toBase64()) +
                                               QStringLiteral("?=");
    QString message;
    if (!from_.isEmpty()) {
        message += QStringLiteral("From: ") + from_ + QStringLiteral("\n");
    }
    message += QStringLiteral("To: ") + to + QStringLiteral("\nSubject: ") + encodedSubject +
               QStringLiteral("\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n"
                              "MIME-Version: 1.0\n\n") +
               body;
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command_});
    // Written right after start; closing the write channel gives the command end of input, so it
    // knows the message is whole.
    process->write(message.toUtf8());
    process->closeWriteChannel();
}

} // namespace tallowick::cloud

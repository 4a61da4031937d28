#pragma once
// Hands messages to the operator's mail command (the message on its standard input),
// run as its own process so the event loop never waits for it.

#include <QObject>
#include <QString>

namespace tallowick::cloud {

class Mailer : public QObject {
    Q_OBJECT
  public:
    explicit Mailer(QString command, QObject* parent = nullptr)
        : QObject(parent), command_(std::move(command)) {}
    // The From: header; one checked line.
    void setFrom(QString from) { from_ = std::move(from); }
    // to must be a checked address (no line breaks): it becomes a header.
    void send(const QString& to, const QString& subject, const QString& body);
    int running() const { return running_; }

  signals:
    void finished(bool ok);

  private:
    QString command_;
    QString from_;
    int running_ = 0;
};

} // namespace tallowick::cloud

#pragma once
// The small HTML pages of the password reset.

#include <string>

#include <QByteArray>
#include <QHttpServerResponder>
#include <QString>

namespace tallowick::cloud {

enum class ResetMessage { Done, Expired, Busy };

QByteArray resetFormPage(const std::string& token, const QString& error);
QByteArray resetMessagePage(ResetMessage message);
// Sends a page with headers that keep it out of caches, frames and referrers (the
// address holds the token).
void writeHtml(QHttpServerResponder&& responder, const QByteArray& page,
               QHttpServerResponder::StatusCode status);

} // namespace tallowick::cloud

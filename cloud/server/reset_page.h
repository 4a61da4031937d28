#pragma once
// The small HTML pages of the password reset.

#include <string>

#include <QByteArray>
#include <QHttpServerResponder>
#include <QString>

#include "reset_texts.h"

namespace tallowick::cloud {

enum class ResetMessage { Done, Expired, Busy };

// error: none, or the texts' weakPassword.
QByteArray resetFormPage(const std::string& token, const QString& error, Language language);
QByteArray resetMessagePage(ResetMessage message, Language language);
// Sends a page with headers that keep it out of caches, frames and referrers (the
// address holds the token).
void writeHtml(QHttpServerResponder&& responder, const QByteArray& page,
               QHttpServerResponder::StatusCode status);

} // namespace tallowick::cloud

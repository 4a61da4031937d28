#include "reset_page.h"

namespace tallowick::cloud {

namespace {

QString frame(const QString& title, const QString& content) {
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>") +
           title +
           QStringLiteral(
               "</title><style>body{font-family:sans-serif;max-width:420px;margin:48px auto;padding:0 16px;"
               "color:#1f1f1f}h1{font-size:22px}input{width:100%;padding:10px;margin:8px 0 16px;"
               "box-sizing:border-box}button{background:#E11D48;color:#fff;border:0;padding:12px 18px;"
               "border-radius:10px;font-size:16px}.error{color:#E11D48}</style></head><body>"
               "<h1>") +
           title + QStringLiteral("</h1>") + content + QStringLiteral("</body></html>\n");
}

} // namespace

QByteArray resetFormPage(const std::string& token, const QString& error) {
    QString content;
    if (!error.isEmpty()) {
        content += QStringLiteral("<p class=\"error\">") + error.toHtmlEscaped() + QStringLiteral("</p>");
    }
    content += QStringLiteral("<form method=\"post\" action=\"/reset\">"
                              "<input type=\"hidden\" name=\"token\" value=\"") +
               QString::fromStdString(token).toHtmlEscaped() +
               QStringLiteral("\"><label for=\"password\">New password</label>"
                              "<input id=\"password\" name=\"password\" type=\"password\" minlength=\"6\" "
                              "autocomplete=\"new-password\" required>"
                              "<button type=\"submit\">Save password</button></form>");
    return frame(QStringLiteral("Choose a new password"), content).toUtf8();
}

QByteArray resetMessagePage(ResetMessage message) {
    switch (message) {
    case ResetMessage::Done:
        return frame(QStringLiteral("Password changed"),
                     QStringLiteral("<p>Your password has been changed. Sign in with it in Tallowick.</p>"))
            .toUtf8();
    case ResetMessage::Expired:
        return frame(
                   QStringLiteral("This link cannot be used"),
                   QStringLiteral("<p class=\"error\">This reset link has expired or has already been used. "
                                  "Ask for a new one from the sign-in screen.</p>"))
            .toUtf8();
    case ResetMessage::Busy:
        break;
    }
    return frame(QStringLiteral("Try again"),
                 QStringLiteral("<p class=\"error\">The service is busy. Please try again in a moment.</p>"))
        .toUtf8();
}

void writeHtml(QHttpServerResponder&& responder, const QByteArray& page,
               QHttpServerResponder::StatusCode status) {
    QHttpServerResponder::HeaderList headers = {
        {"Content-Type", "text/html; charset=utf-8"},
        {"Cache-Control", "no-store"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"},
    };
    responder.write(page, headers, status);
}

} // namespace tallowick::cloud

/*
 * Builds the password-reset HTML pages: the form that posts a new password with its token, and the
 * outcome pages. frame wraps every page in the same head, inline style and heading, and writeHtml
 * sends the page bytes with their headers. The pages speak the language picked through resetTexts.
 */
#include "reset_page.h"

namespace tallowick::cloud {

namespace {

// content is inserted unescaped, so callers must build it only from escaped pieces. The title is
// escaped twice here, once for the title element and once for the heading.
QString frame(const char* lang, const QString& title, const QString& content) {
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"") + QString::fromLatin1(lang) +
           QStringLiteral("\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>") +
           title.toHtmlEscaped() +
           QStringLiteral(
               "</title><style>body{font-family:sans-serif;max-width:420px;margin:48px auto;padding:0 16px;"
               "color:#1f1f1f}h1{font-size:22px}input{width:100%;padding:10px;margin:8px 0 16px;"
               "box-sizing:border-box}button{background:#E11D48;color:#fff;border:0;padding:12px 18px;"
               "border-radius:10px;font-size:16px}.error{color:#E11D48}</style></head><body>"
               "<h1>") +
           title.toHtmlEscaped() + QStringLiteral("</h1>") + content + QStringLiteral("</body></html>\n");
}

} // namespace

QByteArray resetFormPage(const std::string& token, const QString& error, Language language) {
    const auto& t = resetTexts(language);
    QString content;
    if (!error.isEmpty()) {
        // error is escaped, like every other text placed into content.
        content += QStringLiteral("<p class=\"error\">") + error.toHtmlEscaped() + QStringLiteral("</p>");
    }
    // The token travels back in a hidden field, so the POST to /reset carries it without the
    // address. minlength 6 matches the weakPassword text.
    content += QStringLiteral("<form method=\"post\" action=\"/reset\">"
                              "<input type=\"hidden\" name=\"token\" value=\"") +
               QString::fromStdString(token).toHtmlEscaped() + QStringLiteral("\"><label for=\"password\">") +
               t.newPassword.toHtmlEscaped() +
               QStringLiteral("</label>"
                              "<input id=\"password\" name=\"password\" type=\"password\" minlength=\"6\" "
                              "autocomplete=\"new-password\" required>"
                              "<button type=\"submit\">") +
               t.save.toHtmlEscaped() + QStringLiteral("</button></form>");
    return frame(t.htmlLang, t.formTitle, content).toUtf8();
}

QByteArray resetMessagePage(ResetMessage message, Language language) {
    const auto& t = resetTexts(language);
    // Every outcome page is a single paragraph, and errors are drawn in the error colour.
    const auto page = [&](const QString& title, const QString& text, bool error) {
        return frame(t.htmlLang, title,
                     (error ? QStringLiteral("<p class=\"error\">") : QStringLiteral("<p>")) +
                         text.toHtmlEscaped() + QStringLiteral("</p>"))
            .toUtf8();
    };
    switch (message) {
    case ResetMessage::Done:
        return page(t.doneTitle, t.doneText, false);
    case ResetMessage::Expired:
        return page(t.expiredTitle, t.expiredText, true);
    case ResetMessage::Busy:
        // A Busy value, and any value outside the enum, falls through to the busy page.
        break;
    }
    return page(t.busyTitle, t.busyText, true);
}

void writeHtml(QHttpServerResponder&& responder, const QByteArray& page,
               QHttpServerResponder::StatusCode status) {
    // default-src 'none' blocks scripts, images and fonts. style-src 'unsafe-inline' allows the
    // frame's own style element. form-action 'self' lets the form post only to this origin.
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

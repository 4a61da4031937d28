/*
 * Builds the fields of a support message and holds the contact dialog's editable state. The view
 * model translates its labels and one entry per supportReasons row at construction, and its
 * setters only signal on real changes. supportMessage turns the dialog's values into the stored
 * key–value pairs.
 */
#include "ui/settings/support_form.h"

#include <QSysInfo>

#include "ui/common/translated.h"

namespace tallowick::ui {

// Chosen at compile time; other systems report the running kernel's type.
QString platformName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

SupportFields supportMessage(const QString& message, const QString& email, const QString& userId, int reason,
                             const QString& appVersion, TimePoint now) {
    // Out-of-range reasons fall back to the first entry, e.g. 7 stores "bugreport".
    const int r = reason >= 0 && reason < std::ssize(supportReasons) ? reason : 0;
    // Message and email are trimmed again here, while userId is stored as given; status always
    // starts as "new".
    return {
        {"message", message.trimmed().toStdString()},
        {"email", email.trimmed().toStdString()},
        {"user_id", userId.toStdString()},
        {"reason", supportReasons[r].stored},
        {"platform", platformName().toStdString()},
        {"app_version", appVersion.toStdString()},
        {"created_at", localIso(now)},
        {"status", "new"},
    };
}

SupportFormViewModel::SupportFormViewModel(const Translator& t, QString email, QObject* parent)
    : DialogRequest(parent), email_(std::move(email)) {
    figures_.title = translated(t, "contactUs");
    figures_.emailLabel = translated(t, "yourEmail");
    figures_.reasonLabel = translated(t, "reason");
    figures_.messageLabel = translated(t, "message");
    figures_.cancelLabel = translated(t, "cancel");
    figures_.sendLabel = translated(t, "sendMessage");
    for (const SupportReason& r : supportReasons)
        figures_.reasons.append(translated(t, r.key));
}

void SupportFormViewModel::setEmail(const QString& email) {
    if (email == email_)
        return;
    email_ = email;
    emit emailChanged();
}

void SupportFormViewModel::setReason(int reason) {
    // Bounded by the translated reason list, which has one entry per supportReasons row.
    if (reason < 0 || reason >= figures_.reasons.size() || reason == reason_)
        return;
    reason_ = reason;
    emit reasonChanged();
}

void SupportFormViewModel::setMessage(const QString& message) {
    // Cut before comparing: a 2500-unit paste keeps its first 2000, and a cut that equals the
    // current text signals nothing.
    const QString cut = message.left(supportMessageLimit);
    if (cut == message_)
        return;
    message_ = cut;
    emit messageChanged();
}

} // namespace tallowick::ui

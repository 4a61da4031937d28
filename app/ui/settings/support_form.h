#pragma once
// The contact form of the settings screen and the support message it sends.

#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "core/dates.h"
#include "l10n/translations.h"
#include "ui/common/dialog_request.h"

namespace tallowick::ui {

// The three reasons in the form's order: their translation keys and stored values.
struct SupportReason {
    const char* key;    // reasonBugReport
    const char* stored; // bugreport
};
inline constexpr SupportReason supportReasons[] = {
    {"reasonBugReport", "bugreport"},
    {"reasonFeature", "feature"},
    {"reasonOther", "other"},
};

inline constexpr int supportMessageLimit = 2000;

// The name of the system the program runs on ("Linux").
QString platformName();

// The eight text fields of a support message, in the order they are written.
using SupportFields = std::vector<std::pair<std::string, std::string>>;
SupportFields supportMessage(const QString& message, const QString& email, const QString& userId, int reason,
                             const QString& appVersion, TimePoint now);

struct SupportFormFigures {
    Q_GADGET
    QML_VALUE_TYPE(supportFormFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString emailLabel MEMBER emailLabel)
    Q_PROPERTY(QString reasonLabel MEMBER reasonLabel)
    Q_PROPERTY(QString messageLabel MEMBER messageLabel)
    Q_PROPERTY(QString cancelLabel MEMBER cancelLabel)
    Q_PROPERTY(QString sendLabel MEMBER sendLabel)
    Q_PROPERTY(QStringList reasons MEMBER reasons)

  public:
    QString title, emailLabel, reasonLabel, messageLabel, cancelLabel, sendLabel;
    QStringList reasons; // in supportReasons' order
};

// Answers: "send" or none.
class SupportFormViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings screen")
    Q_PROPERTY(tallowick::ui::SupportFormFigures figures READ figures CONSTANT)
    Q_PROPERTY(int messageLimit READ messageLimit CONSTANT)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(int reason READ reason WRITE setReason NOTIFY reasonChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

  public:
    SupportFormViewModel(const Translator& t, QString email, QObject* parent = nullptr);

    const SupportFormFigures& figures() const { return figures_; }
    int messageLimit() const { return supportMessageLimit; }

    QString email() const { return email_; }
    void setEmail(const QString& email);
    int reason() const { return reason_; }
    void setReason(int reason);
    QString message() const { return message_; }
    // Cut to the limit, counted as the field counts (UTF-16 units).
    void setMessage(const QString& message);

  signals:
    void emailChanged();
    void reasonChanged();
    void messageChanged();

  private:
    SupportFormFigures figures_;
    QString email_;
    int reason_ = 0;
    QString message_;
};

} // namespace tallowick::ui

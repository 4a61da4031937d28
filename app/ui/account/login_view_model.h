#pragma once
// The sign-in screen: both modes, the busy state and the error line, the
// sign-ins with their follow-up (the profile document, then the device's data
// moved into the account), the reset request and the way on without an account.

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "l10n/translations.h"
#include "platform/auth_service.h"
#include "state/container.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

// The error text's key for the code of an authentication failure; authErrorGeneric for any other.
const char* authMessageKey(const QString& code);

// The screen's fixed texts in the language in force; the mode's own texts follow the mode.
struct LoginFigures {
    Q_GADGET
    QML_VALUE_TYPE(loginFigures)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString emailLabel MEMBER emailLabel)
    Q_PROPERTY(QString passwordLabel MEMBER passwordLabel)
    Q_PROPERTY(QString forgotLabel MEMBER forgotLabel)
    Q_PROPERTY(QString orLabel MEMBER orLabel)
    Q_PROPERTY(QString googleLabel MEMBER googleLabel)
    Q_PROPERTY(QString appleLabel MEMBER appleLabel)
    Q_PROPERTY(QString guestLabel MEMBER guestLabel)

  public:
    QString subtitle, emailLabel, passwordLabel, forgotLabel, orLabel, googleLabel, appleLabel, guestLabel;
};

class LoginViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The fields' texts, as typed.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool createMode READ createMode NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // Empty: no error line.
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY stateChanged)
    Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY stateChanged)
    Q_PROPERTY(QString switchLabel READ switchLabel NOTIFY stateChanged)
    Q_PROPERTY(tallowick::ui::LoginFigures figures READ figures NOTIFY changed)

  public:
    explicit LoginViewModel(QObject* parent = nullptr);

    QString email() const { return email_; }
    void setEmail(const QString& email);
    QString password() const { return password_; }
    void setPassword(const QString& password);
    bool createMode() const { return createMode_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    QString heading() const;
    QString mainLabel() const;
    QString switchLabel() const;
    const LoginFigures& figures() const { return figures_; }

    // The main button: create the account or sign in with the e-mail (trimmed) and the password
    // (as typed). Ignored while busy.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void switchMode();
    Q_INVOKABLE void signInWithGoogle();
    Q_INVOKABLE void signInWithApple();
    Q_INVOKABLE void forgotPassword();
    // Home, with the navigation stack replaced; nothing is written.
    Q_INVOKABLE void continueAsGuest();

  signals:
    void fieldsChanged();
    void stateChanged();
    void snackBarRequested(const QString& text);

  private:
    using Action = std::function<QCoro::Task<platform::AuthUser>(platform::AuthService&)>;

    void recompute() override;
    QString text(const char* key) const;
    void setBusy(bool busy);
    void setError(const QString& error);
    void run(Action action);
    static QCoro::Task<void> runTask(QPointer<LoginViewModel> self, Reader reader, Action action);
    static QCoro::Task<void> afterSignIn(Reader reader, platform::AuthUser account);
    static QCoro::Task<void> reset(QPointer<LoginViewModel> self, QString email, QString sent);

    std::optional<Translator> t_;
    LoginFigures figures_;
    QString email_, password_;
    bool createMode_ = false;
    bool busy_ = false;
    QString error_;
};

} // namespace tallowick::ui

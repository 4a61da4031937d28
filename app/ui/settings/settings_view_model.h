#pragma once
// The settings screen: the account card, language and theme, the support links,
// the version footer, and the contact form's flow from the dialog to the write.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "state/container.h"
#include "ui/common/view_model.h"
#include "ui/settings/support_form.h"

namespace tallowick::ui {

// https://{host}{path} for the site host this program was built with.
QUrl webLink(const QString& path);

// "Tallowick 1.0.0 (7) · MoRvAnE"; empty parts while they are unknown.
QString versionFooter(const QString& version, const QString& buildNumber);

// What the settings screen shows: its texts, the account signed in and the choices in force.
struct SettingsFigures {
    Q_GADGET
    QML_VALUE_TYPE(settingsFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString accountHeading MEMBER accountHeading)
    Q_PROPERTY(QString settingsHeading MEMBER settingsHeading)
    Q_PROPERTY(QString remindersHeading MEMBER remindersHeading)
    Q_PROPERTY(QString supportHeading MEMBER supportHeading)
    Q_PROPERTY(bool signedIn MEMBER signedIn)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString signInTitle MEMBER signInTitle)
    Q_PROPERTY(QString guestMode MEMBER guestMode)
    Q_PROPERTY(QString signedInAs MEMBER signedInAs)
    Q_PROPERTY(QString signOutLabel MEMBER signOutLabel)
    Q_PROPERTY(QString languageLabel MEMBER languageLabel)
    Q_PROPERTY(QString lang MEMBER lang)
    Q_PROPERTY(QString themeLabel MEMBER themeLabel)
    Q_PROPERTY(QStringList themeItems MEMBER themeItems)
    Q_PROPERTY(int themeIndex MEMBER themeIndex)
    Q_PROPERTY(QString contactTitle MEMBER contactTitle)
    Q_PROPERTY(QString contactSubtitle MEMBER contactSubtitle)
    Q_PROPERTY(QString websiteLabel MEMBER websiteLabel)
    Q_PROPERTY(QString privacyLabel MEMBER privacyLabel)
    Q_PROPERTY(QString termsLabel MEMBER termsLabel)

  public:
    QString title, accountHeading, settingsHeading, remindersHeading, supportHeading;
    bool signedIn = false;
    QString uid, email;
    QString signInTitle, guestMode, signedInAs, signOutLabel, languageLabel;
    QString lang; // "en" or "fr"
    QString themeLabel;
    QStringList themeItems; // system, light, dark
    int themeIndex = 2;
    QString contactTitle, contactSubtitle, websiteLabel, privacyLabel, termsLabel;
};

class SettingsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::SettingsFigures figures READ figures NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY footerChanged)

  public:
    explicit SettingsViewModel(QObject* parent = nullptr);

    const SettingsFigures& figures() const { return figures_; }
    QString footer() const { return versionFooter(version_, buildNumber_); }

    // Pushes the sign-in screen, so that going back returns here.
    Q_INVOKABLE void openLogin();
    // At once, without a question; a failure changes nothing.
    Q_INVOKABLE void signOut();
    // "fr" or "en"; the language already set changes nothing.
    Q_INVOKABLE void chooseLang(const QString& code);
    // 0 system, 1 light, 2 dark.
    Q_INVOKABLE void chooseTheme(int index);
    // "website", "privacy" or "terms"; a link that cannot be opened shows nothing.
    Q_INVOKABLE void openLink(const QString& which);
    // Opens the contact form; a sent form is written to "support_messages".
    Q_INVOKABLE void contact();

  signals:
    void footerChanged();
    void supportRequested(tallowick::ui::SupportFormViewModel* form);
    void snackBarRequested(const QString& text);

  private:
    void recompute() override;
    static QCoro::Task<void> loadVersion(QPointer<SettingsViewModel> self);
    static QCoro::Task<void> support(QPointer<SettingsViewModel> self, Reader reader);

    SettingsFigures figures_;
    QString version_, buildNumber_;
};

} // namespace tallowick::ui

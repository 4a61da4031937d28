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

class SettingsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString accountHeading READ accountHeading NOTIFY changed)
    Q_PROPERTY(QString settingsHeading READ settingsHeading NOTIFY changed)
    Q_PROPERTY(QString remindersHeading READ remindersHeading NOTIFY changed)
    Q_PROPERTY(QString supportHeading READ supportHeading NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString uid READ uid NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString signInTitle READ signInTitle NOTIFY changed)
    Q_PROPERTY(QString guestMode READ guestMode NOTIFY changed)
    Q_PROPERTY(QString signedInAs READ signedInAs NOTIFY changed)
    Q_PROPERTY(QString signOutLabel READ signOutLabel NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
    Q_PROPERTY(QString lang READ lang NOTIFY changed)
    Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY changed)
    // System, light, dark.
    Q_PROPERTY(QStringList themeItems READ themeItems NOTIFY changed)
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY changed)
    Q_PROPERTY(QString contactTitle READ contactTitle NOTIFY changed)
    Q_PROPERTY(QString contactSubtitle READ contactSubtitle NOTIFY changed)
    Q_PROPERTY(QString websiteLabel READ websiteLabel NOTIFY changed)
    Q_PROPERTY(QString privacyLabel READ privacyLabel NOTIFY changed)
    Q_PROPERTY(QString termsLabel READ termsLabel NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY footerChanged)

  public:
    explicit SettingsViewModel(QObject* parent = nullptr);

    QString title() const { return title_; }
    QString accountHeading() const { return accountHeading_; }
    QString settingsHeading() const { return settingsHeading_; }
    QString remindersHeading() const { return remindersHeading_; }
    QString supportHeading() const { return supportHeading_; }
    bool signedIn() const { return signedIn_; }
    QString uid() const { return uid_; }
    QString email() const { return email_; }
    QString signInTitle() const { return signInTitle_; }
    QString guestMode() const { return guestMode_; }
    QString signedInAs() const { return signedInAs_; }
    QString signOutLabel() const { return signOutLabel_; }
    QString languageLabel() const { return languageLabel_; }
    QString lang() const { return lang_; }
    QString themeLabel() const { return themeLabel_; }
    QStringList themeItems() const { return themeItems_; }
    int themeIndex() const { return themeIndex_; }
    QString contactTitle() const { return contactTitle_; }
    QString contactSubtitle() const { return contactSubtitle_; }
    QString websiteLabel() const { return websiteLabel_; }
    QString privacyLabel() const { return privacyLabel_; }
    QString termsLabel() const { return termsLabel_; }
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

    bool signedIn_ = false;
    QString uid_, email_;
    QString title_, accountHeading_, settingsHeading_, remindersHeading_, supportHeading_, signInTitle_,
        guestMode_, signedInAs_, signOutLabel_, languageLabel_, lang_, themeLabel_, contactTitle_,
        contactSubtitle_, websiteLabel_, privacyLabel_, termsLabel_;
    QStringList themeItems_;
    int themeIndex_ = 2;
    QString version_, buildNumber_;
};

} // namespace tallowick::ui

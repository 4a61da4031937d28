/*
 * Checks what registerGeneratedPlugins puts into a Registry on the desktop. It covers which
 * platform slots are filled or left empty, that the key-value store writes under the directory
 * named by TALLOWICK_HOME, that package details match the build's version macros, and that the URL
 * opener passes on web links only. The fixture gives each test a fresh temporary home and
 * registry. URL handlers are hooked to a recording object so that nothing reaches a real browser,
 * and tasks from the services are driven to completion with runTask before their results are
 * checked.
 */
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/auth_service.h"
#include "platform/cloud_documents.h"
#include "platform/kv_store.h"
#include "platform/package_info.h"
#include "platform/registry.h"
#include "platform/url_opener.h"
#include "register_plugins.h"
#include "support/run_task.h"

using tallowick::platform::Registry;
using tallowick::test::runTask;

namespace {

// Stands in for the browser: records what the desktop was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> urls;

  public slots:
    // A slot, so that QDesktopServices can call it by the name "open"; the moc include at the end
    // of the file provides its meta-object.
    void open(const QUrl& url) { urls.append(url); }
};

class Registration : public testing::Test {
  protected:
    // TALLOWICK_HOME must be set before registering, since the store is expected to live under it;
    // a failed ASSERT here skips the test body.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("TALLOWICK_HOME", home.path().toUtf8());
        tallowick::host::registerGeneratedPlugins(registry);
    }
    void TearDown() override { qunsetenv("TALLOWICK_HOME"); }

    // Declared before registry, so it is built first and destroyed last, outliving the services
    // that use it.
    QTemporaryDir home;
    Registry registry;
};

TEST_F(Registration, FillsTheSlotsThatHaveADesktopEnd) {
    EXPECT_TRUE(registry.keyValueStore);
    EXPECT_TRUE(registry.notifications);
    EXPECT_TRUE(registry.timeZone);
    EXPECT_TRUE(registry.urlOpener);
    EXPECT_TRUE(registry.packageInfo);
    EXPECT_TRUE(registry.share);
    EXPECT_FALSE(registry.homeWidgets);
    EXPECT_FALSE(registry.quickActions);
    EXPECT_FALSE(registry.ads);
    // One cloud client serves the three cloud slots.
    ASSERT_TRUE(registry.cloudApp);
    EXPECT_TRUE(registry.auth);
    EXPECT_TRUE(registry.cloudDocuments);
    // Each interface pointer is resolved to its QObject, and comparing the two shows that both
    // slots hold a single object.
    EXPECT_EQ(dynamic_cast<QObject*>(registry.auth.get()),
              dynamic_cast<QObject*>(registry.cloudDocuments.get()));
}

TEST_F(Registration, TheStoreLivesUnderTheProgramsHome) {
    // runTask waits for the write to finish, so the file check below sees its result.
    runTask(registry.keyValueStore->setString(QStringLiteral("lang"), QStringLiteral("fr")));
    EXPECT_EQ(registry.keyValueStore->getString(QStringLiteral("lang")), QStringLiteral("fr"));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("config/settings.json"))));
}

TEST_F(Registration, PackageInformationIsTheProgramsVersionAndBuild) {
    const auto details = runTask(registry.packageInfo->details());
    EXPECT_EQ(details.version, QStringLiteral(TALLOWICK_VERSION));
    EXPECT_EQ(details.buildNumber, QStringLiteral(TALLOWICK_BUILD_NUMBER));
    EXPECT_FALSE(details.version.isEmpty());
    // Asking again gives the same details (the first answer must not use them up).
    const auto again = runTask(registry.packageInfo->details());
    EXPECT_EQ(again.version, details.version);
    EXPECT_EQ(again.buildNumber, details.buildNumber);
}

TEST_F(Registration, TheUrlOpenerOpensWebLinksOnly) {
    OpenedUrls opened;
    const QStringList schemes{QStringLiteral("http"),     QStringLiteral("https"),
                              QStringLiteral("file"),     QStringLiteral("mailto"),
                              QStringLiteral("ftp"),      QStringLiteral("javascript"),
                              QStringLiteral("tallowick")};
    // Every scheme in the cases, allowed or not, is routed to opened, so any rejected link that
    // still got through would show up in urls.
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &opened, "open");

    struct Case {
        const char* url;
        bool opens;
    };
    for (const Case& c : {Case{"https://tallowick.app/privacy", true}, Case{"HTTP://example.org/a?b=c", true},
                          Case{"file:///etc/passwd", false}, Case{"mailto:someone@example.org", false},
                          Case{"ftp://example.org/file", false}, Case{"javascript:alert(1)", false},
                          Case{"tallowick://add", false}, Case{"https://", false}, Case{"/etc/passwd", false},
                          Case{"", false}}) {
        opened.urls.clear();
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(runTask(registry.urlOpener->launch(url)), c.opens) << c.url;
        // The opener must report the outcome and also hand exactly that URL, once, to the desktop,
        // or hand it nothing.
        EXPECT_EQ(opened.urls, c.opens ? QList<QUrl>{url} : QList<QUrl>{}) << c.url;
    }
    // Handlers are global to QDesktopServices, so they are removed to keep later tests from
    // calling into this local object.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace

#include "registration_test.moc"

#pragma once
// The settings and sign-in screens on the UI fixture: keys typed into the
// window, and fakes of the package information and the URL opener.

#include <optional>
#include <vector>

#include <QKeyEvent>
#include <QQuickWindow>

#include "app_ui_fixture.h"
#include "platform/package_info.h"
#include "platform/url_opener.h"
#include "ui/settings/time_of_day.h"

namespace tallowick::test {

class FakePackageInfo : public platform::PackageInfo {
  public:
    QCoro::Task<platform::PackageDetails> details() override {
        ++calls;
        if (fail)
            throw PlatformError("no package information");
        co_return platform::PackageDetails{version, buildNumber};
    }
    QString version = QStringLiteral("1.4.2");
    QString buildNumber = QStringLiteral("37");
    bool fail = false;
    int calls = 0;
};

class FakeUrlOpener : public platform::UrlOpener {
  public:
    QCoro::Task<bool> launch(QUrl url) override {
        opened.push_back(url);
        if (fail)
            throw PlatformError("cannot open");
        co_return true;
    }
    std::vector<QUrl> opened;
    bool fail = false;
};

class SettingsUiTest : public AppUiTest {
  protected:
    SettingsUiTest() {
        platform::registry().packageInfo = packageInfo;
        platform::registry().urlOpener = urls;
    }

    // Fixes whether the system's clock counts 24 hours; before the first state().
    void use24HourClock(bool use24) {
        extraOverrides.push_back(overrideWithValue(ui::use24HourClockProvider, use24));
    }

    void key(int key, const QString& text = {}) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(&view(), &e);
        }
        settle();
    }
    void type(const QString& text) {
        for (QChar c : text)
            key(0, QString(c));
    }

    // Shows the root view with the path's page on top of home, once its page transition has ended
    // (a page in transition takes no input).
    void openPage(const QString& path, const QString& pageItem, int width = 1200, int height = 1000) {
        router().push(path);
        show(QStringLiteral("TallowickApp.qml"), width, height);
        ASSERT_TRUE(waitFor([&] {
            QObject* stack = findWhere([](QObject* o) { return o->inherits("QQuickStackView"); });
            return item(pageItem) != nullptr && stack && !stack->property("busy").toBool();
        }));
    }

    // The text of the snack bar that is open (any page's); empty when none is.
    QString snackBar() {
        QObject* bar = findWhere([](QObject* o) {
            return o->objectName() == QStringLiteral("snackBar") && o->property("visible").toBool();
        });
        return bar ? bar->property("text").toString() : QString();
    }

    std::shared_ptr<FakePackageInfo> packageInfo = std::make_shared<FakePackageInfo>();
    std::shared_ptr<FakeUrlOpener> urls = std::make_shared<FakeUrlOpener>();
};

} // namespace tallowick::test

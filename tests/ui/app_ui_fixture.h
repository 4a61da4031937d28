#pragma once
// The real views of the home screen and the root view on a real state
// container: a device store in memory, a settable clock, platform fakes in the
// registry, a temporary TALLOWICK_HOME, and an offscreen QQuickView.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "app.h"
#include "core/dates.h"
#include "core/money.h"
#include "core/records.h"
#include "gui_environment.h"
#include "platform/registry.h"
#include "state/container.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "support/fake_platform.h"
#include "support/memory_kv_store.h"
#include "support/run_task.h"
#include "support/state_fakes.h"
#include "ui/common/app_scope.h"
#include "ui/common/engine_singleton.h"
#include "ui/common/router.h"
#include "ui/common/share_panel.h"
#include "ui/common/theme.h"

namespace tallowick::test {

class AppUiTest : public ::testing::Test {
  protected:
    AppUiTest() {
        savedHome_ = qgetenv("TALLOWICK_HOME");
        qputenv("TALLOWICK_HOME", home_.path().toUtf8());
        platform::registry().keyValueStore = prefs;
        platform::registry().notifications = notifications;
        platform::registry().timeZone = std::make_shared<FakeTimeZone>();
        platform::registry().homeWidgets = widgets;
        addAppModule(*view_->engine());
    }

    ~AppUiTest() override {
        view_.reset();
        settle();
        AppScope::set(nullptr);
        container_.reset();
        setCurrentLang("en");
        qputenv("TALLOWICK_HOME", savedHome_);
    }

    // The container, with the data's first load done.
    ProviderContainer& state() {
        if (!container_) {
            std::vector<Override> overrides{
                overrideWithValue(prefsProvider, std::shared_ptr<platform::KeyValueStore>(prefs)),
                overrideWithValue(cloudReadyProvider, cloudReady),
                overrideWithValue(clockProvider, clock.clock()),
                overrideWithValue(deviceLanguageProvider, std::string("en")),
                overrideWithValue(ui::routerProvider, &router()),
                overrideWithValue(ui::sharePanelProvider, &sharePanel())};
            overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
            container_ = std::make_unique<ProviderContainer>(std::move(overrides));
            AppScope::set(container_.get());
            start().setStarted(true);
            (void)container_->read(dataProvider);
            settle();
        }
        return *container_;
    }
    Reader reader() { return state().reader(); }
    // The view's engine's own objects, which its views and the state share.
    ui::Router& router() { return ui::engineSingleton<ui::Router>(*view_->engine()); }
    ui::Theme& theme() { return ui::engineSingleton<ui::Theme>(*view_->engine()); }
    ui::SharePanel& sharePanel() { return ui::engineSingleton<ui::SharePanel>(*view_->engine()); }
    AppStart& start() { return ui::engineSingleton<AppStart>(*view_->engine()); }
    AppData data() { return state().read(dataProvider); }

    // Saves through the state, as a previous session would have.
    Expense seed(std::string name, double amount, std::string category = "Other") {
        Expense e;
        e.name = std::move(name);
        e.amount = amount;
        e.category = std::move(category);
        e.createdDate = "2026-03-01T10:00:00.000";
        runTask(state().notifier(dataProvider).saveExpense(e));
        settle();
        return data().expenses.back();
    }

    // Runs what is queued: loads, reloads after writes, bindings, layout.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Runs the event loop until the condition holds; false when it still does not after
    // `limitMs` (frames, transitions, queued calls and deferred deletes are what it waits for).
    static bool waitFor(const std::function<bool()>& condition, int limitMs = 5000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            if (elapsed.elapsed() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Pages a StackView has let go of are deleted later.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }

    // Shows a file of the module, `width` by `height`, with the state above.
    // Without the state, the view is left to wait for an entry to start it.
    QQuickItem* show(const QString& file, int width = 1200, int height = 800, bool withState = true) {
        if (withState)
            state();
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(width, height);
        view_->setSource(QUrl(QStringLiteral("qrc:/App/") + file));
        EXPECT_EQ(view_->status(), QQuickView::Ready);
        for (const QQmlError& e : view_->errors())
            ADD_FAILURE() << e.toString().toStdString();
        view_->show();
        // Keys reach the focused item only once the window is active, which a
        // busy machine can put off past the first key.
        view_->requestActivate();
        EXPECT_TRUE(waitFor([&] { return view_->isActive(); })) << "the window did not become active";
        settle();
        return view_->rootObject();
    }
    QQuickView& view() { return *view_; }

    void shot(const QString& name) { saveShot(*view_, name); }

    // The object of that name anywhere in the window, popups included.
    QObject* find(const QString& objectName) {
        return findWhere([&](QObject* o) { return o->objectName() == objectName; });
    }
    QQuickItem* item(const QString& objectName) { return qobject_cast<QQuickItem*>(find(objectName)); }
    template <class F> QObject* findWhere(F&& picks) {
        QSet<QObject*> seen;
        return search(view_->contentItem(), picks, seen);
    }
    // Every visible object with a "text" property below `root`, shown texts only.
    QStringList shownTexts(QQuickItem* root) {
        QStringList texts;
        QSet<QObject*> seen;
        collectTexts(root, texts, seen);
        return texts;
    }

    // A press and release at the centre of a visible, enabled item.
    void click(QQuickItem* target) {
        ASSERT_TRUE(target);
        ASSERT_TRUE(target->isVisible() && target->isEnabled()) << target->objectName().toStdString();
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QMouseEvent press(QEvent::MouseButtonPress, at, view_->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view_.get(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view_->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view_.get(), &release);
        settle();
    }
    void click(const QString& objectName) { click(item(objectName)); }
    // Whether the focus ring of `item` (or of the nearest item above it that has one) shows.
    static bool ringShown(QQuickItem* item) {
        for (QQuickItem* i = item; i; i = i->parentItem())
            for (QQuickItem* child : i->childItems())
                if (child->objectName() == QStringLiteral("focusRing"))
                    return child->isVisible() && child->width() > i->width();
        return false;
    }
    // The pointer moved to `at` (scene coordinates), no button held.
    void hoverAt(QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, view_->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view_.get(), &move);
        settle();
    }

    // A popup that has finished opening.
    bool opened(const QString& objectName) {
        QObject* popup = find(objectName);
        return popup && popup->property("opened").toBool();
    }
    bool waitOpened(const QString& objectName) {
        return waitFor([&] { return opened(objectName); });
    }
    bool waitGone(const QString& objectName) {
        return waitFor([&] { return find(objectName) == nullptr; });
    }

    // The open popups, and those of them whose background is not `surface`
    // (snack bars take the theme's inverse colour, as the style has them).
    // Popups still closing count as shown: their exit transition holds the window's input.
    QList<QObject*> openPopups(bool shownToo = false) {
        QList<QObject*> found;
        findWhere([&](QObject* o) {
            if (o->inherits("QQuickPopup") &&
                (o->property("opened").toBool() || (shownToo && o->property("visible").toBool())))
                found.append(o);
            return false;
        });
        return found;
    }
    std::string popupsOffSurface(const QColor& surface) {
        QStringList off;
        for (QObject* popup : openPopups()) {
            if (popup->objectName().endsWith(QStringLiteral("SnackBar")))
                continue;
            auto* background = popup->property("background").value<QQuickItem*>();
            const QColor color = background ? background->property("color").value<QColor>() : QColor();
            if (color != surface)
                off << QStringLiteral("%1 (%2) is %3")
                           .arg(popup->objectName(), QLatin1String(popup->metaObject()->className()),
                                color.name(QColor::HexArgb));
        }
        return off.join(QStringLiteral("; ")).toStdString();
    }

    // Set before the first state(): the cloud app counts as started.
    bool cloudReady = false;
    // Set before the first state(): more fixed values of the container.
    std::vector<Override> extraOverrides;
    std::shared_ptr<MemoryKvStore> prefs = std::make_shared<MemoryKvStore>();
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    std::shared_ptr<FakeHomeWidgetBridge> widgets = std::make_shared<FakeHomeWidgetBridge>();
    SettableClock clock{fromLocal(LocalDateTime{std::chrono::year(2026) / 3 / 10, 12, 0, 0, 0})};

  private:
    template <class F> static QObject* search(QObject* o, F& picks, QSet<QObject*>& seen) {
        if (!o || seen.contains(o))
            return nullptr;
        seen.insert(o);
        if (picks(o))
            return o;
        for (QObject* child : o->children())
            if (QObject* found = search(child, picks, seen))
                return found;
        if (auto* item = qobject_cast<QQuickItem*>(o))
            for (QQuickItem* child : item->childItems())
                if (QObject* found = search(child, picks, seen))
                    return found;
        return nullptr;
    }
    static void collectTexts(QQuickItem* item, QStringList& texts, QSet<QObject*>& seen) {
        if (!item || seen.contains(item) || !item->isVisible())
            return;
        seen.insert(item);
        const QVariant text = item->property("text");
        if (text.isValid() && text.typeId() == QMetaType::QString && !text.toString().isEmpty())
            texts.append(text.toString());
        for (QQuickItem* child : item->childItems())
            collectTexts(child, texts, seen);
    }

    QTemporaryDir home_;
    QByteArray savedHome_;
    ScopedRegistry registry_;
    std::unique_ptr<ProviderContainer> container_;
    // Made first: the state takes the router and the share panel of its engine.
    std::unique_ptr<QQuickView> view_ = std::make_unique<QQuickView>();
};

} // namespace tallowick::test

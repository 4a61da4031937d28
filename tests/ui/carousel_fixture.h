#pragma once
// The carousel's pages on a real state container: a device store in memory
// holding the test's records, a settable clock, fakes in the platform registry,
// and a QQuickView (offscreen) that loads a page of the App module.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "core/dates.h"
#include "core/money.h"
#include "core/records.h"
#include "data/local_repository.h"
#include "gui_environment.h"
#include "platform/registry.h"
#include "services/notifications.h"
#include "state/container.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "support/fake_platform.h"
#include "support/memory_kv_store.h"
#include "support/state_fakes.h"
#include "ui/common/app_scope.h"
#include "ui/common/engine_singleton.h"
#include "ui/common/router.h"
#include "ui/common/share_panel.h"

namespace tallowick::test {

// Runs what is queued: loads, reloads after writes, layout.
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Input as the window system would deliver it.
// A mouse event with a timestamp that moves on, as velocity and drag detection need.
inline void sendMouse(QQuickWindow& window, QEvent::Type type, QPointF at) {
    static quint64 stamp = 1000;
    stamp += 16;
    QMouseEvent e(type, at, window.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    e.setTimestamp(stamp);
    QCoreApplication::sendEvent(&window, &e);
}
inline void sendClick(QQuickWindow& window, QPointF at) {
    sendMouse(window, QEvent::MouseButtonPress, at);
    sendMouse(window, QEvent::MouseButtonRelease, at);
}
inline void sendClick(QQuickWindow& window, QQuickItem* item) {
    sendClick(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}
inline void sendKey(QQuickWindow& window, int key, const QString& text = {}) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &e);
    }
}
inline void sendText(QQuickWindow& window, const QString& text) {
    for (QChar c : text)
        sendKey(window, 0, QString(c));
}

// Runs the event loop until the signal comes, or the limit passes; true when it came.
template <class O, class S> bool waitForSignal(O* sender, S signal, int limitMs = 2000) {
    QEventLoop loop;
    bool came = false;
    QObject::connect(sender, signal, &loop, [&] {
        came = true;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return came;
}

inline TimePoint localTime(int y, unsigned m, unsigned d, int h, int min = 0) {
    return fromLocal(LocalDateTime{std::chrono::year(y) / m / d, h, min, 0, 0});
}

class CarouselTest : public ::testing::Test {
  protected:
    CarouselTest() {
        platform::registry().notifications = std::make_shared<FakeNotifications>();
        platform::registry().timeZone = std::make_shared<FakeTimeZone>();
        platform::registry().homeWidgets = std::make_shared<FakeHomeWidgetBridge>();
        addAppModule(*view_->engine());
    }

    ~CarouselTest() override {
        view_.reset();
        AppScope::set(nullptr);
        container_.reset();
        setCurrentLang("en");
    }

    // Stores the records as the device repository keeps them, before the state starts.
    void store(const QString& key, const std::vector<Json>& maps, const std::vector<std::string>& ids) {
        Json list = Json::array();
        for (std::size_t i = 0; i < maps.size(); ++i) {
            Json m = maps[i];
            m["id"] = ids[i];
            list.push_back(m);
        }
        prefs->put(key, QString::fromStdString(list.dump()));
    }
    void storeExpenses(const std::vector<Expense>& expenses) {
        std::vector<Json> maps;
        std::vector<std::string> ids;
        for (const Expense& e : expenses) {
            maps.push_back(e.toMap());
            ids.push_back(e.id);
        }
        store(LocalRepository::expensesKey, maps, ids);
    }

    // The container, with the data's first load done.
    ProviderContainer& state() {
        if (!container_) {
            container_ = std::make_unique<ProviderContainer>(std::vector<Override>{
                overrideWithValue(prefsProvider, std::shared_ptr<platform::KeyValueStore>(prefs)),
                overrideWithValue(clockProvider, clock.clock()),
                overrideWithValue(deviceLanguageProvider, std::string("en")),
                overrideWithValue(ui::routerProvider, &ui::engineSingleton<ui::Router>(*view_->engine())),
                overrideWithValue(ui::sharePanelProvider, &sharePanel())});
            AppScope::set(container_.get());
            (void)container_->read(dataProvider);
            settle();
        }
        return *container_;
    }

    // Shows a file of the module, `width` by `height`, with the state above.
    QQuickItem* show(const QString& file, int width = 400, int height = 460) {
        state();
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(width, height);
        view_->setSource(QUrl(QStringLiteral("qrc:/App/") + file));
        EXPECT_EQ(view_->status(), QQuickView::Ready);
        for (const QQmlError& e : view_->errors())
            ADD_FAILURE() << e.toString().toStdString();
        view_->show();
        view_->requestActivate();
        // Popups open and close at once, so a test clicks their buttons without waiting.
        forEachObject(view_->rootObject(), [](QObject* o) {
            if (o->inherits("QQuickPopup")) {
                EXPECT_TRUE(QQmlProperty::write(o, QStringLiteral("enter"), QVariant::fromValue(nullptr)));
                EXPECT_TRUE(QQmlProperty::write(o, QStringLiteral("exit"), QVariant::fromValue(nullptr)));
            }
        });
        settle();
        return view_->rootObject();
    }
    QQuickView& view() { return *view_; }
    // The share panel of the view's engine, which its share dialog shows.
    ui::SharePanel& sharePanel() { return ui::engineSingleton<ui::SharePanel>(*view_->engine()); }

    // The item of that name anywhere in the window, popups included.
    QQuickItem* find(const char* objectName) { return findItem(QString::fromLatin1(objectName)); }
    // The first item that the predicate picks, searched in the object tree and the item tree.
    template <class F> QQuickItem* findWhere(F&& picks) {
        QSet<QObject*> seen;
        return search(view_->contentItem(), picks, seen);
    }
    QQuickItem* findItem(const QString& objectName) {
        return findWhere([&](QQuickItem* i) { return i->objectName() == objectName; });
    }
    // Every object of that class in the window, those of the views' delegates included.
    template <class T> QList<T*> all() {
        QList<T*> found;
        forEachObject(view_->contentItem(), [&](QObject* o) {
            if (auto* t = qobject_cast<T*>(o))
                found.push_back(t);
        });
        return found;
    }
    // Each object once, through the object tree and the item tree.
    template <class F> static void forEachObject(QObject* root, F&& visit) {
        QSet<QObject*> seen;
        QList<QObject*> todo{root};
        while (!todo.isEmpty()) {
            QObject* o = todo.takeLast();
            if (!o || seen.contains(o))
                continue;
            seen.insert(o);
            visit(o);
            todo += o->children();
            if (auto* item = qobject_cast<QQuickItem*>(o))
                for (QQuickItem* child : item->childItems())
                    todo.push_back(child);
        }
    }

    std::shared_ptr<MemoryKvStore> prefs = std::make_shared<MemoryKvStore>();
    SettableClock clock{localTime(2026, 3, 10, 12)};

  private:
    template <class F> static QQuickItem* search(QObject* o, F& picks, QSet<QObject*>& seen) {
        if (!o || seen.contains(o))
            return nullptr;
        seen.insert(o);
        auto* item = qobject_cast<QQuickItem*>(o);
        if (item && picks(item))
            return item;
        for (QObject* child : o->children())
            if (QQuickItem* found = search(child, picks, seen))
                return found;
        if (item)
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = search(child, picks, seen))
                    return found;
        return nullptr;
    }

    ScopedRegistry registry_;
    std::unique_ptr<ProviderContainer> container_;
    // Made first: the state takes the router and the share panel of its engine.
    std::unique_ptr<QQuickView> view_ = std::make_unique<QQuickView>();
};

inline Expense expense(std::string id, double amount, std::string category = "Other") {
    Expense e;
    e.id = id;
    e.name = std::move(id);
    e.amount = amount;
    e.category = std::move(category);
    e.createdDate = "2026-03-01T10:00:00.000";
    return e;
}

} // namespace tallowick::test

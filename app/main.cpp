#include "main.h"

#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include "app.h"
#include "platform/registry.h"
#include "services/app_services.h"
#include "state/cloud_start.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/t_provider.h"
#include "ui/common/app_scope.h"
#include "ui/common/engine_singleton.h"
#include "ui/common/router.h"
#include "ui/common/share_panel.h"
#include "ui/common/theme.h"

namespace tallowick {

namespace {

// The state container of the running application. It ends with the engine,
// after the root view and every page, so that each view's subscriptions go
// before the providers they follow; the store it holds then writes what is
// still pending.
class RootScope : public QObject {
  public:
    RootScope(std::vector<Override> overrides, AppStart& start, QObject* parent)
        : QObject(parent), container_(std::move(overrides)), start_(&start) {
        AppScope::set(&container_);
    }
    ~RootScope() override {
        // The engine's own singletons may already be gone.
        if (start_)
            start_->setStarted(false);
        AppScope::set(nullptr);
    }

    ProviderContainer& container() { return container_; }

  private:
    ProviderContainer container_;
    QPointer<AppStart> start_;
};

} // namespace

QCoro::Task<void> appMain(QQmlEngine* engine, QQuickItem* root) {
    // The engine that runs the views is the host's, already up.
    const std::shared_ptr<platform::KeyValueStore> store = platform::registry().keyValueStore;
    if (!store || !engine || !root) {
        // Nothing after this point can run without the store and the views.
        QCoreApplication::exit(1);
        co_return;
    }

    // Without a registered cloud, or when its start fails, the program runs local-only.
    const bool ready = co_await startCloud(platform::registry(), cloudOptions());

    // The services, built once here; the engine's router and share panel, which its views
    // already show. All of them reach the views and the state's own code through the state.
    const auto services = std::make_shared<AppServices>();
    AppStart& start = ui::engineSingleton<AppStart>(*engine);
    auto* scope = new RootScope(
        {overrideWithValue(prefsProvider, store), overrideWithValue(cloudReadyProvider, ready),
         overrideWithValue(servicesProvider, services),
         overrideWithValue(ui::routerProvider, &ui::engineSingleton<ui::Router>(*engine)),
         overrideWithValue(ui::sharePanelProvider, &ui::engineSingleton<ui::SharePanel>(*engine))},
        start, engine);
    new TallowickAppState(scope->container().reader(), ui::engineSingleton<ui::Theme>(*engine), root);
    // The first load runs before the home page is made and painted, so that its first
    // frame already shows the data rather than the loading indicator (the device's
    // store answers from memory).
    (void)scope->container().read(dataProvider);
    scope->container().notifier(dataProvider).loadNow();
    start.setStarted(true);

    services->ads.init();
}

QCoro::Task<void> presentShareText(QString text) {
    // The panel of the running application's views; before the entry has run there is none.
    if (!AppScope::isSet())
        co_return;
    const Reader reader = AppScope::reader();
    const QPointer<ui::SharePanel> panel = reader.read(ui::sharePanelProvider);
    co_await panel->present(std::move(text), reader.read(tProvider));
}

} // namespace tallowick

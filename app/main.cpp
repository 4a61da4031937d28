#include "main.h"

#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>

#include "app.h"
#include "platform/registry.h"
#include "services/ads.h"
#include "state/cloud_start.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "ui/common/app_scope.h"
#include "ui/common/share_panel.h"

namespace tallowick {

namespace {

// The state container of the running application. It ends with the engine,
// after the root view and every page, so that each view's subscriptions go
// before the providers they follow; the store it holds then writes what is
// still pending.
class RootScope : public QObject {
  public:
    RootScope(std::vector<Override> overrides, QObject* parent)
        : QObject(parent), container_(std::move(overrides)) {
        AppScope::set(&container_);
    }
    ~RootScope() override {
        AppStart::instance().setStarted(false);
        AppScope::set(nullptr);
    }

    ProviderContainer& container() { return container_; }

  private:
    ProviderContainer container_;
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

    auto* scope = new RootScope(
        {overrideWithValue(prefsProvider, store), overrideWithValue(cloudReadyProvider, ready)}, engine);
    new TallowickAppState(scope->container().reader(), root);
    // The first load is queued before the home page's first frame, so that
    // frame already shows the data rather than the loading indicator.
    (void)scope->container().read(dataProvider);
    AppStart::instance().setStarted(true);

    Ads::instance().init();
}

QCoro::Task<void> presentShareText(QString text) {
    return ui::SharePanel::instance().present(std::move(text));
}

} // namespace tallowick

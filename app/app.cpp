#include "app.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include "state/profile_sync.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/sync_outside.h"
#include "state/t_provider.h"
#include "ui/common/router.h"
#include "ui/common/theme.h"

namespace tallowick {

void AppStart::setStarted(bool started) {
    if (started == started_)
        return;
    started_ = started;
    emit startedChanged();
}

TallowickAppState::TallowickAppState(Reader reader, ui::Theme& theme, QQuickItem* root)
    : QObject(root), reader_(reader),
      services_(reader.read(servicesProvider)), sources_{&services_->notifications.tappedRoute(),
                                                         &services_->homeWidgets.tappedRoute(),
                                                         &services_->appShortcuts.tappedRoute()},
      root_(root) {
    initState();
    build(theme);
}

TallowickAppState::~TallowickAppState() {
    QObject::disconnect(lifecycle_);
    for (const QMetaObject::Connection& listener : listeners_)
        QObject::disconnect(listener);
}

void TallowickAppState::initState() {
    wasActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    lifecycle_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                         &TallowickAppState::onApplicationStateChanged);
    for (std::size_t i = 0; i < sources().size(); ++i)
        listeners_[i] = connect(sources()[i], &RouteHolder::changed, this, &TallowickAppState::openTapped);
    // Neither waits for the other; whichever ends first opens first.
    (void)openAfter(QPointer<TallowickAppState>(this), services_->notifications.init());
    (void)openAfter(QPointer<TallowickAppState>(this), services_->homeWidgets.init());
    (void)services_->appShortcuts.init(reader_.read(tProvider));
}

QCoro::Task<void> TallowickAppState::openAfter(QPointer<TallowickAppState> self, QCoro::Task<void> init) {
    co_await std::move(init);
    if (self)
        self->openTapped();
}

void TallowickAppState::build(ui::Theme& theme) {
    const auto apply = [this](const Settings& settings) {
        if (!root_)
            return;
        root_->setProperty("themeMode", static_cast<int>(settings.themeMode));
        root_->setProperty("lang", QString::fromStdString(settings.lang));
        if (QQuickWindow* window = root_->window())
            window->setTitle(QStringLiteral("Tallowick"));
    };
    settings_ = reader_.listen(settingsProvider, apply);
    // The first look is the settings' own, at once: no cross-fade from the
    // look the window had before the state was read.
    const int fade = theme.transitionDuration();
    theme.setTransitionDuration(0);
    apply(reader_.read(settingsProvider));
    theme.setTransitionDuration(fade);
    // Keeps the mirroring of the signed-in user's profile alive as long as the root view; its value
    // is not used.
    profileSync_ = reader_.listen(profileSyncProvider, [](const std::monostate&) {});
}

void TallowickAppState::openTapped() {
    // Clearing a holder tells its listeners, this one included: the loop in
    // progress takes the holders after it, in order.
    if (opening_) {
        openAgain_ = true;
        return;
    }
    opening_ = true;
    do {
        openAgain_ = false;
        for (RouteHolder* holder : sources()) {
            const std::optional<QString> route = holder->value();
            if (!route || !route->startsWith(u'/'))
                continue;
            holder->set(std::nullopt);
            if (*route != QStringLiteral("/"))
                reader_.read(ui::routerProvider)->push(*route);
        }
    } while (openAgain_);
    opening_ = false;
}

void TallowickAppState::onApplicationStateChanged(Qt::ApplicationState state) {
    // The first activation is the start, not a return.
    if (state == Qt::ApplicationActive && !wasActive_) {
        wasActive_ = true;
        return;
    }
    didChangeAppLifecycleState(state);
}

void TallowickAppState::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive)
        return;
    (void)services_->ads.onResume();
    syncOutside(reader_);
}

} // namespace tallowick

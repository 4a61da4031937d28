/*
 * Runs the two carousel pages that update on a timer as well as on state changes. The reality
 * model picks a quote key once and moves to the next everyday item on each timeout. The live model
 * caches the burn, symbol and translator in recompute. Each tick then only recomputes the live
 * figures from the clock.
 */
#include "ui/carousel/timed_page_view_models.h"

#include <QRandomGenerator>

#include "core/burn.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/t_provider.h"

namespace tallowick::ui {

RealityViewModel::RealityViewModel(QObject* parent)
    : ViewModel(parent), quoteKey_("quote" + std::to_string(QRandomGenerator::global()->bounded(1, 9))) {
    followTextsAndData();
    refresh();
    connect(&timer_, &QTimer::timeout, this, &RealityViewModel::next);
    timer_.start(defaultCycleInterval);
}

void RealityViewModel::setCycleInterval(int milliseconds) {
    if (milliseconds == timer_.interval())
        return;
    // start on a running QTimer restarts it, so a new interval also restarts the wait for the next
    // step.
    timer_.start(milliseconds);
    emit cycleIntervalChanged();
}

void RealityViewModel::next() {
    // Wraps after the last item; with three items the index runs 0, 1, 2, 0.
    item_ = (item_ + 1) % static_cast<int>(everydayItems.size());
    refresh();
}

void RealityViewModel::recompute() {
    figures_ = realityFigures(appData().expenses, item_, quoteKey_, reader().read(tProvider));
}

LiveViewModel::LiveViewModel(QObject* parent)
    : ViewModel(parent), clock_(reader().read(clockProvider)), start_(clock_()) {
    followTextsAndData();
    followCurrency();
    refresh();
    connect(&timer_, &QTimer::timeout, this, &LiveViewModel::tick);
    timer_.start(defaultTickInterval);
}

void LiveViewModel::setTickInterval(int milliseconds) {
    if (milliseconds == timer_.interval())
        return;
    timer_.start(milliseconds);
    emit tickIntervalChanged();
}

void LiveViewModel::tick() {
    LiveFigures next = liveFigures(monthly_, symbol_, t_, start_, clock_());
    // A tick that changes no text asks for no new frame.
    if (next.amount == figures_.amount && next.elapsed == figures_.elapsed)
        return;
    figures_ = std::move(next);
    emit changed();
}

void LiveViewModel::recompute() {
    // What the ticks use until the state changes again.
    monthly_ = appData().burn().monthly;
    symbol_ = symbol();
    t_ = reader().read(tProvider);
    figures_ = liveFigures(monthly_, symbol_, t_, start_, clock_());
}

} // namespace tallowick::ui

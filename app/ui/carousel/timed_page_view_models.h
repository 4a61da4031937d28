#pragma once
// View models of the two pages with a timer of their own: reality (cycles
// through the everyday items) and live (the money burnt since the page
// opened). The timer belongs to the view model and stops with it.

#include <string>

#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "core/dates.h"
#include "ui/carousel/carousel_figures.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

class RealityViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::RealityFigures figures READ figures NOTIFY changed)
    Q_PROPERTY(int item READ item NOTIFY changed)
    Q_PROPERTY(QString quoteKey READ quoteKey CONSTANT)
    Q_PROPERTY(int cycleInterval READ cycleInterval WRITE setCycleInterval NOTIFY cycleIntervalChanged)

  public:
    static constexpr int defaultCycleInterval = 4000; // ms

    explicit RealityViewModel(QObject* parent = nullptr);

    const RealityFigures& figures() const { return figures_; }
    int item() const { return item_; }
    QString quoteKey() const { return QString::fromStdString(quoteKey_); }

    int cycleInterval() const { return timer_.interval(); }
    // Restarts the cycle's timer with the new interval.
    void setCycleInterval(int milliseconds);

  signals:
    void cycleIntervalChanged();

  private:
    void recompute() override;
    void next();

    int item_ = 0;
    std::string quoteKey_;
    RealityFigures figures_;
    QTimer timer_;
};

class LiveViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::LiveFigures figures READ figures NOTIFY changed)
    Q_PROPERTY(int tickInterval READ tickInterval WRITE setTickInterval NOTIFY tickIntervalChanged)

  public:
    static constexpr int defaultTickInterval = 100; // ms

    explicit LiveViewModel(QObject* parent = nullptr);

    const LiveFigures& figures() const { return figures_; }

    int tickInterval() const { return timer_.interval(); }
    void setTickInterval(int milliseconds);

    // One update: the figure and the texts for the clock's time now; `changed` when a text changed.
    void tick();

  signals:
    void tickIntervalChanged();

  private:
    void recompute() override;

    Clock clock_;
    TimePoint start_;
    double monthly_ = 0;
    std::string symbol_;
    Translator t_;
    LiveFigures figures_;
    QTimer timer_;
};

} // namespace tallowick::ui

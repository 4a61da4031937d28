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
    Q_PROPERTY(int item READ item NOTIFY changed)
    Q_PROPERTY(QString quoteKey READ quoteKey CONSTANT)
    Q_PROPERTY(QString intro READ intro NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString count READ count NOTIFY changed)
    Q_PROPERTY(QString itemText READ itemText NOTIFY changed)
    Q_PROPERTY(QString couldBuy READ couldBuy NOTIFY changed)
    Q_PROPERTY(QString workNeeded READ workNeeded NOTIFY changed)
    Q_PROPERTY(QString workHours READ workHours NOTIFY changed)
    Q_PROPERTY(QString breakEven READ breakEven NOTIFY changed)
    Q_PROPERTY(QString quote READ quote NOTIFY changed)
    Q_PROPERTY(int cycleInterval READ cycleInterval WRITE setCycleInterval NOTIFY cycleIntervalChanged)

  public:
    static constexpr int defaultCycleInterval = 4000; // ms

    explicit RealityViewModel(QObject* parent = nullptr);

    int item() const { return item_; }
    QString quoteKey() const { return QString::fromStdString(quoteKey_); }
    QString intro() const { return f_.intro; }
    QString icon() const { return f_.icon; }
    QString count() const { return f_.count; }
    QString itemText() const { return f_.item; }
    QString couldBuy() const { return f_.couldBuy; }
    QString workNeeded() const { return f_.workNeeded; }
    QString workHours() const { return f_.workHours; }
    QString breakEven() const { return f_.breakEven; }
    QString quote() const { return f_.quote; }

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
    RealityFigures f_;
    QTimer timer_;
};

class LiveViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString amount READ amount NOTIFY changed)
    Q_PROPERTY(QString elapsed READ elapsed NOTIFY changed)
    Q_PROPERTY(QString evaporating READ evaporating NOTIFY changed)
    Q_PROPERTY(int tickInterval READ tickInterval WRITE setTickInterval NOTIFY tickIntervalChanged)

  public:
    static constexpr int defaultTickInterval = 100; // ms

    explicit LiveViewModel(QObject* parent = nullptr);

    QString title() const { return f_.title; }
    QString amount() const { return f_.amount; }
    QString elapsed() const { return f_.elapsed; }
    QString evaporating() const { return f_.evaporating; }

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
    LiveFigures f_;
    QTimer timer_;
};

} // namespace tallowick::ui

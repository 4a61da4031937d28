#pragma once
// View models of the carousel's pages that change only with the state: main,
// sleep, what-if, recent days, analytics and share. Each one is created by
// its page and lives as long as the page.

#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/carousel/carousel_figures.h"
#include "ui/common/row_list_model.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

class MainViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString youBurn READ youBurn NOTIFY changed)
    Q_PROPERTY(QString perDay READ perDay NOTIFY changed)
    Q_PROPERTY(QString perDayLabel READ perDayLabel NOTIFY changed)
    Q_PROPERTY(QString perHourLabel READ perHourLabel NOTIFY changed)
    Q_PROPERTY(QString perHour READ perHour NOTIFY changed)
    Q_PROPERTY(QString perWeekLabel READ perWeekLabel NOTIFY changed)
    Q_PROPERTY(QString perWeek READ perWeek NOTIFY changed)
    Q_PROPERTY(QString totalMonthlyLabel READ totalMonthlyLabel NOTIFY changed)
    Q_PROPERTY(QString totalMonthly READ totalMonthly NOTIFY changed)

  public:
    explicit MainViewModel(QObject* parent = nullptr);

    QString youBurn() const { return f_.youBurn; }
    QString perDay() const { return f_.perDay; }
    QString perDayLabel() const { return f_.perDayLabel; }
    QString perHourLabel() const { return f_.perHourLabel; }
    QString perHour() const { return f_.perHour; }
    QString perWeekLabel() const { return f_.perWeekLabel; }
    QString perWeek() const { return f_.perWeek; }
    QString totalMonthlyLabel() const { return f_.totalMonthlyLabel; }
    QString totalMonthly() const { return f_.totalMonthly; }

  private:
    void recompute() override;
    MainFigures f_;
};

class SleepViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString cost READ cost NOTIFY changed)
    Q_PROPERTY(QString goneEveryNight READ goneEveryNight NOTIFY changed)
    Q_PROPERTY(QString perHourLine READ perHourLine NOTIFY changed)
    Q_PROPERTY(QString rentUnconscious READ rentUnconscious NOTIFY changed)
    Q_PROPERTY(QString shareLine READ shareLine NOTIFY changed)

  public:
    explicit SleepViewModel(QObject* parent = nullptr);

    QString title() const { return f_.title; }
    QString cost() const { return f_.cost; }
    QString goneEveryNight() const { return f_.goneEveryNight; }
    QString perHourLine() const { return f_.perHourLine; }
    QString rentUnconscious() const { return f_.rentUnconscious; }
    QString shareLine() const { return f_.shareLine; }

  private:
    void recompute() override;
    SleepFigures f_;
};

class WhatIfViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // One row per expense, keyed by its id: name, amount, ticked. Ticking a box
    // changes that row alone, so the list keeps its place.
    Q_PROPERTY(tallowick::ui::RowListModel* rows READ rows CONSTANT)
    // The ids ticked, in the order ticked.
    Q_PROPERTY(QStringList ticked READ ticked NOTIFY changed)
    Q_PROPERTY(bool summaryShown READ summaryShown NOTIFY changed)
    Q_PROPERTY(QString newBurn READ newBurn NOTIFY changed)
    Q_PROPERTY(QString savings READ savings NOTIFY changed)
    Q_PROPERTY(QString lessBurn READ lessBurn NOTIFY changed)

  public:
    explicit WhatIfViewModel(QObject* parent = nullptr);

    QString title() const { return f_.title; }
    QString subtitle() const { return f_.subtitle; }
    RowListModel* rows() const { return rows_; }
    QStringList ticked() const;
    bool summaryShown() const { return f_.summaryShown; }
    QString newBurn() const { return f_.newBurn; }
    QString savings() const { return f_.savings; }
    QString lessBurn() const { return f_.lessBurn; }

    // Ticking adds the id to the set, unticking takes it out.
    Q_INVOKABLE void setTicked(const QString& id, bool ticked);

  private:
    void recompute() override;
    std::vector<std::string> cancelled_; // in the order ticked
    WhatIfFigures f_;
    RowListModel* rows_;
};

class RecentDaysViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Each row: label, fraction, amount.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)

  public:
    explicit RecentDaysViewModel(QObject* parent = nullptr);

    QString title() const { return f_.title; }
    QVariantList rows() const { return rows_; }
    QString emptyText() const { return f_.emptyText; }
    QString footer() const { return f_.footer; }

  private:
    void recompute() override;
    RecentDaysFigures f_;
    QVariantList rows_;
};

class AnalyticsViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString totalLine READ totalLine NOTIFY changed)
    // Each row: category, amountAndShare, fraction.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString verdict READ verdict NOTIFY changed)

  public:
    explicit AnalyticsViewModel(QObject* parent = nullptr);

    QString title() const { return f_.title; }
    QString totalLine() const { return f_.totalLine; }
    QVariantList rows() const { return rows_; }
    QString verdict() const { return f_.verdict; }

  private:
    void recompute() override;
    AnalyticsFigures f_;
    QVariantList rows_;
};

class ShareViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString knowYourBurn READ knowYourBurn NOTIFY changed)
    Q_PROPERTY(QString button READ button NOTIFY changed)
    Q_PROPERTY(QString misery READ misery NOTIFY changed)

  public:
    explicit ShareViewModel(QObject* parent = nullptr);

    QString title() const { return f_.title; }
    QString knowYourBurn() const { return f_.knowYourBurn; }
    QString button() const { return f_.button; }
    QString misery() const { return f_.misery; }
    // The text of the last build, as the button would hand it over.
    QString text() const { return text_; }

    // Hands the text to the platform's share sheet without waiting for it.
    Q_INVOKABLE void share();

  private:
    void recompute() override;
    ShareFigures f_;
    QString text_;
};

} // namespace tallowick::ui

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
    Q_PROPERTY(tallowick::ui::MainFigures figures READ figures NOTIFY changed)

  public:
    explicit MainViewModel(QObject* parent = nullptr);

    const MainFigures& figures() const { return figures_; }

  private:
    void recompute() override;
    MainFigures figures_;
};

class SleepViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::SleepFigures figures READ figures NOTIFY changed)

  public:
    explicit SleepViewModel(QObject* parent = nullptr);

    const SleepFigures& figures() const { return figures_; }

  private:
    void recompute() override;
    SleepFigures figures_;
};

class WhatIfViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::WhatIfFigures figures READ figures NOTIFY changed)
    // One row per expense, keyed by its id: name, amount, ticked. Ticking a box
    // changes that row alone, so the list keeps its place.
    Q_PROPERTY(tallowick::ui::RowListModel* rows READ rows CONSTANT)
    // The ids ticked, in the order ticked.
    Q_PROPERTY(QStringList ticked READ ticked NOTIFY changed)

  public:
    explicit WhatIfViewModel(QObject* parent = nullptr);

    const WhatIfFigures& figures() const { return figures_; }
    RowListModel* rows() const { return rows_; }
    QStringList ticked() const;

    // Ticking adds the id to the set, unticking takes it out.
    Q_INVOKABLE void setTicked(const QString& id, bool ticked);

  private:
    void recompute() override;
    std::vector<std::string> cancelled_; // in the order ticked
    WhatIfFigures figures_;
    RowListModel* rows_;
};

class RecentDaysViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::RecentDaysFigures figures READ figures NOTIFY changed)
    // Each row: label, fraction, amount.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

  public:
    explicit RecentDaysViewModel(QObject* parent = nullptr);

    const RecentDaysFigures& figures() const { return figures_; }
    QVariantList rows() const { return rows_; }

  private:
    void recompute() override;
    RecentDaysFigures figures_;
    QVariantList rows_;
};

class AnalyticsViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::AnalyticsFigures figures READ figures NOTIFY changed)
    // Each row: category, amountAndShare, fraction.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

  public:
    explicit AnalyticsViewModel(QObject* parent = nullptr);

    const AnalyticsFigures& figures() const { return figures_; }
    QVariantList rows() const { return rows_; }

  private:
    void recompute() override;
    AnalyticsFigures figures_;
    QVariantList rows_;
};

class ShareViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tallowick::ui::ShareFigures figures READ figures NOTIFY changed)

  public:
    explicit ShareViewModel(QObject* parent = nullptr);

    const ShareFigures& figures() const { return figures_; }
    // The text of the last build, as the button would hand it over.
    QString text() const { return text_; }

    // Hands the text to the platform's share sheet without waiting for it.
    Q_INVOKABLE void share();

  private:
    void recompute() override;
    ShareFigures figures_;
    QString text_;
};

} // namespace tallowick::ui

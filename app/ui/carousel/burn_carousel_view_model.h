#pragma once
// The carousel's own state: the page shown and the count of page changes,
// every fourth of which is a natural break for the ads.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "state/container.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

class BurnCarouselViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(int changes READ changes NOTIFY pageChanged)
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(QStringList ids READ ids CONSTANT)
    Q_PROPERTY(QString swipeHint READ swipeHint NOTIFY changed)
    // Each page's heading, in page order: what a screen reader calls its tab.
    Q_PROPERTY(QStringList headings READ headings NOTIFY changed)

  public:
    explicit BurnCarouselViewModel(QObject* parent = nullptr);

    int page() const { return page_; }
    int changes() const { return changes_; }
    int count() const;
    QStringList ids() const;
    QString swipeHint() const { return swipeHint_; }
    QStringList headings() const { return headings_; }

    // The pager reports a new current page.
    Q_INVOKABLE void reportPage(int index);

  signals:
    void pageChanged();

  private:
    void recompute() override;

    int page_ = 0;
    int changes_ = 0;
    QString swipeHint_;
    QStringList headings_;
};

} // namespace tallowick::ui

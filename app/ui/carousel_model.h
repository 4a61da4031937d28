#pragma once
// The carousel's own state: the page shown and the count of page changes,
// every fourth of which is a natural break for the ads.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "state/container.h"

namespace tallowick::ui {

class BurnCarouselModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(int changes READ changes NOTIFY pageChanged)
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(QStringList ids READ ids CONSTANT)
    Q_PROPERTY(QString swipeHint READ swipeHint NOTIFY textsChanged)

  public:
    explicit BurnCarouselModel(QObject* parent = nullptr);

    int page() const { return page_; }
    int changes() const { return changes_; }
    int count() const;
    QStringList ids() const;
    QString swipeHint() const { return swipeHint_; }

    // The pager reports a new current page.
    Q_INVOKABLE void reportPage(int index);

  signals:
    void pageChanged();
    void textsChanged();

  private:
    Reader reader_;
    ProviderSubscription texts_;
    int page_ = 0;
    int changes_ = 0;
    QString swipeHint_;
};

} // namespace tallowick::ui

/*
 * Holds the pager's state for QML: the page shown, the count of page changes, the fixed page ids
 * and the translated swipe hint. The hint is set at once and again on each translation change.
 */
#include "ui/carousel_model.h"

#include "services/ads.h"
#include "state/t_provider.h"
#include "ui/app_scope.h"
#include "ui/carousel_figures.h"

namespace tallowick::ui {

BurnCarouselModel::BurnCarouselModel(QObject* parent) : QObject(parent), reader_(AppScope::reader()) {
    const auto texts = [this](const Translator& t) {
        swipeHint_ = QString::fromStdString(t("swipeHint"));
        emit textsChanged();
    };
    texts(reader_.read(tProvider));
    texts_ = reader_.listen(tProvider, texts);
}

int BurnCarouselModel::count() const {
    return static_cast<int>(burnViews.size());
}

QStringList BurnCarouselModel::ids() const {
    QStringList list;
    for (const BurnView& v : burnViews)
        list.push_back(QString::fromLatin1(v.id));
    return list;
}

void BurnCarouselModel::reportPage(int index) {
    // Indices outside the pages and the current page are ignored, so they are never counted as
    // changes.
    if (index < 0 || index >= count() || index == page_)
        return;
    page_ = index;
    ++changes_;
    emit pageChanged();
    // changes_ starts at 0, so breaks come on the 4th, 8th and 12th change.
    if (changes_ % 4 == 0)
        (void)Ads::instance().naturalBreak(); // not awaited
}

} // namespace tallowick::ui

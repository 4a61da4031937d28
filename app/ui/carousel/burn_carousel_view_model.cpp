#include "ui/carousel/burn_carousel_view_model.h"

#include "state/providers.h"
#include "state/t_provider.h"
#include "ui/carousel/carousel_figures.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

BurnCarouselViewModel::BurnCarouselViewModel(QObject* parent) : ViewModel(parent) {
    follow(tProvider);
    refresh();
}

void BurnCarouselViewModel::recompute() {
    swipeHint_ = translated(reader().read(tProvider), "swipeHint");
}

int BurnCarouselViewModel::count() const {
    return static_cast<int>(burnViews.size());
}

QStringList BurnCarouselViewModel::ids() const {
    QStringList list;
    for (const BurnView& v : burnViews)
        list.push_back(QString::fromLatin1(v.id));
    return list;
}

void BurnCarouselViewModel::reportPage(int index) {
    if (index < 0 || index >= count() || index == page_)
        return;
    page_ = index;
    ++changes_;
    emit pageChanged();
    if (changes_ % 4 == 0 && hasState())
        (void)reader().read(servicesProvider)->ads.naturalBreak(); // not awaited
}

} // namespace tallowick::ui

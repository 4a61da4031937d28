/*
 * Holds the carousel's current page and its count of page changes, plus the translated swipe hint
 * and page headings, which recompute rebuilds from tProvider. reportPage is the only method that
 * writes the page or the count.
 */
#include "ui/carousel/burn_carousel_view_model.h"

#include <iterator>
#include <tuple>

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
    const Translator t = reader().read(tProvider);
    swipeHint_ = translated(t, "swipeHint");
    // The headings as each page shows them, in the case of a sentence.
    static constexpr const char* keys[] = {"youBurn",        "sleepCosts",      "whatIfCancel",
                                           "history",        "expenseAnalysis", "savingsGoals",
                                           "thatsTheSameAs", "liveBurnTitle",   "shareThePain"};
    // The key list must match burnViews one to one, so adding a page without a heading fails to
    // compile.
    static_assert(std::size(keys) == std::tuple_size_v<decltype(burnViews)>);
    headings_.clear();
    for (const char* key : keys)
        headings_.push_back(translated(t, key));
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
    // Indexes that are out of range or repeat the current page are ignored, so they neither count
    // as a change nor trigger an ad.
    if (index < 0 || index >= count() || index == page_)
        return;
    page_ = index;
    ++changes_;
    emit pageChanged();
    // The 4th, 8th and 12th changes, and so on, each ask the ads service for a natural break.
    if (changes_ % 4 == 0 && hasState())
        (void)reader().read(servicesProvider)->ads.naturalBreak(); // not awaited
}

} // namespace tallowick::ui

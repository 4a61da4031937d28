/*
 * Times a French Translator on a key with two named placeholders against a plain key lookup. The
 * Translator and the parameters are built outside the timed loop.
 */
#include "l10n/translations.h"

#include <benchmark/benchmark.h>

namespace {

using tallowick::Params;
using tallowick::Translator;

void BM_TranslateTwoPlaceholders(benchmark::State& state) {
    const Translator t("fr");
    const Params params = {{"amount", "12,99 €"}, {"name", "Netflix"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(t("renewalBody", params));
    }
}
BENCHMARK(BM_TranslateTwoPlaceholders);

void BM_TranslatePlainLookup(benchmark::State& state) {
    const Translator t("fr");
    for (auto _ : state) {
        benchmark::DoNotOptimize(t("settings"));
    }
}
BENCHMARK(BM_TranslatePlainLookup);

} // namespace

BENCHMARK_MAIN();

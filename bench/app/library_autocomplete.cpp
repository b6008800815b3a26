// The suggestions of a text field per keystroke over 50,000 artist names,
// against one 16.7 ms frame at 60 Hz: typing "nova lu" one letter at a time
// (each keystroke filters the whole list again, nothing is cached), and the
// empty field on focus. Names are drawn from word lists, seeded, with
// accented and upper-case spellings among them.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <random>

#include "velkor/library/autocomplete.hpp"

using namespace velkor::library;

namespace {

QStringList artistNames(int count) {
    const QStringList first{"Nova", "Echo", "Amber", "Kai", "Sable", "Orbit", "Low", "Glass",
                            "Blue", "Neon", "Élan", "Mira", "Dusk", "Vanta", "Iris", "Juno"};
    const QStringList second{"Lumen", "Fields", "Harbour", "Tide", "Hour", "Getaway", "Collective",
                             "Quartet", "Ensemble", "Société", "Trio", "Project", "Sound", "Lane"};
    std::mt19937 rng(83);
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name = first[int(rng() % first.size())] + " " + second[int(rng() % second.size())];
        if (rng() % 5 == 0) name = name.toUpper();
        out << name + " " + QString::number(i);
    }
    return out;
}

const QStringList& names() {
    static const QStringList n = artistNames(50000);
    return n;
}

void BM_AutocompleteKeystroke(benchmark::State& state) {
    const QString typed = QStringLiteral("nova lu");
    const QString text = typed.left(int(state.range(0)));
    for (auto _ : state) {
        QStringList shown = autocompleteMatches(names(), text);
        benchmark::DoNotOptimize(shown);
    }
    state.counters["matches"] = double(autocompleteMatches(names(), text).size());
    state.counters["frame_budget_ms"] = 16.7;
}
BENCHMARK(BM_AutocompleteKeystroke)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The suggestions of a text field per keystroke over 50,000 artist names,
// against one 16.7 ms frame at 60 Hz: typing "nova lu" one letter at a time
// (each keystroke filters the whole list again, nothing is cached), and the
// empty field on focus; then the field's model taking the same keystrokes
// in turn (the bound text changed, the matches and the eight rows read).
// Names are drawn from word lists, seeded, with accented and upper-case
// spellings among them.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <random>

#include "velkor/foundation/text_binding.hpp"
#include "velkor/library/autocomplete.hpp"
#include "velkor/library/dialogs/autocomplete_model.hpp"

using namespace velkor::library;
using namespace velkor::library::dialogs;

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

void BM_AutocompleteModelKeystroke(benchmark::State& state) {
    const QString typed = QStringLiteral("nova lu");
    velkor::foundation::TextBinding text;
    AutocompleteModel model;
    model.setText(&text);
    model.setSuggestions(names());
    model.setFocused(true);
    int length = 0;
    for (auto _ : state) {
        // One keystroke: the next letter, after the last one the field emptied.
        length = length == typed.size() ? 0 : length + 1;
        text.setText(typed.left(length));
        benchmark::DoNotOptimize(model.rows());
    }
    state.counters["frame_budget_ms"] = 16.7;
}
BENCHMARK(BM_AutocompleteModelKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

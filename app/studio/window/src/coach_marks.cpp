/*
 * Supplies four fixed tips and the step counter that walks through them. The list is built once,
 * on first use, and the clamping, lookup and count functions all measure that same list, so they
 * cannot disagree about its length. The presenter stores whatever step it is given; limiting a
 * step to the list is done by the tip lookup.
 */
#include "velkor/studio/window/coach_marks.hpp"

#include <algorithm>
#include <array>

#include "velkor/theme/studio_shimmer.hpp"

namespace velkor::studio {

std::span<const StudioCoachMark> StudioCoachMark::all(engine_client::UuidSource ids) {
    // Built on the first call only, so the id source of that call mints the ids and a source
    // passed later is ignored.
    static const std::array<StudioCoachMark, 4> tips = [&] {
        const engine_client::UuidSource mint = ids ? ids : engine_client::random_uuid_source();
        return std::array<StudioCoachMark, 4>{
            StudioCoachMark{mint(), QStringLiteral("backward.fill"),
                            QStringLiteral("Back and Fwd step one bar. Click the bar numbers, or "
                                           "drag the white handle, to jump anywhere in the song.")},
            StudioCoachMark{mint(), QStringLiteral("speaker.wave.2.fill"),
                            QStringLiteral("VOLUME on the top bar is the whole mix. Open MIXER at "
                                           "the bottom for every track's fader.")},
            StudioCoachMark{mint(), QStringLiteral("slider.horizontal.3"),
                            QStringLiteral("Effects opens EQ, reverb, delay and six more. Add "
                                           "them to any track, a bus, or the master.")},
            StudioCoachMark{mint(), QStringLiteral("pianokeys.inverse"),
                            QStringLiteral("+ Instrument adds a Synth, Sampler or Drum Rack. Load "
                                           "a vault sound, then play it from your keyboard.")}};
    }();
    // The span views a static array, so it stays valid after the call returns.
    return tips;
}

// With four tips, -1 gives 0 and 9 gives 3. The list must not be empty, or the upper bound would
// fall below the lower one.
int StudioCoachMark::clamped(int step) {
    return std::clamp(step, 0, static_cast<int>(all().size()) - 1);
}

const StudioCoachMark& StudioCoachMark::at(int step) {
    return all()[static_cast<size_t>(clamped(step))];
}

StudioCoachMarksPresenter::StudioCoachMarksPresenter(QObject* parent)
    : QObject(parent), reduceMotion_(theme::reduce_motion()) {}

void StudioCoachMarksPresenter::setStep(int step) {
    // Setting the same step again emits nothing, which keeps a two-way binding from looping.
    if (step == step_) return;
    step_ = step;
    emit stepChanged();
}

int StudioCoachMarksPresenter::count() const {
    return static_cast<int>(StudioCoachMark::all().size());
}

QString StudioCoachMarksPresenter::mainTitle() const {
    return isLast() ? QStringLiteral("Got it") : QStringLiteral("Next");
}

}  // namespace velkor::studio

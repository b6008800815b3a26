/*
 * Wraps a StudioEngineProtocol so that calls made through it are counted by name and, if wanted,
 * tracked until their answers arrive. The interface members further down hold no logic: each names
 * itself, fixes its result type and gives `pass` a small forwarding function. `pass` counts the
 * call, then takes one of three ways: a finished default answer when there is no inner engine, the
 * inner engine's own future when answers are direct, or a future routed through `context_`. On
 * that last way `unanswered_` goes up when the call is made and down when its continuation runs,
 * so it covers the delivery as well as the engine's work.
 */
#include "velkor/engine_client_testing/studio_engine_double.hpp"

#include <type_traits>
#include <utility>

#include "velkor/foundation/continue_on.hpp"

namespace velkor::engine_client_testing {

StudioEngineDouble::StudioEngineDouble() = default;

// `inner` may be null. `pass` looks at it before `answers_`, so without an engine the chosen
// answer mode has no effect.
StudioEngineDouble::StudioEngineDouble(std::shared_ptr<StudioEngineProtocol> inner, Answers answers)
    : inner_(std::move(inner)), answers_(answers) {}

StudioEngineDouble::~StudioEngineDouble() = default;

// R has to be written out by each caller, because it occurs only in the return type and cannot be
// deduced; F is deduced from the lambda. `forward` runs before `pass` returns and at most once,
// which is why callers may capture their parameters by reference and move out of them.
template <class R, class F>
QFuture<R> StudioEngineDouble::pass(const char* member, F forward) {
    // Counted before any branch, so calls answered by default count as well. The key is the text
    // given by the caller, and a test has to look it up with the same spelling.
    ++calls_[member];
    if (!inner_) {
        // QtFuture::makeReadyFuture takes no value for void, and R{} would not compile as its
        // argument, hence the compile-time split. R{} is false for bool, nullopt for an optional
        // and an empty vector for a list.
        if constexpr (std::is_void_v<R>)
            return QtFuture::makeReadyFuture();
        else
            return QtFuture::makeReadyFuture(R{});
    }
    QFuture<R> f = forward(*inner_);
    // The caller gets the engine's future itself, finished on whatever thread the engine uses, and
    // `unanswered_` is left alone.
    if (answers_ == Answers::direct) return f;
    // Raised before the continuation is attached, so even one that runs at once finds its own call
    // counted: 0, 1, then 0 again.
    ++unanswered_;
    // Not `then`: the engine's thread may be finishing `f` right now, and Qt 6.4
    // then runs a continuation twice (see continue_on.hpp).
    if constexpr (std::is_void_v<R>) {
        // The continuation holds `this`, so the double must still exist when it runs.
        return foundation::continue_on(context_.get(), std::move(f), [this] { --unanswered_; });
    } else {
        // Same bookkeeping as for void, but the value has to be handed on, since the returned
        // future carries what this lambda returns.
        return foundation::continue_on(context_.get(), std::move(f), [this](R r) {
            --unanswered_;
            return r;
        });
    }
}

// With no inner engine the answer is nullopt, the same as an engine that has no snapshot to give.
QFuture<std::optional<StudioProjectSnapshot>> StudioEngineDouble::snapshot(
    std::optional<uint64_t> a) {
    return pass<std::optional<StudioProjectSnapshot>>(
        "snapshot", [&](StudioEngineProtocol& e) { return e.snapshot(a); });
}
// The move sits inside the lambda, so the command is only moved from when there is an engine to
// receive it.
QFuture<StudioCommandResult> StudioEngineDouble::send(StudioEngineCommand a) {
    return pass<StudioCommandResult>(
        "send", [&](StudioEngineProtocol& e) { return e.send(std::move(a)); });
}
// The one member here that takes the void branches of `pass`; its future carries completion and no
// value.
QFuture<void> StudioEngineDouble::setMetronome(std::optional<bool> a, std::optional<double> b,
                                               std::optional<int> c) {
    return pass<void>("setMetronome",
                      [&](StudioEngineProtocol& e) { return e.setMetronome(a, b, c); });
}
QFuture<StudioCommandResult> StudioEngineDouble::importAudio(std::string a, std::optional<Uuid> b,
                                                             int64_t c) {
    return pass<StudioCommandResult>(
        "importAudio", [&](StudioEngineProtocol& e) { return e.importAudio(std::move(a), b, c); });
}
QFuture<StudioSampleBindOutcome> StudioEngineDouble::bindSamples(StudioSampleBindRequest a) {
    return pass<StudioSampleBindOutcome>(
        "bindSamples", [&](StudioEngineProtocol& e) { return e.bindSamples(std::move(a)); });
}
// Without an engine this answers false.
QFuture<bool> StudioEngineDouble::undo() {
    return pass<bool>("undo", [](StudioEngineProtocol& e) { return e.undo(); });
}
QFuture<bool> StudioEngineDouble::redo() {
    return pass<bool>("redo", [](StudioEngineProtocol& e) { return e.redo(); });
}
QFuture<std::optional<StudioWaveformTile>> StudioEngineDouble::waveformTile(StudioTileKey a) {
    return pass<std::optional<StudioWaveformTile>>(
        "waveformTile", [&](StudioEngineProtocol& e) { return e.waveformTile(std::move(a)); });
}
QFuture<StudioInstrumentTrackOutcome> StudioEngineDouble::addInstrumentTrack(std::string a,
                                                                             int64_t b) {
    return pass<StudioInstrumentTrackOutcome>("addInstrumentTrack", [&](StudioEngineProtocol& e) {
        return e.addInstrumentTrack(std::move(a), b);
    });
}
QFuture<StudioCommandResult> StudioEngineDouble::openInStudio(StudioLandingRequest a) {
    return pass<StudioCommandResult>(
        "openInStudio", [&](StudioEngineProtocol& e) { return e.openInStudio(std::move(a)); });
}
QFuture<StudioReviseOutcome> StudioEngineDouble::revise(StudioReviseRequest a) {
    return pass<StudioReviseOutcome>(
        "revise", [&](StudioEngineProtocol& e) { return e.revise(std::move(a)); });
}
// Both arguments are moved, which is sound because the lambda runs once at most.
QFuture<StudioCommandResult> StudioEngineDouble::commitRevise(std::vector<StudioPromotion> a,
                                                              std::string b) {
    return pass<StudioCommandResult>("commitRevise", [&](StudioEngineProtocol& e) {
        return e.commitRevise(std::move(a), std::move(b));
    });
}
QFuture<StudioCommandResult> StudioEngineDouble::finalizeRevise(std::vector<std::string> a) {
    return pass<StudioCommandResult>(
        "finalizeRevise", [&](StudioEngineProtocol& e) { return e.finalizeRevise(std::move(a)); });
}
QFuture<StudioCommandResult> StudioEngineDouble::discardRevise(std::vector<std::string> a) {
    return pass<StudioCommandResult>(
        "discardRevise", [&](StudioEngineProtocol& e) { return e.discardRevise(std::move(a)); });
}
QFuture<StudioGenOutcome> StudioEngineDouble::extendClip(Uuid a, double b, std::string c, int d) {
    return pass<StudioGenOutcome>("extendClip", [&](StudioEngineProtocol& e) {
        return e.extendClip(a, b, std::move(c), d);
    });
}
QFuture<StudioCommandResult> StudioEngineDouble::commitExtend(std::string a, Uuid b) {
    return pass<StudioCommandResult>(
        "commitExtend", [&](StudioEngineProtocol& e) { return e.commitExtend(std::move(a), b); });
}
// The parameter names skip `e`, which the lambda uses for the engine. `b` and `c` share a type, so
// swapping them in the forwarded call would still compile.
QFuture<StudioGenOutcome> StudioEngineDouble::addLayer(std::string a, int64_t b, int64_t c,
                                                       std::optional<Uuid> d, StudioStemKind s,
                                                       int f) {
    return pass<StudioGenOutcome>("addLayer", [&](StudioEngineProtocol& e) {
        return e.addLayer(std::move(a), b, c, d, s, f);
    });
}
// `a` and `b` are both strings; only their order in the forwarded call tells them apart.
QFuture<StudioCommandResult> StudioEngineDouble::commitLayer(std::string a, std::string b,
                                                             int64_t c) {
    return pass<StudioCommandResult>("commitLayer", [&](StudioEngineProtocol& e) {
        return e.commitLayer(std::move(a), std::move(b), c);
    });
}
// The default answer is an empty list, so callers can iterate over it without a special case.
QFuture<std::vector<StudioTakeBrowserItem>> StudioEngineDouble::takes(StudioTakesQuery a) {
    return pass<std::vector<StudioTakeBrowserItem>>(
        "takes", [&](StudioEngineProtocol& e) { return e.takes(std::move(a)); });
}
QFuture<StudioCommandResult> StudioEngineDouble::auditionMix(std::string a,
                                                             std::vector<std::string> b) {
    return pass<StudioCommandResult>("auditionMix", [&](StudioEngineProtocol& e) {
        return e.auditionMix(std::move(a), std::move(b));
    });
}
QFuture<StudioPurgeResult> StudioEngineDouble::purgeTakes(StudioPurgeScope a) {
    return pass<StudioPurgeResult>(
        "purgeTakes", [&](StudioEngineProtocol& e) { return e.purgeTakes(std::move(a)); });
}
QFuture<StudioCommandResult> StudioEngineDouble::placeTake(std::string a, Uuid b) {
    return pass<StudioCommandResult>(
        "placeTake", [&](StudioEngineProtocol& e) { return e.placeTake(std::move(a), b); });
}
QFuture<StudioExportOutcome> StudioEngineDouble::exportAudio(StudioExportRequest a) {
    return pass<StudioExportOutcome>(
        "exportAudio", [&](StudioEngineProtocol& e) { return e.exportAudio(std::move(a)); });
}
QFuture<StudioExportOutcome> StudioEngineDouble::writeManifest(std::string a) {
    return pass<StudioExportOutcome>(
        "writeManifest", [&](StudioEngineProtocol& e) { return e.writeManifest(std::move(a)); });
}
QFuture<StudioCommandResult> StudioEngineDouble::publishToVelkor(StudioPublishRequest a) {
    return pass<StudioCommandResult>("publishToVelkor", [&](StudioEngineProtocol& e) {
        return e.publishToVelkor(std::move(a));
    });
}
QFuture<std::optional<std::string>> StudioEngineDouble::routingTrackID(Uuid a) {
    return pass<std::optional<std::string>>(
        "routingTrackID", [&](StudioEngineProtocol& e) { return e.routingTrackID(a); });
}
QFuture<std::optional<StudioRoutingState>> StudioEngineDouble::routingState() {
    return pass<std::optional<StudioRoutingState>>(
        "routingState", [](StudioEngineProtocol& e) { return e.routingState(); });
}

}  // namespace velkor::engine_client_testing

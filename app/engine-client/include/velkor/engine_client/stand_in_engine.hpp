/*
 * Gives callers a StudioEngineCore they can construct with no working engine behind it. The class
 * overrides each pure virtual member of that interface and adds no public member of its own, so
 * code written against StudioEngineCore runs with it unchanged. It declares no fields, so an
 * instance has nothing to carry from one call to the next and needs no order of calls.
 */
#pragma once
// An engine that refuses everything: every requirement answers its failure
// form. Tests and benchmarks use it; the product falls back to the preview
// engine instead.

#include "velkor/engine_client/studio_engine_core.hpp"

namespace velkor::engine_client {

// Being inline, the text has one definition however many sources include this header.
inline constexpr const char* kPreviewUnavailable = "This stand-in engine refuses every command.";

// A pure virtual member added to StudioEngineCore leaves this class abstract until an override is
// declared here, and code that creates one stops compiling. openRecovery is not overridden, so the
// inherited body answers nullopt, which means no repair to report.
class StudioStandInEngine final : public StudioEngineCore {
  public:
    std::optional<StudioProjectSnapshot> snapshot(std::optional<uint64_t>) override;
    StudioCommandResult send(const StudioEngineCommand&) override;
    // The return type is void, so unlike the other overrides this one cannot tell its caller that
    // it refused.
    void setMetronome(std::optional<bool>, std::optional<double>, std::optional<int>) override;
    StudioCommandResult importAudio(const std::string&, std::optional<Uuid>, int64_t) override;
    StudioSampleBindOutcome bindSamples(const StudioSampleBindRequest&) override;
    bool undo() override;
    bool redo() override;
    std::optional<StudioWaveformTile> waveformTile(const StudioTileKey&) override;
    StudioInstrumentTrackOutcome addInstrumentTrack(const std::string&, int64_t) override;
    StudioCommandResult openInStudio(const StudioLandingRequest&) override;
    StudioReviseOutcome revise(const StudioReviseRequest&) override;
    StudioCommandResult commitRevise(const std::vector<StudioPromotion>&,
                                     const std::string&) override;
    StudioCommandResult finalizeRevise(const std::vector<std::string>&) override;
    StudioCommandResult discardRevise(const std::vector<std::string>&) override;
    StudioGenOutcome extendClip(const Uuid&, double, const std::string&, int) override;
    StudioCommandResult commitExtend(const std::string&, const Uuid&) override;
    StudioGenOutcome addLayer(const std::string&, int64_t, int64_t, std::optional<Uuid>,
                              StudioStemKind, int) override;
    StudioCommandResult commitLayer(const std::string&, const std::string&, int64_t) override;
    std::vector<StudioTakeBrowserItem> takes(const StudioTakesQuery&) override;
    StudioCommandResult auditionMix(const std::string&, const std::vector<std::string>&) override;
    StudioPurgeResult purgeTakes(const StudioPurgeScope&) override;
    StudioCommandResult placeTake(const std::string&, const Uuid&) override;
    StudioExportOutcome exportAudio(const StudioExportRequest&) override;
    StudioExportOutcome writeManifest(const std::string&) override;
    StudioCommandResult publishToVelkor(const StudioPublishRequest&) override;
    std::optional<std::string> routingTrackID(const Uuid&) override;
    std::optional<StudioRoutingState> routingState() override;
};

}  // namespace velkor::engine_client
